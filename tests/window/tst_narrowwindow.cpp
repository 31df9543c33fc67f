/*
 * Tests the side panel layout at small widths on two levels. One test passes plain numbers to
 * SidePanelFit::fit and compares the two widths it returns. The other two resize a real window and
 * measure its widgets, which also covers the path from the settings to the layout. They write to
 * the shared AppSettings before creating their Window, so init() has to put the panel settings
 * back between runs.
 */
#include <QAbstractButton>
#include <QLabel>

#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/resizabledivider.h"
#include "window/sidepanelfit.h"
#include "window/windowtoolbar.h"
#include "windowfixture.h"

namespace tst_narrowwindow {

using namespace Qt::StringLiterals;

// A narrow window: every toolbar control stays whole, and the side panels give way
// before the editor column does, without touching the widths the user chose.
class TestNarrowWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init();
    void panelsGiveWay_data();
    void panelsGiveWay();
    void toolbarControlsAreWhole_data();
    void toolbarControlsAreWhole();
    void editorKeepsItsWidthAndPanelsComeBack();
};

// Runs before each data row too, since visibility flags and widths of 460 or 520 set by one run
// would otherwise carry over into the next.
void TestNarrowWindow::init()
{
    AppSettings& settings = AppSettings::shared();
    settings.setIsSidebarVisible(true);
    settings.setIsInspectorVisible(true);
    settings.setVaultSidebarWidth(260);
    settings.setInspectorSidebarWidth(300);
}

void TestNarrowWindow::panelsGiveWay_data()
{
    QTest::addColumn<int>("shell");
    QTest::addColumn<bool>("sidebarShown");
    QTest::addColumn<int>("sidebar");
    QTest::addColumn<bool>("inspectorShown");
    QTest::addColumn<int>("inspector");
    QTest::addColumn<int>("fittedSidebar");
    QTest::addColumn<int>("fittedInspector");
    // A toolbar that needs 500 beside the sidebar; minimums 200 and 240; handles of 6;
    // the editor column keeps 320.
    QTest::newRow("room for both") << 1400 << true << 460 << true << 520 << 460 << 520;
    QTest::newRow("hidden panels take nothing") << 640 << false << 460 << false << 520 << 0 << 0;
    // The panels share 900 - 320 - 2 * 6 = 568, which is 284 each.
    QTest::newRow("both shrink alike") << 900 << true << 300 << true << 300 << 284 << 284;
    // The same 568 is shared: the inspector stops at 240 and the sidebar gives up the rest, 568 -
    // 240 = 328.
    QTest::newRow("each no further than its minimum") << 900 << true << 460 << true << 250 << 328 << 240;
    // The editor alone would allow 800 - 320 - 6 = 474, but the toolbar leaves only 800 - 500 - 6
    // = 294.
    QTest::newRow("the toolbar holds the sidebar back") << 800 << true << 460 << false << 300 << 294 << 0;
    // Both minimums with their handles take 452 and would leave the editor 188. Without the
    // sidebar the inspector may have up to 640 - 320 - 6 = 314, so it keeps its 300.
    QTest::newRow("the sidebar folds first") << 640 << true << 260 << true << 300 << 0 << 300;
    QTest::newRow("the inspector shrinks for the editor") << 640 << false << 260 << true << 520 << 0 << 314;
    // A panel on its own could have only 500 - 320 - 6 = 174, less than either minimum.
    QTest::newRow("both fold") << 500 << true << 260 << true << 300 << 0 << 0;
}

void TestNarrowWindow::panelsGiveWay()
{
    QFETCH(int, shell);
    QFETCH(bool, sidebarShown);
    QFETCH(int, sidebar);
    QFETCH(bool, inspectorShown);
    QFETCH(int, inspector);
    const SidePanelFit::Fit fit =
        SidePanelFit::fit(shell, {sidebarShown, sidebar, 200}, {inspectorShown, inspector, 240}, 500);
    QTEST(fit.sidebarWidth, "fittedSidebar");
    QTEST(fit.inspectorWidth, "fittedInspector");
    // Whatever is shown leaves the editor column its minimum.
    const int used = (fit.sidebarWidth ? fit.sidebarWidth + 6 : 0) + (fit.inspectorWidth ? fit.inspectorWidth + 6 : 0);
    // A shown panel also costs its handle: for 284 and 284 used is 580, and 900 - 580 leaves
    // exactly 320.
    if (used)
        QVERIFY(shell - used >= SidePanelFit::editorMinimumWidth);
}

