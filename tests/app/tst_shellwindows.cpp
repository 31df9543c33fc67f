#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/appdelegate.h"
#include "app/appmenubar.h"
#include "app/quillmereapp.h"
#include "app/systemfileopener.h"
#include "commandrecorder.h"
#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"
#include "editor/editortextview.h"
#include "editor/findreplacebar.h"
#include "editor/texteditview.h"
#include "foundation/keyvaluestore.h"
#include "logcapture.h"
#include "panels/rightinspectorpanel.h"
#include "preferences/preferencesview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "window/commandrouting.h"
#include "window/contentview.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"
#include "window/splitviewcontroller.h"
#include "window/windowcommandreceiver.h"
#include "workspace/asker.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_shellwindows {

using namespace Qt::StringLiterals;

namespace {

// Answers every question with one button and counts the questions.
class FixedAsker : public Asker {
public:
    explicit FixedAsker(Answer answer)
        : answer(answer)
    {
    }
    Answer ask(const Question&) override
    {
        ++asked;
        return answer;
    }
    Answer answer;
    int asked = 0;
};

// The windows of the application that took a command (by the "accepted" signal of
// their roots), recorded while it lives.
class Takers : public QObject {
public:
    explicit Takers(const QList<MainWindow*>& windows)
    {
        for (MainWindow* w : windows)
            connect(w->contentView()->commandReceiver(), &WindowCommandReceiver::accepted, this,
                    [this, w](const QString& name) {
                        m_taken.append({name, w});
                    });
    }
    QList<MainWindow*> of(const QString& name) const
    {
        QList<MainWindow*> found;
        for (const auto& [n, w] : m_taken)
            if (n == name)
                found.append(w);
        return found;
    }

private:
    QList<std::pair<QString, MainWindow*>> m_taken;
};

QStringList tabFiles(MainWindow* window)
{
    QStringList files;
    for (const WorkspaceTab& tab : window->contentView()->viewModel()->openTabs())
        if (tab.document()->fileURL())
            files << *tab.document()->fileURL();
    return files;
}

// Panels and sheets cancel at once: these tests look at where commands go.
class CancellingPicker : public WorkspaceFilePicker {
public:
    std::optional<QString> openFilePath(const QStringList&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFolderPath(const QString&) override { return std::nullopt; }
    std::optional<QString> saveFilePath(const QString&, const QStringList&, const QString&) override
    {
        return std::nullopt;
    }
};

MainWindow* showWindow(QuillmereApp& app)
{
    static CancellingPicker cancelling;
    MainWindow* w = app.openMainWindow();
    w->contentView()->setFilePicker(&cancelling);
    w->contentView()->setSheetPresenter([](QDialog&) { return int(QDialog::Rejected); });
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        return nullptr;
    if (!QTest::qWaitFor([w] { return w->contentView()->hostWindowID().has_value(); }))
        return nullptr;
    return w;
}

void modify(MainWindow* window)
{
    const auto& document = window->contentView()->viewModel()->document();
    document->updateContent(u"changed"_s);
    document->setIsModified(true);
}

// The window's only tab shows the note; the notes after it are vault notes that the
// split editor takes in turn for its right column.
void showNotes(MainWindow* window, const QList<VaultNoteRef>& notes)
{
    WorkspaceViewModel* model = window->contentView()->viewModel();
    model->setVaultNotes(notes);
    const WorkspaceTab untitled = *model->activeTab();
    model->openNote(notes.first(), true);
    model->closeTab(untitled, false);
}

// The window shows its first note on the left and its second on the right.
bool split(MainWindow* window)
{
    window->contentView()->toggleSplitView();
    return window->contentView()->splitViewEffective();
}

// The editor of a column ("single", "left" or "right").
TextEditView* pane(MainWindow* window, const QString& column)
{
    return column == u"right" ? window->contentView()->secondaryEditor() : window->contentView()->editor();
}

// Makes the window the key window and gives the keyboard to the column's text, with a
// click as the user gives it.
bool clickInto(MainWindow* window, TextEditView* editor)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return false;
    QTest::mouseClick(editor->textView()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    return QTest::qWaitFor([editor] { return editor->textView()->hasFocus(); });
}

// The open tabs' notes of a window, by title.
QStringList tabTitles(MainWindow* window)
{
    QStringList titles;
    for (const WorkspaceTab& tab : window->contentView()->viewModel()->openTabs())
        titles << tab.document()->title();
    return titles;
}

// What the find bar shows and its note holds after each step.
struct FindSteps {
    QList<std::optional<qint64>> counts;
    QStringList texts;
};

// Opens the column's find and replace bar with Ctrl+Alt+F after a click into its text,
// types the query, then goes to the next match with Return, types the replacement and
// clicks Replace and Replace All, noting the bar's count and the note's text after the
// query and after each step.
FindSteps playFind(MainWindow* window, TextEditView* editor, const QString& query, const QString& replacement)
{
    FindSteps steps;
    if (!clickInto(window, editor))
        return steps;
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    if (!QTest::qWaitFor([editor] { return editor->findBar() != nullptr; }))
        return steps;
    FindReplaceBar* bar = editor->findBar();
    const auto note = [&] {
        steps.counts << bar->model().matchCount();
        steps.texts << editor->document()->content();
    };
    QTest::keyClicks(bar->queryField(), query);
    if (!QTest::qWaitFor([bar] { return !bar->model().isCountRequestPending() && bar->model().matchCount(); }))
        return steps;
    note();
    QTest::keyClick(bar->queryField(), Qt::Key_Return);
    note();
    QTest::keyClicks(bar->replacementField(), replacement);
    QTest::mouseClick(bar->replaceButton(), Qt::LeftButton);
    note();
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    note();
    return steps;
}

} // namespace

// The windows of the running application: files from the desktop, commands that reach
// one window or the key window, and the questions before a window closes or the
// program quits.
class TestShellWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void launchOpensNamedFilesOnce();
    void laterFilesGoToTheFrontWindow();
    void onlyLocalFilesAreTaken_data();
    void onlyLocalFilesAreTaken();
    void commandsReachTheirWindows();
    void newDocumentActsInTheFrontWindowOnly();
    void newWindowOpensExactlyOne();
    void formatCommandsApplyOnce();
    void quittingAsksAndCancelKeepsRunning();
    void closeButtonGoesThroughTheGuard();
    void closeTabActsInTheKeyWindowAndClosesItWhenEmpty();
    void closeTabClosesTheColumnTypedIn_data();
    void closeTabClosesTheColumnTypedIn();
    void undoFromTheInspectorReachesTheColumnTypedIn_data();
    void undoFromTheInspectorReachesTheColumnTypedIn();
    void findActsOnTheNoteOfItsBar_data();
    void findActsOnTheNoteOfItsBar();
    void newDocumentWithoutWindowOpensOneThatIsDeletedOnClose();
    void offscreenSavedGeometryIsDropped();

private:
    // A note written into the test's folder, and its vault note.
    VaultNoteRef note(const QString& name, const QByteArray& text);

