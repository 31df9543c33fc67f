#include <QFile>
#include <QTest>

#include "testregistry.h"
#include "vault/allocatorarenas.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace tst_allocatorarenas {

// The heap that the start reserves in one step must stay in the heap while the window is
// built (a free() at its top would otherwise give it back, and every page would be
// touched afresh), must hold the first window's backing store, and must be given back
// once the start is over.
class TestAllocatorArenas : public QObject {
    Q_OBJECT

private:
    // Why the reserve cannot be tried here; nothing when it can.
    static const char* reasonToSkip()
    {
#if !defined(__GLIBC__) || !defined(__linux__)
        return "The reserve is made for the GNU C library's allocator on Linux only.";
#else
        for (const char* variable : {"MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_MMAP_THRESHOLD_"})
            if (std::getenv(variable))
                return "The environment sets the allocator's limits.";
        return nullptr;
#endif
    }

private slots:
    void startupHeapStaysUntilTheStartIsDone()
    {
        if (const char* reason = reasonToSkip())
            QSKIP(reason);
#if defined(__GLIBC__) && defined(__linux__)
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

    // The reserve's pages are read on a thread of its own while the start goes on; a
    // trim meanwhile gives the top of the heap back to the system. The reading stops
    // first, and the heap gives back again once it has.
    void givingMemoryBackWhileTheReserveIsReadIsSafe()
    {
        if (const char* reason = reasonToSkip())
            QSKIP(reason);
#if defined(__GLIBC__) && defined(__linux__)
        AllocatorArenas::prepareStartupHeap();
        // Given back at once, while the thread is most likely still reading.
        AllocatorArenas::giveBackFreeMemory();
        const auto freeAtTop = [] { return mallinfo2().keepcost; };
        QVERIFY(freeAtTop() < AllocatorArenas::startupHeap / 4);
        // The heap grows and is given back again, over the reserve's pages.
        for (int round = 0; round < 20; ++round) {
            std::vector<void*> blocks;
            for (int i = 0; i < 64; ++i)
                blocks.push_back(std::malloc(64 * 1024));
            for (void* block : blocks)
                std::free(block);
            AllocatorArenas::giveBackFreeMemory();
        }
        // Once the start is over, what is freed at the top goes back by itself.
        AllocatorArenas::startupDone();
        std::vector<void*> blocks;
        for (int i = 0; i < 256; ++i)
            blocks.push_back(std::malloc(64 * 1024));
        for (void* block : blocks)
            std::free(block);
        QVERIFY(freeAtTop() < AllocatorArenas::startupHeap / 4);
#endif
    }

    // Pages freed in the middle of the heap stay with the process until someone gives
    // them back; giveBackFreeMemorySoon() does it on a thread of its own, and a call while
    // that thread is at work changes nothing.
    void freedPagesGoBackWithoutTheCallerWaiting()
    {
        if (const char* reason = reasonToSkip())
            QSKIP(reason);
#if defined(__GLIBC__) && defined(__linux__)
        const auto resident = [] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly))
                return qint64(-1);
            return statm.readAll().split(' ').value(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
        };
        QVERIFY(resident() > 0);
        // 32 MB in blocks of 16 KB, every page written; one block of each 64 stays, so that
        // the free ones lie between blocks in use and not at the heap's top.
        constexpr std::size_t blockSize = 16 * 1024;
        std::vector<void*> blocks(2048);
        for (void*& block : blocks) {
            block = std::malloc(blockSize);
            QVERIFY(block);
            std::memset(block, 1, blockSize);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i % 64 != 63) {
                std::free(blocks[i]);
                blocks[i] = nullptr;
            }
        }
        const qint64 before = resident();
        AllocatorArenas::giveBackFreeMemorySoon();
        AllocatorArenas::giveBackFreeMemorySoon();
        QTRY_VERIFY(resident() < before - 16 * 1024 * 1024);
        for (void* block : blocks)
            std::free(block);
#endif
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestAllocatorArenas)
} // namespace tst_allocatorarenas
#include "tst_allocatorarenas.moc"
