/*
 * Drives tab clicks, rename sheets and note-opening commands on a shown window, then checks that
 * the left editor's text has the focus and that typing or Undo changes the current document. Each
 * test row builds its own vault in a numbered folder under one temporary directory, so notes
 * renamed or created by one row can't disturb the next. A row first puts the focus on a known
 * widget, performs the gesture, and waits for the expected title and focus. Keys then go to
 * whatever widget has the focus, so a misplaced focus shows up as text missing from the document.
 */
#include "testregistry.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QTemporaryDir>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "templates/themedinputsheet.h"
#include "testenvironment.h"
#include "panels/rightinspectorpanel.h"
#include "panels/vaultsidebarview.h"
#include "settings/l10n.h"
#include "window/inspectorwiring.h"
#include "window/renamesheetview.h"
#include "window/splitviewcontroller.h"
#include "window/vaultsidebarwiring.h"

namespace tst_keyboardafterclicks {

// Where the keyboard goes after the tab strip's gestures and the rename sheets: to the
// text of the note, so that what is typed next, and Undo, act there. Driven with real
// clicks and keys on the shown window, wherever the keyboard was before.
using namespace Qt::StringLiterals;

class TestKeyboardAfterClicks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void clickOnATabGivesItsTextTheKeys_data();
    void clickOnATabGivesItsTextTheKeys();
    void undoActsOnTheTextAfterARenameSheet_data();
    void undoActsOnTheTextAfterARenameSheet();
    void openingANoteGivesItsTextTheKeys_data();
    void openingANoteGivesItsTextTheKeys();

private:
    // A window on a fresh vault with the notes open in pinned tabs, the first one shown.
    void openNotes(Window& w, const QStringList& names);

    QTemporaryDir m_dir;
    // Counts the vault folders made so far. It is raised before use, so the first row gets vault1
    // and the next vault2; both places that build a vault must go on sharing it.
    int m_vaults = 0;
};

namespace {

// Finds a tab by the title of its document and gives the first match, or nullptr when the strip
// has none, so callers check the result before clicking. Titles must differ within a window for
// the match to be the intended tab.
WorkspaceTabView* tabShowing(Window& w, const QString& title)
{
    WorkspaceTabsView* strip = InspectorWiring::of(*w.content())->tabStrip();
    for (WorkspaceTabView* view : strip->tabViews())
        if (view->tab().document()->title() == title)
            return view;
    return nullptr;
}

// The left column's text, even while the right column is the active editor; the split row relies
// on this.
QWidget* textOfTheWindow(Window& w)
{
    return w.content()->editor()->textView();
}

// Gives the keyboard to a widget of the window that is not the text: the sidebar's tree.
void focusElsewhere(Window& w)
{
    // The window has to be active first: QApplication::focusWidget() reports nothing while the
    // application has no active window, and the wait for the tree below would run out.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    auto* tree = w.content()->findChild<QAbstractItemView*>();
    QVERIFY(tree);
    tree->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), tree);
}

} // namespace

void TestKeyboardAfterClicks::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
}

// Writes the files before the vault is opened, waits for the index, opens each note in turn and
// goes back to the first. The names must be distinct: a repeated one would overwrite its own file,
// and the note count would never reach names.size().
void TestKeyboardAfterClicks::openNotes(Window& w, const QStringList& names)
{
    const QString folder = m_dir.filePath(u"vault%1"_s.arg(++m_vaults));
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : names)
        QVERIFY(write(folder + u'/' + name + u".md"_s, "Text of " + name.toUtf8() + "\n"));
    w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QTRY_COMPARE(w.model()->vaultNotes().size(), names.size());
    // No progress value means no index build is running; the notes are looked up only after that.
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    for (const QString& name : names) {
        const auto note = std::find_if(w.model()->vaultNotes().cbegin(), w.model()->vaultNotes().cend(),
                                       [&](const VaultNoteRef& n) { return n.title == name; });
        QVERIFY(note != w.model()->vaultNotes().cend());
        w.model()->openNote(*note, true);
        // Waiting for each note before opening the next keeps the tabs in the order of the names,
        // which the index computed below depends on.
        QTRY_COMPARE(w.model()->document()->title(), name);
    }
    // Counts back from the end, so tabs that were there before don't matter: with two names and
    // three open tabs, 3 - 2 = 1 is the first note's tab.
    const WorkspaceTab first = w.model()->openTabs().at(w.model()->openTabs().size() - names.size());
    w.model()->selectTab(first);
    QTRY_COMPARE(w.model()->document()->title(), names.first());
    // The strip is waited for separately from the model, because the callers look up their tab in
    // it straight away.
    QTRY_VERIFY(tabShowing(w, names.last()));
}

void TestKeyboardAfterClicks::clickOnATabGivesItsTextTheKeys_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::newRow("another tab, Arabic name") << u"ملاحظة"_s;
    // openNotes leaves this note shown, so the click changes no document here and the focus is the
    // only thing that has to move.
    QTest::newRow("the tab shown") << u"الرئيسية"_s;
}

