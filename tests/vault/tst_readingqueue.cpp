#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "testenvironment.h"
#include "testregistry.h"
#include "vault/readingqueue.h"

namespace tst_readingqueue {

// The queue that a scan's walk hands its batches of notes to: every batch to be read is
// read once, on the pool's threads or on the thread that takes them back, and comes back
// in the order it was pushed; a batch pushed as read already is not read.
class TestReadingQueue : public QObject {
    Q_OBJECT

    // A batch that says which it is: its one run's first index.
    static std::vector<NoteRun> batchNumbered(qsizetype number) { return {NoteRun{nullptr, 0, 0, number}}; }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void everyBatchComesBackInOrder_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("eager");
        QTest::addColumn<int>("batches");
        for (const int threads : {1, 3, 8}) {
            for (const bool eager : {false, true}) {
                for (const int batches : {0, 1, 97}) {
                    QTest::addRow("%d threads, %s, %d batches", threads, eager ? "eager" : "on demand", batches)
                        << threads << eager << batches;
                }
            }
        }
    }
    void everyBatchComesBackInOrder()
    {
        QFETCH(int, threads);
        QFETCH(bool, eager);
        QFETCH(int, batches);
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::mutex mutex;
        std::vector<int> timesRead(size_t(batches), 0);
        std::atomic<int> idle = 0;
        {
            ReadingQueue queue(
                &pool, threads, eager,
                [&](std::vector<NoteRun>& batch) {
                    QCOMPARE(batch.size(), size_t(1));
                    // Some take longer than others, so that readers overtake each other.
                    if (batch.front().firstIndex % 7 == 0)
                        QThread::usleep(300);
                    const std::lock_guard lock(mutex);
                    ++timesRead[size_t(batch.front().firstIndex)];
                },
                [&idle] { ++idle; });
            // Every fifth batch holds nothing to read.
            for (int i = 0; i < batches; ++i)
                queue.push(batchNumbered(i), i % 5 != 4);
            QCOMPARE(queue.size(), size_t(batches));
            for (int i = 0; i < batches; ++i) {
                const std::vector<NoteRun> batch = queue.takeNext();
                QCOMPARE(batch.size(), size_t(1));
                QCOMPARE(batch.front().firstIndex, qsizetype(i));
            }
        }
        for (int i = 0; i < batches; ++i)
            QCOMPARE(timesRead[size_t(i)], i % 5 == 4 ? 0 : 1);
        pool.waitForDone();
        QCOMPARE(pool.activeThreadCount(), 0);
    }