    QTemporaryDir m_dir;
    QString file(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path))
            TestFiles::writeFile(path, "# " + name.toUtf8() + "\n");
        return path;
    }
};

void TestShellWindows::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
}

void TestShellWindows::launchOpensNamedFilesOnce()
{
    QuillmereApp app;
    const QString a = file(u"a.md"_s), b = file(u"b é.md"_s);
    app.launch({a, b});
    QCOMPARE(app.mainWindows().size(), 1);
    MainWindow* window = app.mainWindows().first();
    QTRY_COMPARE(tabFiles(window), (QStringList{a, b}));
    QTest::qWait(300);
    QCOMPARE(tabFiles(window), (QStringList{a, b}));
    QVERIFY(app.delegate()->fileOpener()->pending().isEmpty());
}

void TestShellWindows::laterFilesGoToTheFrontWindow()
{
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    CommandRecorder posts;
    const QString c = file(u"c.md"_s);
    app.delegate()->fileOpener()->open({c});
    QTRY_COMPARE(posts.count(CommandNames::openFileFromOS), 1);
    QCOMPARE(CommandRouting::targetOf(posts.posts(CommandNames::openFileFromOS).first().userInfo),
             second->contentView()->hostWindowID());
    QCOMPARE(tabFiles(second), QStringList{c});
    QVERIFY(tabFiles(first).isEmpty());
}

