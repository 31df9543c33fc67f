/*
 * Checks how an editor window lays out its side panels, text inset, theme overlay and per-tab
 * scroll offsets. The tests share one settings object, so a known state is written to it before
 * each run, and a window built afterwards starts from those values. Input goes in as synthetic
 * mouse events sent straight to a divider, as template or settings changes, or through the
 * workspace model. Results are read back from widget geometry, from the settings and their change
 * signal, or from the stored scroll positions. Free helper functions build the drags, the numbered
 * text and the expected gutter width.
 */
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/settingkey.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/resizabledivider.h"
#include "window/scrollmemory.h"
#include "templates/themedecorationoverlay.h"
#include "windowfixture.h"

namespace tst_editorlayout {

namespace {

// A press on the handle, one movement by dx pixels, and the release, as the pointer
// would send them.
void dragHandle(QWidget* handle, int dx, bool release = true)
{
    const QPoint from(handle->width() / 2, 10);
    // Both points are in the handle's own coordinates, so dx is relative to where the press
    // landed.
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // A move reports no button of its own; the held left button appears only in the buttons state,
    // which is what marks this as a drag.
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    if (!release)
        return;
    // The global position is mapped again here, because the handle may have moved with the panel
    // since the press.
    QMouseEvent up(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &up);
}

// Counts the recorded signals whose first argument is the given setting key, so changes to other
// settings during the same action do not disturb the result.
int writesOf(const QSignalSpy& spy, const QString& setting)
{
    int count = 0;
    for (const QList<QVariant>& arguments : spy)
        count += arguments.value(0).toString() == setting;
    return count;
}

// Works out the expected inset independently of the view: digits measured in the system font two
// points below the editor's, but at least 8, rounded up, plus 16, at least 28, then plus 4. An
// advance of 20.4 gives 21 + 16 + 4 = 41; an advance of 7.3 gives 24, which is raised to 28, so
// 32.
double gutterInset(const QString& digits, double fontSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(std::max(fontSize - 2, 8.0));
    return std::max(std::ceil(QFontMetricsF(font).horizontalAdvance(digits)) + 16, 28.0) + 4;
}

// Joins without a trailing line feed, so the text has exactly count lines; a final feed would add
// an empty one and shift the expected gutter digits.
QString lines(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << u"line "_qs + QString::number(i);
    return list.join(u'\n');
}

} // namespace

// Qt Test runs the private slots in order and pairs each slot with the one of the same name ending
// in _data, which supplies its rows.
class TestEditorLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init();
    void sidePanelDragWritesTheSettingOnce_data();
    void sidePanelDragWritesTheSettingOnce();
    void pressWithoutMovementStoresTheWidthAgain();
    void panelsAndHandlesFollowTheirFlags();
    void handleLineFollowsTheHover();
    void textInset_data();
    void textInset();
    void decorationOnlyForItsThemes_data();
    void decorationOnlyForItsThemes();
    void decorationInsetFollowsTheLineCount();
    void switchingTabsRestoresTheirScrollOffsets();
    void lateScrollReportForAClosedTabChangesNothing();
};

// Runs before every test function and every data row. The settings outlive a single test, so
// whatever a test changes, such as hidden panels or line numbers, has to be put back here.
void TestEditorLayout::init()
{
    AppSettings& settings = AppSettings::shared();
    settings.setVaultSidebarWidth(260);
    settings.setInspectorSidebarWidth(300);
    settings.setIsSidebarVisible(true);
    settings.setIsInspectorVisible(true);
    settings.setShowLineNumbers(false);
    settings.setEditorPadding(15);
    settings.setSplitViewActive(false);
    settings.applyTemplate(EditorTemplate::neutral());
}

void TestEditorLayout::sidePanelDragWritesTheSettingOnce_data()
{
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<int>("dx");
    QTest::addColumn<double>("expected");
    // The sidebar (260) grows to the right and stops at 460 and 200.
    QTest::newRow("sidebar +300 stops at 460") << true << 300 << 460.0;
    // 260 - 100 asks for 160, which is below the minimum.
    QTest::newRow("sidebar -100 stops at 200") << true << -100 << 200.0;
    QTest::newRow("sidebar +40") << true << 40 << 300.0;
    // The inspector (300) lies on the trailing side: to the right narrows it.
    QTest::newRow("inspector +50") << false << 50 << 250.0;
    QTest::newRow("inspector +100 stops at 240") << false << 100 << 240.0;
    // Moving left widens the inspector: 300 + 400 asks for 700, which is cut to 520.
    QTest::newRow("inspector -400 stops at 520") << false << -400 << 520.0;
}

