#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "foundation/resttimer.h"
#include "testregistry.h"

namespace tst_resttimer {

// The timer that fires once its starts have rested: never before an interval after the
// last start, once, and not at all once stopped.
class TestRestTimer : public QObject {
    Q_OBJECT
private slots:
    void firesAnIntervalAfterTheLastStart();
    void stopCancels();
    void firesAgainAfterFiring();
};

void TestRestTimer::firesAnIntervalAfterTheLastStart()
{
    RestTimer timer(60);
    QSignalSpy fired(&timer, &RestTimer::timeout);
    QElapsedTimer clock;
    timer.start();
    QVERIFY(timer.isActive());
    // Started again and again while the first interval runs out.
    qint64 lastStart = 0;
    clock.start();
    while (clock.elapsed() < 150) {
        QTest::qWait(10);
        timer.start();
        lastStart = clock.elapsed();
    }
    QCOMPARE(fired.count(), 0);
    QTRY_COMPARE(fired.count(), 1);
    QVERIFY2(clock.elapsed() >= lastStart + 60, qPrintable(QString::number(clock.elapsed() - lastStart)));
    QVERIFY(!timer.isActive());
    QTest::qWait(100);
    QCOMPARE(fired.count(), 1);
}

void TestRestTimer::stopCancels()
{
    RestTimer timer(20);
    QSignalSpy fired(&timer, &RestTimer::timeout);
    timer.start();
    QTest::qWait(5);
    timer.start();
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(80);
    QCOMPARE(fired.count(), 0);
}

void TestRestTimer::firesAgainAfterFiring()
{
    RestTimer timer(10);
    QSignalSpy fired(&timer, &RestTimer::timeout);
    timer.start();
    QTRY_COMPARE(fired.count(), 1);
    timer.setInterval(15);
    QCOMPARE(timer.interval(), 15);
    timer.start();
    QTRY_COMPARE(fired.count(), 2);
}

QUILLMERE_TEST_GUILESS_MAIN(TestRestTimer)
} // namespace tst_resttimer
#include "tst_resttimer.moc"
