/*
 * Toggles the sidebar and the inspector through the command bus and follows each slide from its
 * start to its rest. One method covers hiding, showing and turning back half-way, for one panel
 * per data row, and a shared helper checks the state at rest after each step. The order matters:
 * each toggle starts from the state the one before it left.
 */
#include <QTest>

#include <QGraphicsEffect>

#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/panelslide.h"
#include "window/resizabledivider.h"

#include "windowfixture.h"

namespace tst_panelslide {

// The side panels slide and fade when toggled in a shown window, and end exactly as
// an instant change would leave them.
class TestPanelSlide : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init();
    void toggleSlidesAndEndsInPlace_data();
    void toggleSlidesAndEndsInPlace();
};

namespace {

// The widgets belong to the window, so a Panel may be used only while its Window lives.
struct Panel {
    QWidget* slot;
    QWidget* handle;
    PanelSlide* slide;
    int width;
};

Panel panelOf(ContentView* content, bool sidebar)
{
    // The last value is the width the panel must have at rest: 260 for the sidebar, 300 for the
    // inspector.
    return {sidebar ? content->sidebarSlot() : content->inspectorSlot(),
            sidebar ? static_cast<QWidget*>(content->sidebarDivider()) : content->inspectorDivider(),
            content->findChild<PanelSlide*>(sidebar ? u"sidebarSlide"_qs : u"inspectorSlide"_qs), sidebar ? 260 : 300};
}

void verifyAtRest(const Panel& panel, bool shown)
{
    QVERIFY(!panel.slide->isSliding());
    QCOMPARE(panel.slot->isVisible(), shown);
    QCOMPARE(panel.handle->isVisible(), shown);
    QVERIFY(!panel.slot->graphicsEffect());
    // Equal minimum and maximum fix the width. This must hold for a hidden panel too, so that no
    // half-way width stays behind.
    QCOMPARE(panel.slot->minimumWidth(), panel.width);
    QCOMPARE(panel.slot->maximumWidth(), panel.width);
    if (shown)
        QTRY_COMPARE(panel.slot->width(), panel.width);
}

} // namespace

void TestPanelSlide::init()
{
    // Runs before each data row, because the settings are shared and a row may leave a panel
    // hidden.
    AppSettings::shared().setIsSidebarVisible(true);
    AppSettings::shared().setIsInspectorVisible(true);
}

void TestPanelSlide::toggleSlidesAndEndsInPlace_data()
{
    QTest::addColumn<bool>("sidebar");
    QTest::newRow("sidebar") << true;
    QTest::newRow("inspector") << false;
}

void TestPanelSlide::toggleSlidesAndEndsInPlace()
{
    QFETCH(bool, sidebar);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    const Panel panel = panelOf(w.content(), sidebar);
    QVERIFY(panel.slide);
    // A window starts without a slide.
    verifyAtRest(panel, true);
    const QString toggle = sidebar ? CommandNames::toggleSidebarKeyWindow : CommandNames::toggleInspectorKeyWindow;

    // Out: the panel fades while it narrows, then is gone with its handle.
    CommandBus::shared().post(toggle);
    // Checked without waiting: the slide has to start within the post.
    QVERIFY(panel.slide->isSliding());
    QVERIFY(panel.slot->isVisible());
    QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(panel.slot->graphicsEffect()));
    QTRY_VERIFY(!panel.slide->isSliding());
    verifyAtRest(panel, false);

    // In again.
    CommandBus::shared().post(toggle);
    QVERIFY(panel.slide->isSliding());
    QVERIFY(panel.slot->isVisible());
    QVERIFY(panel.handle->isVisible());
    QTRY_VERIFY(!panel.slide->isSliding());
    verifyAtRest(panel, true);

    // Turned back half-way: it returns from where it stood.
    CommandBus::shared().post(toggle);
    QTest::qWait(60);
    const int reached = panel.slot->maximumWidth();
    // On a slow machine the slide may be over after the wait, so the half-way checks run only if
    // it is still moving.
    const bool halfWay = panel.slide->isSliding() && reached < panel.width;
    CommandBus::shared().post(toggle);
    if (halfWay) {
        QVERIFY(panel.slide->isSliding());
        // A sidebar that had narrowed to 150 must still stand at 150 right after the second
        // toggle, without a jump to 0 or 260.
        QCOMPARE(panel.slot->maximumWidth(), reached);
    }
    QTRY_VERIFY(!panel.slide->isSliding());
    verifyAtRest(panel, true);
    QCOMPARE(sidebar ? w.content()->isSidebarVisibleLocal() : w.content()->isInspectorVisibleLocal(), true);
    // The other panel never moved.
    verifyAtRest(panelOf(w.content(), !sidebar), true);
}

QUILLMERE_TEST_MAIN(TestPanelSlide)
} // namespace tst_panelslide
#include "tst_panelslide.moc"
