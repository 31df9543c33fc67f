#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/quillmereapp.h"
#include "panels/rightinspectorpanel.h"
#include "settings/appsettings.h"
#include "automation/scriptingbridge.h"
#include "templates/workflowdocumenttransforms.h"
#include "testregistry.h"
#include "window/inspectorwiring.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "window/contentview.h"
#include "window/documentopener.h"
#include "window/mainwindow.h"
#include "workspace/asker.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_windoweditor {

using namespace Qt::StringLiterals;

// The first window's editor edits the file named on the command line and saves it
// with Ctrl+S, keeping the file's own line breaks; what is typed, undone, redone and
// saved while a long note opens lands as it would in a note that was open already.
class TestWindowEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolateSystemDirs(); }
    void opensEditsAndSavesAFile();
    void keysAndCommandsWhileALongNoteOpens_data();
    void keysAndCommandsWhileALongNoteOpens();
    void closingWhileALongNoteOpensAsksToSaveTheKeys_data();
    void closingWhileALongNoteOpensAsksToSaveTheKeys();
    void changesMadeElsewhereAreStepsOfTheEditor_data();
    void changesMadeElsewhereAreStepsOfTheEditor();
    void confirmedReplaceIsOneStepOfTheEditor_data();
    void confirmedReplaceIsOneStepOfTheEditor();
};

void TestWindowEditor::opensEditsAndSavesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.md"_qs);
    const QByteArray original = "# Title\r\n\r\nLine with\xc2\xa0no-break space\r\nlast";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    QuillmereApp app;
    app.launch({path});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentView* content = window->contentView();
    auto document = content->viewModel()->document();
    QVERIFY(document);
    QCOMPARE(document->fileURL(), std::optional<QString>(path));
    QCOMPARE(document->content().toUtf8(), original);
    QVERIFY(!document->isModified());

    // Saving an untouched document writes the same bytes back.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original);
    }

    EditorTextView* view = window->findChild<EditorTextView*>();
    QVERIFY(view);
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    QTest::keyClicks(view, u"!"_qs);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, u"new"_qs);
    QVERIFY(document->isModified());
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!document->isModified());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), original + "!\r\nnew");
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The save panel as the user cancels it, and the alerts as the user reads them: each is
// kept.
class CancellingPicker : public WorkspaceFilePicker {
public:
    QStringList saveFolders;
    std::optional<QString> openFilePath(const QStringList&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFolderPath(const QString&) override { return std::nullopt; }
    std::optional<QString> saveFilePath(const QString&, const QStringList&, const QString& folder) override
    {
        saveFolders << folder;
        return std::nullopt;
    }
};

class KeepingAsker : public Asker {
public:
    QStringList messages;
    Answer ask(const Question& question) override
    {
        messages << question.messageText + u": "_s + question.informativeText;
        return firstButton;
    }
};

// When a note's keys start, counted from the program's start with the note named on
// its command line.
enum class Phase {
    windowShown, // as soon as the window is active
    fileRead, // while the file is read away from the window
    textComingIn, // while the text comes into the editor in pieces
    textIn, // once the note is all in (the reference)
};

// The program started with a note on its command line, its panels and alerts answered
// by the test.
struct LaunchedNote {
    CancellingPicker picker;
    KeepingAsker asker;
    std::shared_ptr<QSemaphore> reads = std::make_shared<QSemaphore>();
    bool holdsReads = false;
    QuillmereApp app;
    MainWindow* window = nullptr;

