#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include "testregistry.h"
#include "vault/allocatorarenas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tst_allocatorhugepages {

// A thread that fills its heap through populateAhead() gets huge pages for a 2 MB range
// ahead only when the writes still expected fill it; the main thread's heap never does;
// a thread that takes them for its whole heap gets them where it has yet to write, and
// small pages made present ahead where it wrote already.
// narrowHeaps() withdraws the advice and gives back what was made present past the
// heap's top. (A process of its own: narrowHeaps() happens once per process.)
class TestAllocatorHugePages : public QObject {
    Q_OBJECT

private:
    static constexpr uintptr_t hugePage = 2 * 1024 * 1024;
    static constexpr size_t ahead = 128 * 1024;

    // The flags (VmFlags of /proc/self/smaps) of the mapping that holds address; empty
    // when none does.
    static QList<QByteArray> flagsAt(uintptr_t address)
    {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        if (!smaps.open(QIODevice::ReadOnly))
            return {};
        bool inside = false;
        // Read whole: a file of /proc says it has no size.
        const QList<QByteArray> lines = smaps.readAll().split('\n');
        for (const QByteArray& untrimmed : lines) {
            const QByteArray line = untrimmed.trimmed();
            const qsizetype dash = line.indexOf('-');
            const qsizetype space = line.indexOf(' ');
            bool fromOk = false;
            bool toOk = false;
            if (dash > 0 && space > dash) {
                const quintptr from = line.first(dash).toULongLong(&fromOk, 16);
                const quintptr to = line.sliced(dash + 1, space - dash - 1).toULongLong(&toOk, 16);
                if (fromOk && toOk) {
                    inside = address >= from && address < to;
                    continue;
                }
            }
            if (inside && line.startsWith("VmFlags:"))
                return line.sliced(8).simplified().split(' ');
        }
        return {};
    }