void TestKeyboardAfterClicks::clickOnATabGivesItsTextTheKeys()
{
    QFETCH(QString, clicked);
    Window w;
    openNotes(w, {u"الرئيسية"_s, u"ملاحظة"_s});
    focusElsewhere(w);
    WorkspaceTabView* tab = tabShowing(w, clicked);
    QVERIFY(tab);
    QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(4, tab->height() / 2));
    QTRY_COMPARE(w.model()->document()->title(), clicked);
    QTRY_COMPARE(QApplication::focusWidget(), textOfTheWindow(w));
    // Typed at once, the keys land in the clicked tab's note.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"abc"_s);
    // Checked without waiting: the typed letters must be in the document as soon as the key events
    // have been handled.
    QVERIFY2(w.model()->document()->content().endsWith(u"abc"_s), qPrintable(w.model()->document()->content()));
    QCOMPARE(w.model()->document()->title(), clicked);
}

void TestKeyboardAfterClicks::undoActsOnTheTextAfterARenameSheet_data()
{
    // The part before the comma picks the way the sheet is opened, the part after it how it is
    // answered. The test reads them with startsWith and endsWith, and an ending other than escape
    // or return means the button.
    QTest::addColumn<QString>("how");
    QTest::newRow("tab double-clicked, Return in the field") << u"tab, return"_s;
    QTest::newRow("tab double-clicked, the Rename button clicked") << u"tab, button"_s;
    QTest::newRow("tab double-clicked, cancelled with Escape") << u"tab, escape"_s;
    QTest::newRow("sidebar's rename, the Rename button clicked") << u"sidebar, button"_s;
}