    LaunchedNote(const QString& path, bool holdRead)
        : holdsReads(holdRead)
    {
        app.launch({path});
        window = app.mainWindows().first();
        content()->setFilePicker(&picker);
        content()->setAsker(&asker);
        // The file is read once the window knows itself, a turn after it shows.
        if (holdRead)
            model()->documentLoads().setBeforeReadForTesting([reads = reads] { reads->acquire(); });
    }
    ~LaunchedNote()
    {
        if (holdsReads)
            reads->release(1000);
    }
    // Short pieces, so that the text is still coming in when a test's steps end however
    // fast the machine (one piece per turn of the event loop). Before the file is read.
    void comeInShortPieces() { view()->setPiecewiseLoadLengths(EditorTextView::defaultPiecewiseLoadLength, 16384, 256); }
    ContentView* content() const { return window->contentView(); }
    WorkspaceViewModel* model() const { return content()->viewModel(); }
    EditorTextView* view() const { return content()->editor()->textView(); }
    bool showsAllOf(const QString& path) const
    {
        const auto& document = model()->document();
        return document && document->fileURL() == std::optional<QString>(path) && !view()->isLoadingText()
            && !model()->isLoading();
    }
};

// The item of the window's menus with these keys.
QAction* menuItem(MainWindow* window, const QKeySequence& keys)
{
    for (QAction* top : window->menuBar()->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->shortcut() == keys)
                    return item;
    return nullptr;
}

// Gives the window what a script names, one step at a time, a turn of the event loop
// apart: a character is typed; "^Z", "^+Z", "^V", "^S", "^B", "^I" and "+Left" (Shift+Left)
// are those keys; "Edit>Undo", "Edit>Redo", "Edit>Paste", "File>Save" and "Format>Bold"
// are the menu items chosen; "toolbar>Undo" and "toolbar>Save" the toolbar's buttons
// clicked, "toolbar>Quote" the item of its format menu.
void play(MainWindow* window, const QStringList& script)
{
    QWindow* keyboard = window->windowHandle();
    const QHash<QString, QKeyCombination> keys{
        {u"^Z"_s, Qt::CTRL | Qt::Key_Z},
        {u"^+Z"_s, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
        {u"^V"_s, Qt::CTRL | Qt::Key_V},
        {u"^S"_s, Qt::CTRL | Qt::Key_S},
        {u"^B"_s, Qt::CTRL | Qt::Key_B},
        {u"^I"_s, Qt::CTRL | Qt::Key_I},
        {u"+Left"_s, Qt::SHIFT | Qt::Key_Left},
    };
    const QHash<QString, QKeySequence> items{
        {u"Edit>Undo"_s, QKeySequence(QKeySequence::Undo)},
        {u"Edit>Redo"_s, QKeySequence(QKeySequence::Redo)},
        {u"Edit>Paste"_s, QKeySequence(QKeySequence::Paste)},
        {u"File>Save"_s, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {u"Format>Bold"_s, QKeySequence(Qt::CTRL | Qt::Key_B)},
    };
    const QHash<QString, const char*> buttons{{u"toolbar>Undo"_s, "undoButton"}, {u"toolbar>Save"_s, "saveButton"}};
    for (const QString& step : script) {
        if (keys.contains(step)) {
            QTest::keyClick(keyboard, keys[step].key(), keys[step].keyboardModifiers());
        } else if (items.contains(step)) {
            QAction* item = menuItem(window, items[step]);
            QVERIFY2(item, qPrintable(step));
            item->trigger();
        } else if (step == u"toolbar>Quote") {
            auto* formats = window->findChild<QToolButton*>(u"formatMenu"_s);
            QVERIFY(formats && formats->menu());
            QAction* quote = nullptr;
            for (QAction* item : formats->menu()->actions())
                if (item->data() == u"applyQuote"_s)
                    quote = item;
            QVERIFY(quote);
            quote->trigger();
        } else if (buttons.contains(step)) {
            auto* button = window->findChild<QAbstractButton*>(QLatin1String(buttons[step]));
            QVERIFY2(button, qPrintable(step));
            button->click();
        } else {
            QCOMPARE(step.size(), 1);
            QTest::keyClick(keyboard, step.at(0).toLatin1());
        }
        QCoreApplication::processEvents();
    }
}

// Starts the program with the note, plays the script in the phase given, and answers
// what the note's file holds once the window is done with it, and the text its editor
// then shows; the panels and alerts must have had nothing to ask.
std::pair<QByteArray, QString> playOnNote(const QString& path, const QStringList& script, Phase phase)
{
    LaunchedNote note(path, phase == Phase::fileRead);
    if (phase == Phase::textComingIn)
        note.comeInShortPieces();
    [&] { QVERIFY(QTest::qWaitForWindowActive(note.window)); }();
    if (phase == Phase::fileRead)
        [&] { QTRY_VERIFY(note.model()->isLoading()); }();
    else if (phase == Phase::textComingIn)
        [&] { QTRY_VERIFY_WITH_TIMEOUT(note.view()->isLoadingText(), 20000); }();
    else if (phase == Phase::textIn)
        [&] { QTRY_VERIFY_WITH_TIMEOUT(note.showsAllOf(path), 20000); }();
    play(note.window, script);
    if (phase == Phase::fileRead) {
        [&] { QVERIFY(note.model()->isLoading()); }();
        note.reads->release(1000);
    } else if (phase == Phase::textComingIn) {
        [&] { QVERIFY(note.view()->isLoadingText()); }();
    }
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(note.showsAllOf(path) && !note.model()->isSaving(), 20000);
        QCOMPARE(note.picker.saveFolders, QStringList());
        QCOMPARE(note.asker.messages, QStringList());
        QCOMPARE(note.model()->openTabs().size(), 1);
    }();
    return {readAll(path), note.view()->documentText()};
}

} // namespace

void TestWindowEditor::keysAndCommandsWhileALongNoteOpens_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("saved"); // what the note starts with in its file
    const auto row = [](const char* name, const QString& script, Phase phase, const QString& saved) {
        QTest::newRow(name) << script << int(phase) << saved;
    };
    row("Ctrl+Z as the text comes in", u"A B ^Z C D ^S"_s, Phase::textComingIn, u"CD"_s);
    row("Ctrl+Z while the file is read", u"A B ^Z C D ^S"_s, Phase::fileRead, u"CD"_s);
    row("Ctrl+Shift+Z, keys after Ctrl+S", u"A B ^Z ^+Z C ^S D"_s, Phase::textComingIn, u"ABC"_s);
    row("Edit menu", u"A B Edit>Undo Edit>Redo C Edit>Undo File>Save"_s, Phase::textComingIn, u"AB"_s);
    row("toolbar", u"A B toolbar>Undo C toolbar>Save D"_s, Phase::textComingIn, u"C"_s);
    row("paste", u"A ^V B ^Z Edit>Paste ^S"_s, Phase::textComingIn, u"APP"_s);
    row("Ctrl+S as the window shows", u"X ^S"_s, Phase::windowShown, u"X"_s);
    row("Ctrl+S alone while the file is read", u"^S Y"_s, Phase::fileRead, QString());
    row("Ctrl+B on a word as the text comes in", u"A B +Left +Left ^B ^S"_s, Phase::textComingIn, u"**AB**"_s);
    row("Ctrl+B on a word while the file is read", u"A B +Left +Left ^B ^S"_s, Phase::fileRead, u"**AB**"_s);
    row("Format menu, Ctrl+I, then keys", u"A +Left Format>Bold B ^I ^S"_s, Phase::textComingIn, u"**B****"_s);
    row("toolbar's Quote, then Undo", u"A toolbar>Quote B ^Z ^Z toolbar>Quote ^S"_s, Phase::fileRead, u"> A"_s);
}