void TestShellWindows::onlyLocalFilesAreTaken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("absolute") << QStringList{u"/tmp/a.md"_s} << QStringList{u"/tmp/a.md"_s};
    QTest::newRow("relative") << QStringList{u"notes/../a.md"_s} << QStringList{u"/work/a.md"_s};
    QTest::newRow("file URL") << QStringList{u"file:///tmp/b%20c.md"_s} << QStringList{u"/tmp/b c.md"_s};
    QTest::newRow("file URL of localhost")
        << QStringList{u"file://localhost/tmp/a.md"_s} << QStringList{u"/tmp/a.md"_s};
    QTest::newRow("file URL of another host first")
        << QStringList{u"file://server/a.md"_s, u"/tmp/b.md"_s} << QStringList{};
    QTest::newRow("web URL first drops the request")
        << QStringList{u"https://x.org/a.md"_s, u"/tmp/b.md"_s} << QStringList{};
    QTest::newRow("web URL later is left out") << QStringList{u"/tmp/a.md"_s, u"sftp://h/b.md"_s, u"/tmp/c.md"_s}
                                               << QStringList{u"/tmp/a.md"_s, u"/tmp/c.md"_s};
}

void TestShellWindows::onlyLocalFilesAreTaken()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QCOMPARE(SystemFileOpener::localFiles(arguments, u"/work"_s), paths);
    // A caller without a working folder (D-Bus) names files by absolute path only.
    QCOMPARE(SystemFileOpener::localFiles({u"a.md"_s}), QStringList());
    // A file whose name looks like an address is a file all the same.
    const QString odd = file(u"draft:v2.md"_s);
    QCOMPARE(SystemFileOpener::localFiles({u"draft:v2.md"_s}, m_dir.path()), QStringList{odd});
}

void TestShellWindows::commandsReachTheirWindows()
{
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    QCOMPARE(QApplication::activeWindow(), second);
    Takers takers({first, second});
    const WindowID firstID = *first->contentView()->hostWindowID();
    using namespace CommandNames;
    CommandBus& bus = CommandBus::shared();
    bus.post(saveAsTemplate, nullptr, {{targetWindowIDKey, QVariant::fromValue<quint64>(firstID)}});
    bus.post(exportPDF);
    bus.post(openCommandPalette);
    bus.post(mirrorActiveVault);
    bus.post(openPreferences);
    QCOMPARE(takers.of(saveAsTemplate), QList<MainWindow*>{first});
    QCOMPARE(takers.of(exportPDF), QList<MainWindow*>{second});
    QCOMPARE(takers.of(openCommandPalette), QList<MainWindow*>{second});
    QCOMPARE(takers.of(mirrorActiveVault), QList<MainWindow*>{second});
    QCOMPARE(takers.of(openPreferences), (QList<MainWindow*>{first, second}));
    QVERIFY(app.settingsWindow());
    // The settings window is key now: key-only commands reach no editor window, the
    // others the editor window active last.
    QVERIFY(QTest::qWaitForWindowActive(static_cast<QWidget*>(app.settingsWindow())));
    bus.post(openQuickSwitcher);
    bus.post(openJumpToLine);
    QVERIFY(takers.of(openQuickSwitcher).isEmpty());
    QCOMPARE(takers.of(openJumpToLine), QList<MainWindow*>{second});
}

void TestShellWindows::newDocumentActsInTheFrontWindowOnly()
{
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    QApplication::setActiveWindow(first);
    QVERIFY(QTest::qWaitForWindowActive(first));
    const qsizetype firstTabs = first->contentView()->viewModel()->openTabs().size();
    const qsizetype secondTabs = second->contentView()->viewModel()->openTabs().size();
    app.delegate()->handleNewDocumentCommand();
    QCOMPARE(first->contentView()->viewModel()->openTabs().size(), firstTabs + 1);
    QCOMPARE(second->contentView()->viewModel()->openTabs().size(), secondTabs);
}

void TestShellWindows::newWindowOpensExactlyOne()
{
    QuillmereApp app;
    QVERIFY(showWindow(app));
    QVERIFY(showWindow(app));
    QVERIFY(showWindow(app));
    static_cast<AppMenuBar*>(app.mainWindows().first()->menuBar())->actionForCommand(u"file.new_window"_s)->trigger();
    QCOMPARE(app.mainWindows().size(), 4);
    QTest::qWait(50);
    QCOMPARE(app.mainWindows().size(), 4);
}

void TestShellWindows::formatCommandsApplyOnce()
{
    QuillmereApp app;
    QVERIFY(showWindow(app));
    QVERIFY(showWindow(app));
    CommandRecorder posts;
    static_cast<AppMenuBar*>(app.mainWindows().first()->menuBar())->actionForCommand(u"format.bold"_s)->trigger();
    QCOMPARE(posts.count(CommandNames::formatBold), 1);
    QCOMPARE(posts.count(CommandNames::applyBold), 1);
}

