/*
 * Runs the SafeFileOps calls that create, move and replace files against a real temporary folder,
 * and checks both the result and what is left on disk. A refused call must carry the right errno
 * and leave the existing entries as they were. The move tests run twice, through the renameat2
 * path and through the fallback, and expect the same outcome from both. The replace tests list the
 * folder with hidden entries as well, so that a forgotten temporary file shows up. The last tests
 * plant leftover temporaries with changed times and check which of them the next save removes.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/safefileops.h"
#include "foundation/staletemporaries.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_safefileops {

namespace {

using Move = std::function<std::expected<void, FileError>(const QString&, const QString&)>;

// A file that can't be opened gives nullopt, which differs from the empty array of an empty file.
// Tests can therefore tell "not there" from "there but empty".
std::optional<QByteArray> contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Opening with WriteOnly creates the file or truncates an old one. A short write counts as
// failure, since the number of bytes written must match the size.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives 0 when stat fails. The call follows links, so for a link this is the number of the file it
// points to.
ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Sets a file's (or a link's own) modification time to an hour ago, long before the test
// program started.
bool makeOld(const QString& path)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    // 3600 seconds are one hour.
    times[0].tv_sec -= 3600;
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    times[1] = times[0];
    // Without AT_SYMLINK_NOFOLLOW the time of a link's target would change and the link itself
    // would stay new.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives a move test its two rows. The single bool column is what the tests fetch as "fallback" and
// hand to moveFor, so the column name must stay the same in both places.
void addMoveColumns()
{
    QTest::addColumn<bool>("fallback");
    QTest::newRow("renameat2") << false;
    QTest::newRow("without RENAME_NOREPLACE") << true;
}

// Wraps the chosen function in one common type, so a test body is written once and serves both
// rows.
Move moveFor(bool fallback)
{
    return fallback ? Move(SafeFileOps::moveWithoutOverwriteFallback) : Move(SafeFileOps::moveWithoutOverwrite);
}

} // namespace

// The fixture for all the tests here. Helpers are private functions and not slots, because Qt Test
// runs the private slots as tests, apart from its reserved names such as init and the _data
// functions.
class TestSafeFileOps : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can swap in a new folder; dropping the old QTemporaryDir
    // deletes its folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString path(const QString& name) const { return m_tmp->filePath(name); }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Qt Test calls this before each test function and again before each data row. A row can
    // therefore use names like a.md without meeting files of the row before.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    // The first call creates the file with its bytes, the second finds the name taken. The error
    // must name the path that was asked for, and the first text must survive.
    void createFileTwiceReportsEexist()
    {
        const QString file = path(u"Untitled.md"_qs);
        const auto first = SafeFileOps::createFileExclusively(file, "# First\n");
        QVERIFY(first.has_value());
        QCOMPARE(contents(file), QByteArray("# First\n"));
        // Masks out everything but the write bit for others, which must not be set on a new file.
        QCOMPARE(QFileInfo(file).permissions() & QFileDevice::WriteOther, QFileDevice::Permissions());

        const auto second = SafeFileOps::createFileExclusively(file, "# Second\n");
        QVERIFY(!second.has_value());
        QCOMPARE(second.error().code, EEXIST);
        QCOMPARE(second.error().path, file);
        QCOMPARE(contents(file), QByteArray("# First\n"));
    }

    // Three things besides a plain file can hold a name. The dangling link is the subtle one: an
    // ordinary existence check follows the link and reports that nothing is there.
    void createFileRefusesAnyExistingName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << u"folder"_qs;
        QTest::newRow("dangling link") << u"dangling"_qs;
        QTest::newRow("link to a file") << u"link"_qs;
    }

    void createFileRefusesAnyExistingName()
    {
        QFETCH(QString, kind);
        const QString name = path(u"taken.md"_qs);
        const QString target = path(u"target.md"_qs);
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(name));
        // Only this kind gets a target; for "dangling" the link below points to a file that was
        // never written.
        if (kind == u"link") {
            QVERIFY(writeFile(target, "target"));
        }
        if (kind != u"folder")
            QVERIFY(QFile::link(target, name));

        // The name itself is taken in all three rows, so the code is EEXIST whatever a link points
        // to. For the dangling link the target must still be missing afterwards, which shows that
        // the call did not create it through the link.
        const auto result = SafeFileOps::createFileExclusively(name, "new");
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, EEXIST);
        // Nothing was written through the link.
        QCOMPARE(contents(target), kind == u"link" ? std::optional<QByteArray>("target") : std::nullopt);
    }

    // The parent folder is not created on the way; the call reports ENOENT instead.
    void createFileInAMissingFolderFails()
    {
        const auto result = SafeFileOps::createFileExclusively(path(u"missing/a.md"_qs), "a");
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, ENOENT);
    }

    // An existing folder is an error here and not a silent success, so a caller can tell whether
    // it made the folder itself.
    void createFolderTwiceReportsEexist()
    {
        const QString folder = path(u"Projects"_qs);
        QVERIFY(SafeFileOps::createFolderExclusively(folder).has_value());
        QVERIFY(QFileInfo(folder).isDir());
        const auto second = SafeFileOps::createFolderExclusively(folder);
        QVERIFY(!second.has_value());
        QCOMPARE(second.error().code, EEXIST);
    }

    void moveOntoAnExistingFileKeepsBoth_data() { addMoveColumns(); }
    void moveOntoAnExistingFileKeepsBoth()
    {
        QFETCH(bool, fallback);
        const QString a = path(u"a.md"_qs);
        const QString b = path(u"b.md"_qs);
        // The length is given because the constructor would otherwise stop at the NUL: 6 bytes up
        // to the line break, 1 for the NUL and 10 after it make 17.
        const QByteArray aBytes("alpha\n\0with a NUL", 17);
        const QByteArray bBytes("beta\r\n");
        QVERIFY(writeFile(a, aBytes));
        QVERIFY(writeFile(b, bBytes));

        const auto result = moveFor(fallback)(a, b);
        QVERIFY(!result.has_value());
        // Both variants must report the same code, so a caller need not know which of them ran.
        QCOMPARE(result.error().code, EEXIST);
        QCOMPARE(contents(a), aBytes);
        QCOMPARE(contents(b), bBytes);
    }

    // The empty target has rows of its own because a plain rename replaces an empty folder without
    // complaint, while it refuses a full one. A variant that relied on rename alone would pass
    // with the full target and lose the empty one.
    void moveOntoAnExistingFolderKeepsBoth_data()
    {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("targetEmpty");
        QTest::newRow("renameat2, empty target") << false << true;
        QTest::newRow("renameat2, full target") << false << false;
        QTest::newRow("fallback, empty target") << true << true;
        QTest::newRow("fallback, full target") << true << false;
    }

    void moveOntoAnExistingFolderKeepsBoth()
    {
        QFETCH(bool, fallback);
        QFETCH(bool, targetEmpty);
        const QString from = path(u"from"_qs);
        const QString to = path(u"to"_qs);
        QVERIFY(QDir().mkdir(from));
        QVERIFY(QDir().mkdir(to));
        QVERIFY(writeFile(from + u"/note.md"_qs, "from"));
        if (!targetEmpty)
            QVERIFY(writeFile(to + u"/other.md"_qs, "to"));

        const auto result = moveFor(fallback)(from, to);
        QVERIFY(!result.has_value());
        // EEXIST is expected for the full target too, where a plain rename may say ENOTEMPTY.
        QCOMPARE(result.error().code, EEXIST);
        QCOMPARE(contents(from + u"/note.md"_qs), QByteArray("from"));
        // The target's listing shows that nothing was moved into it either: still empty, or still
        // just other.md.
        QCOMPARE(QDir(to).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 targetEmpty ? QStringList() : QStringList{u"other.md"_qs});
    }

    void moveOntoAFileKeepsAFolder_data() { addMoveColumns(); }
    void moveOntoAFileKeepsAFolder()
    {
        QFETCH(bool, fallback);
        const QString from = path(u"from"_qs);
        const QString to = path(u"to.md"_qs);
        QVERIFY(QDir().mkdir(from));
        QVERIFY(writeFile(to, "to"));
        // Only the failure is checked and not its code, unlike in the tests above.
        QVERIFY(!moveFor(fallback)(from, to).has_value());
        QVERIFY(QFileInfo(from).isDir());
        QCOMPARE(contents(to), QByteArray("to"));
    }

    void moveToAFreeName_data() { addMoveColumns(); }
    void moveToAFreeName()
    {
        QFETCH(bool, fallback);
        const QString file = path(u"a.md"_qs);
        const QString folder = path(u"Folder"_qs);
        QVERIFY(writeFile(file, "alpha"));
        QVERIFY(QDir().mkdir(folder));
        // The inner file shows that a folder moves with its contents.
        QVERIFY(writeFile(folder + u"/inner.md"_qs, "inner"));

        QVERIFY(moveFor(fallback)(file, path(u"b.md"_qs)).has_value());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(contents(path(u"b.md"_qs)), QByteArray("alpha"));

        QVERIFY(moveFor(fallback)(folder, path(u"Renamed"_qs)).has_value());
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(contents(path(u"Renamed/inner.md"_qs)), QByteArray("inner"));
    }

    void moveAFolderIntoItselfFails_data() { addMoveColumns(); }
    void moveAFolderIntoItselfFails()
    {
        QFETCH(bool, fallback);
        const QString folder = path(u"Folder"_qs);
        QVERIFY(QDir().mkdir(folder));
        // The target name is free, so the refusal comes from its place below the source. EINVAL is
        // also what rename gives for this.
        const auto result = moveFor(fallback)(folder, folder + u"/Inner"_qs);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, EINVAL);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(folder + u"/Inner"_qs));
    }

    void moveOfAMissingEntryFails_data() { addMoveColumns(); }
    void moveOfAMissingEntryFails()
    {
        QFETCH(bool, fallback);
        const auto result = moveFor(fallback)(path(u"missing.md"_qs), path(u"b.md"_qs));
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, ENOENT);
        // A failed move must not leave an entry under the new name.
        QVERIFY(!QFileInfo::exists(path(u"b.md"_qs)));
    }

    // A name as long as the file system allows (255 bytes) is written whole, new or in
    // place of an old file, in ASCII and in characters of two, three and four bytes:
    // the temporary file beside it must not take the name's length plus a suffix.
    void replaceFileWithTheLongestName_data()
    {
        // The body appends ".md" to this stem, so the stem has to leave three bytes of the 255.
        QTest::addColumn<QString>("stem"); // 252 bytes in UTF-8, ".md" makes 255
        QTest::addColumn<bool>("exists");
        const QList<std::pair<const char*, QString>> stems{
            {"ASCII", QString(252, u'a')},
            {"two-byte characters", QString(126, u'\u00e9')},
            {"three-byte characters", QString(84, u'\u20ac')},
            {"four-byte characters", u"\U0001F600"_qs.repeated(63)},
        };
        for (const auto& [name, stem] : stems) {
            // Guards the table itself: 252 × 1, 126 × 2, 84 × 3 and 63 × 4 bytes all come to 252.
            // A wrong count would make the test miss the limit without a sign.
            QCOMPARE(stem.toUtf8().size(), 252);
            QTest::addRow("%s, new", name) << stem << false;
            QTest::addRow("%s, replacing", name) << stem << true;
        }
    }
    void replaceFileWithTheLongestName()
    {
        QFETCH(QString, stem);
        QFETCH(bool, exists);
        const QString file = path(stem + u".md"_qs);
        // The limit is in bytes of the encoded name, not in characters, so the encoded form is
        // measured: 252 + 3 = 255.
        QCOMPARE(QFile::encodeName(QFileInfo(file).fileName()).size(), 255);
        if (exists)
            QVERIFY(writeFile(file, "old"));
        const auto result = SafeFileOps::replaceFile(file, "new text\n");
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
        QCOMPARE(contents(file), std::optional<QByteArray>("new text\n"));
        // The hidden flag matters, since names that start with a dot are otherwise left out and a
        // forgotten temporary file would go unseen.
        QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{stem + u".md"_qs});
    }

    // Saves through a link and checks three things: the link is still a link, its target holds the
    // new text, and the target's mode is unchanged although another file has taken its place.
    void replaceFileKeepsPermissionsAndFollowsLinks()
    {
        const QString file = path(u"private.md"_qs);
        QVERIFY(writeFile(file, "old"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString link = path(u"link.md"_qs);
        QVERIFY(QFile::link(file, link));
        // Taken before the save, to compare with the file that stands there afterwards.
        const ino_t before = inodeOf(file);

        QVERIFY(SafeFileOps::replaceFile(link, "new").has_value());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(file), std::optional<QByteArray>("new"));
        QVERIFY(inodeOf(file) != before); // moved over it, not written into it
        struct stat st { };
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        // 0777 masks off the file type bits. 0600 is read and write for the owner only, as set
        // above; a fresh file with default permissions would usually be readable by others as
        // well.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{u"link.md"_qs, u"private.md"_qs}));
    }

    // A failure leaves the old file as it was and no temporary file behind.
    void replaceFileFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // 253 + 3 = 256 bytes, one more than the longest name that replaceFileWithTheLongestName
        // saves.
        QTest::newRow("a name one byte too long") << QString(253, u'a') + u".md"_qs << int(ENAMETOOLONG);
        QTest::newRow("a folder") << u"folder"_qs << int(EISDIR);
        QTest::newRow("below a file") << u"old.md/new.md"_qs << int(ENOTDIR);
        QTest::newRow("in a missing folder") << u"missing/new.md"_qs << int(ENOENT);
    }
    void replaceFileFailures()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        // The folder and old.md are made for all rows, because the listing below expects exactly
        // these two whichever row runs.
        QVERIFY(QDir(m_tmp->path()).mkdir(u"folder"_qs));
        QVERIFY(writeFile(path(u"old.md"_qs), "old"));
        const auto result = SafeFileOps::replaceFile(path(name), "new");
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, code);
        // The error names the path the caller gave and not that of a temporary file.
        QCOMPARE(result.error().path, path(name));
        QCOMPARE(contents(path(u"old.md"_qs)), std::optional<QByteArray>("old"));
        QCOMPARE(QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{u"folder"_qs, u"old.md"_qs}));
        // In the "a folder" row a temporary file could also have been left inside the folder,
        // which the listing above would not show.
        QVERIFY(QDir(path(u"folder"_qs)).isEmpty());
    }

    // The last word before the new file takes the old one's place is asked when the new
    // bytes are complete beside it; a refusal leaves the old file, changed meanwhile or
    // not, and no temporary file.
    void replaceFileAsksJustBeforeTheReplace_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void replaceFileAsksJustBeforeTheReplace()
    {
        QFETCH(bool, allowed);
        const QString file = path(u"note.md"_qs);
        QVERIFY(writeFile(file, "old"));
        QStringList seenBeside;
        // The callback runs inside replaceFile. It records what lies in the folder at that moment,
        // then overwrites the file, and its return value decides whether the replace goes on.
        const auto result = SafeFileOps::replaceFile(file, "new", [&] {
            seenBeside = QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            // Changed by someone else in the meantime.
            writeFile(file, "theirs");
            return allowed;
        });
        // The old note.md and the finished temporary file beside it. An empty list would mean that
        // the callback was never asked.
        QCOMPARE(seenBeside.size(), 2);
        QCOMPARE(result.has_value(), allowed);
        if (!allowed)
            QCOMPARE(result.error().code, int(ECANCELED));
        // When allowed, the new bytes win even over the change made inside the callback; when
        // refused, that change stays.
        QCOMPARE(contents(file), std::optional<QByteArray>(allowed ? "new" : "theirs"));
        QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"note.md"_qs});
    }

    // A save that was cut off (the program crashed between creating its temporary file
    // and the rename) leaves the temporary file behind; the next save into that folder
    // in a later run takes it away, and only such files.
    void staleTemporariesGoWithTheNextSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, folder, link
        QTest::addColumn<bool>("old");
        QTest::addColumn<bool>("removed");
        // The one row whose file goes: the name has the full pattern of .qm-, eight lower-case hex
        // digits and .tmp, it is a plain file, and it is old. The rows after it each break one of
        // these conditions and must keep their entry.
        QTest::newRow("left by an earlier run") << u".qm-0a1b2c3d.tmp"_qs << u"file"_qs << true << true;
        // Same name as above but with a fresh time. Such a file may belong to a save that is still
        // under way.
        QTest::newRow("written during this run") << u".qm-0a1b2c3d.tmp"_qs << u"file"_qs << false << false;
        QTest::newRow("upper-case digits") << u".qm-0A1B2C3D.tmp"_qs << u"file"_qs << true << false;
        QTest::newRow("seven digits") << u".qm-0a1b2c3.tmp"_qs << u"file"_qs << true << false;
        QTest::newRow("another suffix") << u".qm-0a1b2c3d.md"_qs << u"file"_qs << true << false;
        QTest::newRow("a note's name around it") << u"x.qm-0a1b2c3d.tmp"_qs << u"file"_qs << true << false;
        QTest::newRow("a folder of that name") << u".qm-0a1b2c3d.tmp"_qs << u"folder"_qs << true << false;
        QTest::newRow("a link of that name") << u".qm-0a1b2c3d.tmp"_qs << u"link"_qs << true << false;
    }
    void staleTemporariesGoWithTheNextSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, old);
        QFETCH(bool, removed);
        const QString other = path(u"other.md"_qs);
        QVERIFY(writeFile(other, "keep"));
        const QString leftover = path(name);
        if (kind == u"file")
            QVERIFY(writeFile(leftover, "half a note"));
        else if (kind == u"folder")
            QVERIFY(QDir(m_tmp->path()).mkdir(name));
        else
            QVERIFY(QFile::link(other, leftover));
        // Comes after the entry is created, since creating it sets the time to now.
        if (old)
            QVERIFY(makeOld(leftover));

        QVERIFY(SafeFileOps::replaceFile(path(u"note.md"_qs), "saved").has_value());
        // exists() follows links, so isSymLink() is asked too; otherwise a link that had lost its
        // target would count as removed.
        QCOMPARE(QFileInfo(leftover).exists() || QFileInfo(leftover).isSymLink(), !removed);
        QCOMPARE(contents(path(u"note.md"_qs)), std::optional<QByteArray>("saved"));
        // other.md is what the link row points to, so this also shows that nothing was done to the
        // target through the link.
        QCOMPARE(contents(other), std::optional<QByteArray>("keep"));
    }

    // Leftovers in other folders stay until something is saved there.
    void staleTemporariesOfOtherFoldersStay()
    {
        QVERIFY(QDir(m_tmp->path()).mkdir(u"sub"_qs));
        const QString elsewhere = path(u"sub/.qm-00000001.tmp"_qs);
        const QString here = path(u".qm-00000002.tmp"_qs);
        QVERIFY(writeFile(elsewhere, "x"));
        QVERIFY(writeFile(here, "x"));
        QVERIFY(makeOld(elsewhere));
        QVERIFY(makeOld(here));
        // The save is into the top folder; only the leftover lying directly in it may go, not the
        // one in its subfolder.
        QVERIFY(SafeFileOps::replaceFile(path(u"note.md"_qs), "saved").has_value());
        QVERIFY(!QFileInfo::exists(here));
        QVERIFY(QFileInfo::exists(elsewhere));
        // Called directly, the clean-up returns the number of files it removed, here the single
        // leftover in sub.
        QCOMPARE(SafeFileOps::removeStaleTemporaries(path(u"sub"_qs)), 1);
        QVERIFY(!QFileInfo::exists(elsewhere));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSafeFileOps)
} // namespace tst_safefileops
#include "tst_safefileops.moc"