void TestKeyboardAfterClicks::undoActsOnTheTextAfterARenameSheet()
{
    QFETCH(QString, how);
    Window w;
    openNotes(w, {u"Plan"_s, u"Other"_s});
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    QWidget* text = textOfTheWindow(w);
    text->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(text, u"xyz"_s);
    // Kept to compare with after the redo, which must bring back exactly this text.
    const QString typed = w.model()->document()->content();
    QVERIFY(typed.endsWith(u"xyz"_s));

    bool answered = false;
    // Set up before the gesture that opens the sheet, since answered is checked right after that
    // gesture with no wait. The flag only tells that the sheet came up; the title compared later
    // tells whether the answer took effect.
    whenSheetIsUp(w.content(), [&](QDialog* sheet) {
        answered = true;
        auto* field = sheet->findChild<QLineEdit*>();
        QVERIFY(field);
        // The name is changed in the Escape row too, so that cancelling has a new name to discard.
        field->setText(u"Renamed"_s);
        if (how.endsWith(u"escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        else if (how.endsWith(u"return"))
            QTest::keyClick(field, Qt::Key_Return);
        else {
            // The two routes label their button with different strings. Looking them up through
            // L10n keeps the match independent of the interface language.
            const QString label = how.startsWith(u"tab") ? L10n::f(u"window.rename_document.rename"_s)
                                                          : L10n::f(u"workspace.tree.rename"_s);
            for (QPushButton* button : sheet->findChildren<QPushButton*>())
                if (button->text() == label) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    // The click may close the sheet, so no further button is touched after it.
                    break;
                }
        }
    });
    if (how.startsWith(u"tab")) {
        WorkspaceTabView* tab = tabShowing(w, u"Plan"_s);
        QVERIFY(tab);
        QTest::mouseDClick(tab, Qt::LeftButton, {}, QPoint(4, tab->height() / 2));
    } else {
        // Plan is the active tab here, because openNotes selects the first name.
        const VaultNoteRef note = *w.model()->activeTab()->noteRef();
        w.content()->requestRenameNote(note);
    }
    QVERIFY(answered);
    QTRY_VERIFY(!w.content()->presentedSheet());
    QCOMPARE(w.model()->document()->title(), how.endsWith(u"escape") ? u"Plan"_s : u"Renamed"_s);

    // The desktop activates the window again; the keyboard is the text's.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // The pointer was taken before the sheet opened, so this also requires the rename to keep the
    // same text widget.
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY2(!w.model()->document()->content().endsWith(u"xyz"_s), qPrintable(w.model()->document()->content()));
    // Redo must restore the whole typed text in one step, which shows that the undo history
    // outlived the rename.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(w.model()->document()->content(), typed);
}

void TestKeyboardAfterClicks::openingANoteGivesItsTextTheKeys_data()
{
    // The command, and the title of the note it opens or creates.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("opened");
    // The empty title stands for the localized untitled name, filled in by the test.
    QTest::newRow("New Note in Folder from the folder's menu") << u"new note in folder"_s << QString();
    QTest::newRow("a backlink clicked") << u"backlink"_s << u"Other"_s;
    QTest::newRow("a backlink to a long note still coming in") << u"backlink"_s << u"Long"_s;
    QTest::newRow("a wikilink followed") << u"wikilink"_s << u"Other"_s;
    QTest::newRow("a wikilink to a note that is not there yet") << u"wikilink"_s << u"Neu"_s;
    QTest::newRow("a note of the sidebar clicked") << u"sidebar"_s << u"Other"_s;
    // The note opens in the left column (the window's current note); the keys go there.
    QTest::newRow("a wikilink followed from the split editor's right column") << u"split wikilink"_s << u"Other"_s;
}

// Every command that opens or creates a note gives the keyboard to the editor that shows
// it, wherever the keyboard was (here the sidebar's tree): the keys typed next land in
// that note, also when its text is still coming in (they wait for it then).
void TestKeyboardAfterClicks::openingANoteGivesItsTextTheKeys()
{
    QFETCH(QString, command);
    QFETCH(QString, opened);
    Window w;
    // Built here and not through openNotes, because these notes need links between them and a
    // subfolder, and only Start is to be open beforehand.
    const QString folder = m_dir.filePath(u"vault%1"_s.arg(++m_vaults));
    QVERIFY(QDir().mkpath(folder + u"/Sub"_s));
    QVERIFY(write(folder + u"/Start.md"_s, "Start links to [[Other]].\n"));
    QVERIFY(write(folder + u"/Other.md"_s, "Other links back to [[Start]].\n"));
    // 25 bytes for the first line and 800 lines of 25 bytes make 20,025, against 26 for Start.
    QVERIFY(write(folder + u"/Long.md"_s,
                  "Long links to [[Start]].\n" + QByteArray("A line of the long note.\n").repeated(800)));
    w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 3);
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    // Gives a copy of the matching reference, or a default one when no note has the title. The row
    // for Neu never calls it, as its wikilink passes the bare title.
    const auto noteTitled = [&](const QString& title) {
        for (const VaultNoteRef& note : w.model()->vaultNotes())
            if (note.title == title)
                return note;
        return VaultNoteRef();
    };
    w.model()->openNote(noteTitled(u"Start"_s), true);
    QTRY_COMPARE(w.model()->document()->title(), u"Start"_s);
    EditorTextView* text = w.content()->editor()->textView();
    // Set before the command runs, so that it already applies when Long is opened.
    text->setPiecewiseLoadLengths(1000, 256, 1);
    if (command == u"split wikilink") {
        w.content()->toggleSplitView();
        QVERIFY(w.content()->splitViewEffective());
        w.content()->splitView()->activate(SplitColumn::right);
        QCOMPARE(w.content()->activeEditor(), w.content()->secondaryEditor());
    }
    // Comes after the split is set up, since activating a column could move the focus; every row
    // thus starts from the tree.
    focusElsewhere(w);

    // The signals and callbacks are invoked directly, so no mouse click on a link or row can move
    // the focus by itself.
    if (command == u"split wikilink") {
        emit w.content()->secondaryEditor()->openWikilink(opened);
    } else if (command == u"new note in folder") {
        vaultSidebarOf(*w.content())->onNewNoteIn(u"Sub"_s);
    } else if (command == u"backlink") {
        BacklinkItem item;
        item.source = noteTitled(opened);
        InspectorWiring::of(*w.content())->panel()->actions.onOpenBacklink(item);
    } else if (command == u"wikilink") {
        emit w.content()->editor()->openWikilink(opened);
    } else {
        vaultSidebarOf(*w.content())->onSelectNote(noteTitled(opened));
    }
    const QString title = opened.isEmpty() ? L10n::f(u"workspace.untitled_document"_s) : opened;
    QTRY_COMPARE(w.model()->document()->title(), title);
    if (command == u"new note in folder")
        QVERIFY(w.model()->document()->fileURL()->contains(u"/Sub/"_s));
    QTRY_COMPARE(QApplication::focusWidget(), textOfTheWindow(w));
    // Typed at once, the keys land in that note, at its end: a note just created has the
    // caret there already, below its heading; one opened is taken there by Ctrl+End.
    if (command != u"new note in folder")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"xyz"_s);
    // Waits only after the typing. Waiting before it would leave nothing of the case where keys
    // arrive while the text is still loading.
    QTRY_VERIFY(!text->isLoadingText());
    QVERIFY2(w.model()->document()->content().endsWith(u"xyz"_s),
             qPrintable(w.model()->document()->content().right(40)));
    QCOMPARE(w.model()->document()->title(), title);
    // The exact text is known for a new note: its heading line, then the typed letters, with
    // nothing between or after them.
    if (command == u"new note in folder")
        QCOMPARE(w.model()->document()->content(), u"# %1\nxyz"_s.arg(title));
}

QUILLMERE_TEST_MAIN(TestKeyboardAfterClicks)
} // namespace tst_keyboardafterclicks
#include "tst_keyboardafterclicks.moc"
