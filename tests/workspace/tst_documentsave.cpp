/*
 * Exercises loading, saving, saving under another name and reloading in WorkspaceViewModel, by
 * comparing the model's state with the bytes on disk. Tests that need files work in temporary
 * folders, mostly in one order: write a file, load it, edit the text in memory, disturb the file
 * or its folder from outside, then save or reload. What ties the steps together is the checksum
 * the document keeps of its last known disk copy, because a save in place that finds something
 * else there raises the conflict flag instead of writing. The recent documents live in the shared
 * AppSettings, so they are emptied before each test. Faults that need fewer rights or a full disk
 * are produced in a child process, which hands back an outcome.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/isolatedtext.h"
#include "boundedchild.h"
#include "documents/frontmatter.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "interfacelanguage.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

#include <cstdio>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_documentsave {

namespace {

using TestFiles::writeFile;

// Opens without QIODevice::Text, so line breaks arrive exactly as they stand on disk. A file that
// cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The inode number identifies the file itself, not its name, so it tells a rewrite in place (same
// number) from a new file moved over the old name. Gives 0 when stat fails.
ino_t inodeOf(const QString& path)
{
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Asks for the effective user, the one that counts for file access: permission bits do not stop
// the superuser, so tests that rely on them skip when this is true.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Each call makes a fresh id, so two entries for one path are still distinct entries. The title is
// the file name up to its first dot.
RecentDocument recent(const QString& path)
{
    return RecentDocument{QUuid::createUuid(), path, QFileInfo(path).baseName(), Timestamp::now(), false};
}

// Keeps the order of the list, so comparing the result also checks which document comes first.
QStringList recentPaths()
{
    QStringList paths;
    for (const RecentDocument& entry : AppSettings::shared().recentDocuments())
        paths << entry.path;
    return paths;
}

// What can happen to a document's file on disk behind the window's back.
enum class DiskChange { none, otherText, invalidUtf8, folder, fifo, unreadable, removed };

// Applies the change; false when it cannot be made here.
bool changeOnDisk(const QString& path, DiskChange change)
{
    // Without a default label the compiler can warn when a new DiskChange has no case here.
    switch (change) {
    case DiskChange::none: return true;
    case DiskChange::otherText: return writeFile(path, "changed elsewhere\n");
    // The byte C3 opens a two-byte UTF-8 character, but the space after it (20) is no continuation
    // byte, so strict decoding has to fail in the middle of the text.
    case DiskChange::invalidUtf8: return writeFile(path, "half \xc3 of a character\n");
    // The file has to go first: mkdir does not replace an existing file of that name.
    case DiskChange::folder: return QFile::remove(path) && QDir().mkdir(path);
    // Nobody holds the write end of this pipe, so an ordinary blocking open for reading would wait
    // without end. Code that loads or compares the file has to find out its type before it reads.
    case DiskChange::fifo: return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    // Takes away the right to read but leaves the bytes as they were, so only the failing read can
    // reveal the change.
    case DiskChange::unreadable: return QFile::setPermissions(path, QFileDevice::WriteOwner);
    case DiskChange::removed: return QFile::remove(path);
    }
    // Reached only for a value outside the enumerators.
    return false;
}

} // namespace

namespace {

// Why a write fails.
enum class WriteFault { nameTooLong, permissionDenied, diskFull };

// Makes folder, in this process only, a file system of a few pages: a private copy of
// the mount table, so that nothing outside the process sees it. False where the
// process may not do that.
bool mountSmallDisk(const QString& folder)
{
    // The order matters. First the process gets its own mount table, then every mount in it is
    // made private so that nothing propagates back, and only then is the tmpfs mounted over the
    // folder. A failing step stops the chain before the next. The size of 16k is four pages of 4
    // KiB, and the mount goes away with the last process that uses this mount table.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16k") == 0;
}

// Takes this process out of the superuser's rights, so that folder permissions hold.
bool dropRootRights()
{
    // Groups go first, then the group id, then the user id: once the user id is given up, the
    // process may no longer change its groups. Setting the real, effective and saved ids together
    // leaves no way back, so this belongs in a child process. A process that is not root has
    // nothing to give up and gets true.
    constexpr uid_t nobody = 65534;
    return ::geteuid() != 0
        || (::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0
            && ::setresuid(nobody, nobody, nobody) == 0);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once for each
// row.
class TestDocumentSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // Runs before each test and before each data row, so recentPaths() shows only what the current
    // run has added.
    void init() { AppSettings::shared().setRecentDocuments({}); }

    void loadRecordsARecentDocument();
    void loadOfAMissingFilePrunesTheRecentList();
    void loadFailures_data();
    void loadFailures();
    void loadAttachesTheVaultNote();

    void saveWithoutAFile();
    void saveWritesAtomically();
    void saveAfterAChangeOnDisk_data();
    void saveAfterAChangeOnDisk();
    void saveAsAfterAChangeOnDisk();
    void saveAsToTheOwnFileTestsForChanges();
    void saveAsOfANoteLeavesTheNote_data();
    void saveAsOfANoteLeavesTheNote();
    void failedWrite_data();
    void failedWrite();
    void templateBoundSave_data();
    void templateBoundSave();
    void bytesAreWrittenAsTheyStand_data();
    void bytesAreWrittenAsTheyStand();
    void saveUnderTheLongestName_data();
    void saveUnderTheLongestName();
    void saveFailureSaysWhy_data();
    void saveFailureSaysWhy();

    void reload();
    void reloadWithoutAFile();
    void reloadOfAnUnreadableFile();
    void editsMarkTheDocument();
};

// A load that succeeds sets title, checksum and properties, leaves the document unmodified and
// enters it in the recent list.
void TestDocumentSave::loadRecordsARecentDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Notes.md"_qs);
    QVERIFY(writeFile(path, "---\nstatus: open\n---\ntext\n"));
    WorkspaceViewModel model;
    QList<bool> loading;
    // Collects the value at each signal rather than counting signals, so the order is checked too:
    // true when the load begins, false when it ends, both before loadDocument returns.
    connect(&model, &WorkspaceViewModel::isLoadingChanged, this, [&] { loading << model.isLoading(); });
    model.loadDocument(path);
    QCOMPARE(loading, (QList<bool>{true, false}));
    QVERIFY(!model.errorMessage());
    QCOMPARE(model.document()->title(), u"Notes"_qs);
    QVERIFY(!model.document()->isModified());
    // The checksum is taken of the decoded text, front matter included. Later saves compare the
    // disk copy with it.
    QCOMPARE(model.document()->lastKnownDiskChecksum(),
             std::optional<QString>(MarkdownDocument::checksum(model.document()->content())));
    // The one property is the status line of the front matter.
    QCOMPARE(model.documentProperties().size(), 1);
    QCOMPARE(recentPaths(), QStringList{path});
    QCOMPARE(AppSettings::shared().recentDocuments().first().title, u"Notes"_qs);
}

// The missing path stands in the list twice, with other entries around it. Both of its entries
// have to go, and the others have to keep their order.
void TestDocumentSave::loadOfAMissingFilePrunesTheRecentList()
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(u"Gone.md"_qs);
    const QString kept1 = dir.filePath(u"a.md"_qs);
    const QString kept2 = dir.filePath(u"b.md"_qs);
    AppSettings::shared().setRecentDocuments({recent(kept1), recent(gone), recent(kept2), recent(gone)});
    WorkspaceViewModel model;
    {
        const InterfaceLanguage german(AppLanguage::de);
        model.loadDocument(gone);
        // The name carries invisible direction marks: U+2066 to the last U+2069 encloses the whole
        // name, and U+2068 to the first U+2069 only the stem. This keeps a right-to-left name from
        // reordering the sentence around it or its own ending. The expected text has to contain
        // the same marks.
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(u"Dokument \"\u2066\u2068Gone\u2069.md\u2069\" existiert nicht mehr unter "_qs + IsolatedText::path(gone)
                                        + u" — Eintrag wurde entfernt."_qs));
    }
    QCOMPARE(recentPaths(), (QStringList{kept1, kept2}));
    // The alert follows the interface language: English here, not German.
    model.loadDocument(gone);
    QCOMPARE(model.errorMessage(),
             std::optional<QString>(u"Document \"\u2066\u2068Gone\u2069.md\u2069\" no longer exists at "_qs + IsolatedText::path(gone)
                                    + u" — the entry was removed."_qs));
    QVERIFY(!model.isLoading());
    // The one tab is the one the model starts with; a failed load adds none.
    QCOMPARE(model.openTabs().size(), 1);
}

// The message column is a beginning, not the whole text. The rows for the folder and the FIFO stop
// after the colon and so leave the reason open, while the other two also fix the reason.
void TestDocumentSave::loadFailures_data()
{
    QTest::addColumn<DiskChange>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("not UTF-8") << DiskChange::invalidUtf8
                               << u"Dokument \"\u2066\u2068File\u2069.md\u2069\" konnte nicht geladen werden: Kein gültiger UTF-8-Text"_qs;
    QTest::newRow("a folder") << DiskChange::folder
                              << u"Dokument \"\u2066\u2068File\u2069.md\u2069\" konnte nicht geladen werden: "_qs;
    QTest::newRow("a FIFO") << DiskChange::fifo
                            << u"Dokument \"\u2066\u2068File\u2069.md\u2069\" konnte nicht geladen werden: "_qs;
    QTest::newRow("unreadable")
        << DiskChange::unreadable
        << u"Dokument \"\u2066\u2068File\u2069.md\u2069\" ist nicht lesbar (Berechtigung fehlt). Bitte im Finder pruefen."_qs;
}

// Whatever keeps the file from being read, the model has to end in the same state: an error, no
// loading flag, the single first tab still without a file, and no entry in the recent list.
void TestDocumentSave::loadFailures()
{
    QFETCH(DiskChange, change);
    QFETCH(QString, message);
    if (change == DiskChange::unreadable && runningAsRoot())
        QSKIP("permissions do not keep root from reading");
    const InterfaceLanguage german(AppLanguage::de);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"File.md"_qs);
    QVERIFY(writeFile(path, "text"));
    // Done before the load, so the model meets the file already in its changed state.
    QVERIFY(changeOnDisk(path, change));
    WorkspaceViewModel model;
    model.loadDocument(path);
    QVERIFY(model.errorMessage());
    QVERIFY2(model.errorMessage()->startsWith(message), qPrintable(*model.errorMessage()));
    QVERIFY(!model.isLoading());
    QCOMPARE(model.openTabs().size(), 1);
    QVERIFY(!model.document()->fileURL());
    QVERIFY(recentPaths().isEmpty());
}

// A plain load by path has to recognise a vault note, and the next load of a file outside the
// vault has to take the note off the active tab again.
void TestDocumentSave::loadAttachesTheVaultNote()
{
    QTemporaryDir vault;
    QTemporaryDir outside;
    const QString inVault = vault.filePath(u"Note.md"_qs);
    const QString elsewhere = outside.filePath(u"Other.md"_qs);
    QVERIFY(writeFile(inVault, "# Note\n"));
    QVERIFY(writeFile(elsewhere, "# Other\n"));
    const VaultNoteRef note{u"path:Note.md"_qs, u"Note"_qs, u"Note.md"_qs, inVault};
    WorkspaceViewModel model;
    // The list has to be set before the load, since the file is matched against it. The last field
    // of the note is the absolute path, the same one that is loaded.
    model.setVaultNotes({note});
    model.loadDocument(inVault);
    QCOMPARE(model.activeTab()->noteRef(), std::optional<VaultNoteRef>(note));
    model.loadDocument(elsewhere);
    QVERIFY(!model.activeTab()->noteRef());
}

// A save with neither a file of its own nor a target reports an error and keeps the edit as
// unsaved.
void TestDocumentSave::saveWithoutAFile()
{
    WorkspaceViewModel model;
    model.updateContent(u"never saved"_qs);
    model.saveDocument();
    QCOMPARE(model.errorMessage(), std::optional<QString>(L10n::f(u"workspace.error.no_file_url"_qs)));
    // Rules out a message that is merely the lookup key, which the comparison above would accept
    // if the lookup handed the key back.
    QVERIFY(model.errorMessage() != std::optional<QString>(u"workspace.error.no_file_url"_qs));
    QVERIFY(model.document()->isModified());
    QVERIFY(model.isDirty());
    QVERIFY(!model.document()->fileURL());
}

// Follows one save in place through all it touches: the bytes, the file's identity, the folder,
// the title, the checksum and the recent list.
void TestDocumentSave::saveWritesAtomically()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Draft.md"_qs);
    QVERIFY(writeFile(path, "first\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    // A title changed in memory does not outlast the save: below, the title is Draft again, taken
    // from the file name.
    model.updateTitle(u"Renamed in memory"_qs);
    model.updateContent(u"second\n"_qs);
    const Timestamp before = model.document()->lastModified();
    // Taken before the save. The old file still exists while the new one is being written, so the
    // new one cannot get the same number.
    const ino_t oldInode = inodeOf(path);
    // Replaces the list that the load has filled, so the entry for the saved path found in front
    // below must come from the save.
    AppSettings::shared().setRecentDocuments({recent(dir.filePath(u"other.md"_qs))});

    model.saveDocument();
    QVERIFY(!model.errorMessage());
    QVERIFY(!model.externalChangeConflict());
    QCOMPARE(readFile(path), QByteArray("second\n"));
    // Written beside and moved over the old file, never truncated in place.
    QVERIFY(inodeOf(path) != oldInode);
    // Hidden files are listed too, so a temporary file left under a dotted name would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Draft.md"_qs});
    QCOMPARE(model.document()->title(), u"Draft"_qs);
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(path));
    QVERIFY(!model.document()->isModified());
    QVERIFY(!model.isDirty());
    QVERIFY(model.document()->lastModified() >= before);
    QCOMPARE(model.document()->lastKnownDiskChecksum(),
             std::optional<QString>(MarkdownDocument::checksum(u"second\n"_qs)));
    QCOMPARE(recentPaths(), (QStringList{path, dir.filePath(u"other.md"_qs)}));

    // The next save of the unchanged disk copy goes through without a question.
    model.updateContent(u"third\n"_qs);
    // Works only if the first save stored the checksum of what it wrote. With the one from the
    // load, the model would take its own "second\n" for a change from outside.
    model.saveDocument();
    QVERIFY(!model.externalChangeConflict());
    QCOMPARE(readFile(path), QByteArray("third\n"));
}

// A removed file is no conflict: there is no foreign text to lose, so the save simply writes the
// file again. Whatever else stands there and is not the known text has to raise the question, even
// if it cannot be read.
void TestDocumentSave::saveAfterAChangeOnDisk_data()
{
    QTest::addColumn<DiskChange>("change");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("unchanged") << DiskChange::none << false;
    QTest::newRow("other text") << DiskChange::otherText << true;
    QTest::newRow("no longer UTF-8") << DiskChange::invalidUtf8 << true;
    QTest::newRow("replaced by a folder") << DiskChange::folder << true;
    QTest::newRow("replaced by a FIFO") << DiskChange::fifo << true;
    QTest::newRow("no longer readable") << DiskChange::unreadable << true;
    QTest::newRow("removed") << DiskChange::removed << false;
}

void TestDocumentSave::saveAfterAChangeOnDisk()
{
    QFETCH(DiskChange, change);
    QFETCH(bool, conflict);
    if (change == DiskChange::unreadable && runningAsRoot())
        QSKIP("permissions do not keep root from reading");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_qs);
    QVERIFY(writeFile(path, "original\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"my edit\n"_qs);
    // Kept to show that a refused save leaves the checksum alone. If it took over that of the
    // foreign text, the next save would overwrite it without asking.
    const std::optional<QString> checksum = model.document()->lastKnownDiskChecksum();
    QVERIFY(changeOnDisk(path, change));
    QFileInfo before(path);
    // Reads only a regular file that may be read; opening the FIFO here would block the test.
    const QByteArray diskBefore = before.isFile() && change != DiskChange::unreadable ? readFile(path) : QByteArray();

    // Created after the load so that it counts only what the save emits. A conflict is reported
    // through its own flag and not as an error.
    QSignalSpy errors(&model, &WorkspaceViewModel::errorMessageChanged);
    model.saveDocument();
    QCOMPARE(model.externalChangeConflict(), conflict);
    QCOMPARE(errors.count(), 0);
    if (conflict) {
        // Nothing written, nothing changed.
        QFileInfo after(path);
        QCOMPARE(after.isDir(), change == DiskChange::folder);
        if (change == DiskChange::otherText || change == DiskChange::invalidUtf8)
            QCOMPARE(readFile(path), diskBefore);
        QVERIFY(model.document()->isModified());
        QVERIFY(model.isDirty());
        QCOMPARE(model.document()->lastKnownDiskChecksum(), checksum);
        QCOMPARE(model.document()->content(), u"my edit\n"_qs);
        if (change == DiskChange::folder || change == DiskChange::fifo)
            return; // overwriting these is up to the file system; the question was asked

        // The user chose to overwrite.
        if (change == DiskChange::unreadable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Answers the question the way the window does: take the flag down, then save with the
        // second argument true, which skips the comparison with the disk. The empty first argument
        // means the document's own file.
        model.setExternalChangeConflict(false);
        model.saveDocument(std::nullopt, true);
        QVERIFY(!model.externalChangeConflict());
        QVERIFY(!model.errorMessage());
    }
    // Reached by the rows without a conflict after their first save, and by the others after the
    // forced one.
    QCOMPARE(readFile(path), QByteArray("my edit\n"));
    QVERIFY(!model.document()->isModified());
    QVERIFY(!model.isDirty());
    QCOMPARE(model.document()->lastKnownDiskChecksum(),
             std::optional<QString>(MarkdownDocument::checksum(u"my edit\n"_qs)));
}

// Save As to another path asks nothing about the change in the document's old file. That file
// keeps the foreign text, and the document moves to the copy with its path and title.
void TestDocumentSave::saveAsAfterAChangeOnDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_qs);
    const QString copy = dir.filePath(u"Copy.txt"_qs);
    QVERIFY(writeFile(path, "original\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"my edit\n"_qs);
    QVERIFY(changeOnDisk(path, DiskChange::otherText));

    model.saveDocument(copy);
    QVERIFY(!model.externalChangeConflict());
    QVERIFY(!model.errorMessage());
    QCOMPARE(readFile(copy), QByteArray("my edit\n"));
    QCOMPARE(readFile(path), QByteArray("changed elsewhere\n"));
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(copy));
    QCOMPARE(model.document()->title(), u"Copy"_qs);
    QCOMPARE(recentPaths().value(0), copy);
}

// Save As to the document's own file counts as a save in place and has to test for changes as one.
void TestDocumentSave::saveAsToTheOwnFileTestsForChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_qs);
    QVERIFY(writeFile(path, "original\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"my edit\n"_qs);
    QVERIFY(changeOnDisk(path, DiskChange::otherText));
    // The "/./" makes a different string for the same file. A plain comparison of strings would
    // take it for a new target and overwrite the foreign text without a question.
    model.saveDocument(dir.path() + u"/./Doc.md"_qs);
    QVERIFY(model.externalChangeConflict());
    QCOMPARE(readFile(path), QByteArray("changed elsewhere\n"));
}

void TestDocumentSave::saveAsOfANoteLeavesTheNote_data()
{
    QTest::addColumn<bool>("intoTheVault");
    QTest::newRow("outside the vault") << false;
    QTest::newRow("beside it in the vault") << true;
}

// After Save As the tab belongs to the copy. If it kept its note, opening that note would find
// this tab and show the copy's text under the note's name.
void TestDocumentSave::saveAsOfANoteLeavesTheNote()
{
    QFETCH(bool, intoTheVault);
    QTemporaryDir vault;
    QTemporaryDir outside;
    const QString notePath = vault.filePath(u"Note.md"_qs);
    // Both operands are lvalues of one type, so the choice yields a reference to one of the
    // folders; a QTemporaryDir cannot be copied.
    const QString copyPath = (intoTheVault ? vault : outside).filePath(u"Copy.md"_qs);
    QVERIFY(writeFile(notePath, "# Note\n"));
    const VaultNoteRef note{u"path:Note.md"_qs, u"Note"_qs, u"Note.md"_qs, notePath};
    WorkspaceViewModel model;
    model.setVaultNotes({note});
    model.openNote(note, true);
    model.updateContent(u"# Copy\n"_qs);
    model.saveDocument(copyPath);
    QCOMPARE(readFile(copyPath), QByteArray("# Copy\n"));
    QCOMPARE(readFile(notePath), QByteArray("# Note\n"));
    // The tab shows the copy now, not the note (the vault does not list the copy yet).
    const WorkspaceTab copyTab = *model.activeTab();
    QVERIFY(!copyTab.noteRef());
    // Made after copyTab was taken. The checks at the end see this edit through
    // copyTab.document(), because the copied tab points to the same document as the open one.
    model.updateContent(u"# Copy\nunsaved\n"_qs);

    // Opening the note shows the note, and the copy keeps its tab and its edits.
    model.openNote(note, true);
    QCOMPARE(model.document()->fileURL(), std::optional(notePath));
    QCOMPARE(model.document()->content(), u"# Note\n"_qs);
    QCOMPARE(model.activeTab()->noteRef(), std::optional(note));
    QVERIFY(model.activeTabID() != copyTab.id());
    QCOMPARE(copyTab.document()->content(), u"# Copy\nunsaved\n"_qs);
    QVERIFY(copyTab.document()->isModified());
}

void TestDocumentSave::failedWrite_data()
{
    QTest::addColumn<bool>("readOnlyFolder"); // else Save As below a file
    QTest::newRow("read-only folder") << true;
    QTest::newRow("a file where the folder should be") << false;
}

// A write that fails has to leave everything as it was: both files, the folder's contents, and the
// document's path, title, checksum and unsaved text.
void TestDocumentSave::failedWrite()
{
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && runningAsRoot())
        QSKIP("permissions do not keep root from writing");
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"docs"_qs);
    const QString path = folder + u"/Doc.md"_qs;
    // The folder docs is not made beforehand; writeFile has to create it for this check to pass.
    QVERIFY(writeFile(path, "safe on disk\n"));
    const QString blocker = dir.filePath(u"blocker"_qs);
    QVERIFY(writeFile(blocker, "a file"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"unsaved\n"_qs);
    const std::optional<QString> checksum = model.document()->lastKnownDiskChecksum();

    // Stays empty for the read-only folder, where the document is saved in place. There the file
    // itself may be written, but nothing new can be created beside it.
    std::optional<QString> target;
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    else
        target = blocker + u"/Doc.md"_qs;
    model.saveDocument(target);
    // Stands before the checks because a failing QVERIFY returns from the function, and the
    // temporary folder could not be cleaned up while docs is read-only.
    if (readOnlyFolder)
        QVERIFY(
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QVERIFY(model.errorMessage());
    QVERIFY2(model.errorMessage()->startsWith(u"Failed to save document: "_qs), qPrintable(*model.errorMessage()));
    // A reason has to follow the fixed beginning; its wording is left open.
    QVERIFY(model.errorMessage()->size() > u"Failed to save document: "_qs.size());
    QVERIFY(!model.externalChangeConflict());
    QCOMPARE(readFile(path), QByteArray("safe on disk\n"));
    QCOMPARE(readFile(blocker), QByteArray("a file"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"Doc.md"_qs});
    QVERIFY(model.document()->isModified());
    QVERIFY(model.isDirty());
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(path));
    QCOMPARE(model.document()->title(), u"Doc"_qs);
    QCOMPARE(model.document()->lastKnownDiskChecksum(), checksum);
    QCOMPARE(model.document()->content(), u"unsaved\n"_qs);
}

void TestDocumentSave::templateBoundSave_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("frontmatterKept");
    QTest::newRow("no front matter") << u"# Soup\n\nSalt\n"_qs << false;
    QTest::newRow("another template id") << u"---\ntitle: Soup\ntemplate_id: other\n---\n# Soup\n"_qs << false;
    QTest::newRow("the same template id") << u"---\ntitle: Soup\ntemplate_id: recipe\n---\n# Soup\n"_qs << true;
}

// A document bound to a template gets the binding written into its file: the template id in the
// front matter and a comment holding metadata. This has to work whether the text has no front
// matter, another id or already the right one.
void TestDocumentSave::templateBoundSave()
{
    QFETCH(QString, text);
    QFETCH(bool, frontmatterKept);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Soup.md"_qs);
    QVERIFY(writeFile(path, text.toUtf8()));
    WorkspaceViewModel model;
    model.loadDocument(path);
    DocumentTemplateMetadata binding;
    binding.templateID = u"recipe"_qs;
    binding.templateMode = TemplateDocumentMode::attached;
    // Set after the load, on the loaded document, and before the save that writes it out.
    model.document()->setTemplateMetadata(binding);
    model.updateContent(text + u"More salt\n"_qs);

    model.saveDocument();
    QVERIFY(!model.errorMessage());
    const QString written = QString::fromUtf8(readFile(path));
    // The save changes the text it writes, so the document has to take over the result; otherwise
    // editor and file would differ right after saving.
    QCOMPARE(written, model.document()->content());
    QCOMPARE(Frontmatter::parseFrontmatter(written).value(u"template_id"_qs), u"recipe"_qs);
    QVERIFY(written.contains(u"<!-- quillmere::meta"_qs));
    QVERIFY(written.contains(u"More salt\n"_qs));
    if (frontmatterKept)
        QVERIFY(written.startsWith(u"---\ntitle: Soup\ntemplate_id: recipe\n---\n# Soup\n"_qs));
    // The checksum belongs to the text with the binding added. One of the text before that would
    // make the next save report a conflict.
    QCOMPARE(model.document()->lastKnownDiskChecksum(), std::optional<QString>(MarkdownDocument::checksum(written)));
    QVERIFY(!model.document()->isModified());
}

void TestDocumentSave::bytesAreWrittenAsTheyStand_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n\r\nthree");
    // Ends in LF followed by CR, which is not a CR LF pair, so any code that normalises line
    // breaks would change these bytes.
    QTest::newRow("mixed line breaks") << QByteArray("a\rb\nc\r\nd\n\r");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf# Title\r\n");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: unsplit, \x9fe would be read as one escape.
    QTest::newRow("non-ASCII") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                             "e \xf0\x9f\x8c\x8d\n");
    QTest::newRow("trailing blanks") << QByteArray("text   \n\n\n  ");
    QTest::newRow("empty") << QByteArray();
}

void TestDocumentSave::bytesAreWrittenAsTheyStand()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString source = dir.filePath(u"in.md"_qs);
    const QString target = dir.filePath(u"out.md"_qs);
    QVERIFY(writeFile(source, bytes));
    WorkspaceViewModel model;
    model.loadDocument(source);
    // Saves without an edit, so any difference between the two files comes from decoding or
    // encoding. It also shows that an unmodified document is still written to a new path.
    model.saveDocument(target);
    QVERIFY(!model.errorMessage());
    QCOMPARE(readFile(target), bytes);

    // Saved again in place, with an edit through the editor's whole-text callback.
    model.updateContent(model.document()->content() + u"\r\nend\r\n"_qs);
    model.saveDocument();
    QVERIFY(!model.externalChangeConflict());
    QCOMPARE(readFile(target), bytes + "\r\nend\r\n");
}

// A note whose name is as long as the file system allows (255 bytes of UTF-8) saves,
// in place and through Save As.
void TestDocumentSave::saveUnderTheLongestName_data()
{
    QTest::addColumn<QString>("stem"); // 252 bytes; ".md" makes 255
    QTest::addColumn<bool>("saveAs");
    // Each stem makes 252 bytes from characters of another width: 252 x 1, 126 x 2, 84 x 3 and 63
    // x 4. A limit counted in characters instead of bytes would pass the first and fail to notice
    // the rest. The last character takes two UTF-16 units, so it is repeated as a string and not
    // built from a single QChar.
    const QList<std::pair<const char*, QString>> stems{{"ASCII", QString(252, u'n')},
                                                       {"two-byte characters", QString(126, u'\u00fc')},
                                                       {"three-byte characters", QString(84, u'\u6587')},
                                                       {"four-byte characters", u"\U0001F4DD"_qs.repeated(63)}};
    for (const auto& [name, stem] : stems) {
        QCOMPARE(stem.toUtf8().size(), 252);
        QTest::addRow("%s, save", name) << stem << false;
        QTest::addRow("%s, save as", name) << stem << true;
    }
}

// The name fills the limit, so a temporary file named by adding even one byte to it could not be
// created. The save has to find a shorter name for it and still end up under the full one.
void TestDocumentSave::saveUnderTheLongestName()
{
    QFETCH(QString, stem);
    QFETCH(bool, saveAs);
    QTemporaryDir dir;
    const QString path = dir.filePath(stem + u".md"_qs);
    // For Save As the document starts under a short name, so only the target has the long one.
    const QString start = saveAs ? dir.filePath(u"short.md"_qs) : path;
    QVERIFY(writeFile(start, "first\n"));
    WorkspaceViewModel model;
    model.loadDocument(start);
    model.updateContent(u"second\n"_qs);
    model.saveDocument(saveAs ? std::optional<QString>(path) : std::nullopt);

    QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
    QCOMPARE(readFile(path), QByteArray("second\n"));
    QVERIFY(!model.isDirty());
    QCOMPARE(model.document()->title(), stem);
    QStringList expected{stem + u".md"_qs};
    if (saveAs)
        expected << u"short.md"_qs;
    // Lists everything that could have been left behind, hidden and special files included. Both
    // lists are sorted below, as the order of the folder listing does not matter.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
}

// A save that fails says why in the user's language, keeps the file on disk as it was
// and leaves nothing beside it. Permissions and a full disk are tried in a child
// process: one that gives up the superuser's rights, or that mounts a small disk of
// its own.
void TestDocumentSave::saveFailureSaysWhy_data()
{
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<QString>("key");
    QTest::newRow("name too long") << WriteFault::nameTooLong << u"workspace.error.name_too_long"_qs;
    QTest::newRow("permission denied") << WriteFault::permissionDenied << u"workspace.error.permission_denied"_qs;
    QTest::newRow("disk full") << WriteFault::diskFull << u"workspace.error.disk_full"_qs;
}

void TestDocumentSave::saveFailureSaysWhy()
{
    QFETCH(WriteFault, fault);
    QFETCH(QString, key);
    QTemporaryDir dir;
    // Others may pass through to the folder below, whose own permissions are tried.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString folder = dir.filePath(u"target"_qs);
    QVERIFY(QDir().mkdir(folder));
    const QString source = dir.filePath(u"Doc.md"_qs);
    QVERIFY(writeFile(source, "first\n"));
    const QString expected = u"Failed to save document: "_qs + L10n::f(key);
    // Makes sure the key has a translation; otherwise the test would accept the bare key as a
    // reason.
    QVERIFY(expected != u"Failed to save document: "_qs + key);

    // Tries the mount in a child first, so that a process without the right to mount leads to a
    // skip and not to a failure. The mount ends with that child, and the folder here stays as it
    // was.
    if (fault == WriteFault::diskFull) {
        const BoundedChild::Outcome probe =
            BoundedChild::run(64 * 1024 * 1024, 10, [&folder] { return mountSmallDisk(folder); });
        if (!probe.passed)
            QSKIP("this process may not mount a small disk of its own");
    }
    // Everyone concerned may enter and list the folder but not create anything in it. This is set
    // here, while the process still owns the folder; the child gives up its rights later.
    if (fault == WriteFault::permissionDenied)
        QVERIFY(QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));

    // The text is larger than the small disk.
    const QString text = QString(64 * 1024, u'x');
    // Hands back a bool instead of using QVERIFY, whose plain return does not fit a lambda with a
    // result. The verdict is also what the child process passes on.
    const auto save = [&] {
        // 253 letters and ".md" make 256 bytes, one more than a name may have.
        const QString target =
            folder + u'/' + (fault == WriteFault::nameTooLong ? QString(253, u'n') : u"Doc"_qs) + u".md"_qs;
        // The old copy has to be written after the mount, since mounting hides what the folder
        // held before. Its few bytes fit on the small disk, and the 64 KiB of the new text do not
        // fit into 16 KiB.
        if (fault == WriteFault::diskFull && (!mountSmallDisk(folder) || !writeFile(target, "safe on disk\n")))
            return false;
        // Comes before the model exists, so the load and the save both run without the superuser's
        // rights.
        if (fault == WriteFault::permissionDenied && !dropRootRights())
            return false;
        WorkspaceViewModel model;
        model.loadDocument(source);
        model.updateContent(text);
        model.saveDocument(target);
        const QString message = model.errorMessage().value_or(QString());
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Only the full disk had a file at the target before the save; in the other cases the
        // folder has to stay empty.
        const QStringList expectedLeft = fault == WriteFault::diskFull ? QStringList{u"Doc.md"_qs} : QStringList();
        const bool passed = message == expected && left == expectedLeft
            && (fault != WriteFault::diskFull || readFile(target) == "safe on disk\n") && model.isDirty()
            && model.document()->fileURL() == std::optional<QString>(source);
        // A child reports no more than whether it passed, so the details go to stderr.
        if (!passed)
            std::fprintf(stderr, "message \"%s\", folder holds \"%s\"\n", qPrintable(message),
                         qPrintable(left.join(u", "_qs)));
        return passed;
    };
    // A name that is too long changes nothing about the process, so this case runs right here.
    if (fault == WriteFault::nameTooLong) {
        QVERIFY(save());
        return;
    }
    // Given-up rights and a private mount table cannot be undone, so the save runs in a child and
    // the tests after this one are not affected.
    const BoundedChild::Outcome outcome = BoundedChild::run(256 * 1024 * 1024, 30, save);
    // Gives back the right to write before the outcome is checked, so the temporary folder can be
    // removed even when the check fails.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY2(outcome.passed, qPrintable(outcome.description));
}

// Reloading is the other answer to a conflict: it drops the edit, takes the disk text and clears
// the flag.
void TestDocumentSave::reload()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_qs);
    QVERIFY(writeFile(path, "original\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"my edit\n"_qs);
    QVERIFY(writeFile(path, "---\nauthor: someone\n---\nfrom disk\n"));
    // Raises the conflict that the reload below has to settle; without it the cleared flag would
    // prove nothing.
    model.saveDocument();
    QVERIFY(model.externalChangeConflict());

    model.reloadFromDisk();
    QVERIFY(!model.errorMessage());
    QCOMPARE(model.document()->content(), u"---\nauthor: someone\n---\nfrom disk\n"_qs);
    QVERIFY(!model.document()->isModified());
    QVERIFY(!model.isDirty());
    QVERIFY(!model.externalChangeConflict());
    QCOMPARE(model.document()->lastKnownDiskChecksum(),
             std::optional<QString>(MarkdownDocument::checksum(model.document()->content())));
    // The one property is the author line, so the front matter was read again from the new text.
    QCOMPARE(model.documentProperties().size(), 1);

    // Now in step with the disk copy, the next save writes.
    model.updateContent(u"after reload\n"_qs);
    model.saveDocument();
    QVERIFY(!model.externalChangeConflict());
    QCOMPARE(readFile(path), QByteArray("after reload\n"));
}

// With no file to read, a reload does nothing and says nothing, unlike saveDocument, which reports
// an error in the same state.
void TestDocumentSave::reloadWithoutAFile()
{
    WorkspaceViewModel model;
    model.updateContent(u"text"_qs);
    QSignalSpy errors(&model, &WorkspaceViewModel::errorMessageChanged);
    model.reloadFromDisk();
    QCOMPARE(errors.count(), 0);
    QCOMPARE(model.document()->content(), u"text"_qs);
    QVERIFY(model.document()->isModified());
}

// The new bytes have to be read and decoded before the document is touched, so that a failed
// reload cannot cost the user the edit.
void TestDocumentSave::reloadOfAnUnreadableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_qs);
    QVERIFY(writeFile(path, "original\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"my edit\n"_qs);
    QVERIFY(changeOnDisk(path, DiskChange::invalidUtf8));
    model.reloadFromDisk();
    QVERIFY(model.errorMessage());
    QVERIFY(model.errorMessage()->startsWith(u"Failed to reload document: "_qs));
    QCOMPARE(model.document()->content(), u"my edit\n"_qs);
    QVERIFY(model.document()->isModified());
}

// Changes of title and text both mark the document, but they stay in memory until a save.
void TestDocumentSave::editsMarkTheDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_qs);
    QVERIFY(writeFile(path, "text\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    QVERIFY(!model.isDirty());

    model.updateTitle(u"New title"_qs);
    QCOMPARE(model.document()->title(), u"New title"_qs);
    QVERIFY(model.document()->isModified());
    QVERIFY(model.isDirty());
    QCOMPARE(readFile(path), QByteArray("text\n"));
    // A new title does not rename the file either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Doc.md"_qs});

    // The properties follow the text at each update, with no save or reload in between.
    model.updateContent(u"---\nkind: test\n---\n"_qs);
    QCOMPARE(model.documentProperties().size(), 1);
    QCOMPARE(model.document()->content(), u"---\nkind: test\n---\n"_qs);
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentSave)
} // namespace tst_documentsave
#include "tst_documentsave.moc"