// A note of several megabytes, named on the command line, is read away from the window
// and comes into the editor in pieces. What is typed, undone, redone, pasted and saved
// meanwhile waits and lands in order: the file saved and the text shown end as the same
// steps leave a short note that was open already. Save writes the note's own file.
void TestWindowEditor::keysAndCommandsWhileALongNoteOpens()
{
    QFETCH(QString, script);
    QFETCH(int, phase);
    QFETCH(QString, saved);
    const QStringList steps = script.split(u' ');
    QGuiApplication::clipboard()->setText(u"P"_s);
    QTemporaryDir dir;
    const QString shortNote = u"# Short\n\nA line.\n"_s;
    const QString longNote = u"# Long\n\n"_s
        + u"A line of a long note, one of many that make it several megabytes long.\n"_s.repeated(64000);
    const QString shortPath = dir.filePath(u"short.md"_s);
    const QString longPath = dir.filePath(u"long.md"_s);
    QVERIFY(write(shortPath, shortNote.toUtf8()) && write(longPath, longNote.toUtf8()));
    QVERIFY(longNote.size() > 4 << 20);

    const auto [shortSaved, shortShown] = playOnNote(shortPath, steps, Phase::textIn);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(shortSaved.endsWith(shortNote.toUtf8()));
    const QByteArray typedAtSave = shortSaved.chopped(shortNote.toUtf8().size());
    QCOMPARE(QString::fromUtf8(typedAtSave), saved);
    QVERIFY(shortShown.endsWith(shortNote));
    const QString typed = shortShown.chopped(shortNote.size());

    const auto [longSaved, longShown] = playOnNote(longPath, steps, Phase(phase));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(longSaved.first(16), (typedAtSave + longNote.toUtf8()).first(16));
    QVERIFY(longSaved == typedAtSave + longNote.toUtf8());
    QVERIFY(longShown == typed + longNote);
}