void TestShellWindows::quittingAsksAndCancelKeepsRunning()
{
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    modify(first);
    FixedAsker cancel(Asker::secondButton);
    first->contentView()->setAsker(&cancel);
    QVERIFY(!app.delegate()->requestQuit());
    QCOMPARE(cancel.asked, 1);
    QCOMPARE(app.mainWindows().size(), 2);
    QVERIFY(first->isVisible() && second->isVisible());

    // Discard lets the quit go on: every window closes without a second question.
    FixedAsker discard(Asker::thirdButton);
    first->contentView()->setAsker(&discard);
    QVERIFY(app.delegate()->requestQuit());
    QCOMPARE(discard.asked, 1);
    QTRY_COMPARE(app.mainWindows().size(), 0);
    QCOMPARE(discard.asked, 1);
}

void TestShellWindows::closeButtonGoesThroughTheGuard()
{
    QuillmereApp app;
    MainWindow* window = showWindow(app);
    QVERIFY(window);
    QPointer<MainWindow> guard(window);
    modify(window);
    FixedAsker cancel(Asker::secondButton);
    window->contentView()->setAsker(&cancel);
    QVERIFY(!window->close());
    QCOMPARE(cancel.asked, 1);
    QVERIFY(window->isVisible());
    // Close Window (Ctrl+Shift+W) asks the same.
    app.delegate()->postCloseKeyWindowCommand();
    QCOMPARE(cancel.asked, 2);
    QVERIFY(window->isVisible());
    FixedAsker discard(Asker::thirdButton);
    window->contentView()->setAsker(&discard);
    QVERIFY(window->close());
    QTRY_VERIFY(!guard);
}

void TestShellWindows::closeTabActsInTheKeyWindowAndClosesItWhenEmpty()
{
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    QPointer<MainWindow> guard(second);
    second->contentView()->viewModel()->createNewDocument();
    const qsizetype firstTabs = first->contentView()->viewModel()->openTabs().size();
    QCOMPARE(second->contentView()->viewModel()->openTabs().size(), 2);
    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    QCOMPARE(second->contentView()->viewModel()->openTabs().size(), 1);
    QCOMPARE(first->contentView()->viewModel()->openTabs().size(), firstTabs);
    // The last tab: the window closes with it, asking nothing for an unchanged tab.
    FixedAsker cancel(Asker::secondButton);
    second->contentView()->setAsker(&cancel);
    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    QTRY_VERIFY(!guard);
    QCOMPARE(cancel.asked, 0);
    QVERIFY(first->isVisible());
}

VaultNoteRef TestShellWindows::note(const QString& name, const QByteArray& text)
{
    const QString path = m_dir.filePath(name + u".md"_s);
    TestFiles::writeFile(path, text);
    return VaultNoteRef{u"path:"_s + name + u".md"_s, name, name + u".md"_s, path};
}

void TestShellWindows::closeTabClosesTheColumnTypedIn_data()
{
    QTest::addColumn<QString>("column");
    QTest::newRow("single editor") << u"single"_s;
    QTest::newRow("split editor, left column") << u"left"_s;
    QTest::newRow("split editor, right column") << u"right"_s;
}

// Ctrl+W closes the tab of the note the keys went to, in the split editor's right
// column as in its left one and in the single editor, and in no other window.
void TestShellWindows::closeTabClosesTheColumnTypedIn()
{
    QFETCH(QString, column);
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    const VaultNoteRef a = note(u"Left "_s + column, "# A\n");
    const VaultNoteRef b = note(u"Right "_s + column, "# B\n");
    showNotes(second, {note(u"Other "_s + column, "# Other\n")});
    showNotes(first, {a, b});
    if (column == u"single")
        first->contentView()->viewModel()->openNote(b, true);
    else
        QVERIFY(split(first));
    first->contentView()->viewModel()->selectTab(first->contentView()->viewModel()->openTabs().first());
    QCOMPARE(first->contentView()->viewModel()->document()->title(), a.title);
    const QStringList secondTabs = tabTitles(second);

    TextEditView* typedIn = pane(first, column);
    QVERIFY(clickInto(first, typedIn));
    const std::shared_ptr<MarkdownDocument> typedNote = typedIn->document();
    QTest::keyClick(first->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"x"_s);
    QVERIFY(typedNote->content().endsWith(u"x"_s));
    // The question names the note typed in; its edit is let go.
    FixedAsker discard(Asker::thirdButton);
    first->contentView()->setAsker(&discard);
    QTest::keyClick(first->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QTRY_COMPARE(discard.asked, 1);
    const QString kept = typedNote->title() == a.title ? b.title : a.title;
    QTRY_COMPARE(tabTitles(first), QStringList{kept});
    QCOMPARE(first->contentView()->viewModel()->document()->title(), kept);
    QCOMPARE(tabTitles(second), secondTabs);
    // Let go, not written.
    QFile file(*typedNote->fileURL());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), typedNote->title() == a.title ? QByteArray("# A\n") : QByteArray("# B\n"));
}