// Splits the drag in two, so that the state between the movement and the release can be checked:
// first only the live width changes, then the release stores it once and clears the live value.
void TestEditorLayout::sidePanelDragWritesTheSettingOnce()
{
    QFETCH(bool, sidebar);
    QFETCH(int, dx);
    QFETCH(double, expected);
    Window w;
    ContentView* content = w.content();
    // Room for both panels at their widest, so neither has to give way to the editor.
    w.window->resize(1600, 800);
    QTRY_VERIFY(content->editorShell()->width() >= 1500);
    AppSettings& settings = AppSettings::shared();
    const QString key = sidebar ? SettingKey::vaultSidebarWidth : SettingKey::inspectorSidebarWidth;
    const double before = sidebar ? settings.vaultSidebarWidth() : settings.inspectorSidebarWidth();
    ResizableDivider* handle = sidebar ? content->sidebarDivider() : content->inspectorDivider();
    QWidget* slot = sidebar ? content->sidebarSlot() : content->inspectorSlot();
    // Created after the window is up and resized, so only what the drag writes is counted.
    QSignalSpy writes(&settings, &AppSettings::changed);

    dragHandle(handle, dx, false);
    // During the drag the panel follows the live width; the setting keeps its value.
    QCOMPARE(sidebar ? content->liveSidebarWidth() : content->liveInspectorWidth(), std::optional(expected));
    QCOMPARE(slot->width(), int(expected));
    QCOMPARE(writesOf(writes, key), 0);
    QCOMPARE(sidebar ? settings.vaultSidebarWidth() : settings.inspectorSidebarWidth(), before);

    // The release is sent here because dragHandle was told to stop before it. It carries no new
    // movement to apply: the width stored is the one the last move reached.
    QMouseEvent up(QEvent::MouseButtonRelease, QPoint(3, 10), handle->mapToGlobal(QPoint(3, 10)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &up);
    QCOMPARE(writesOf(writes, key), 1);
    QCOMPARE(sidebar ? settings.vaultSidebarWidth() : settings.inspectorSidebarWidth(), expected);
    QCOMPARE(sidebar ? content->liveSidebarWidth() : content->liveInspectorWidth(), std::nullopt);
    // The panel must not jump when the live width gives way to the stored one.
    QCOMPARE(slot->width(), int(expected));
}

// With dx 0 the move event lands on the press point. The release still counts as one write
// although the value stays 260, so the change signal is expected even for an equal value.
void TestEditorLayout::pressWithoutMovementStoresTheWidthAgain()
{
    Window w;
    QSignalSpy writes(&AppSettings::shared(), &AppSettings::changed);
    dragHandle(w.content()->sidebarDivider(), 0);
    QCOMPARE(writesOf(writes, SettingKey::vaultSidebarWidth), 1);
    QCOMPARE(AppSettings::shared().vaultSidebarWidth(), 260.0);
}

void TestEditorLayout::panelsAndHandlesFollowTheirFlags()
{
    {
        // This window lives in its own scope, so it is gone before the flags change and the next
        // one is built.
        Window w;
        QVERIFY(w.content()->sidebarDivider()->isVisible());
        QCOMPARE(w.content()->sidebarDivider()->width(), 6);
        QCOMPARE(w.content()->sidebarSlot()->width(), 260);
        QCOMPARE(w.content()->inspectorSlot()->width(), 300);
    }
    // A window starts from the settings: without the panels the editor column takes
    // the whole width of the shell.
    AppSettings::shared().setIsSidebarVisible(false);
    AppSettings::shared().setIsInspectorVisible(false);
    Window w;
    ContentView* content = w.content();
    QVERIFY(!content->sidebarDivider()->isVisible());
    QVERIFY(!content->inspectorDivider()->isVisible());
    // Polled, since the layout may settle only after the event loop has run.
    QTRY_COMPARE(content->editorColumn()->mapTo(content->editorShell(), QPoint(0, 0)).x(), 0);
    QTRY_COMPARE(content->editorColumn()->width(), content->editorShell()->width());
}

void TestEditorLayout::handleLineFollowsTheHover()
{
    Window w;
    ResizableDivider* handle = w.content()->sidebarDivider();
    // The alpha is compared in whole percent, which avoids an exact comparison of floating-point
    // values.
    QCOMPARE(qRound(handle->lineColor().alphaF() * 100), 22);
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), handle->mapToGlobal(QPointF(3, 3)));
    QCoreApplication::sendEvent(handle, &enter);
    QVERIFY(handle->isHovering());
    QCOMPARE(qRound(handle->lineColor().alphaF() * 100), 45);
    QCOMPARE(handle->cursor().shape(), Qt::SplitHCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(handle, &leave);
    QVERIFY(!handle->isHovering());
}