void TestWindowEditor::closingWhileALongNoteOpensAsksToSaveTheKeys_data()
{
    QTest::addColumn<bool>("wholeWindow");
    QTest::addColumn<bool>("fileRead"); // the keys typed while the file is read
    QTest::newRow("Close Tab") << false << false;
    QTest::newRow("Close Window") << true << false;
    QTest::newRow("Close Tab while the file is read") << false << true;
    QTest::newRow("Close Window while the file is read") << true << true;
}

// Keys typed while a long note's file is read or its text comes in, then the tab or the
// window closed before it is all in: the unsaved edits are asked about, and Save there
// writes them.
void TestWindowEditor::closingWhileALongNoteOpensAsksToSaveTheKeys()
{
    QFETCH(bool, wholeWindow);
    QFETCH(bool, fileRead);
    QTemporaryDir dir;
    const QByteArray longNote =
        "# Long\n\n" + QByteArray("A line of a long note, one of many that make it several megabytes long.\n").repeated(64000);
    const QString path = dir.filePath(u"long.md"_s);
    QVERIFY(write(path, longNote));
    LaunchedNote note(path, fileRead);
    if (!fileRead)
        note.comeInShortPieces();
    QVERIFY(QTest::qWaitForWindowActive(note.window));
    if (fileRead)
        QTRY_VERIFY(note.model()->isLoading());
    else
        QTRY_VERIFY_WITH_TIMEOUT(note.view()->isLoadingText(), 20000);
    play(note.window, {u"X"_s, u"Y"_s});
    if (fileRead) {
        QVERIFY(note.model()->isLoading());
        note.reads->release(1000);
    } else {
        QVERIFY(note.view()->isLoadingText());
    }
    QCOMPARE(readAll(path), longNote);
    const QKeySequence close(wholeWindow ? Qt::CTRL | Qt::SHIFT | Qt::Key_W : Qt::CTRL | Qt::Key_W);
    QAction* item = menuItem(note.window, close);
    QVERIFY(item);
    item->trigger();
    // The window waits for the note's text as a state of its own (the command returns at
    // once), then asks; the save from the question is written before the window goes on.
    QTRY_COMPARE_WITH_TIMEOUT(note.asker.messages.size(), 1, 30000);
    QCOMPARE(readAll(path), "XY" + longNote);
}

void TestWindowEditor::changesMadeElsewhereAreStepsOfTheEditor_data()
{
    // What changes the note: a recipe scaled from the inspector, a property added there,
    // a script's InsertText or WriteContent.
    QTest::addColumn<QString>("change");
    // How the change is undone: "keys" (Ctrl+Z) or "menu" (Edit > Undo).
    QTest::addColumn<QString>("undo");
    // Where the keyboard is meanwhile: "editor", or "inspector" (after a click there).
    QTest::addColumn<QString>("where");
    // The text after the change and the key "Q" typed at the caret, which stood after
    // "Serves" and stays with that text.
    QTest::addColumn<QString>("expected");
    const QString scaled = u"# Pancakes\r\nServesQ 2\r\nINGR: 4 eggs\r\nINGR: 1 l milk\r\n"_s;
    const QString added =
        u"---\r\nstatus: draft\r\n---\r\n\r\n# Pancakes\r\nServesQ 2\r\nINGR: 2 eggs\r\nINGR: 0.5 l milk\r\n"_s;
    QTest::newRow("recipe scaled, Ctrl+Z") << u"scale"_s << u"keys"_s << u"editor"_s << scaled;
    QTest::newRow("recipe scaled, Edit > Undo") << u"scale"_s << u"menu"_s << u"editor"_s << scaled;
    QTest::newRow("property added, Ctrl+Z") << u"property"_s << u"keys"_s << u"editor"_s << added;
    QTest::newRow("script InsertText, Edit > Undo")
        << u"insert"_s << u"menu"_s << u"editor"_s
        << u"# Pancakes\r\nServes[S1]Q 2\r\nINGR: 2 eggs\r\nINGR: 0.5 l milk\r\n"_s;
    QTest::newRow("script WriteContent of the same lines and one more, Ctrl+Z")
        << u"write"_s << u"keys"_s << u"editor"_s
        << u"# Pancakes\r\nServesQ 2\r\nINGR: 2 eggs\r\nINGR: 0.5 l milk\r\nNEW\r\n"_s;
    QTest::newRow("recipe scaled, Ctrl+Z with the keyboard in the inspector")
        << u"scale"_s << u"keys"_s << u"inspector"_s << scaled;
    QTest::newRow("property added, Edit > Undo with the keyboard in the inspector")
        << u"property"_s << u"menu"_s << u"inspector"_s << added;
}