void TestShellWindows::undoFromTheInspectorReachesTheColumnTypedIn_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("undo");
    QTest::newRow("single editor, Ctrl+Z") << u"single"_s << u"keys"_s;
    QTest::newRow("split editor, left column, Ctrl+Z") << u"left"_s << u"keys"_s;
    QTest::newRow("split editor, right column, Ctrl+Z") << u"right"_s << u"keys"_s;
    QTest::newRow("split editor, right column, Edit > Undo") << u"right"_s << u"menu"_s;
}

// With the keyboard in the inspector after a click there, Undo and Redo (keys or menu)
// take back and make again what was typed into the column the keys went to, in the
// split editor's right column as in the single editor; the other column's note and the
// other window's stay as they are.
void TestShellWindows::undoFromTheInspectorReachesTheColumnTypedIn()
{
    QFETCH(QString, column);
    QFETCH(QString, undo);
    AppSettings::shared().setIsInspectorVisible(true);
    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u',', u' ');
    const VaultNoteRef a = note(tag + u" a"_s, "# A\n");
    const VaultNoteRef b = note(tag + u" b"_s, "# B\n");
    showNotes(second, {note(tag + u" other"_s, "# Other\n")});
    showNotes(first, {a, b});
    if (column != u"single")
        QVERIFY(split(first));
    TextEditView* typedIn = pane(first, column);
    QVERIFY(clickInto(first, typedIn));
    const std::shared_ptr<MarkdownDocument> typedNote = typedIn->document();
    QTest::keyClick(first->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"xy"_s);
    const QString typed = typedNote->content();
    QVERIFY(typed.endsWith(u"xy"_s));
    QList<std::pair<std::shared_ptr<MarkdownDocument>, QString>> others;
    for (MainWindow* w : {first, second})
        for (const QString& c : {u"left"_s, u"right"_s})
            if (TextEditView* shown = pane(w, c); shown && shown->isVisible() && shown->document() != typedNote)
                others.append({shown->document(), shown->document()->content()});

    auto* inspector = first->findChild<RightInspectorPanel*>();
    QVERIFY(inspector && inspector->isVisible());
    inspector->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(inspector->hasFocus());
    auto* menus = static_cast<AppMenuBar*>(first->menuBar());
    if (undo == u"keys")
        QTest::keyClick(first->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    else
        menus->actionForTitleKey(u"app.menu.undo"_s)->trigger();
    QCOMPARE(typedNote->content(), typedNote->title() == a.title ? u"# A\n"_s : u"# B\n"_s);
    QVERIFY(inspector->hasFocus());
    if (undo == u"keys")
        QTest::keyClick(first->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    else
        menus->actionForTitleKey(u"app.menu.redo"_s)->trigger();
    QCOMPARE(typedNote->content(), typed);
    for (const auto& [document, text] : others)
        QCOMPARE(document->content(), text);
}

void TestShellWindows::findActsOnTheNoteOfItsBar_data()
{
    // Where the bar is: the first window's single editor, the second window's, or a
    // column of the first window's split editor; the other window shows a third note.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("column");
    QTest::newRow("first window, single editor") << u"first"_s << u"single"_s;
    QTest::newRow("second window, single editor") << u"second"_s << u"single"_s;
    QTest::newRow("first window, split editor, left column") << u"first"_s << u"left"_s;
    QTest::newRow("first window, split editor, right column") << u"first"_s << u"right"_s;
}

// Counting, Next, Replace and Replace All in one window's or one column's find bar act
// on the note that window or column shows, and on no other: the same steps give the
// same counts and texts as in the only window with the only note, and the notes shown
// elsewhere, which hold more matches, stay as they were.
void TestShellWindows::findActsOnTheNoteOfItsBar()
{
    QFETCH(QString, window);
    QFETCH(QString, column);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u',', u' ');
    const QByteArray aText = "vault alpha\nnothing here \xF0\x9F\x93\x9D vault\n";
    const QByteArray bText = "vault vault\nvault text vault\n";
    const QByteArray cText = "Vault c vault vault vault vault\n";
    const bool onA = window == u"first" && column != u"right";
    const QByteArray barText = onA ? aText : bText;

    FindSteps expected;
    {
        QuillmereApp app;
        MainWindow* only = showWindow(app);
        QVERIFY(only);
        showNotes(only, {note(tag + u" reference"_s, barText)});
        expected = playFind(only, pane(only, u"single"_s), u"vault"_s, u"ZZZ"_s);
    }
    QCOMPARE(expected.texts.size(), 4);
    QCOMPARE(expected.counts.first(), std::optional<qint64>(QString::fromUtf8(barText).count(u"vault"_s)));
    QVERIFY(!expected.texts.last().contains(u"vault"_s));

    QuillmereApp app;
    MainWindow* first = showWindow(app);
    MainWindow* second = showWindow(app);
    QVERIFY(first && second);
    showNotes(first, {note(tag + u" a"_s, aText), note(tag + u" b"_s, bText)});
    if (column != u"single")
        QVERIFY(split(first));
    showNotes(second, {note(tag + u" other"_s, window == u"second" ? aText : cText)});
    if (window == u"second")
        showNotes(second, {note(tag + u" b2"_s, bText)});
    MainWindow* barWindow = window == u"first" ? first : second;
    TextEditView* editor = pane(barWindow, column);
    QCOMPARE(editor->document()->content().toUtf8(), barText);
    // Every other note shown, with what it holds.
    QList<std::pair<std::shared_ptr<MarkdownDocument>, QString>> others;
    for (MainWindow* w : {first, second})
        for (const QString& c : {u"left"_s, u"right"_s})
            if (TextEditView* shown = pane(w, c); shown && shown->isVisible() && shown != editor && shown->document())
                others.append({shown->document(), shown->document()->content()});
    QVERIFY(!others.isEmpty());

    const FindSteps steps = playFind(barWindow, editor, u"vault"_s, u"ZZZ"_s);
    QCOMPARE(steps.counts, expected.counts);
    QCOMPARE(steps.texts, expected.texts);
    for (const auto& [document, text] : others) {
        QCOMPARE(document->content(), text);
        QVERIFY(!document->isModified());
    }
}

