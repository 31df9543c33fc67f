/*
 * Drives VaultTrash against real folders on disk, with a WorkspaceViewModel holding the open
 * vault. The tests follow one path: write files into a temporary vault, open it, let the
 * background work settle, call deleteNote() or deleteFolder(), then compare the disk, the open
 * tabs or the error message with what the call returned. ScriptedAsker stands in for the user, so
 * a test can tell a refused question from one that was not asked. The trash is shared by the whole
 * run, while each test has a vault and model of its own.
 */
#include <QTest>

#include <QDir>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>

#include "foundation/isolatedtext.h"
#include "panels/vaulttrash.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_vaulttrash {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

// Answers every question with one button and keeps what was asked.
class ScriptedAsker : public Asker {
public:
    explicit ScriptedAsker(Answer answer)
        : m_answer(answer)
    {
    }
    Answer ask(const Question& question) override
    {
        // Kept before the answer is returned, so a refused question can be checked as well as an
        // accepted one.
        asked << question;
        return m_answer;
    }
    QList<Question> asked;

private:
    Answer m_answer;
};

QString trashFiles()
{
    // Looked up on each call, so it follows the data location in force at that moment. "files" is
    // where the freedesktop.org trash layout keeps the trashed items themselves.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash/files"_qs;
}

// Matches by the start of the name, since a trash may rename an item whose name is already taken:
// "Ideen" finds "Ideen über Züge.md". The name becomes part of a wildcard pattern, so it must not
// contain *, ? or [.
bool inTrash(const QString& name)
{
    return !QDir(trashFiles()).entryList({name + u"*"_qs}, QDir::AllEntries | QDir::Hidden).isEmpty();
}

// Builds a reference by hand, so a test can name a note without finding it in the vault's list
// first. Only the last suffix is cut for the title: "a.b.md" would give "a.b". The relative path
// must not begin with a slash, as one is put before it here.
VaultNoteRef noteIn(const QString& root, const QString& relativePath)
{
    return {u"path:"_qs + relativePath, QFileInfo(relativePath).completeBaseName(), relativePath,
            root + u'/' + relativePath};
}

} // namespace