    // How many pages from address on, bytes of them, are resident.
    static int residentPages(uintptr_t address, size_t bytes)
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        std::vector<unsigned char> resident((bytes + size_t(page) - 1) / size_t(page));
        if (::mincore(reinterpret_cast<void*>(address), bytes, resident.data()) != 0)
            return -1;
        return int(std::count_if(resident.begin(), resident.end(), [](unsigned char p) { return p & 1; }));
    }

    static const char* reasonToSkip()
    {
#if !defined(__GLIBC__) || !defined(__linux__)
        return "Huge pages are asked for with the GNU C library's allocator on Linux only.";
#else
        for (const char* variable :
             {"MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_MMAP_THRESHOLD_", "MALLOC_ARENA_MAX"})
            if (std::getenv(variable))
                return "The environment sets the allocator's limits.";
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            return "The kernel has no transparent huge pages.";
        return nullptr;
#endif
    }

    // Whether the system gives every fresh range a huge page, asked for or not.
    static bool hugePagesAlways()
    {
        QFile enabled(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        return enabled.open(QIODevice::ReadOnly) && enabled.readAll().contains("[always]");
    }

private slots:
    void hugePagesOnlyWhereTheExpectedWritesFillThem()
    {
        if (const char* reason = reasonToSkip())
            QSKIP(reason);
        AllocatorArenas::apply();

        // A thread that takes huge pages for its whole heap: its first range, where its
        // arena began, and the ranges it has yet to reach. It stays until the filler
        // below is done, so that the filler has an arena of its own. The range it wrote
        // into is not made over into a huge page: pages a little above its block, past
        // what the heap wrote, stay absent until populateAhead() makes them present.
        std::latch wholeReady(1);
        std::latch fillerDone(1);
        uintptr_t wholeBlock = 0;
        QList<QByteArray> wholeFlags;
        QList<QByteArray> wholeAheadFlags;
        int writtenRangeBefore = -1;
        int writtenRangeAfter = -1;
        std::thread whole([&] {
            void* const first = std::malloc(4096);
            AllocatorArenas::takeHugePagesForThisHeap();
            wholeBlock = reinterpret_cast<uintptr_t>(first);
            std::memset(first, 1, 4096);
            // Above the block that takeHugePagesForThisHeap() keeps (64 KB) and below
            // what populateAhead() reaches (128 KB).
            const uintptr_t probe = (wholeBlock + 4096 + 96 * 1024) & ~uintptr_t(4095);
            writtenRangeBefore = residentPages(probe, 16 * 1024);
            wholeReady.count_down();
            fillerDone.wait();
            // Once the filler is done: a thread that fills its heap through
            // populateAhead() takes a share of the writes expected.
            AllocatorArenas::populateAhead(reinterpret_cast<void*>(wholeBlock + 4096), ahead);
            writtenRangeAfter = residentPages(probe, 16 * 1024);
            // The block stays: the heap goes on holding it.
        });
        wholeReady.wait();
        // Looked at from here: what this thread allocates meanwhile stays out of that heap.
        wholeFlags = flagsAt(wholeBlock);
        wholeAheadFlags = flagsAt(((wholeBlock + hugePage - 1) & ~(hugePage - 1)) + 2 * hugePage);
        const auto joinWhole = qScopeGuard([&] {
            if (whole.joinable()) {
                fillerDone.count_down();
                whole.join();
            }
        });
        QVERIFY2(wholeFlags.contains("hg"), wholeFlags.join(' ').constData());
        QVERIFY2(wholeAheadFlags.contains("hg"), wholeAheadFlags.join(' ').constData());

        // A thread of its own has an arena of its own, whose heap it fills. The first
        // range looked at lies 1-3 MB above its first block, inside the heap's room.
        uintptr_t block = 0;
        uintptr_t small = 0; // a range for which too little is expected
        uintptr_t filled = 0; // one that the expected writes fill
        QList<QByteArray> smallFlags;
        QList<QByteArray> filledFlags;
        QList<QByteArray> blockFlags;
        int filledResident = -1;
        int smallResident = -1;
        std::thread filler([&] {
            void* const first = std::malloc(4096);
            block = reinterpret_cast<uintptr_t>(first);
            small = (block + hugePage / 2 + hugePage - 1) & ~(hugePage - 1);
            filled = small + 2 * hugePage;
            // Not enough to reach a quarter into the range from 64 KB below it.
            AllocatorArenas::expectWrites(hugePage / 4);
            AllocatorArenas::populateAhead(reinterpret_cast<void*>(small - 64 * 1024), ahead);
            AllocatorArenas::populateAhead(reinterpret_cast<void*>(small - 32 * 1024), ahead);
            smallFlags = flagsAt(small);
            smallResident = residentPages(small, 64 * 1024);
            // Enough: the range is taken in huge pages, which are left for the writes to
            // take (a huge page made present holds up every change of the mappings).
            AllocatorArenas::expectWrites(2 * hugePage);
            AllocatorArenas::populateAhead(reinterpret_cast<void*>(filled - 64 * 1024), ahead);
            AllocatorArenas::populateAhead(reinterpret_cast<void*>(filled + 4096), ahead);
            filledFlags = flagsAt(filled);
            blockFlags = flagsAt(block);
            filledResident = residentPages(filled, ahead);
            // The block stays: the heap goes on holding it.
        });
        filler.join();
        QVERIFY2(!smallFlags.isEmpty() && !smallFlags.contains("hg"), smallFlags.join(' ').constData());
        QVERIFY2(filledFlags.contains("hg"), filledFlags.join(' ').constData());
        QVERIFY2(!blockFlags.isEmpty() && !blockFlags.contains("hg"), blockFlags.join(' ').constData());
        QCOMPARE(smallResident, 64 * 1024 / 4096); // small pages made present ahead
        QCOMPARE(filledResident, 0);
        fillerDone.count_down();
        whole.join();
        if (!hugePagesAlways()) {
            QCOMPARE(writtenRangeBefore, 0);
            QCOMPARE(writtenRangeAfter, 4); // small pages made present ahead
        }

        // The main thread's heap is left as it is, whatever is expected.
        void* const mainBlock = std::malloc(4096);
        const auto mainAt = reinterpret_cast<uintptr_t>(mainBlock);
        AllocatorArenas::expectWrites(size_t(64) * hugePage);
        AllocatorArenas::populateAhead(mainBlock, ahead);
        const QList<QByteArray> mainFlags = flagsAt(mainAt);
        QVERIFY(!mainFlags.isEmpty());
        QVERIFY(!mainFlags.contains("hg"));

        // Narrowed: no more huge pages there, and what was made present past the heap's
        // top (nothing was written there), huge pages or small ones, is given back.
        AllocatorArenas::narrowHeaps();
        const QList<QByteArray> narrowedFlags = flagsAt(filled);
        QVERIFY2(!narrowedFlags.contains("hg"), narrowedFlags.join(' ').constData());
        QCOMPARE(residentPages(filled, ahead), 0);
        QCOMPARE(residentPages(small, 64 * 1024), 0); // made present ahead, in small pages
        QCOMPARE(residentPages(small - 32 * 1024, 32 * 1024), 0);
        // The whole heap likewise, past the block its thread wrote.
        const QList<QByteArray> wholeNarrowedFlags = flagsAt(wholeBlock);
        QVERIFY2(!wholeNarrowedFlags.contains("hg"), wholeNarrowedFlags.join(' ').constData());
        QCOMPARE(residentPages((wholeBlock + 256 * 1024) & ~uintptr_t(4095), 512 * 1024), 0);
        // And the block below the top is still there to be written and freed.
        std::memset(reinterpret_cast<void*>(block), 1, 4096);
        std::free(reinterpret_cast<void*>(block));
        std::free(mainBlock);

        // Once narrowed, nothing is advised any more.
        QList<QByteArray> laterFlags;
        std::thread later([&] {
            void* const first = std::malloc(4096);
            const uintptr_t range =
                (reinterpret_cast<uintptr_t>(first) + hugePage / 2 + hugePage - 1) & ~(hugePage - 1);
            AllocatorArenas::expectWrites(size_t(64) * hugePage);
            AllocatorArenas::populateAhead(reinterpret_cast<void*>(range - 64 * 1024), ahead);
            laterFlags = flagsAt(range);
            std::free(first);
        });
        later.join();
        QVERIFY(!laterFlags.contains("hg"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestAllocatorHugePages)
} // namespace tst_allocatorhugepages
#include "tst_allocatorhugepages.moc"
