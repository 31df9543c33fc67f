#include "testregistry.h"
#include "windowfilesfixture.h"

namespace tst_windowtrash {

using namespace windowfilesfixture;

// Moving an open note to the trash: what the window asks about unsaved edits, and the tabs
// it finds by their file.
class TestWindowTrash : public WindowFilesTest {
    Q_OBJECT
private slots:
    void initTestCase() { WindowFilesTest::initTestCase(); }
    void init() { WindowFilesTest::init(); }
    void cleanup() { WindowFilesTest::cleanup(); }
    void trashAsksAboutUnsavedEdits_data();
    void trashAsksAboutUnsavedEdits();
    void trashFindsTabsByTheirFile_data();
    void trashFindsTabsByTheirFile();
};

void TestWindowTrash::trashAsksAboutUnsavedEdits_data()
{
    QTest::addColumn<bool>("folder"); // the notes' folder goes to the trash, else the one note
    QTest::addColumn<TrashedEdit>("edit");
    QTest::addColumn<QList<int>>("answers"); // to the unsaved-edits questions
    QTest::addColumn<bool>("moved");
    // Whether the lines typed into the note edited last, and into the new note, are on
    // disk afterwards (in the trash, or still in the vault).
    QTest::addColumn<bool>("noteSaved");
    QTest::addColumn<bool>("newNoteSaved");
    // Other notes' tabs open around them, one opened after the note was typed into.
    QTest::addColumn<bool>("othersOpen");
    const int save = Asker::firstButton, cancel = Asker::secondButton, discard = Asker::thirdButton;
    using L = QList<int>;
    QTest::newRow("note, save") << false << TrashedEdit::typed << L{save} << true << true << false << false;
    QTest::newRow("note, don't save") << false << TrashedEdit::typed << L{discard} << true << false << false << false;
    QTest::newRow("note, cancel") << false << TrashedEdit::typed << L{cancel} << false << false << false << false;
    QTest::newRow("note, closed without a button") << false << TrashedEdit::typed << L{0} << false << false << false << false;
    // Keys typed while the note's file is read go to the note, whose tab is in front, and
    // wait for it: it is asked about when it goes.
    QTest::newRow("note still read, typed into it")
        << false << TrashedEdit::typedWhileRead << L{save} << true << true << false << false;
    QTest::newRow("note, save fails") << false << TrashedEdit::saveFails << L{save} << false << false << false << false;
    QTest::newRow("note still read, no edits") << false << TrashedEdit::noneWhileRead << L{} << true << false << false << false;
    QTest::newRow("folder, save") << true << TrashedEdit::typed << L{save, save} << true << true << true << false;
    QTest::newRow("folder, don't save") << true << TrashedEdit::typed << L{discard, discard} << true << false
                                        << false << false;
    QTest::newRow("folder, save one") << true << TrashedEdit::typed << L{discard, save} << true << true << false << false;
    QTest::newRow("folder, cancel") << true << TrashedEdit::typed << L{cancel} << false << false << false << false;
    // Nothing is saved before every answer is in.
    QTest::newRow("folder, save then cancel") << true << TrashedEdit::typed << L{save, cancel} << false << false
                                              << false << false;
    QTest::newRow("folder, note still read, typed into it")
        << true << TrashedEdit::typedWhileRead << L{save, save} << true << true << true << false;
    QTest::newRow("folder, note still read, typed into it, don't save")
        << true << TrashedEdit::typedWhileRead << L{save, discard} << true << false << true << false;
    QTest::newRow("folder, save fails") << true << TrashedEdit::saveFails << L{save, save} << false << false << true << false;
    QTest::newRow("folder, note still read, no edits")
        << true << TrashedEdit::noneWhileRead << L{save} << true << false << true << false;
    // Keys typed while the note's text still comes into the editor wait for it, and go to
    // the trash with it when saved; the same among other notes' tabs, with the note no
    // longer shown when it goes.
    QTest::newRow("note coming in, save") << false << TrashedEdit::typedWhileComingIn << L{save} << true << true
                                          << false << false;
    QTest::newRow("note coming in, don't save")
        << false << TrashedEdit::typedWhileComingIn << L{discard} << true << false << false << false;
    QTest::newRow("note coming in, cancel")
        << false << TrashedEdit::typedWhileComingIn << L{cancel} << false << false << false << false;
    QTest::newRow("note coming in, other tabs, save")
        << false << TrashedEdit::typedWhileComingIn << L{save} << true << true << false << true;
    QTest::newRow("folder, note coming in, save") << true << TrashedEdit::typedWhileComingIn << L{save, save} << true
                                                  << true << true << false;
    QTest::newRow("folder, note coming in, don't save")
        << true << TrashedEdit::typedWhileComingIn << L{discard, discard} << true << false << false << false;
    QTest::newRow("folder, note coming in, cancel at the second")
        << true << TrashedEdit::typedWhileComingIn << L{save, cancel} << false << false << false << false;
    QTest::newRow("folder, note coming in, other tabs, save")
        << true << TrashedEdit::typedWhileComingIn << L{save, save} << true << true << true << true;
    QTest::newRow("folder, note coming in, other tabs, don't save")
        << true << TrashedEdit::typedWhileComingIn << L{discard, discard} << true << false << false << true;
    QTest::newRow("folder, note coming in, other tabs, cancel")
        << true << TrashedEdit::typedWhileComingIn << L{cancel} << false << false << false << true;
    QTest::newRow("folder, note still read, other tabs")
        << true << TrashedEdit::noneWhileRead << L{save} << true << false << true << true;
    // The move waits for the note's read without holding the window: keys typed
    // meanwhile go to the note in front (the one being read), and are asked about when it
    // goes.
    QTest::newRow("note still read, typed while the move waits")
        << false << TrashedEdit::typedWhileTheMoveWaits << L{save} << true << false << false << false;
    QTest::newRow("folder, note still read, typed while the move waits, save")
        << true << TrashedEdit::typedWhileTheMoveWaits << L{save, save} << true << false << true << false;
    // A read of a file elsewhere is not waited for: the note goes at once.
    QTest::newRow("note not open, another file read")
        << false << TrashedEdit::notOpenWhileOtherRead << L{} << true << false << false << true;
    QTest::newRow("folder, another file read")
        << true << TrashedEdit::notOpenWhileOtherRead << L{save} << true << false << true << true;
}

// Moving a note, or its folder, to the trash asks first about the unsaved edits of the
// tabs that would close with it, as closing them does: Save writes them before the move,
// Don't Save moves the notes as last saved, Cancel (or a save that fails) moves nothing
// and leaves every tab as it was.
void TestWindowTrash::trashAsksAboutUnsavedEdits()
{
    QFETCH(bool, folder);
    QFETCH(TrashedEdit, edit);
    QFETCH(QList<int>, answers);
    QFETCH(bool, moved);
    QFETCH(bool, noteSaved);
    QFETCH(bool, newNoteSaved);
    QFETCH(bool, othersOpen);
    // The vault lives beside the trash, on the same file system; the trash starts empty.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_qs;
    QVERIFY(QDir(trash).removeRecursively());
    QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
    const QString vault = dir.path();
    const QString notePath = vault + u"/Projekte/Sync regions.md"_qs;
    const QString newNotePath = vault + u"/Projekte/Untitled.md"_qs;
    // Too long to be written while the process may write only smaller files.
    const QByteArray saved = "# Sync regions\n\nSaved text.\n" + QByteArray("A line of the body.\n").repeated(4000);
    QVERIFY(QDir().mkpath(vault + u"/Projekte"_qs));
    QVERIFY(write(notePath, saved));
    QVERIFY(write(vault + u"/Top.md"_qs, "# Top\n"));
    const QStringList others{u"Other1.md"_qs, u"Other301.md"_qs};
    for (const QString& other : others)
        QVERIFY(write(vault + u'/' + other, "# Other\n"));

    Window w;
    L10n::setOverrideLanguage(AppLanguage::en);
    w.model()->openVault(vault, VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->vaultNotes().size() == 4 && !w.model()->indexBuildProgress());
    VaultSidebarView* sidebar = vaultSidebarOf(*w.content());
    QVERIFY(sidebar);
    const auto listed = [&w, &vault](const QString& relativePath) -> std::optional<VaultNoteRef> {
        for (const VaultNoteRef& each : w.model()->vaultNotes())
            if (each.absolutePath == vault + u'/' + relativePath)
                return each;
        return std::nullopt;
    };
    const auto openOther = [&](const QString& relativePath) {
        QVERIFY(listed(relativePath));
        sidebar->onDoubleClickNote(*listed(relativePath));
        QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(vault + u'/' + relativePath));
    };
    const auto typeLine = [&w](const QString& line) {
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        EditorTextView* view = w.content()->editor()->textView();
        view->setFocus();
        QTest::keyClicks(view, line);
        QTest::keyClick(view, Qt::Key_Return);
    };