void TestShellWindows::newDocumentWithoutWindowOpensOneThatIsDeletedOnClose()
{
    QuillmereApp app;
    CommandRecorder posts;
    QVERIFY(EditorWindows::shared().windows().isEmpty());
    app.delegate()->handleNewDocumentCommand();
    QCOMPARE(posts.count(CommandNames::newDocument), 0);
    QTRY_COMPARE(app.mainWindows().size(), 1);
    QPointer<MainWindow> window = app.mainWindows().first();
    QVERIFY(window->isVisible());
    window->close();
    QTRY_VERIFY(!window);
    QCOMPARE(app.mainWindows().size(), 0);
}

void TestShellWindows::offscreenSavedGeometryIsDropped()
{
    KeyValueStore& store = KeyValueStore::shared();
    store.setString(u"NSWindow Frame main"_s, u"5000 100 900 700"_s);
    store.setString(u"NSWindow Frame other"_s, u"100 100 900 700"_s);
    store.setString(u"NSWindow Frame short"_s, u"1 2 3"_s);
    store.setString(u"Unrelated"_s, u"5000 100 900 700"_s);
    LogCapture log;
    const QStringList removed = AppDelegate::discardOffscreenSavedFrames(store, {QRectF(0, 0, 1440, 900)});
    QCOMPARE(removed, QStringList{u"NSWindow Frame main"_s});
    QVERIFY(!store.contains(u"NSWindow Frame main"_s));
    QVERIFY(store.contains(u"NSWindow Frame other"_s));
    QVERIFY(store.contains(u"NSWindow Frame short"_s));
    QVERIFY(store.contains(u"Unrelated"_s));
    QCOMPARE(log.messages("quillmere.app", QtInfoMsg),
             QStringList{u"[Quillmere] Discarding offscreen saved window frame: (5000, 100, 900, 700) (onAny=false "
                         "suspicious=true)"_s});
    // The geometry that stays is the first window's.
    store.setString(u"NSWindow Frame main"_s, u"120 130 800 600"_s);
    QuillmereApp app;
    MainWindow* window = app.openMainWindow();
    QCOMPARE(window->geometry(), QRect(120, 130, 800, 600));
    store.remove(u"NSWindow Frame main"_s);
}

QUILLMERE_TEST_MAIN(TestShellWindows)
} // namespace tst_shellwindows
#include "tst_shellwindows.moc"
