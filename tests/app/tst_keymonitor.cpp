/*
 * Checks key handling at two levels: the plain mapping from a key and its modifiers to an action,
 * and real key clicks in a running application. The mapping test needs no window. The others
 * launch a QuillmereApp, wait until its first window is active, and send keys to the focused
 * widget or the editor. They then read the outcome from the commands a CommandRecorder counted,
 * from the window's tabs and text, or from the shared AppSettings.
 */
#include <QApplication>
#include <QDialog>
#include <QTest>

#include "app/keymonitor.h"
#include "app/quillmereapp.h"
#include "commandrecorder.h"
#include "editor/editortextview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/commandrouting.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_keymonitor {

using namespace Qt::StringLiterals;
using Action = KeyMonitor::Action;

// The application's key monitor takes a few keys in every window, each only with its
// exact set of modifiers, and hands every other combination to the menus.
class TestKeyMonitor : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the test functions, so the isolation is in place before an
    // application is launched or the shared settings are changed.
    void initTestCase() { TestEnvironment::isolate(); }
    void matchesExactModifiers_data();
    void matchesExactModifiers();
    void keysInAWindowActOnce();
    void textSizeStaysWithinItsBounds();
    void menuKeysWinOverTheEditorsBindings();
};

void TestKeyMonitor::matchesExactModifiers_data()
{
    // Each value streamed into a row must have exactly its column's type. That is why the keys are
    // cast to int, and why ctrl is declared as the flags type: a bare Qt::ControlModifier would be
    // the single-flag enum.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<std::optional<Action>>("action");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // An empty optional is the expected answer for a key the monitor leaves alone.
    const auto none = std::optional<Action>();
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << std::optional(Action::newDocument);
    QTest::newRow("Ctrl+Alt+N is New Template's") << int(Qt::Key_N) << (ctrl | Qt::AltModifier) << none;
    QTest::newRow("Ctrl+Shift+N is New Window's") << int(Qt::Key_N) << (ctrl | Qt::ShiftModifier) << none;
    QTest::newRow("Ctrl+Meta+N") << int(Qt::Key_N) << (ctrl | Qt::MetaModifier) << none;
    QTest::newRow("N alone") << int(Qt::Key_N) << Qt::KeyboardModifiers() << none;
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << std::optional(Action::openDocument);
    QTest::newRow("Ctrl+Shift+O is Open Vault's") << int(Qt::Key_O) << (ctrl | Qt::ShiftModifier) << none;
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << std::optional(Action::closeTab);
    // Shift does not simply rule a key out: with W it selects a different action, while with N and
    // O above it leaves the key to the menus.
    QTest::newRow("Ctrl+Shift+W") << int(Qt::Key_W) << (ctrl | Qt::ShiftModifier) << std::optional(Action::closeWindow);
    QTest::newRow("Ctrl+Alt+W passes") << int(Qt::Key_W) << (ctrl | Qt::AltModifier) << none;
    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << ctrl << std::optional(Action::textBigger);
    // Where plus is typed as Shift and =, Shift is part of producing the character, so this must
    // give the same action as plus without Shift.
    QTest::newRow("Ctrl+Shift++ (plus over =)")
        << int(Qt::Key_Plus) << (ctrl | Qt::ShiftModifier) << std::optional(Action::textBigger);
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << std::optional(Action::textBigger);
    // Qt sets KeypadModifier to tell where the key sits, not that a modifier is held down, so it
    // must not spoil the exact match.
    QTest::newRow("keypad Ctrl++") << int(Qt::Key_Plus) << (ctrl | Qt::KeypadModifier)
                                   << std::optional(Action::textBigger);
    QTest::newRow("Ctrl+Alt+= passes") << int(Qt::Key_Equal) << (ctrl | Qt::AltModifier) << none;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << std::optional(Action::textSmaller);
    QTest::newRow("Ctrl+S is the menu's") << int(Qt::Key_S) << ctrl << none;
}