    const bool whileRead = edit == TrashedEdit::typedWhileRead || edit == TrashedEdit::noneWhileRead
        || edit == TrashedEdit::typedWhileTheMoveWaits || edit == TrashedEdit::notOpenWhileOtherRead;
    const bool otherAfterNote = othersOpen && !whileRead;
    if (othersOpen)
        openOther(others[0]);
    if (othersOpen && !otherAfterNote)
        openOther(others[1]);

    // New Note in the folder, and a line typed into it.
    sidebar->onNewNoteIn(u"Projekte"_qs);
    QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(newNotePath));
    typeLine(u"first line"_qs);
    const std::shared_ptr<MarkdownDocument> newNote = w.model()->document();
    QVERIFY(newNote->isModified());

    // The note beside it, opened from the sidebar and typed into (or another note read).
    const std::optional<VaultNoteRef> note = listed(u"Projekte/Sync regions.md"_qs);
    QVERIFY(note);
    auto letGo = std::make_shared<QSemaphore>();
    const auto release = qScopeGuard([&w, letGo] {
        letGo->release(1000);
        w.model()->documentLoads().setBeforeReadForTesting({});
    });
    if (whileRead) {
        w.model()->documentLoads().setBackgroundBytes(0);
        w.model()->documentLoads().setBeforeReadForTesting([letGo] { letGo->acquire(); });
    }
    // A text that comes into the editor a few lines a turn.
    EditorTextView* view = w.content()->editor()->textView();
    if (edit == TrashedEdit::typedWhileComingIn)
        view->setPiecewiseLoadLengths(1000, 256, 8);
    sidebar->onDoubleClickNote(edit == TrashedEdit::notOpenWhileOtherRead ? *listed(u"Top.md"_qs) : *note);
    if (edit == TrashedEdit::notOpenWhileOtherRead || edit == TrashedEdit::typedWhileTheMoveWaits) {
        QTRY_VERIFY(w.model()->isLoading());
    } else if (whileRead) {
        QTRY_VERIFY(w.model()->isLoading());
        if (edit == TrashedEdit::typedWhileRead)
            typeLine(u"typed line"_qs);
        letGo->release();
        // The note arrives only once the window goes on, after the move was asked for.
        QVERIFY(w.model()->isLoading());
    } else if (edit == TrashedEdit::typedWhileComingIn) {
        QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(notePath));
        typeLine(u"typed line"_qs);
        // The keys wait for the rest of the text.
        QVERIFY(view->isLoadingText());
        QVERIFY(!w.model()->document()->isModified());
    } else {
        QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(notePath));
        typeLine(u"typed line"_qs);
        QVERIFY(w.model()->document()->isModified());
    }
    // Another note comes to the front (the one typed into is no longer shown).
    if (otherAfterNote)
        openOther(others[1]);

    // The questions get their answers; a save of the note cannot write.
    w.asker.answers = folder ? QList<int>{Asker::firstButton} + answers : answers;
    rlimit fileSize{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &fileSize) == 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (edit == TrashedEdit::saveFails) {
        const rlimit small{rlim_t(saved.size() / 2), fileSize.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    // The other note's read may end as soon as the window goes on; a move that waited for
    // it would come after that.
    if (edit == TrashedEdit::notOpenWhileOtherRead)
        QTimer::singleShot(0, w.window, [letGo] { letGo->release(); });
    if (edit == TrashedEdit::typedWhileTheMoveWaits)
        QTimer::singleShot(0, w.window, [letGo, &typeLine] {
            typeLine(u"typed while waiting"_qs);
            letGo->release();
        });
    if (folder)
        sidebar->onDeleteFolder(u"Projekte"_qs);
    else
        sidebar->onDeleteNote(*note);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &fileSize) == 0);
    std::signal(SIGXFSZ, oldSignal);
    if (edit == TrashedEdit::notOpenWhileOtherRead) {
        // Gone before the window went on, while the other note is still being read.
        QVERIFY(w.model()->isLoading());
        QVERIFY(!QFile::exists(notePath));
    }
    if (edit == TrashedEdit::typedWhileTheMoveWaits) {
        // Nothing moved before the window went on: the move waits for the note's read.
        QVERIFY(w.model()->isLoading());
        QVERIFY(QFile::exists(notePath));
        QVERIFY(QFile::exists(newNotePath));
        QCOMPARE(w.asker.questions.size(), folder ? 1 : 0);
    }
    // A read that was still under way has ended (no tab comes to show a file in the trash),
    // and the move waiting for it is done.
    QTRY_VERIFY(!w.model()->isLoading());
    if (moved)
        QTRY_VERIFY(!QFile::exists(notePath));

    // The folder's question, then one for each note with unsaved edits, in tab order,
    // named and with the buttons of closing a tab, until the first Cancel.
    const QStringList named = folder ? QStringList{u"Untitled"_qs, u"Sync regions"_qs} : QStringList{u"Sync regions"_qs};
    QTRY_COMPARE(w.asker.questions.size(), (folder ? 1 : 0) + answers.size());
    if (folder)
        QCOMPARE(w.asker.questions.first().messageText,
                 L10n::f(u"workspace.tree.delete_folder.title"_qs, {IsolatedText::path(u"Projekte"_qs)}));
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const Asker::Question& question = w.asker.questions[(folder ? 1 : 0) + i];
        QCOMPARE(question.messageText, u"Do you want to save the changes?"_qs);
        QCOMPARE(
            question.informativeText,
            u"“%1” has unsaved changes. They are lost if you don’t save them."_qs.arg(IsolatedText::name(named[i])));
        QCOMPARE(question.buttons, (QStringList{u"Save"_qs, u"Cancel"_qs, u"Don’t Save"_qs}));
    }
    if (edit == TrashedEdit::saveFails) {
        QCOMPARE(w.asker.errors.size(), 1);
        QVERIFY2(w.asker.errors.first().startsWith(u"Failed to save document: "_qs), qPrintable(w.asker.errors.first()));
    } else {
        QCOMPARE(w.asker.errors, QStringList());
    }

    const QString trashed = trash + u"/files/"_qs + (folder ? u"Projekte/Sync regions.md"_qs : u"Sync regions.md"_qs);
    const QString trashedNew = trash + u"/files/Projekte/Untitled.md"_qs;
    const auto tabOf = [&w](const QString& path) -> std::optional<WorkspaceTab> {
        for (const WorkspaceTab& tab : w.model()->openTabs())
            if (tab.document() && tab.document()->fileURL() == path)
                return tab;
        return std::nullopt;
    };
    if (moved) {
        QVERIFY(!QFile::exists(notePath));
        const QByteArray inTrash = readAll(trashed);
        QCOMPARE(inTrash.contains("typed line"), noteSaved);
        QVERIFY(inTrash.contains("Saved text."));
        QVERIFY(!tabOf(notePath));
    } else {
        QCOMPARE(readAll(notePath), saved);
        QVERIFY(!QFileInfo::exists(trash + u"/files"_qs) || QDir(trash + u"/files"_qs).isEmpty());
        // The tab keeps its edits, still unsaved.
        const std::optional<WorkspaceTab> tab = tabOf(notePath);
        QVERIFY(tab);
        QVERIFY(tab->document()->isModified());
        QVERIFY(tab->document()->content().contains(u"typed line"_qs));
    }
    // No tab is left on a file that is gone; the other notes' tabs stay.
    QVERIFY(!w.model()->document()->fileURL() || QFile::exists(*w.model()->document()->fileURL()));
    for (const WorkspaceTab& tab : w.model()->openTabs())
        QVERIFY(!tab.document()->fileURL() || QFile::exists(*tab.document()->fileURL()));
    if (othersOpen)
        for (const QString& other : others)
            QVERIFY(tabOf(vault + u'/' + other));
    // Keys typed while the move waited went to the note in front, the one being read, and
    // were saved with it when it went.
    if (edit == TrashedEdit::typedWhileTheMoveWaits) {
        QVERIFY(!newNote->content().contains(u"typed while waiting"_qs));
        QVERIFY(readAll(trashed).contains("typed while waiting"));
    }
    // The new note goes with its folder, and stays with the note.
    if (folder && moved) {
        QVERIFY(!QFile::exists(newNotePath));
        QCOMPARE(readAll(trashedNew).contains("first line"), newNoteSaved);
        QVERIFY(!tabOf(newNotePath));
    } else {
        QCOMPARE(readAll(newNotePath).contains("first line"), newNoteSaved);
        QVERIFY(tabOf(newNotePath));
        QCOMPARE(newNote->isModified(), !newNoteSaved);
        QVERIFY(newNote->content().contains(u"first line"_qs));
    }
    QVERIFY(QFile::exists(vault + u"/Top.md"_qs));
}