void TestEditorLayout::textInset_data()
{
    QTest::addColumn<bool>("lineNumbers");
    QTest::addColumn<double>("padding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("measured"); // the digits measured; empty: the padding
    QTest::newRow("off, empty") << false << 15.0 << QString() << QString();
    QTest::newRow("off, any text") << false << 22.0 << lines(500) << QString();
    QTest::newRow("on, empty counts one line") << true << 15.0 << QString() << u"1"_qs;
    QTest::newRow("on, one line") << true << 15.0 << u"only"_qs << u"1"_qs;
    // The empty line after the feed counts as a line, so the gutter has to fit "2".
    QTest::newRow("on, trailing line feed") << true << 15.0 << u"a\n"_qs << u"2"_qs;
    QTest::newRow("on, 99 lines") << true << 15.0 << lines(99) << u"99"_qs;
    QTest::newRow("on, 100 lines") << true << 15.0 << lines(100) << u"100"_qs;
    // A padding of 30 instead of 15 shows that the padding is ignored once line numbers are on.
    QTest::newRow("on, 10000 lines") << true << 30.0 << lines(10000) << u"10000"_qs;
}

void TestEditorLayout::textInset()
{
    QFETCH(bool, lineNumbers);
    QFETCH(double, padding);
    QFETCH(QString, text);
    QFETCH(QString, measured);
    AppSettings& settings = AppSettings::shared();
    settings.setShowLineNumbers(lineNumbers);
    settings.setEditorPadding(padding);
    // Needs no window: the inset comes from the text passed in and the shared settings.
    const double inset = ContentView::effectiveTextLeftInset(text);
    if (measured.isEmpty()) {
        QCOMPARE(inset, padding);
        return;
    }
    // The padding plays no part: the gutter's width for the digits, plus 4.
    QCOMPARE(inset, gutterInset(measured, settings.fontSize()));
    // 32 is the floor of 28 plus the 4 added after it, reached even by a single narrow digit.
    QVERIFY(inset >= 32);
}

void TestEditorLayout::decorationOnlyForItsThemes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("decoration");
    QTest::addColumn<int>("composition");
    // Makes one row per template, so a newly added template is expected to have no decoration
    // until it is named here. The -1 is only a filler, as the test returns before comparing it.
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        const QByteArray row = theme.id.toUtf8();
        if (theme.id == u"diary")
            QTest::newRow(row) << theme.id << u"paperPattern"_qs << int(QPainter::CompositionMode_Multiply);
        else if (theme.id == u"c3p64")
            QTest::newRow(row) << theme.id << u"c64Frame"_qs << int(QPainter::CompositionMode_SourceOver);
        else
            QTest::newRow(row) << theme.id << QString() << -1;
    }
}

void TestEditorLayout::decorationOnlyForItsThemes()
{
    QFETCH(QString, theme);
    QFETCH(QString, decoration);
    QFETCH(int, composition);
    Window w;
    // The template is applied after the window exists, so the overlay has to react to the change
    // and not just read the theme at construction.
    for (const EditorTemplate& t : EditorTemplate::all())
        if (t.id == theme)
            AppSettings::shared().applyTemplate(t);
    ThemeDecorationOverlay* overlay = w.content()->themeDecorationOverlay();
    QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    if (decoration.isEmpty()) {
        QVERIFY(!overlay->isVisible());
        QVERIFY(!ThemeDecorationOverlay::decorationFor(theme));
        return;
    }
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->decoration()->name, decoration);
    QCOMPARE(int(overlay->decoration()->composition), composition);
    // Over the text view at its size, aligned with the text's insets.
    QCOMPARE(overlay->geometry(), w.content()->editor()->textView()->geometry());
    // With line numbers off the inset is the padding of 15 set in init.
    QCOMPARE(overlay->leftInset(), 15.0);
    QCOMPARE(overlay->rightInset(), 15.0);
    // Another theme removes it.
    AppSettings::shared().applyTemplate(EditorTemplate::neutral());
    QVERIFY(!overlay->isVisible());
}

