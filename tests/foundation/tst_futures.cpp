// Continuations handed back to an object's thread: every one runs exactly once,
// whether the future finished before or after it was attached, and none runs for
// an object that is gone.

#include "foundation/futures.h"
#include "testregistry.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <stdexcept>

namespace tst_futures {

namespace {

constexpr int iterations = 500;

enum class Source {
    concurrentAttachedAtOnce, // QtConcurrent::run(...) continued straight away
    concurrentAttachedFinished, // ... continued only once it has finished
    promiseFinishedOnWorker, // a promise finished by a pool thread meanwhile
    promiseFinishedAlready, // a promise finished before the continuation
    concurrentChained, // a continuation of a continuation
};

QFuture<int> makeFuture(Source source, int value)
{
    switch (source) {
    case Source::concurrentAttachedAtOnce:
    case Source::concurrentChained: return QtConcurrent::run([value] { return value; });
    case Source::concurrentAttachedFinished: {
        QFuture<int> future = QtConcurrent::run([value] { return value; });
        future.waitForFinished();
        return future;
    }
    case Source::promiseFinishedOnWorker: {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        QFuture<int> future = promise->future();
        QThreadPool::globalInstance()->start([promise, value] {
            promise->addResult(value);
            promise->finish();
        });
        return future;
    }
    case Source::promiseFinishedAlready: {
        QPromise<int> promise;
        promise.start();
        promise.addResult(value);
        promise.finish();
        return promise.future();
    }
    }
    return {};
}

// Lets queued events run for a while, so that a continuation delivered twice, or
// late, shows.
void settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

class TestFutures : public QObject {
    Q_OBJECT

private slots:
    void everyContinuationRunsOnce_data()
    {
        QTest::addColumn<Source>("source");
        QTest::newRow("QtConcurrent, continued at once") << Source::concurrentAttachedAtOnce;
        QTest::newRow("QtConcurrent, continued once finished") << Source::concurrentAttachedFinished;
        QTest::newRow("promise finished on a pool thread") << Source::promiseFinishedOnWorker;
        QTest::newRow("promise finished before") << Source::promiseFinishedAlready;
        QTest::newRow("continuation of a continuation") << Source::concurrentChained;
    }

    void everyContinuationRunsOnce()
    {
        QFETCH(Source, source);
        QObject context;
        std::vector<int> calls(iterations, 0);
        QList<QFuture<int>> continued;
        for (int i = 0; i < iterations; ++i) {
            QFuture<int> future = Futures::then(makeFuture(source, i), &context, [&calls, &context](int value) {
                Q_ASSERT(QThread::currentThread() == context.thread());
                ++calls[size_t(value)];
                return value * 2;
            });
            if (source == Source::concurrentChained)
                future = Futures::then(future, &context, [](int doubled) { return doubled + 1; });
            continued.append(future);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(continued.begin(), continued.end(), [](const QFuture<int>& f) { return f.isFinished(); }),
            20000);
        settle();
        for (int i = 0; i < iterations; ++i) {
            QCOMPARE(calls[size_t(i)], 1);
            QCOMPARE(continued[i].result(), source == Source::concurrentChained ? i * 2 + 1 : i * 2);
        }
    }

    void voidFuturesAndFutureArguments()
    {
        QObject context;
        int plain = 0;
        bool sawFuture = false;
        Futures::then(QtConcurrent::run([] {}), &context, [&plain] { ++plain; });
        Futures::then(QtConcurrent::run([] { return 7; }), &context,
                      [&sawFuture](const QFuture<int>& f) { sawFuture = f.isFinished() && f.result() == 7; });
        QTRY_COMPARE(plain, 1);
        QTRY_VERIFY(sawFuture);
    }