    // With every thread of the pool taken by other work, the thread that takes the
    // batches back reads them itself.
    void theTakerReadsWhenThePoolIsBusy()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore release;
        pool.start([&release] { release.acquire(); });
        const std::thread::id taker = std::this_thread::get_id();
        std::set<std::thread::id> readers;
        std::mutex mutex;
        {
            ReadingQueue queue(
                &pool, 4, true,
                [&](std::vector<NoteRun>&) {
                    const std::lock_guard lock(mutex);
                    readers.insert(std::this_thread::get_id());
                },
                [] {});
            for (int i = 0; i < 20; ++i)
                queue.push(batchNumbered(i));
            for (int i = 0; i < 20; ++i)
                QCOMPARE(queue.takeNext().front().firstIndex, qsizetype(i));
        }
        release.release();
        pool.waitForDone();
        QCOMPARE(readers, std::set<std::thread::id>{taker});
    }

    // Readers with nothing to read give their threads back to the pool while the queue
    // lasts (a walk may take long to hand over its next batch), and do not start others
    // in their place.
    void idleReadersLeaveThePool()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(6);
        ReadingQueue queue(
            &pool, 6, true, [](std::vector<NoteRun>&) {}, [] {});
        queue.push(batchNumbered(0));
        QCOMPARE(queue.takeNext().front().firstIndex, qsizetype(0));
        QTRY_COMPARE_WITH_TIMEOUT(pool.activeThreadCount(), 0, 2000);
        QTest::qWait(150);
        QCOMPARE(pool.activeThreadCount(), 0);
        // Then a batch that comes is read all the same.
        queue.push(batchNumbered(1));
        QCOMPARE(queue.takeNext().front().firstIndex, qsizetype(1));
    }

    // Eager readers bounded by the notes, told that the last batches are coming, start
    // no more readers than the notes of all the batches call for, beyond the first three
    // that start at once (the thread that takes the batches back may read besides), and
    // still read every batch once.
    void eagerReadersFollowTheLastNotes_data()
    {
        QTest::addColumn<int>("notesPerBatch");
        QTest::addColumn<int>("batches");
        QTest::addColumn<int>("mostReaders");
        QTest::addRow("notes for one reader") << 1 << 3 << 3;
        QTest::addRow("notes for four readers") << 2 << 8 << 4;
        QTest::addRow("notes for five readers") << 1 << 20 << 5;
        QTest::addRow("batches of nothing to read") << 0 << 12 << 3;
    }
    void eagerReadersFollowTheLastNotes()
    {
        QFETCH(int, notesPerBatch);
        QFETCH(int, batches);
        QFETCH(int, mostReaders);
        constexpr int limit = 6;
        constexpr int notesPerReader = 4;
        QThreadPool pool;
        pool.setMaxThreadCount(limit);
        const std::thread::id taker = std::this_thread::get_id();
        std::mutex mutex;
        std::set<std::thread::id> readers;
        std::vector<int> timesRead(size_t(batches), 0);
        {
            ReadingQueue queue(
                &pool, limit, true,
                [&](std::vector<NoteRun>& batch) {
                    // Long enough that readers bound by nothing would all be started.
                    QThread::usleep(2000);
                    const std::lock_guard lock(mutex);
                    ++timesRead[size_t(batch.front().firstIndex)];
                    if (std::this_thread::get_id() != taker)
                        readers.insert(std::this_thread::get_id());
                },
                [] {}, notesPerReader);
            queue.lastBatchesComing();
            for (int i = 0; i < batches; ++i)
                queue.push({NoteRun{nullptr, 0, notesPerBatch, i}});
            for (int i = 0; i < batches; ++i)
                QCOMPARE(queue.takeNext().front().firstIndex, qsizetype(i));
        }
        pool.waitForDone();
        for (int i = 0; i < batches; ++i)
            QCOMPARE(timesRead[size_t(i)], 1);
        QVERIFY2(int(readers.size()) <= mostReaders,
                 qPrintable(QStringLiteral("%1 reading threads").arg(readers.size())));
    }

    // A queue that goes before its batches were taken back waits for the reads under
    // way, and no read starts after it is gone: a read uses what its owner holds.
    void noReadOutlivesTheQueue()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(2);
        QSemaphore started;
        QSemaphore finish;
        std::atomic<int> reading = 0;
        std::atomic<int> reads = 0;
        std::atomic<bool> destroyed = false;
        std::atomic<bool> readAfter = false;
        std::thread owner;
        {
            auto queue = std::make_unique<ReadingQueue>(
                &pool, 2, true,
                [&](std::vector<NoteRun>&) {
                    if (destroyed)
                        readAfter = true;
                    ++reading;
                    ++reads;
                    started.release();
                    finish.acquire();
                    --reading;
                },
                [] {});
            for (int i = 0; i < 10; ++i)
                queue->push(batchNumbered(i));
            // Both readers are inside a read.
            QVERIFY(started.tryAcquire(2, 5000));
            owner = std::thread([&queue, &destroyed] {
                queue.reset();
                destroyed = true;
            });
            QTest::qWait(50);
            QVERIFY(!destroyed); // the reads under way are waited for
            finish.release(10);
            owner.join();
            QVERIFY(destroyed);
            QCOMPARE(reading.load(), 0);
        }
        pool.waitForDone();
        QVERIFY(!readAfter);
        QVERIFY(reads.load() < 10); // the batches not started when it went were not read
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestReadingQueue)
} // namespace tst_readingqueue
#include "tst_readingqueue.moc"
