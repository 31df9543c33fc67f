#include <QTest>

#include "vault/allocatorarenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The heap that the start reserves in one step must stay in the heap while the window is
// built (a free() at its top would otherwise give it back, and every page would be
// touched afresh), must hold the first window's backing store, and must be given back
// once the start is over.
class TestAllocatorArenas : public QObject {
    Q_OBJECT

private slots:
    void startupHeapStaysUntilTheStartIsDone()
    {
#if !defined(__GLIBC__) || !defined(__linux__)
        QSKIP("The reserve is made for the GNU C library's allocator on Linux only.");
#else
        for (const char* variable : {"MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_MMAP_THRESHOLD_"})
            if (std::getenv(variable))
                QSKIP("The environment sets the allocator's limits.");
        AllocatorArenas::apply();
        AllocatorArenas::prepareStartupHeap();
        // The main thread's heap: what lies free at its top, which a trim gives back.
        const auto freeAtTop = [] { return mallinfo2().keepcost; };
        // Through a volatile pointer: the compiler may drop a block that is freed unused.
        const auto takeAndFree = [](std::size_t size) {
            void* volatile block = std::malloc(size);
            std::free(block);
        };
        QVERIFY(freeAtTop() >= AllocatorArenas::startupHeap * 3 / 4);

        // Blocks taken and freed at the top while the window is built.
        for (const std::size_t size : {std::size_t(64), std::size_t(100 * 1024), std::size_t(96 * 1024)})
            takeAndFree(size);
        QVERIFY(freeAtTop() >= AllocatorArenas::startupHeap * 3 / 4);

        // A block as large as the backing store of a window of 900 by 700 pixels comes
        // from the reserve while the window is built, and from a mapping of its own after.
        const auto mappedBlocks = [] { return mallinfo2().hblks; };
        const std::size_t backingStore = 900 * 700 * 4;
        const std::size_t mappedBefore = mappedBlocks();
        {
            void* volatile block = std::malloc(backingStore);
            QCOMPARE(mappedBlocks(), mappedBefore);
            std::free(block);
        }
        QVERIFY(freeAtTop() >= AllocatorArenas::startupHeap * 3 / 4);

        // Once the start is over, the heap gives back what lies beyond the padding it
        // keeps while the heaps are wide (until a first index build has read its notes),
        // and after that what lies beyond the allocator's own.
        AllocatorArenas::startupDone();
        takeAndFree(100 * 1024);
        QVERIFY(freeAtTop() <= std::size_t(AllocatorArenas::topPad) + AllocatorArenas::startupHeap / 4);
        AllocatorArenas::narrowHeaps();
        takeAndFree(100 * 1024);
        QVERIFY(freeAtTop() < AllocatorArenas::startupHeap / 4);
        {
            void* volatile block = std::malloc(backingStore);
            QCOMPARE(mappedBlocks(), mappedBefore + 1);
            std::free(block);
        }
#endif
    }
};

QTEST_GUILESS_MAIN(TestAllocatorArenas)
#include "tst_allocatorarenas.moc"