// A change of the note made elsewhere (the inspector, a script) is a step of the editor's
// own history: the caret stays with the text it stood in, a key typed next lands there,
// and Ctrl+Z or Edit > Undo takes back the key, then the change, as it takes back typing.
void TestWindowEditor::changesMadeElsewhereAreStepsOfTheEditor()
{
    QFETCH(QString, change);
    QFETCH(QString, undo);
    QFETCH(QString, where);
    QFETCH(QString, expected);
    AppSettings::shared().setIsInspectorVisible(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"recipe.md"_s);
    const QByteArray original = "# Pancakes\r\nServes 2\r\nINGR: 2 eggs\r\nINGR: 0.5 l milk\r\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    QuillmereApp app;
    app.launch({path});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
    const auto document = model->document();
    EditorTextView* view = window->findChild<EditorTextView*>();
    QTRY_COMPARE(view->documentText().toUtf8(), original);
    view->setFocus();
    view->setSelectedRange({qsizetype(QString::fromUtf8(original).indexOf(u"Serves") + 6), 0});
    const quint64 taken = view->takenTexts();

    if (change == u"scale") {
        WorkflowDocumentTransforms::scaleIngredients(*model, 2.0);
    } else if (change == u"property") {
        QVERIFY(InspectorWiring::updateProperty(*model, DocumentProperty(u"status"_s, u"draft"_s, DocumentPropertyType::text), document));
    } else if (change == u"insert") {
        QVERIFY(ScriptingBridge::shared().insertAtCursor(u"[S1]"_s));
    } else {
        QVERIFY(ScriptingBridge::shared().writeContent(QString::fromUtf8(original) + u"NEW\n"_s));
    }
    const QString changed = document->content();
    QVERIFY(changed != QString::fromUtf8(original));
    QCOMPARE(view->documentText(), changed);
    QVERIFY(document->isModified());
    QTest::keyClicks(view, u"Q"_s);
    QCOMPARE(document->content(), expected);
    QCOMPARE(view->documentText(), expected);
    // Taken as an edit: the text was not shown afresh.
    QCOMPARE(view->takenTexts(), taken);

    QAction* undoAction = nullptr;
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(QKeySequence::Undo))
            undoAction = action;
    QVERIFY(undoAction);
    // The keyboard where the row puts it; the keys go to the window as the user's do.
    auto* inspector = window->findChild<RightInspectorPanel*>();
    QVERIFY(inspector && inspector->isVisible());
    const auto undoOnce = [&] {
        if (where == u"inspector") {
            inspector->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(inspector->hasFocus());
        } else {
            view->setFocus();
        }
        if (undo == u"keys")
            QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        else
            undoAction->trigger();
    };
    undoOnce();
    QCOMPARE(document->content(), changed);
    undoOnce();
    QCOMPARE(document->content().toUtf8(), original);
    QCOMPARE(view->documentText().toUtf8(), original);
    QTRY_VERIFY(!document->isModified());
    if (where == u"inspector")
        inspector->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(document->content(), changed);
    QVERIFY(document->isModified());
}

namespace {

// The answers given in turn (Cancel once they are used up), and the questions as asked.
class AnsweringAsker : public Asker {
public:
    QList<Question> questions;
    QList<Answer> answers;
    Answer ask(const Question& question) override
    {
        questions << question;
        return answers.isEmpty() ? secondButton : answers.takeFirst();
    }
};

} // namespace