void TestNarrowWindow::toolbarControlsAreWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<bool>("inspector");
    // Three pairs lie one pixel apart, so a layout that changes between the two is checked on both
    // sides.
    for (int width : {640, 699, 700, 869, 870, 1099, 1100}) {
        QTest::addRow("%d, no panels", width) << width << false << false;
        QTest::addRow("%d, sidebar", width) << width << true << false;
        QTest::addRow("%d, both panels", width) << width << true << true;
    }
}

void TestNarrowWindow::toolbarControlsAreWhole()
{
    QFETCH(int, width);
    QFETCH(bool, sidebar);
    QFETCH(bool, inspector);
    AppSettings::shared().setIsSidebarVisible(sidebar);
    AppSettings::shared().setIsInspectorVisible(inspector);
    AppSettings::shared().setVaultSidebarWidth(460);
    Window w;
    w.window->resize(width, 500);
    QTRY_COMPARE(w.window->width(), width);
    QApplication::processEvents();
    WindowToolbar* toolbar = w.content()->toolbar();
    // A new document has no file: the warning shows, as wide as the row gets.
    QVERIFY(toolbar->unsavedWarning()->isVisible());
    QList<QWidget*> controls;
    for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>())
        controls << button;
    controls << toolbar->unsavedWarning();
    int checked = 0;
    for (QWidget* control : controls) {
        if (!control->isVisible() || control->window() != w.window)
            continue;
        ++checked;
        const QString name = control->objectName();
        QVERIFY2(clippedBy(control, w.content()).isEmpty(),
                 qPrintable(u"%1 is cut off by %2"_s.arg(name, clippedBy(control, w.content()))));
    }
    // Without a lower bound the loop would also pass when no control was visible to check.
    QVERIFY(checked >= 12);
}

void TestNarrowWindow::editorKeepsItsWidthAndPanelsComeBack()
{
    AppSettings& settings = AppSettings::shared();
    settings.setVaultSidebarWidth(460);
    settings.setInspectorSidebarWidth(520);
    Window w;
    ContentView* content = w.content();
    w.window->resize(640, 400);
    QTRY_COMPARE(w.window->width(), 640);
    QTRY_VERIFY(content->editorColumn()->width() >= SidePanelFit::editorMinimumWidth);
    // The visibility flags stay set even for a panel that has given way, so widening the window
    // below needs no toggle.
    QVERIFY(content->isSidebarVisibleLocal());
    QVERIFY(content->isInspectorVisibleLocal());
    // The inspector still shows, shrunk; the chosen widths are untouched.
    QVERIFY(content->inspectorSlot()->isVisible());
    QVERIFY(content->inspectorSlot()->width() < 520);
    QCOMPARE(settings.vaultSidebarWidth(), 460.0);
    QCOMPARE(settings.inspectorSidebarWidth(), 520.0);

    w.window->resize(1700, 700);
    // The chosen widths and handles take 460 + 520 + 12 = 992 and leave the editor 708, so both
    // panels return in full.
    QTRY_COMPARE(content->sidebarSlot()->width(), 460);
    QVERIFY(content->sidebarSlot()->isVisible());
    QVERIFY(content->sidebarDivider()->isVisible());
    QTRY_COMPARE(content->inspectorSlot()->width(), 520);

    // Between the two, a width that holds both at their minimums or more.
    w.window->resize(1100, 700);
    // Here 992 would leave the editor only 108, so the panels together must give up at least 212.
    QTRY_VERIFY(content->sidebarSlot()->width() < 460);
    QVERIFY(content->sidebarSlot()->width() >= 200);
    QVERIFY(content->inspectorSlot()->width() >= 240);
    QTRY_VERIFY(content->editorColumn()->width() >= SidePanelFit::editorMinimumWidth);
}

QUILLMERE_TEST_MAIN(TestNarrowWindow)
} // namespace tst_narrowwindow
#include "tst_narrowwindow.moc"