void TestWindowTrash::trashFindsTabsByTheirFile_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("answer");
    QTest::newRow("note, save") << false << int(Asker::firstButton);
    QTest::newRow("folder, save") << true << int(Asker::firstButton);
    QTest::newRow("folder, don't save") << true << int(Asker::thirdButton);
    QTest::newRow("folder, cancel") << true << int(Asker::secondButton);
}

// A note opened as a file in a vault whose tree lists only the folders opened (File >
// Open, or a file handed over by the desktop) has no note in its tab: it is asked about
// and closed with its folder all the same, by its file.
void TestWindowTrash::trashFindsTabsByTheirFile()
{
    QFETCH(bool, folder);
    QFETCH(int, answer);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_qs;
    QVERIFY(QDir(trash).removeRecursively());
    QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
    const QString vault = dir.path();
    const QString small = vault + u"/BigF/smallf.md"_qs;
    QVERIFY(QDir().mkpath(vault + u"/BigF"_qs));
    QVERIFY(write(small, "# smallf\n"));
    QVERIFY(write(vault + u"/Other1.md"_qs, "# Other\n"));

    Window w;
    L10n::setOverrideLanguage(AppLanguage::en);
    w.model()->openVault(vault, VaultEnumerationMode::lazyTree);
    QTRY_VERIFY(w.model()->lazyTreeRoot().has_value());
    VaultSidebarView* sidebar = vaultSidebarOf(*w.content());
    QVERIFY(sidebar);
    w.model()->loadDocumentInNewTab(small);
    QCOMPARE(w.model()->document()->fileURL(), std::optional(small));
    QVERIFY(!w.model()->activeTab()->noteRef());
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    EditorTextView* view = w.content()->editor()->textView();
    view->setFocus();
    QTest::keyClicks(view, u"SMALLEDIT"_qs);
    QVERIFY(w.model()->document()->isModified());
    w.model()->loadDocumentInNewTab(vault + u"/Other1.md"_qs);

    w.asker.answers = folder ? QList<int>{Asker::firstButton, answer} : QList<int>{answer};
    if (folder)
        sidebar->onDeleteFolder(u"BigF"_qs);
    else
        sidebar->onDeleteNote({u"path:BigF/smallf.md"_qs, u"smallf"_qs, u"BigF/smallf.md"_qs, small});
    QCOMPARE(w.asker.questions.size(), folder ? 2 : 1);
    QCOMPARE(w.asker.questions.last().informativeText,
             u"“%1” has unsaved changes. They are lost if you don’t save them."_qs.arg(IsolatedText::name(u"smallf"_qs)));
    const QString trashed = trash + (folder ? u"/files/BigF/smallf.md"_qs : u"/files/smallf.md"_qs);
    const bool moved = answer != Asker::secondButton;
    QCOMPARE(QFile::exists(small), !moved);
    if (moved)
        QCOMPARE(readAll(trashed), answer == Asker::firstButton ? QByteArray("SMALLEDIT# smallf\n") : QByteArray("# smallf\n"));
    else
        QCOMPARE(readAll(small), QByteArray("# smallf\n"));
    // The tab went with its file; the other one stays.
    bool shown = false;
    for (const WorkspaceTab& tab : w.model()->openTabs()) {
        QVERIFY(!tab.document()->fileURL() || QFile::exists(*tab.document()->fileURL()));
        shown = shown || tab.document()->fileURL() == small;
    }
    QCOMPARE(shown, !moved);
    QVERIFY(QFile::exists(vault + u"/Other1.md"_qs));
}

QUILLMERE_TEST_MAIN(TestWindowTrash)
} // namespace tst_windowtrash
#include "tst_windowtrash.moc"
