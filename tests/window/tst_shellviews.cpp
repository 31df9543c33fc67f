/*
 * Drives small widgets of the shell and reads back what they show. The tooltip tests send enter,
 * leave and window events by hand, so they do not depend on where the real pointer is, and then
 * follow the tooltip from pending to visible to gone. The panel button tests click a button or
 * post on the shared CommandBus and compare the symbol or drawing that results. Those tests also
 * share AppSettings, so each sets the sidebar to visible before it creates its widgets.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "settings/icontable.h"
#include "settings/templatecolors.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/appheader.h"
#include "window/autocompletefallbacktoast.h"
#include "window/contentview.h"
#include "window/delayedtooltip.h"
#include "window/mainwindow.h"
#include "window/statusindicator.h"
#include "window/titlebartogglebutton.h"

namespace tst_shellviews {

using namespace Qt::StringLiterals;

// The small views the shell shares: the delayed tooltip, the status pill, the
// autocomplete toast, and the panel buttons of the title strip.
class TestShellViews : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the other tests, so the isolation is in place before any
    // of them changes AppSettings.
    void initTestCase() { TestEnvironment::isolate(); }
    void tooltipWaitsAndLeavesAtOnce();
    void emptyTooltipNeverShows();
    void tooltipEndsWith_data();
    void tooltipEndsWith();
    void tooltipDiesWithItsWindow();
    void statusIndicatorDrawsItsColours();
    void toastTextFollowsTheReason_data();
    void toastTextFollowsTheReason();
    void panelButtonsFollowTheirOwnWindow();
    void panelButtonShowsTheDrawingOfItsState();
};

void TestShellViews::tooltipWaitsAndLeavesAtOnce()
{
    QWidget window;
    auto* first = new QLabel(u"one"_s, &window);
    auto* second = new QLabel(u"two"_s, &window);
    second->move(0, 40);
    DelayedTooltip::tip(first, u"First"_s);
    DelayedTooltip::tip(second, u"Second"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DelayedTooltip* tip = DelayedTooltip::of(first);
    QVERIFY(tip);
    // Attaching a tooltip also hands its text to assistive technology, as the accessible
    // description of the control.
    QCOMPARE(first->accessibleDescription(), u"First"_s);

    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the pending state can be checked right
    // away, without running the event loop.
    QApplication::sendEvent(first, &enter);
    QVERIFY(tip->isPending());
    QVERIFY(!tip->isVisible());
    // Moving on before the delay cancels the first control's tooltip.
    QApplication::sendEvent(first, &leave);
    QApplication::sendEvent(second, &enter);
    QVERIFY(!tip->isPending());
    // This runs the event loop until the delay is over. The 5000 ms are an upper limit for slow
    // machines, not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(DelayedTooltip::of(second)->isVisible(), 5000);
    QVERIFY(!tip->isVisible());
    QApplication::sendEvent(second, &leave);
    QVERIFY(!DelayedTooltip::of(second)->isVisible());
    // Attaching again changes the text, not the number of tooltips.
    DelayedTooltip::tip(first, u"Changed"_s);
    // The tooltip is a child object of its control. A second call to tip() reuses it, so the
    // pointer fetched at the start still serves and shows the new text.
    QCOMPARE(first->findChildren<DelayedTooltip*>().size(), 1);
    QCOMPARE(tip->text(), u"Changed"_s);
}

void TestShellViews::emptyTooltipNeverShows()
{
    QLabel label(u"x"_s);
    DelayedTooltip::tip(&label, QString());
    label.show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    // An empty text still gives the control a tooltip object, which is dereferenced here, but
    // entering the control must not start the delay.
    QVERIFY(!DelayedTooltip::of(&label)->isPending());
}

namespace {

// Tooltip windows of the program still on screen.
int visibleTooltipWindows()
{
    // Adds 1 for each match, as the bool converts to 0 or 1. Hidden widgets are listed among the
    // top-level ones too, hence the visibility test.
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->windowType() == Qt::ToolTip && widget->isVisible();
    return count;
}

} // namespace

void TestShellViews::tooltipEndsWith_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("beforeTheDelay"); // the gesture comes while the tooltip waits
    // Eight gestures in two phases make 16 rows, with names such as "leave while shown" and "leave
    // while waiting".
    for (const bool before : {false, true}) {
        const char* when = before ? " while waiting" : " while shown";
        for (const char* gesture : {"leave", "press", "key", "menu", "window hides", "window deactivates",
                                    "window moves", "window minimised"})
            QTest::addRow("%s%s", gesture, when) << QString::fromLatin1(gesture) << before;
    }
}

// Each row enters the button, waits for the tooltip unless the gesture is to come during the
// delay, performs the gesture, and then expects the tooltip to be neither visible nor pending. The
// window is local and owns the button and the menu, so nothing is carried over to the next row.
void TestShellViews::tooltipEndsWith()
{
    QFETCH(QString, gesture);
    QFETCH(bool, beforeTheDelay);
    QWidget window;
    window.resize(200, 100);
    auto* button = new QToolButton(&window);
    // The control's menu (popped up directly: a button's own menu runs modally).
    auto* menu = new QMenu(button);
    menu->addAction(u"Item"_s);
    DelayedTooltip::tip(button, u"Tools"_s);
    DelayedTooltip* tip = DelayedTooltip::of(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    QVERIFY(tip->isPending());
    if (!beforeTheDelay) {
        QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 5000);
        QCOMPARE(visibleTooltipWindows(), 1);
    }

    if (gesture == u"leave") {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    } else if (gesture == u"press") {
        // The pointer stays on the control; the press alone ends the tooltip.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
    } else if (gesture == u"key") {
        // Just the press is sent: the tooltip has to end without waiting for the key to be
        // released.
        QTest::keyPress(button, Qt::Key_Space);
    } else if (gesture == u"menu") {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    } else if (gesture == u"window hides") {
        window.hide();
    } else if (gesture == u"window deactivates") {
        // The event is sent directly, so the row does not need another window to take the
        // activation away.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&window, &deactivate);
    } else if (gesture == u"window moves") {
        window.move(window.pos() + QPoint(40, 40));
        // The window system may report a move late or not at all, so a move event is sent as well.
        // The tooltip then has its signal before the checks below.
        QMoveEvent move(window.pos(), window.pos() - QPoint(40, 40));
        QApplication::sendEvent(&window, &move);
    } else if (gesture == u"window minimised") {
        // The event carries the old state, and the window itself is not minimised. The tooltip
        // must therefore react to the event, not to the state it finds in the window.
        QWindowStateChangeEvent change(Qt::WindowNoState);
        QApplication::sendEvent(&window, &change);
    }
    QVERIFY(!tip->isVisible());
    QVERIFY(!tip->isPending());
    // Nothing shows afterwards either, as long as the pointer does not come back.
    QTest::qWait(beforeTheDelay ? DelayedTooltip::delayMs + 300 : 100);
    // If the gesture came during the delay, the wait was delayMs + 300, long enough for a timer
    // left running to fire and show the tooltip. A tooltip that was already shown has no delay
    // left to sit out, so 100 ms do.
    QVERIFY(!tip->isVisible());
    QCOMPARE(visibleTooltipWindows(), 0);
    // Closes the popup of the "menu" row before the window that owns it is destroyed. In the other
    // rows the menu was not opened.
    menu->hide();
}

void TestShellViews::tooltipDiesWithItsWindow()
{
    // Created on the heap so that it can be deleted while the tooltip is on screen.
    auto* window = new QWidget;
    auto* label = new QLabel(u"x"_s, window);
    DelayedTooltip::tip(label, u"Label"_s);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(DelayedTooltip::of(label)->isVisible(), 5000);
    delete window;
    // Label and tooltip went with the window, so their pointers are dead by now; the check counts
    // the windows on screen instead.
    QCOMPARE(visibleTooltipWindows(), 0);
}

void TestShellViews::statusIndicatorDrawsItsColours()
{
    for (const bool active : {true, false}) {
        StatusIndicator pill(u"Synced"_s, Qt::green, QColor(u"#203040"_s), active);
        QCOMPARE(pill.label(), u"Synced"_s);
        QCOMPARE(pill.color(), QColor(Qt::green));
        // rgb() leaves the alpha out, so this compares the base colour alone. The opacity of about
        // 0.6 is checked on the next line, with a tolerance because a colour stores alpha in
        // integer steps.
        QCOMPARE(pill.labelColor().rgb(), QColor(u"#203040"_s).rgb());
        QVERIFY(qAbs(pill.labelColor().alphaF() - 0.6) < 0.01);
        QCOMPARE(pill.isActive(), active);
    }
}

void TestShellViews::toastTextFollowsTheReason_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("key");
    QTest::newRow("quota") << u"quota_exhausted"_s
                           << u"views.contentview.ai_quota_exhausted_typing_continues_normally"_s;
    QTest::newRow("provider") << u"provider_down"_s << u"views.contentview.ai_offline_typing_continues_normally"_s;
    // A reason without a text of its own, such as "timeout", gets the general offline message, and
    // so does an empty reason.
    QTest::newRow("other") << u"timeout"_s << u"views.contentview.ai_offline_typing_continues_normally_2"_s;
    QTest::newRow("none") << QString() << u"views.contentview.ai_offline_typing_continues_normally_2"_s;
}

void TestShellViews::toastTextFollowsTheReason()
{
    QFETCH(QString, reason);
    QFETCH(QString, key);
    QCOMPARE(AutocompleteFallbackToast::textKey(reason), key);
}

// Hiding the sidebar in one window changes that window's button only.
void TestShellViews::panelButtonsFollowTheirOwnWindow()
{
    // The setting is shared by the tests and both windows, so it is put into a known state before
    // the windows read it.
    AppSettings::shared().setIsSidebarVisible(true);
    MainWindow first, second;
    first.show();
    second.show();
    QApplication::setActiveWindow(&first);
    QVERIFY(QTest::qWaitForWindowActive(&first));
    TitlebarToggleButton* firstButton = first.contentView()->header()->sidebarButton();
    TitlebarToggleButton* secondButton = second.contentView()->header()->sidebarButton();
    QCOMPARE(firstButton->symbol(), u"sidebar.left"_s);
    QCOMPARE(first.contentView()->header()->inspectorButton()->symbol(), u"sidebar.right"_s);
    QCOMPARE(firstButton->button()->toolTip(), u"Show or Hide Sidebar"_s);

    firstButton->button()->click();
    // "sidebar.left" stands for a visible sidebar and "sidebar.leading" for a hidden one.
    QCOMPARE(firstButton->symbol(), u"sidebar.leading"_s);
    QCOMPARE(secondButton->symbol(), u"sidebar.left"_s);
    // The setting is shared and follows the click, although the second window still shows its
    // sidebar. A button must therefore not take its state from the setting after a click
    // elsewhere.
    QVERIFY(!AppSettings::shared().isSidebarVisible());
    // An announcement without a flag changes nothing.
    CommandBus::shared().post(CommandNames::sidebarVisibilityChanged, &first, {{CommandNames::visibleKey, u"yes"_s}});
    // The value posted was the text "yes", not a bool. Had it been read as true, the symbol would
    // have gone back to "sidebar.left".
    QCOMPARE(firstButton->symbol(), u"sidebar.leading"_s);
    // The second click also sets the shared setting back to visible.
    firstButton->button()->click();
    QCOMPARE(firstButton->symbol(), u"sidebar.left"_s);
    QVERIFY(AppSettings::shared().isSidebarVisible());
}

// The drawing follows every change of state, also after a theme was applied.
void TestShellViews::panelButtonShowsTheDrawingOfItsState()
{
    AppSettings::shared().setIsSidebarVisible(true);
    // The button stands alone here, without a main window, so the posts below name the button
    // itself as their sender.
    TitlebarToggleButton button(TitlebarToggleButton::Panel::sidebar);
    // QIcon has no comparison of its own, so both icons are drawn at 14 by 14 and compared as
    // images.
    const auto drawing = [](const QIcon& icon) { return icon.pixmap(QSize(14, 14)).toImage(); };
    const auto shows = [&](const QString& symbol) {
        return drawing(button.button()->icon()) == drawing(IconTable::icon(symbol));
    };
    QVERIFY(shows(u"sidebar.left"_s));
    QVERIFY(button.button()->isChecked());
    button.applyTheme(AppSettings::shared().resolvedThemeColors());
    QVERIFY(shows(u"sidebar.left"_s));
    CommandBus::shared().post(CommandNames::sidebarVisibilityChanged, &button, {{CommandNames::visibleKey, false}});
    QVERIFY(shows(u"sidebar.leading"_s));
    QVERIFY(!button.button()->isChecked());
    // Applying a theme while the sidebar is hidden must keep the hidden drawing and the unchecked
    // state, not return to those the button started with.
    button.applyTheme(AppSettings::shared().resolvedThemeColors());
    QVERIFY(shows(u"sidebar.leading"_s));
    QVERIFY(!button.button()->isChecked());
    CommandBus::shared().post(CommandNames::sidebarVisibilityChanged, &button, {{CommandNames::visibleKey, true}});
    QVERIFY(shows(u"sidebar.left"_s));
    QVERIFY(button.button()->isChecked());
}

QUILLMERE_TEST_MAIN(TestShellViews)
} // namespace tst_shellviews
#include "tst_shellviews.moc"
