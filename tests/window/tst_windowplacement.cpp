/*
 * Checks with plain rectangles, without a window, how a saved frame is read, judged and logged,
 * and when an existing window must move. Text goes through parseSavedFrame(), the resulting
 * rectangle and the list of screens through judgeSavedFrame(), and a refusal through
 * discardLogLine(). isOnScreen() and recenteredFrame() are tested against one available area that
 * starts 25 below the top. The tests share no state, so their order does not matter.
 */
#include <QTest>

#include "testregistry.h"
#include "window/windowplacement.h"

namespace tst_windowplacement {

using namespace Qt::StringLiterals;
using namespace WindowPlacement;

// Where windows may lie: saved geometries that lie on no screen are dropped, and a
// window that no screen shows a quarter of moves back to the main screen.
class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void parsesSavedFrames();
    void judgesSavedFrames_data();
    void judgesSavedFrames();
    void logLineNamesTheFrameAndTheVerdict();
    void windowOnScreenByAQuarter_data();
    void windowOnScreenByAQuarter();
    void recentersOnTheMainScreen();
};

void TestWindowPlacement::parsesSavedFrames()
{
    QCOMPARE(parseSavedFrame(u"10 20 900 700"_s), QRectF(10, 20, 900, 700));
    // Words that are not numbers are skipped and numbers after the fourth are ignored: here "x", 5
    // and 6 drop out, leaving 10, 20, 900.5 and 700.
    QCOMPARE(parseSavedFrame(u"  10  x 20 900.5 700 5 6 "_s), QRectF(10, 20, 900.5, 700));
    QCOMPARE(parseSavedFrame(u"10 20 900"_s), std::nullopt);
    QCOMPARE(parseSavedFrame(QString()), std::nullopt);
    QCOMPARE(parseSavedFrame(savedFrameText(QRect(-5, 7, 640, 400))), QRectF(-5, 7, 640, 400));
}

void TestWindowPlacement::judgesSavedFrames_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QList<QRectF>>("screens");
    QTest::addColumn<bool>("onAny");
    QTest::addColumn<bool>("suspicious");
    const QList<QRectF> one{QRectF(0, 0, 1440, 900)};
    const QList<QRectF> two{QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)};
    QTest::newRow("on the screen") << QRectF(100, 100, 900, 700) << one << true << false;
    QTest::newRow("far right of a 1440 screen") << QRectF(5000, 100, 900, 700) << one << false << true;
    // The frame ends at x = -750 + 900 = 150 and y = -200 + 300 = 100, so too little of it
    // overlaps. It is dropped for that alone, without being suspicious.
    QTest::newRow("overlap 150 by 100 only") << QRectF(-750, -200, 900, 300) << one << false << false;
    // The limits themselves count as enough: -700 + 900 = 200 wide and -200 + 350 = 150 high.
    QTest::newRow("overlap exactly 200 by 150") << QRectF(-700, -200, 900, 350) << one << true << false;
    QTest::newRow("overlap 150 by 100, far right") << QRectF(1290, 800, 900, 700) << one << false << true;
    // The two verdicts are independent. This frame overlaps the screen by 900 by 450, yet its top
    // at -250 makes it suspicious, while the rows above with a top at -200 pass.
    QTest::newRow("top far above the screens") << QRectF(100, -250, 900, 700) << one << true << true;
    QTest::newRow("on the second screen") << QRectF(2000, 100, 900, 700) << two << true << false;
    QTest::newRow("second screen gone") << QRectF(2000, 100, 900, 700) << one << false << true;
    QTest::newRow("no screens at all") << QRectF(100, 100, 900, 700) << QList<QRectF>() << false << true;
}

void TestWindowPlacement::judgesSavedFrames()
{
    QFETCH(QRectF, frame);
    QFETCH(QList<QRectF>, screens);
    QFETCH(bool, onAny);
    QFETCH(bool, suspicious);
    const SavedFrameVerdict verdict = judgeSavedFrame(frame, screens);
    QCOMPARE(verdict.onAny, onAny);
    QCOMPARE(verdict.suspicious, suspicious);
    QCOMPARE(verdict.keep(), onAny && !suspicious);
}

void TestWindowPlacement::logLineNamesTheFrameAndTheVerdict()
{
    // The braces fill the verdict in the order onAny, suspicious, as the expected text shows.
    QCOMPARE(discardLogLine(QRectF(5000, 100, 900, 700), {false, true}),
             u"[Quillmere] Discarding offscreen saved window frame: (5000, 100, 900, 700) (onAny=false "
             "suspicious=true)"_s);
}

void TestWindowPlacement::windowOnScreenByAQuarter_data()
{
    QTest::addColumn<QRectF>("window");
    QTest::addColumn<bool>("onScreen");
    // The screen's available area is (0, 25, 1440, 875); the windows are 1000 wide.
    QTest::newRow("24 % visible") << QRectF(1200, 100, 1000, 700) << false;
    // From x = 1190 to the screen's edge at 1440 lie 250 of 1000 units, and the full height is
    // visible, so exactly a quarter is enough. At 1200 only 240 remain.
    QTest::newRow("25 % visible") << QRectF(1190, 100, 1000, 700) << true;
    QTest::newRow("wholly visible") << QRectF(100, 100, 1000, 700) << true;
    // Without an area there is no share to compute, so such a window counts as off screen.
    QTest::newRow("no area") << QRectF(100, 100, 0, 700) << false;
}

void TestWindowPlacement::windowOnScreenByAQuarter()
{
    QFETCH(QRectF, window);
    QFETCH(bool, onScreen);
    QCOMPARE(isOnScreen(window, {QRectF(0, 25, 1440, 875)}), onScreen);
}

void TestWindowPlacement::recentersOnTheMainScreen()
{
    const QRect frame = recenteredFrame(QRectF(0, 25, 1440, 875));
    QCOMPARE(frame.size(), QSize(900, 700));
    // Centred across: (1440 - 900) / 2 = 270.
    QCOMPARE(frame.x(), 270);
    // Centred down: 25 + (875 - 700) / 2 = 112.5. QRect holds whole numbers, so both 112 and 113
    // are accepted.
    QVERIFY(qAbs(frame.y() - 112.5) <= 0.5);
}

QUILLMERE_TEST_GUILESS_MAIN(TestWindowPlacement)
} // namespace tst_windowplacement
#include "tst_windowplacement.moc"