void TestKeyMonitor::matchesExactModifiers()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(std::optional<Action>, action);
    QCOMPARE(KeyMonitor::match(key, modifiers), action);
}

// In a running window each key does its one thing once: the monitor's keys are not
// also taken by the menu items that show them, and the menus keep the rest.
void TestKeyMonitor::keysInAWindowActOnce()
{
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The window's ID may be set after the window is active. It has to be there before the
    // command's target is compared with it below.
    QTRY_VERIFY(window->contentView()->hostWindowID());
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    CommandRecorder posts;

    // The monitor passes Ctrl+Alt+N on, so one newTemplate shows that the menu got it, and zero
    // newDocument that Alt was not ignored.
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(posts.count(CommandNames::newTemplate), 1);
    QCOMPARE(posts.count(CommandNames::newDocument), 0);
    // New Template opens the template gallery; close it before the next key.
    QDialog* gallery = window->contentView()->presentedSheet();
    QVERIFY(gallery);
    gallery->reject();
    // Polls with events running until the sheet is gone, so that the next key does not meet a
    // window still covered by the gallery.
    QTRY_VERIFY(!window->contentView()->presentedSheet());

    // Counted before the key, because the check is for one more tab, whatever number the launch
    // opened.
    const qsizetype tabs = window->contentView()->viewModel()->openTabs().size();
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(posts.count(CommandNames::newDocument), 1);
    // The command names the window it is meant for, and this must be the window that received the
    // key.
    QCOMPARE(CommandRouting::targetOf(posts.posts(CommandNames::newDocument).first().userInfo),
             window->contentView()->hostWindowID());
    QCOMPARE(window->contentView()->viewModel()->openTabs().size(), tabs + 1);

    // The new tab may have moved the focus, so the widget fetched earlier may no longer be the one
    // that receives keys.
    focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(posts.count(CommandNames::closeActiveTabOrWindow), 0);
    QCOMPARE(posts.count(CommandNames::closeKeyWindow), 0);

    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(posts.count(CommandNames::newWindow), 1);
    QTRY_COMPARE(app.mainWindows().size(), 2);
}

void TestKeyMonitor::textSizeStaysWithinItsBounds()
{
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    AppSettings& settings = AppSettings::shared();
    // Half a point below the upper bound: the first key brings 29.5 to 30.0 and the second must
    // leave it there. The lower bound is tried the same way, from 10.5 to 10.0.
    settings.setFontSize(29.5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(settings.fontSize(), 30.0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(settings.fontSize(), 30.0);
    settings.setFontSize(10.5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(settings.fontSize(), 10.0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(settings.fontSize(), 10.0);
}

// Ctrl+K is the quick switcher's, also while the editor has the focus (an X11 text
// field would delete to the end of the line).
void TestKeyMonitor::menuKeysWinOverTheEditorsBindings()
{
    // These need no running application. Ctrl+= counts as a menu shortcut although the monitor
    // handles it too, and adding Alt to Ctrl+K makes it a different key.
    QVERIFY(KeyMonitor::isMenuShortcut(Qt::Key_K, Qt::ControlModifier));
    QVERIFY(KeyMonitor::isMenuShortcut(Qt::Key_Equal, Qt::ControlModifier));
    QVERIFY(!KeyMonitor::isMenuShortcut(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier));
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(window->contentView()->hostWindowID());
    auto* editor = window->findChild<EditorTextView*>();
    QVERIFY(editor);
    editor->setFocus();
    QTest::keyClicks(editor, u"keep this"_s);
    QTextCursor cursor = editor->textCursor();
    // The cursor has to stand before the text: at its end, a deletion to the end of the line would
    // remove nothing and the last check would pass regardless.
    cursor.movePosition(QTextCursor::Start);
    editor->setTextCursor(cursor);
    CommandRecorder posts;
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(posts.count(CommandNames::openQuickSwitcher), 1);
    QCOMPARE(editor->toPlainText(), u"keep this"_s);
}

QUILLMERE_TEST_MAIN(TestKeyMonitor)
} // namespace tst_keymonitor
#include "tst_keymonitor.moc"