void TestWindowEditor::confirmedReplaceIsOneStepOfTheEditor_data()
{
    // What replaces the typed text: a Word or an Excel file opened over it (the question
    // answered Replace), or a file's text dropped at the caret.
    QTest::addColumn<QString>("replace");
    // How it is taken back: "^Z", "Edit>Undo" or "toolbar>Undo".
    QTest::addColumn<QString>("undo");
    QTest::newRow("DOCX over typed text, Ctrl+Z") << u"docx"_s << u"^Z"_s;
    QTest::newRow("XLSX over typed text, Edit > Undo") << u"xlsx"_s << u"Edit>Undo"_s;
    QTest::newRow("DOCX over typed text, the toolbar's Undo") << u"docx"_s << u"toolbar>Undo"_s;
    QTest::newRow("dropped file's text at the caret, Ctrl+Z") << u"drop"_s << u"^Z"_s;
}

// A replace the user confirmed is one step of the note's history: the question's
// Return keeps the text, and once Replace is chosen, one Undo, by key, menu or toolbar,
// gives back exactly the text typed before (a first import and the line typed under it),
// and Redo the replacement.
void TestWindowEditor::confirmedReplaceIsOneStepOfTheEditor()
{
    QFETCH(QString, replace);
    QFETCH(QString, undo);
    QTemporaryDir dir;
    const QString first = dir.filePath(u"first.docx"_s);
    const QString second = dir.filePath(u"second."_s + (replace == u"xlsx" ? u"xlsx"_s : u"docx"_s));
    const QString dropped = dir.filePath(u"dropped.md"_s);
    QVERIFY(write(first, "PK") && write(second, "PK") && write(dropped, "Dropped line"));
    AnsweringAsker asker;
    CancellingPicker picker;
    QuillmereApp app;
    app.launch({});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentView* content = window->contentView();
    content->setAsker(&asker);
    content->setFilePicker(&picker);
    content->services().convertToMarkdown = [](FileOpenResult, const QString& path) {
        return std::optional(u"# From "_s + QFileInfo(path).fileName() + u"\n"_s);
    };
    WorkspaceViewModel* model = content->viewModel();
    const auto document = model->document();
    QVERIFY(!document->fileURL());
    EditorTextView* view = window->findChild<EditorTextView*>();
    view->setFocus();

    // A first import into the empty note asks nothing; a line is typed under it.
    content->performOpen(first);
    QVERIFY(asker.questions.isEmpty());
    QCOMPARE(document->content(), u"# From first.docx\n"_s);
    view->setSelectedRange({view->documentLength(), 0});
    QTest::keyClicks(view, u"typed line"_s);
    const QString before = u"# From first.docx\ntyped line"_s;
    QCOMPARE(document->content(), before);

    if (replace == u"drop") {
        AppSettings::shared().setDropFileMode(DropFileMode::insertContent);
        const auto restore = qScopeGuard([] { AppSettings::shared().setDropFileMode(DropFileMode::open); });
        content->opener()->processDroppedFile(dropped);
        QCOMPARE(document->content(), before + u"Dropped line"_s);
    } else {
        // Return keeps the text.
        content->performOpen(second);
        QCOMPARE(asker.questions.size(), 1);
        QCOMPARE(asker.questions.last().defaultButton, 1);
        QCOMPARE(asker.questions.last().buttons.at(1), L10n::f(u"general.cancel"_s));
        QCOMPARE(document->content(), before);
        asker.answers = {Asker::firstButton};
        content->performOpen(second);
        QCOMPARE(asker.questions.size(), 2);
        QCOMPARE(document->content(), u"# From "_s + QFileInfo(second).fileName() + u"\n"_s);
    }
    const QString replaced = document->content();
    QCOMPARE(view->documentText(), replaced);
    QVERIFY(document->isModified());

    view->setFocus();
    play(window, {undo});
    QCOMPARE(document->content(), before);
    QCOMPARE(view->documentText(), before);
    QVERIFY(document->isModified());
    play(window, {u"^+Z"_s});
    QCOMPARE(document->content(), replaced);
}

QUILLMERE_TEST_MAIN(TestWindowEditor)
} // namespace tst_windoweditor
#include "tst_windoweditor.moc"