// Deleting from the sidebar moves to the trash; folders only after a yes.
class TestVaultTrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        SearchIndex::shared().disable();
    }
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // background work of one does not reach into the next.
    void cleanup() { drain(); }

    void noteGoesToTheTrashAndItsTabCloses()
    {
        // The vault lives beside the trash, on the same file system.
        QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        // The note that must survive: it shows that only the named file goes, and it is the one
        // left when the list shrinks from 2 to 1.
        QVERIFY(writeFile(dir.filePath(u"keep.md"_qs), "k"));
        QVERIFY(writeFile(dir.filePath(u"Ideen \u00fcber Z\u00fcge.md"_qs), "\xef\xbb\xbfnote\r\n"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        // Both conditions are needed: the two notes may already be listed while the index is still
        // being built.
        QTRY_VERIFY_WITH_TIMEOUT(model.vaultNotes().size() == 2 && !model.indexBuildProgress(), 20000);
        drain();
        const VaultNoteRef doomed = noteIn(dir.path(), u"Ideen \u00fcber Z\u00fcge.md"_qs);
        model.openNote(doomed, true);
        QVERIFY(model.activeTab() && model.activeTab()->noteRef());

        // The second button is the refusal, so if a question did come up, the note would stay and
        // the next check would fail.
        ScriptedAsker asker(Asker::secondButton);
        QVERIFY(VaultTrash(model, &asker).deleteNote(doomed));
        QVERIFY(asker.asked.isEmpty()); // a note goes without a question
        QVERIFY(!QFile::exists(doomed.absolutePath));
        QVERIFY(inTrash(u"Ideen"_qs));
        QVERIFY(QFile::exists(dir.filePath(u"keep.md"_qs)));
        for (const WorkspaceTab& tab : model.openTabs())
            QVERIFY(!tab.noteRef() || tab.noteRef()->noteId != doomed.noteId);
        // The list catches up with the disk after deleteNote() has returned, hence a wait here and
        // not a plain check.
        QTRY_VERIFY_WITH_TIMEOUT(model.vaultNotes().size() == 1, 20000);
    }

    void deleteWaitsForTheSave()
    {
        // A note still being written goes to the trash only once its text is written,
        // which would otherwise bring the file back. A copy of the same id keeps its tab.
        QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "---\nid: same\n---\na\n"));
        QVERIFY(writeFile(dir.filePath(u"copy.md"_qs), "---\nid: same\n---\na\n"));
        WorkspaceViewModel model;
        // With a length of 0 even the seven characters of "edited\n" are saved in the background.
        model.documentSession().setBackgroundSaveLength(0);
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        QTRY_VERIFY_WITH_TIMEOUT(model.vaultNotes().size() == 2 && !model.indexBuildProgress(), 20000);
        drain();
        // Finds a note by its path because both files share one id. A path that is not listed
        // gives an empty reference.
        const auto listed = [&model](const QString& relativePath) {
            for (const VaultNoteRef& note : model.vaultNotes())
                if (note.relativePath == relativePath)
                    return note;
            return VaultNoteRef{};
        };
        QCOMPARE(listed(u"a.md"_qs).noteId, listed(u"copy.md"_qs).noteId);
        model.openNote(listed(u"a.md"_qs), true);
        model.updateContent(u"edited\n"_qs);
        model.saveDocumentInBackground(std::nullopt, false);
        // Guards the premise: had the save already ended, the checks after the delete would pass
        // without any waiting.
        QVERIFY(model.isSaving());

        ScriptedAsker asker(Asker::firstButton);
        QVERIFY(VaultTrash(model, &asker).deleteNote(listed(u"copy.md"_qs)));
        // Checked without turning the event loop, so the save must have ended inside deleteNote()
        // itself, although it was a.md being saved and copy.md being deleted.
        QVERIFY(!model.isSaving());
        QFile written(dir.filePath(u"a.md"_qs));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("edited\n"));
        QVERIFY(!QFile::exists(dir.filePath(u"copy.md"_qs)));
        QVERIFY(model.activeTab() && model.activeTab()->noteRef());
        // Compares the path, since the id would be equal for the deleted copy too.
        QCOMPARE(model.activeTab()->noteRef()->relativePath, u"a.md"_qs);
    }

    void folderAsksFirst()
    {
        QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        QVERIFY(writeFile(dir.filePath(u"Projekte/a.md"_qs), "a"));
        QVERIFY(writeFile(dir.filePath(u"Projekte/sub/b.md"_qs), "b"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        drain();

        ScriptedAsker no(Asker::secondButton);
        QVERIFY(!VaultTrash(model, &no).deleteFolder(u"Projekte"_qs));
        QCOMPARE(no.asked.size(), 1);
        QCOMPARE(no.asked[0].buttons.size(), 2);
        QVERIFY(no.asked[0].messageText.contains(u"Projekte"_qs));
        QVERIFY(QFile::exists(dir.filePath(u"Projekte/sub/b.md"_qs)));
        // With no asker nobody can say yes, and that counts as a no: the folder stays.
        QVERIFY(!VaultTrash(model, nullptr).deleteFolder(u"Projekte"_qs));
        QVERIFY(QFile::exists(dir.filePath(u"Projekte/a.md"_qs)));

        ScriptedAsker yes(Asker::firstButton);
        QVERIFY(VaultTrash(model, &yes).deleteFolder(u"Projekte"_qs));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"Projekte"_qs)));
        QVERIFY(inTrash(u"Projekte"_qs));
    }

    // Both flags change what happens between the question and the end of the read. No row sets
    // both.
    void waitsForAReadInside_data()
    {
        QTest::addColumn<bool>("otherVaultMeanwhile");
        // A question about something else is up when the read ends.
        QTest::addColumn<bool>("questionUp");
        QTest::newRow("moved once read") << false << false;
        QTest::newRow("moved once the question is answered") << false << true;
        QTest::newRow("another vault opened meanwhile") << true << false;
    }
    void waitsForAReadInside()
    {
        // A note of the folder still being read is waited for, away from the caller: the
        // folder goes once the note has come into its tab, which closes with it. The
        // answer was for the vault it was asked in: the same folder of another vault
        // opened meanwhile stays.
        QFETCH(bool, otherVaultMeanwhile);
        QFETCH(bool, questionUp);
        QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        QVERIFY(writeFile(dir.filePath(u"Projekte/a.md"_qs), "a"));
        QVERIFY(writeFile(dir.filePath(u"Projekte/b.md"_qs), "b"));
        QTemporaryDir other(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        QVERIFY(writeFile(other.filePath(u"Projekte/c.md"_qs), "c"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        drain();
        // Starts at 0, so the read stops in acquire() until the test releases it; that keeps the
        // note loading for as long as the test needs.
        QSemaphore letGo;
        // With a limit of 0 even the one-byte a.md is read in the background, where it can be held
        // up without blocking the test.
        model.documentLoads().setBackgroundBytes(0);
        model.documentLoads().setBeforeReadForTesting([&letGo] { letGo.acquire(); });
        // A failing check returns early, and a read left in acquire() would then never end.
        // Declared after the semaphore and the model, this guard runs before either is destroyed;
        // 100 is simply more than the reads that could be waiting.
        const auto release = qScopeGuard([&] {
            letGo.release(100);
            model.documentLoads().setBeforeReadForTesting({});
        });
        model.openNote(noteIn(dir.path(), u"Projekte/a.md"_qs), true);
        QVERIFY(model.isLoading());

        ScriptedAsker yes(Asker::firstButton);
        std::optional<bool> trashed;
        // False here means "not moved yet": the yes has been given, and the outcome comes later
        // through the callback.
        QVERIFY(!VaultTrash(model, &yes).deleteFolder(u"Projekte"_qs, [&trashed](bool went) { trashed = went; }));
        QCOMPARE(yes.asked.size(), 1);
        QVERIFY(!trashed);
        QVERIFY(QFile::exists(dir.filePath(u"Projekte/a.md"_qs)));
        // Asked again while it waits: not taken (nor asked about again).
        std::optional<bool> again;
        QVERIFY(!VaultTrash(model, &yes).deleteFolder(u"Projekte"_qs, [&again](bool went) { again = went; }));
        // The refused second call reports through its callback before it returns, so no wait is
        // needed.
        QCOMPARE(again, std::optional(false));
        QCOMPARE(yes.asked.size(), 1);
        if (otherVaultMeanwhile) {
            // (The pool is not drained: the read waits there.)
            model.openVault(other.path(), VaultEnumerationMode::lazyTree);
            QTRY_VERIFY(model.activeVault() && model.activeVault()->path == other.path());
        }
        QDialog question;
        if (questionUp) {
            // Modal but opened with show(), which returns at once, so the test goes on while the
            // dialog counts as the active modal widget.
            question.setModal(true);
            question.show();
            QCOMPARE(QApplication::activeModalWidget(), &question);
        }
        letGo.release();
        if (questionUp) {
            // The note is in, and nothing moves while the question is up (its answer could
            // be about a tab that would close).
            QTRY_VERIFY(!model.isLoading());
            QTRY_VERIFY(model.activeTab() && model.activeTab()->document()->fileURL()
                        && model.activeTab()->document()->fileURL()->endsWith(u"/a.md"_qs));
            // That nothing happens cannot be waited for, so the event loop gets 20 turns in which
            // a queued move would have had its chance.
            for (int turn = 0; turn < 20; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(!trashed);
            QVERIFY(QFile::exists(dir.filePath(u"Projekte/a.md"_qs)));
            question.hide();
        }
        QTRY_VERIFY(trashed.has_value());
        // Without another vault, trashed is true and the folder is gone; with one, trashed is
        // false and the folder still exists.
        QCOMPARE(*trashed, !otherVaultMeanwhile);
        QCOMPARE(QFileInfo::exists(dir.filePath(u"Projekte"_qs)), otherVaultMeanwhile);
        QVERIFY(QFile::exists(other.filePath(u"Projekte/c.md"_qs)));
        // Holds for every row: a move dropped because the vault changed is not reported as an
        // error.
        QCOMPARE(model.errorMessage(), std::nullopt);
        if (!otherVaultMeanwhile)
            for (const WorkspaceTab& tab : model.openTabs())
                QVERIFY(!tab.document()->fileURL() || QFile::exists(*tab.document()->fileURL()));
    }

    void vaultOpenedThroughALink()
    {
        QTemporaryDir real(TestEnvironment::root() + u"/real-XXXXXX"_qs);
        QVERIFY(writeFile(real.filePath(u"Ordner/n\u00f6te.md"_qs), "n"));
        QTemporaryDir links(TestEnvironment::root() + u"/links-XXXXXX"_qs);
        const QString linked = links.filePath(u"vault"_qs);
        QVERIFY(QFile::link(real.path(), linked));
        WorkspaceViewModel model;
        model.openVault(linked, VaultEnumerationMode::lazyTree);
        drain();
        ScriptedAsker yes(Asker::firstButton);
        // The note is named through the link, yet the file must vanish from the real folder.
        QVERIFY(VaultTrash(model, &yes).deleteNote(noteIn(linked, u"Ordner/n\u00f6te.md"_qs)));
        QVERIFY(!QFile::exists(real.filePath(u"Ordner/n\u00f6te.md"_qs)));
        // The note was the folder's only entry, so this also covers deleting an empty folder.
        QVERIFY(VaultTrash(model, &yes).deleteFolder(u"Ordner"_qs));
        QVERIFY(!QFileInfo::exists(real.filePath(u"Ordner"_qs)));
        QVERIFY(QFileInfo(linked).isSymLink()); // the link to the vault stays
    }

    // Each row is a path that must not be moved as asked: it leaves the vault by its text or
    // through a link, is the vault itself, or is of the wrong kind. "out/outside.md" looks as if
    // it were inside and leads out only once the link is followed.
    void pathsStayInsideTheVault_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("folder");
        QTest::newRow("parent") << u"../outside.md"_qs << false;
        QTest::newRow("absolute") << u"/etc/hostname"_qs << false;
        QTest::newRow("vault folder itself") << QString() << true;
        QTest::newRow("dot") << u"."_qs << true;
        QTest::newRow("link leading out") << u"out/outside.md"_qs << false;
        QTest::newRow("link to a folder outside") << u"out"_qs << true;
        QTest::newRow("a folder named as a note") << u"dir"_qs << false;
    }
    void pathsStayInsideTheVault()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, folder);
        QTemporaryDir outside(TestEnvironment::root() + u"/outside-XXXXXX"_qs);
        QVERIFY(writeFile(outside.filePath(u"outside.md"_qs), "o"));
        QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        QVERIFY(writeFile(dir.filePath(u"dir/n.md"_qs), "n"));
        QVERIFY(QFile::link(outside.path(), dir.filePath(u"out"_qs)));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        drain();
        // Always says yes, so a folder that stays was refused for its path and not by the answer.
        ScriptedAsker yes(Asker::firstButton);
        VaultTrash trash(model, &yes);
        // The id and title are fillers, and the absolute path just repeats the relative one, so no
        // field holds the file's full location in the vault.
        const bool moved = folder ? trash.deleteFolder(relativePath)
                                  : trash.deleteNote({u"x"_qs, u"x"_qs, relativePath, relativePath});
        if (relativePath == u"out" && moved) {
            // The link itself may go (it lies inside), never what it leads to.
            QVERIFY(QFile::exists(outside.filePath(u"outside.md"_qs)));
            return;
        }
        QVERIFY(!moved);
        // Only the shared start is compared, as the rows cover both notes and folders.
        QVERIFY(model.errorMessage() && model.errorMessage()->startsWith(u"Failed to delete "_qs));
        QVERIFY(QFile::exists(outside.filePath(u"outside.md"_qs)));
        QVERIFY(QFile::exists(dir.filePath(u"dir/n.md"_qs)));
    }

    void withoutATrashNothingMoves()
    {
        // The data folder is missing, so no trash can be made in it.
        QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
        QVERIFY(writeFile(dir.filePath(u"n.md"_qs), "n"));
        QTemporaryDir elsewhere;
        const QString workingDirectory = QDir::currentPath();
        // Makes the empty folder the working directory, so that a trash created under a relative
        // path would also show up in the listing below.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(elsewhere.filePath(u"missing/share"_qs)));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        drain();
        const bool moved = VaultTrash(model, nullptr).deleteNote(noteIn(dir.path(), u"n.md"_qs));
        // The environment and working directory belong to the whole process. They are put back
        // before the checks, because a failing check returns at once and would leave them changed
        // for later tests.
        qputenv("XDG_DATA_HOME", dataHome);
        QVERIFY(QDir::setCurrent(workingDirectory));
        QVERIFY(!moved);
        QVERIFY(QFile::exists(dir.filePath(u"n.md"_qs)));
        // Not even "missing" may have been created on the way to a trash; hidden entries count
        // too.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(model.errorMessage());
        QCOMPARE(*model.errorMessage(),
                 u"Failed to delete note: "_qs
                     + L10n::f(u"workspace.tree.trash_unavailable"_qs,
                               {IsolatedText::path(elsewhere.filePath(u"missing/share/Trash"_qs))}));
    }
};

QUILLMERE_TEST_MAIN(TestVaultTrash)
} // namespace tst_vaulttrash
#include "tst_vaulttrash.moc"