// Going from 99 to 100 lines adds a digit, so the overlay's left inset must be worked out again
// from the new text, with no settings change to prompt it.
void TestEditorLayout::decorationInsetFollowsTheLineCount()
{
    Window w;
    AppSettings::shared().applyTemplate(EditorTemplate::diary());
    AppSettings::shared().setShowLineNumbers(true);
    ThemeDecorationOverlay* overlay = w.content()->themeDecorationOverlay();
    w.model()->updateContent(lines(99));
    QTRY_COMPARE(overlay->leftInset(), gutterInset(u"99"_qs, AppSettings::shared().fontSize()));
    w.model()->updateContent(lines(100));
    QTRY_COMPARE(overlay->leftInset(), gutterInset(u"100"_qs, AppSettings::shared().fontSize()));
}

void TestEditorLayout::switchingTabsRestoresTheirScrollOffsets()
{
    Window w;
    WorkspaceViewModel* model = w.model();
    model->updateContent(lines(3000));
    const QUuid a = *model->activeTabID();
    // The same scroll bar is used for both tabs below, because one text view shows whichever tab
    // is active.
    QScrollBar* bar = w.content()->editor()->textView()->verticalScrollBar();
    // The range must exceed 500 before the value is set, or the scroll bar would clamp it.
    QTRY_VERIFY(bar->maximum() > 600);
    QTest::qWait(20);
    bar->setValue(500);
    // The editor reports once scrolling pauses.
    QTRY_COMPARE(ScrollMemory::scrollY(*model, a), 500.0);

    model->createNewDocument();
    model->updateContent(lines(3000));
    const QUuid b = *model->activeTabID();
    // A new tab starts at the top and does not inherit the 500 of the tab before it.
    QTRY_COMPARE(bar->value(), 0);
    QTest::qWait(20);
    bar->setValue(120);
    QTRY_COMPARE(ScrollMemory::scrollY(*model, b), 120.0);

    model->selectTab(model->openTabs().first());
    QCOMPARE(*model->activeTabID(), a);
    QTRY_COMPARE(bar->value(), 500);
    model->selectTab(model->openTabs().last());
    QTRY_COMPARE(bar->value(), 120);
    // Scrolling the second tab must not have overwritten the offset kept for the first.
    QCOMPARE(ScrollMemory::scrollY(*model, a), 500.0);
}

void TestEditorLayout::lateScrollReportForAClosedTabChangesNothing()
{
    Window w;
    WorkspaceViewModel* model = w.model();
    const QUuid first = *model->activeTabID();
    model->createNewDocument();
    // A copy of the tab, so its id is still at hand after the close.
    const WorkspaceTab closing = *model->activeTab();
    model->closeTab(closing, false);
    QCOMPARE(*model->activeTabID(), first);
    // Starts after the close, whose own change to the tab list would otherwise be counted.
    QSignalSpy tabs(model, &WorkspaceViewModel::openTabsChanged);
    ScrollMemory::updateScrollY(*model, 900, closing.id());
    // A report without a tab id must not fall back to the active tab, whose offset is checked
    // below to be still 0.
    ScrollMemory::updateScrollY(*model, 900, std::nullopt);
    QCOMPARE(tabs.count(), 0);
    QCOMPARE(ScrollMemory::scrollY(*model, first), 0.0);
    QCOMPARE(ScrollMemory::scrollY(*model, closing.id()), 0.0);
    QCOMPARE(ScrollMemory::scrollY(*model, std::nullopt), 0.0);
}

QUILLMERE_TEST_MAIN(TestEditorLayout)
} // namespace tst_editorlayout
#include "tst_editorlayout.moc"