    void cancellationAndFailureAreHandedOn()
    {
        QObject context;
        bool thenRan = false;
        int cancelHandled = 0;

        QPromise<int> cancelled;
        cancelled.start();
        QFuture<void> afterCancel = Futures::then(cancelled.future(), &context, [&thenRan](int) { thenRan = true; });
        Futures::onCanceled(afterCancel, &context, [&cancelHandled] { ++cancelHandled; });
        cancelled.future().cancel();
        cancelled.finish();

        QPromise<int> failed;
        failed.start();
        QFuture<void> afterFailure = Futures::then(failed.future(), &context, [&thenRan](int) { thenRan = true; });
        Futures::onCanceled(afterFailure, &context, [&cancelHandled] { cancelHandled += 10; });
        failed.setException(std::make_exception_ptr(std::runtime_error("lost disk")));
        failed.finish();

        QTRY_VERIFY(afterCancel.isFinished() && afterFailure.isFinished());
        settle();
        QVERIFY(!thenRan);
        QVERIFY(afterCancel.isCanceled());
        QCOMPARE(cancelHandled, 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, afterFailure.waitForFinished());

        // A continuation that throws fails its own future.
        QFuture<int> throwing =
            Futures::then(QtFuture::makeReadyFuture(1), &context, [](int) -> int { throw std::runtime_error("bad"); });
        QTRY_VERIFY(throwing.isFinished());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, throwing.waitForFinished());
    }

    void nothingRunsForAContextThatIsGone()
    {
        bool ran = false;
        QPromise<int> pending;
        pending.start();
        QFuture<void> continued;
        {
            QObject context;
            continued = Futures::then(pending.future(), &context, [&ran](int) { ran = true; });
        }
        QVERIFY(continued.isCanceled());
        QVERIFY(continued.isFinished());
        pending.addResult(1);
        pending.finish();
        settle();
        QVERIFY(!ran);

        // The context goes while the task runs or just as it finishes.
        std::atomic<int> calls = 0;
        QList<QFuture<void>> cancelled;
        for (int i = 0; i < iterations; ++i) {
            auto* gone = new QObject;
            cancelled.append(
                Futures::then(QtConcurrent::run([i] { QThread::usleep(i % 50); }), gone, [&calls] { ++calls; }));
            QThread::usleep((i * 7) % 50);
            delete gone;
        }
        QThreadPool::globalInstance()->waitForDone();
        settle();
        QCOMPARE(calls.load(), 0);
        for (const QFuture<void>& future : cancelled)
            QVERIFY(future.isCanceled());
    }

    // Qt's own then() with a context, in the two ways it fails on Qt 6.4. Continued
    // after waitForFinished() on a QtConcurrent future, it leaves an event behind whose
    // promise is empty, and crashes once that is handled (17 of 20 runs here). With a
    // context destroyed while the task runs, the pool thread posts to the object being
    // destroyed (a crash in 8 of 20 runs). Run with QUILLMERE_REPRODUCE_QT_THEN=1 to see
    // it on a given Qt.
    void qtThenWithAContext_data()
    {
        QTest::addColumn<bool>("contextGoes");
        QTest::newRow("continued after waitForFinished") << false;
        QTest::newRow("context destroyed while the task runs") << true;
    }

    void qtThenWithAContext()
    {
        if (!qEnvironmentVariableIsSet("QUILLMERE_REPRODUCE_QT_THEN"))
            QSKIP("reproduces crashes of Qt's own continuations; set QUILLMERE_REPRODUCE_QT_THEN=1 to run");
        QFETCH(bool, contextGoes);
        QObject context;
        std::atomic<int> calls = 0;
        for (int i = 0; i < iterations; ++i) {
            if (contextGoes) {
                auto* gone = new QObject;
                QtConcurrent::run([i] { QThread::usleep(i % 50); }).then(gone, [&calls] { ++calls; });
                QThread::usleep((i * 7) % 50);
                delete gone;
            } else {
                QFuture<int> future = QtConcurrent::run([i] { return i; });
                future.waitForFinished();
                future.then(&context, [&calls](int) { ++calls; });
            }
        }
        QThreadPool::globalInstance()->waitForDone();
        settle(300);
        QCOMPARE(calls.load(), contextGoes ? 0 : iterations);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestFutures)
} // namespace tst_futures
#include "tst_futures.moc"
