/*
 * Builds small vaults in a temporary folder, scans them with VaultScanService, and checks the
 * notes, ids, titles, folders, counts, order, cap, cancelling, links and log lines that come back.
 * init() makes a fresh vault before a test and cleanup() removes it afterwards. Tests scan through
 * the scan() helper, or call the service directly when they hand over a text sink; both wait for
 * the result, and only then read what the callbacks recorded. SerialWalk works out the expected
 * answer independently, while createRaw and FolderChain make entries that Qt's path functions
 * cannot name or reach. Tests that narrow the global thread pool put its limit back through a
 * scope guard.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include "boundedchild.h"
#include "documents/noteidentity.h"
#include "logcapture.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/canceltoken.h"
#include "vault/canonicalmatch.h"
#include "vault/vaultdescriptor.h"
#include "vault/vaultscanservice.h"

#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_vaultscanner {

namespace {

using TestFiles::writeFile;

// The sorting lets a test compare against a fixed list whatever order the scan gave. It goes by
// code unit, so "B.MD" comes before "a.md"; expected lists must be written in that order.
QStringList relativePaths(const QList<VaultNoteRef>& refs)
{
    QStringList paths;
    for (const VaultNoteRef& ref : refs)
        paths << ref.relativePath;
    paths.sort();
    return paths;
}

// Records the progress calls of one scan. The callback takes the mutex because a scan may report
// from another thread; the tests read `calls` without it, which is sound only once the scan's
// result has been waited for.
struct ProgressLog {
    QMutex mutex;
    QList<QPair<qint64, qint64>> calls;

    VaultScanService::Progress callback()
    {
        // The callback keeps a pointer to this log, so the log must outlive the scan it is handed
        // to.
        return [this](qint64 notes, qint64 total) {
            const QMutexLocker locker(&mutex);
            calls.append({notes, total});
        };
    }
};

// Creates the entry at the raw path (bytes as the file system takes them): a folder
// when the path ends in "/", else a file holding bytes.
bool createRaw(const QByteArray& path, const QByteArray& bytes = {})
{
    // mkdir gets the path without its final slash; the slash only tells a folder from a file here,
    // and `bytes` is ignored for a folder.
    if (path.endsWith('/'))
        return ::mkdir(path.chopped(1).constData(), 0700) == 0;
    // O_EXCL makes an entry that already exists a failure, so a test cannot go on with a leftover
    // by mistake.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure too, not only an error.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first in the condition so that the descriptor is given back even when the
    // write failed.
    return ::close(fd) == 0 && written;
}

// A chain of folders, each named `name`, `depth` deep below the folder at root, with a
// note "n.md" in every folder whose depth is a multiple of noteEvery. Made and removed
// through descriptors, since its deeper paths are longer than the system lets a path be.
class FolderChain {
public:
    // Walks down while it builds: each new folder is made and opened relative to the descriptor of
    // its parent, which is then closed. So no path grows with the depth, and at most a few
    // descriptors are open at once. The root must exist already, and noteEvery must not be 0,
    // since it is a divisor.
    FolderChain(const QString& root, const QByteArray& name, int depth, int noteEvery)
        : m_root(root)
        , m_name(name)
        , m_depth(depth)
    {
        // If the root cannot be opened, the loop is never entered and the check after it sets
        // m_made to false.
        int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; fd >= 0 && level <= depth; ++level) {
            // A folder that cannot be made, also because the name is taken, gives -1; that ends
            // the loop and marks the chain as not made.
            const int next = ::mkdirat(fd, name.constData(), 0700) == 0
                ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
            ::close(fd);
            fd = next;
            // With depth 10,000 and noteEvery 100, the notes lie at levels 100, 200 and so on to
            // 10,000, which makes 100 of them.
            if (fd >= 0 && level % noteEvery == 0) {
                const int note = ::openat(fd, "n.md", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                // A failed note marks the chain as not made but does not stop the building, so the
                // folders below it still come into being and are removed by the destructor.
                if (note < 0 || ::write(note, "n", 1) != 1)
                    m_made = false;
                if (note >= 0)
                    ::close(note);
            }
        }
        // A valid descriptor left here is that of the deepest folder, which nothing else closes.
        if (fd < 0)
            m_made = false;
        else
            ::close(fd);
    }
    // Finds the depth by descending until the name no longer opens, so a chain that was only
    // partly made is removed as well.
    ~FolderChain()
    {
        // Down to the deepest folder, then up again, removing each level on the way.
        int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int depth = 0;
        while (fd >= 0) {
            const int next = ::openat(fd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Leaves fd open on the deepest folder, where the way up starts.
            if (next < 0)
                break;
            ::close(fd);
            fd = next;
            ++depth;
        }
        // Each round removes the note, if there is one, opens the parent through "..", and removes
        // the now empty folder from there. unlinkat simply fails at levels without a note, and
        // that is ignored. The loop ends when depth is 0, with fd on the root, which itself stays.
        for (; fd >= 0 && depth > 0; --depth) {
            ::unlinkat(fd, "n.md", 0);
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
            if (fd >= 0)
                ::unlinkat(fd, m_name.constData(), AT_REMOVEDIR);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Must be checked before the chain is used: the constructor reports failures in no other way.
    bool made() const { return m_made; }

private:
    QString m_root;
    QByteArray m_name;
    int m_depth;
    bool m_made = true;
};

// The notes, folders and counts that a plain depth-first walk of the vault gives, one
// folder listed at a time in the order the file system lists it: what the scan must
// give however it lists the folders.
struct SerialWalk {
    QStringList notes; // relative paths, in the order the walk met them
    QStringList folders; // sorted
    // Entries that are no folders, whatever their extension: text files, links and pipes count
    // too, but not hidden names or names that are not UTF-8.
    qint64 files = 0;
    // Files and folders alike; what lies inside such a folder is not met and so not counted.
    qint64 nonUtf8 = 0;
    QStringList linked; // relative paths, sorted
    // True as soon as the number of notes equals the cap, even if no further note was left to
    // find.
    bool capReached = false;

    SerialWalk(const QByteArray& root, qint64 cap, const QSet<QString>& skip)
        : m_root(root)
        , m_cap(cap)
        , m_skip(skip)
    {
        // The empty paths stand for the root itself. `notes` is deliberately left unsorted,
        // because its order is part of what the scan is compared with.
        walk({}, {});
        folders.sort();
        linked.sort();
    }

private:
    QByteArray m_root;
    qint64 m_cap;
    QSet<QString> m_skip;
    // Set along with capReached; it makes the callers up the recursion return without recording or
    // entering further folders.
    bool m_stopped = false;

    // Carries the same place in two forms: `raw` holds the bytes for the system calls, `relative`
    // the decoded text that is compared with the scan's paths. Both are empty at the root.
    void walk(const QByteArray& raw, const QString& relative)
    {
        const QByteArray path = raw.isEmpty() ? m_root : m_root + '/' + raw;
        DIR* const dir = ::opendir(path.constData());
        // A folder that cannot be opened adds nothing, though its own path is already in
        // `folders`.
        if (!dir)
            return;
        // Subfolders are gathered here and entered only after this folder's stream is closed. So
        // one stream is open at a time, and a folder's own notes come before those of its
        // subfolders.
        QList<QPair<QByteArray, QString>> subfolders;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray rawName(entry->d_name);
            // Also drops "." and "..", without which the walk would enter the same folder again
            // and again. It comes before the encoding check, so a hidden name with a bad byte is
            // not counted as non-UTF-8.
            if (rawName.startsWith('.'))
                continue;
            const QString name = QFile::decodeName(rawName);
            // Bytes that are not UTF-8 do not survive decoding and encoding again, so a difference
            // gives them away. The entry is left before lstat, so a folder of such a name is never
            // entered.
            if (QFile::encodeName(name) != rawName) {
                ++nonUtf8;
                continue;
            }
            const QByteArray rawChild = raw.isEmpty() ? rawName : raw + '/' + rawName;
            const QString child = relative.isEmpty() ? name : relative + u'/' + name;
            struct stat st { };
            // lstat looks at the link and not at its target, so a link to a folder is no S_ISDIR
            // entry: it counts as a file and is not entered. An entry that cannot be examined is
            // passed over uncounted.
            if (::lstat((m_root + '/' + rawChild).constData(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // The skip set is matched against the bare name at any depth, with letter case:
                // "node_modules" leaves "Node_modules" in.
                if (!m_skip.contains(name))
                    subfolders.append({rawChild, child});
                continue;
            }
            // Counted before the extension is looked at, so "data.txt" is in the total without
            // being a note.
            ++files;
            if (!name.endsWith(u".md"_qs, Qt::CaseInsensitive) || name.size() < 4)
                continue;
            if (S_ISLNK(st.st_mode)) {
                // canonicalFilePath() follows the whole chain of links and is empty for a dangling
                // one.
                const QString target = QFileInfo(QFile::decodeName(m_root + '/' + rawChild)).canonicalFilePath();
                const QString root = QFile::decodeName(m_root);
                // The slash after the root keeps a sibling such as "vault2" from passing as part
                // of "vault". The comparison holds only if m_root is itself canonical, so the
                // caller must pass it that way. A link to a folder named like a note fails
                // isFile().
                if (target.isEmpty() || !target.startsWith(root + u'/') || !QFileInfo(target).isFile())
                    continue;
                linked << child;
            } else if (!S_ISREG(st.st_mode)) {
                // Pipes, sockets and devices named like notes stay in the file count but are no
                // notes.
                continue;
            }
            notes << child;
            // Checked after the note is added, and with a cap of at least 1, so a cap of 0 still
            // gives one note. With cap 2, the second note stops the walk.
            if (notes.size() >= qMax<qint64>(m_cap, 1)) {
                capReached = true;
                m_stopped = true;
                // Only leaves the reading loop, so that the stream is still closed below.
                break;
            }
        }
        ::closedir(dir);
        for (const auto& [rawChild, child] : std::as_const(subfolders)) {
            // Checked before the folder is recorded: after the cap, folders found but not yet
            // entered are missing from `folders`.
            if (m_stopped)
                return;
            folders << child;
            walk(rawChild, child);
        }
    }
};
} // namespace

// The test object: private slots are run by Qt Test one after the other, with init() before and
// cleanup() after each test or data row. A slot whose name ends in _data supplies the rows for the
// slot of the same name without that ending.
class TestVaultScanner : public QObject {
    Q_OBJECT

private:
    // Holds the vault and whatever a test puts beside it, such as the targets of links leading
    // out.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // As QTemporaryDir gives it, which need not be canonical; tests that check absolute paths
    // compare with canonicalFilePath().
    QString m_vaultPath;

    QString vaultFile(const QString& relative) const { return m_vaultPath + u'/' + relative; }

    // Scans the test's vault, or the folder at `path` if one is given, and blocks until the result
    // is there. The default token is created anew at each call, so one cancelled scan cannot
    // affect the next.
    VaultScanResult scan(qint64 cap = 20000, const QSet<QString>& skip = {}, VaultScanService::Progress progress = {},
                         std::shared_ptr<CancelToken> token = CancelToken::create(), const QString& path = {}) const
    {
        const VaultDescriptor vault =
            VaultDescriptor::from(path.isEmpty() ? m_vaultPath : path, VaultEnumerationMode::indexedVault);
        // result() waits for the scan to finish, so callbacks may refer to locals of the calling
        // test.
        return VaultScanService::shared().scan(vault, cap, skip, std::move(progress), std::move(token)).result();
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Everything a test made goes, names that are not UTF-8 too (which QTemporaryDir
    // cannot name).
    void cleanup()
    {
        if (!m_tmp)
            return;
        ::nftw(
            QFile::encodeName(m_tmp->path()).constData(),
            [](const char* path, const struct stat*, int type, FTW*) {
                // FTW_DEPTH reports a folder after its contents, as FTW_DP, so it is empty when
                // rmdir gets it. FTW_PHYS reports links themselves, so a link is unlinked and its
                // target left alone.
                if (type == FTW_DP)
                    ::rmdir(path);
                else
                    ::unlink(path);
                return 0; // on with the rest
            },
            16, FTW_DEPTH | FTW_PHYS);
        m_tmp.reset();
    }

    // The vault is a subfolder of the temporary folder and not that folder itself, so that tests
    // can create things outside the vault that still get cleaned up.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_vaultPath = m_tmp->filePath(u"vault"_qs);
        QVERIFY(QDir().mkdir(m_vaultPath));
    }

    // Cancelling twice is the same as cancelling once, and a token created afterwards is not
    // affected by it.
    void cancelToken()
    {
        const auto token = CancelToken::create();
        QVERIFY(!token->isCancelled());
        token->cancel();
        QVERIFY(token->isCancelled());
        token->cancel();
        QVERIFY(token->isCancelled());
        QVERIFY(!CancelToken::create()->isCancelled());
    }

    // The extension counts in any letter case. The text file is no note but is still in the total,
    // hence 3 files for 2 notes.
    void noteExtensionInAnyCase()
    {
        QVERIFY(writeFile(vaultFile(u"a.md"_qs), "a"));
        QVERIFY(writeFile(vaultFile(u"B.MD"_qs), "b"));
        QVERIFY(writeFile(vaultFile(u"c.txt"_qs), "c"));
        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), (QStringList{u"B.MD"_qs, u"a.md"_qs}));
        QCOMPARE(result.totalFilesScanned, 3);
        QVERIFY(!result.capReached);
        QVERIFY(!result.cancelled);
    }

    // The rows give the content of one note at Projects/plan.md. Without a usable id in the
    // frontmatter, the id is "path:" and the relative path; without a usable title, the title is
    // the file name less its extension.
    void noteIdAndTitle_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("noteId");
        QTest::addColumn<QString>("title");

        const QString pathId = u"path:Projects/plan.md"_qs;
        QTest::newRow("no frontmatter") << QByteArray("# Plan\n") << pathId << u"plan"_qs;
        QTest::newRow("empty file") << QByteArray() << pathId << u"plan"_qs;
        // The key is written "Title" here, so the row also holds that letter case in the key does
        // not matter, and that single quotes around a title are dropped.
        QTest::newRow("note_id and quoted title")
            << QByteArray("---\nnote_id: abc\nTitle: 'My Note'\n---\nbody\n") << u"abc"_qs << u"My Note"_qs;
        QTest::newRow("id") << QByteArray("---\nid: xyz\n---\n") << u"xyz"_qs << u"plan"_qs;
        QTest::newRow("note_id over id, id first")
            << QByteArray("---\nid: one\nnote_id: two\n---\n") << u"two"_qs << u"plan"_qs;
        // Together with the row before, shows that note_id wins by its name and not by its place
        // in the block.
        QTest::newRow("note_id over id, id last")
            << QByteArray("---\nnote_id: two\nid: one\n---\n") << u"two"_qs << u"plan"_qs;
        QTest::newRow("empty note_id gives way to id")
            << QByteArray("---\nnote_id:\nid: fallback\n---\n") << u"fallback"_qs << u"plan"_qs;
        // Place does matter between lines of one key: the second "id" replaces the first.
        QTest::newRow("later line of one key wins")
            << QByteArray("---\nid: first\nid: second\n---\n") << u"second"_qs << u"plan"_qs;
        QTest::newRow("CR LF") << QByteArray("---\r\nnote_id: crlf\r\ntitle: Windows\r\n---\r\nbody\r\n") << u"crlf"_qs
                               << u"Windows"_qs;
        QTest::newRow("CR only") << QByteArray("---\rnote_id: cr\rtitle: Classic\r---\rbody") << u"cr"_qs
                                 << u"Classic"_qs;
        // The two keys treat quotes differently: the id keeps them as part of its value, the title
        // loses them.
        QTest::newRow("quoted values") << QByteArray("---\nnote_id: \"q-1\"\ntitle: \"Quoted\"\n---\n") << u"\"q-1\""_qs
                                       << u"Quoted"_qs;
        QTest::newRow("empty title") << QByteArray("---\ntitle:\n---\n") << pathId << u"plan"_qs;
        // The title is empty once its quotes are gone, so it falls back to the file name just as a
        // missing one does.
        QTest::newRow("title of quotes only") << QByteArray("---\ntitle: \"\"\n---\n") << pathId << u"plan"_qs;
        QTest::newRow("keys without fences") << QByteArray("note_id: nope\ntitle: Nope\n") << pathId << u"plan"_qs;
        QTest::newRow("block without closing fence")
            << QByteArray("---\nnote_id: open\ntitle: Open\n") << pathId << u"plan"_qs;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf---\nnote_id: bom\ntitle: Marked\n---\n")
                                         << u"bom"_qs << u"Marked"_qs;
        QTest::newRow("id nested under another key")
            << QByteArray("---\nsource:\n  id: nested\n  title: Nested\n---\n") << pathId << u"plan"_qs;
        // A single bad byte in the title makes the whole block unusable: the well-formed note_id
        // above it is not taken either.
        QTest::newRow("not valid UTF-8") << QByteArray("---\nnote_id: bad\ntitle: Bad \xff\n---\n") << pathId
                                         << u"plan"_qs;

        // Heads longer than the first read.
        const QByteArray filler = QByteArray("key: ") + QByteArray(5000, 'x') + '\n';
        // The filler line is 5 + 5000 + 1 = 5006 bytes, so after the 4-byte fence the note_id line
        // starts at offset 5010.
        QTest::newRow("id beyond the first 4096 bytes")
            << QByteArray("---\n" + filler + "note_id: far\n---\n") << u"far"_qs << u"plan"_qs;
        QTest::newRow("byte order mark, id beyond the first 4096 bytes")
            << QByteArray("\xef\xbb\xbf---\n" + filler + "note_id: far\n---\n") << u"far"_qs << u"plan"_qs;
        const QByteArray body = "---\ntitle: Before the cut\nnote_id: cut\n---\n";
        // `body` is 43 bytes and is padded with 4052 more to 4095. The two-byte character then has
        // 0xC3 as byte 4096 and 0xA9 just after it, so a head cut at 4096 ends in half a
        // character. That half must not make the head count as invalid UTF-8.
        QByteArray cutBody = body + QByteArray(4095 - body.size(), 'a') + QByteArray("\xc3\xa9 tail\n");
        QTest::newRow("multi-byte character cut at byte 4096") << cutBody << u"cut"_qs << u"Before the cut"_qs;
        // The head ends on "---", but the line goes on and is no fence.
        QByteArray fenceHead = "---\nnote_id: early\npad: ";
        // 24 bytes so far, 4068 of padding and 4 for the line break and dashes make exactly 4096.
        // The content added below turns the last line into "---x", so the block goes on and the
        // second note_id replaces "early".
        fenceHead += QByteArray(4096 - fenceHead.size() - 4, 'p') + "\n---";
        QTest::newRow("fence cut at the end of the head")
            << QByteArray(fenceHead + "x\nnote_id: later\n---\n") << u"later"_qs << u"plan"_qs;
    }

    // Ids that begin with "path:" are left out of the last comparison; the others must equal what
    // NoteIdentity finds in the same text.
    void noteIdAndTitle()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, noteId);
        QFETCH(QString, title);
        QVERIFY(writeFile(vaultFile(u"Projects/plan.md"_qs), content));

        const VaultScanResult result = scan();
        // Must come before first(), which needs a list that is not empty.
        QCOMPARE(result.refs.size(), 1);
        const VaultNoteRef& ref = result.refs.first();
        QCOMPARE(ref.noteId, noteId);
        QCOMPARE(ref.title, title);
        QCOMPARE(ref.relativePath, u"Projects/plan.md"_qs);
        // The scan gives canonical absolute paths, so the expected one is built on the canonical
        // vault folder.
        QCOMPARE(ref.absolutePath, QFileInfo(m_vaultPath).canonicalFilePath() + u"/Projects/plan.md"_qs);
        QCOMPARE(result.folders, QStringList{u"Projects"_qs});

        // A note gets the id the document model gives it once opened.
        if (!noteId.startsWith(u"path:"))
            QCOMPARE(ref.noteId,
                     NoteIdentity::resolvedNoteID(QString::fromUtf8(content), ref.relativePath, QUuid::createUuid()));
    }

    // Skipped names apply at any depth, and hidden files and folders are left out without being in
    // the skip set. The two spellings of node_modules need a file system that tells letter case
    // apart.
    void skippedAndHiddenFolders()
    {
        QVERIFY(writeFile(vaultFile(u"keep.md"_qs), "k"));
        QVERIFY(writeFile(vaultFile(u"node_modules/pkg/readme.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"Node_modules/listed.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u".hidden/secret.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u".hidden.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"docs/.cache/inner.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"docs/node_modules/deep.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"docs/guide.md"_qs), "x"));

        const VaultScanResult result = scan(20000, {u"node_modules"_qs});
        QCOMPARE(relativePaths(result.refs),
                 (QStringList{u"Node_modules/listed.md"_qs, u"docs/guide.md"_qs, u"keep.md"_qs}));
        QCOMPARE(result.folders, (QStringList{u"Node_modules"_qs, u"docs"_qs}));
        // Only the three visible files in entered folders count; files below skipped or hidden
        // folders are not in the total.
        QCOMPARE(result.totalFilesScanned, 3);
    }

    // The order goes by character value: "A" is 0x41, "_" is 0x5F, "a" is 0x61, and a parent comes
    // before its child. Folders without notes are listed too, but do not count as files.
    void foldersInStandardOrder()
    {
        QVERIFY(QDir(m_vaultPath).mkpath(u"a"_qs));
        QVERIFY(QDir(m_vaultPath).mkpath(u"A/B"_qs));
        QVERIFY(QDir(m_vaultPath).mkpath(u"_x"_qs));
        const VaultScanResult result = scan();
        QCOMPARE(result.folders, (QStringList{u"A"_qs, u"A/B"_qs, u"_x"_qs, u"a"_qs}));
        QVERIFY(result.refs.isEmpty());
        QCOMPARE(result.totalFilesScanned, 0);
    }

    // The standard order of notes' relative paths: scalar values of the composed forms,
    // letter case kept, equal keys in the order they were given.
    void relativePathOrder_data()
    {
        QTest::addColumn<QStringList>("paths");
        // The expected positions, as indexes into `paths`: {1, 0, 2} means the second path comes
        // first.
        QTest::addColumn<QList<qsizetype>>("order");
        // "-" (0x2D) comes before "/" (0x2F), so "a-b.md" goes ahead of "a/b.md"; the slash gets
        // no special rank.
        QTest::newRow("ASCII, capitals before _ before lower case")
            << QStringList{u"b.md"_qs, u"a/b.md"_qs, u"A.md"_qs, u"_x.md"_qs, u"a-b.md"_qs}
            << QList<qsizetype>{2, 3, 4, 1, 0};
        // "e" with U+0301 composes to U+00E9, so the paths at 1 and 2 have equal keys and keep
        // their order. U+00E9 lies above "z", which is why both come last.
        QTest::newRow("composed and decomposed alike, in the order given")
            << QStringList{u"z.md"_qs, u"e\u0301.md"_qs, u"\u00e9.md"_qs, u"e.md"_qs}
            << QList<qsizetype>{3, 0, 1, 2};
        // In UTF-16 the first path starts with a surrogate, which is lower than U+E000; comparing
        // code units would put it before the two paths that follow it. By scalar value it comes
        // last.
        QTest::newRow("outside the basic plane after U+E000 and up")
            << QStringList{u"\U0001F600.md"_qs, u"\uFF21.md"_qs, u"\uE000.md"_qs, u"\u00e4.md"_qs}
            << QList<qsizetype>{3, 2, 1, 0};
        QTest::newRow("the same path twice") << QStringList{u"x.md"_qs, u"w.md"_qs, u"x.md"_qs}
                                             << QList<qsizetype>{1, 0, 2};
        QTest::newRow("none") << QStringList{} << QList<qsizetype>{};
    }
    void relativePathOrder()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<qsizetype>, order);
        // The order comes back as indexes, and the paths are read through a function. The
        // spelled-out return type makes the lambda give a reference; without it, each call would
        // return a copy of the string.
        const std::vector<qsizetype> sorted = VaultScanService::relativePathOrder(
            paths.size(), [&paths](qsizetype i) -> const QString& { return paths[i]; });
        QCOMPARE(QList<qsizetype>(sorted.begin(), sorted.end()), order);
    }

    // A scan on the calling thread, from the only thread of the global pool, with the texts
    // handed over: it gives the pool's place back while its own work runs there, and
    // collects, names and orders the notes as the scan in a task of its own does.
    void scanHereOnTheOnlyThreadOfThePool()
    {
        // The note numbers run down while i runs up, so the order of writing differs from the
        // order of the paths. The titles carry i, which lets a title be traced back to its note.
        for (int i = 0; i < 150; ++i)
            QVERIFY(writeFile(vaultFile(u"f%1/Note %2.md"_qs.arg(i % 7).arg(149 - i)),
                              "---\ntitle: T" + QByteArray::number(i) + "\n---\n[[f0/Note 1]]"));
        QVERIFY(writeFile(vaultFile(u"b\u00e4r.md"_qs), "no frontmatter"));
        const VaultDescriptor vault = VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::indexedVault);
        // The sink may be called from several threads at once, so the list it fills needs a lock.
        QMutex mutex;
        QList<qsizetype> handed;
        const VaultScanService::NoteTextSink sink = [&](qsizetype index, const VaultNoteRef&,
                                                        const SearchIndex::FileStamp&, QByteArray) {
            const QMutexLocker lock(&mutex);
            handed.append(index);
            return true;
        };
        // The scan in its own task, with the pool as wide as usual, gives the result that the
        // second scan must match.
        const VaultScanResult expected =
            VaultScanService::shared().scan(vault, 20000, {}, {}, CancelToken::create(), sink).result();
        QCOMPARE(handed.size(), 151);
        // The second scan uses the same sink, so without this its count would include the first
        // scan's texts.
        handed.clear();

        QThreadPool* const pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // With one place in the pool, work that the scan queues there cannot start while the scan
        // keeps that place for itself.
        pool->setMaxThreadCount(1);
        // The limit is shared by the whole process, and a failing QCOMPARE returns early; the
        // guard restores it on that way out too.
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        const VaultScanResult result =
            QtConcurrent::run([&] {
                return VaultScanService::shared().scanHere(vault, 20000, {}, {}, CancelToken::create(), sink);
            }).result();
        QCOMPARE(handed.size(), 151);
        QCOMPARE(result.refs.size(), 151);
        QCOMPARE(result.walkPlaces, expected.walkPlaces);
        QCOMPARE(result.folders, expected.folders);
        // searchEntries runs parallel to refs, so one index serves both.
        for (qsizetype i = 0; i < result.refs.size(); ++i) {
            QCOMPARE(result.refs[i].relativePath, expected.refs[i].relativePath);
            QCOMPARE(result.refs[i].noteId, expected.refs[i].noteId);
            QCOMPARE(result.refs[i].title, expected.refs[i].title);
            QCOMPARE(result.searchEntries[i], expected.searchEntries[i]);
        }
        // "b" comes before "f", so the note at the top of the vault precedes those in the folders.
        QCOMPARE(result.refs.first().relativePath, u"b\u00e4r.md"_qs);
        QCOMPARE(result.refs[1].relativePath, u"f0/Note 100.md"_qs); // in the order of the paths
        // Note 100 was written when i was 49: 149 - 49 = 100, 49 % 7 = 0 gives folder f0, and the
        // title is T49.
        QCOMPARE(result.refs[1].title, u"T49"_qs);
    }

    // A first open with the texts handed over comes with the sidebar's outline of its
    // notes, named with their titles and ids: the shape it gives is the one worked out
    // from the result's notes alone. A large vault has its outline made on another thread
    // while the notes are read, also when the scan holds the pool's only thread.
    void outlineOfAFirstOpen_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("onlyThreadOfThePool");
        QTest::newRow("150 notes") << 150 << false;
        QTest::newRow("5,000 notes") << 5000 << false;
        QTest::newRow("5,000 notes, the pool's only thread") << 5000 << true;
    }

    void outlineOfAFirstOpen()
    {
        QFETCH(int, notes);
        QFETCH(bool, onlyThreadOfThePool);
        // One of the four has two levels, and three are outside ASCII, so the outline is also
        // checked for nested folders and for names that sort by more than plain letters.
        const QStringList folders{u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b"_qs,
                                  u"\u05de\u05e1\u05de\u05db\u05d9\u05dd/\u0627\u0644\u062f\u0631\u0648\u0633"_qs,
                                  u"\u6587\u6863"_qs, u"Notes"_qs};
        // The titles for i = 0, 1, 2 are T0, T563 and T513. There are 613 different ones, so they
        // repeat among 5,000 notes but not among 150.
        for (int i = 0; i < notes; ++i) {
            // 4 and 37 share no factor, so the pairs repeat only after 148 notes: note 148 lands
            // in the same folder as note 0.
            const QString folder = folders[i % folders.size()] + u"/%1"_qs.arg(i % 37);
            // Titles out of the paths' order, some equal, some ids from the frontmatter.
            const QByteArray head = "---\ntitle: T" + QByteArray::number((i * 7919) % 613)
                + (i % 5 == 0 ? "\nid: n" + QByteArray::number(i) : QByteArray()) + "\n---\nText " + QByteArray::number(i);
            QVERIFY(writeFile(vaultFile(folder + u"/Note %1.md"_qs.arg(i)), head));
        }
        const VaultDescriptor vault = VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::indexedVault);
        // Keeps no state, so it needs no lock whichever thread calls it.
        const VaultScanService::NoteTextSink sink = [](qsizetype, const VaultNoteRef&, const SearchIndex::FileStamp&,
                                                       QByteArray) { return true; };
        QThreadPool* const pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        if (onlyThreadOfThePool)
            pool->setMaxThreadCount(1);
        // Made for each row: where the limit was not lowered, it only sets the same value again.
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        const VaultScanResult result = QtConcurrent::run([&] {
                                           return VaultScanService::shared().scanHere(vault, 20000, {}, {},
                                                                                      CancelToken::create(), sink);
                                       }).result();
        QCOMPARE(result.refs.size(), notes);
        // The outline is dereferenced just below, so its presence has to be checked first.
        QVERIFY(result.treeOutline);
        // Puts the names into the outline made during the scan, while shapeOf() below derives the
        // whole shape from the notes and folders. Comparing the two shows that the shortcut
        // changes nothing.
        const std::shared_ptr<const VaultTreeNode::Shape> outlined =
            VaultTreeNode::namedShapeOf(result.refs, result.folders, *result.treeOutline);
        QVERIFY(outlined);
        const VaultTreeNode::Shape expected = VaultTreeNode::shapeOf(result.refs, result.folders);
        // The loop indexes both lists by the expected length, so unequal lengths must end the test
        // here.
        QCOMPARE(outlined->folders.size(), expected.folders.size());
        for (size_t f = 0; f < expected.folders.size(); ++f) {
            QCOMPARE(outlined->folders[f].name, expected.folders[f].name);
            QCOMPARE(outlined->folders[f].folders, expected.folders[f].folders);
            QCOMPARE(outlined->folders[f].notes, expected.folders[f].notes);
            QCOMPARE(outlined->folders[f].parent, expected.folders[f].parent);
            QCOMPARE(outlined->folders[f].row, expected.folders[f].row);
        }
    }

    // In the second row the cap counts as reached although no note was left out: the flag means
    // that the number was met, not that something is missing.
    void cap_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("collected");
        QTest::addColumn<bool>("capReached");
        QTest::newRow("five notes, cap 2") << 5 << 2 << 2 << true;
        QTest::newRow("two notes, cap 2") << 2 << 2 << 2 << true;
        QTest::newRow("three notes, cap 10") << 3 << 10 << 3 << false;
        QTest::newRow("cap 0 still collects one") << 3 << 0 << 1 << true;
    }

    void cap()
    {
        QFETCH(int, notes);
        QFETCH(int, cap);
        QFETCH(int, collected);
        QFETCH(bool, capReached);
        for (int i = 0; i < notes; ++i)
            QVERIFY(writeFile(vaultFile(u"sub/n%1.md"_qs.arg(i)), "n"));
        const VaultScanResult result = scan(cap);
        QCOMPARE(result.refs.size(), collected);
        QCOMPARE(result.capReached, capReached);
        QVERIFY(!result.cancelled);
        // The vault holds nothing but notes and the walk stops at the cap, so five notes with cap
        // 2 give a total of 2 and not 5.
        QCOMPARE(result.totalFilesScanned, collected);
    }

    // A scan cancelled beforehand still gives a result, marked as cancelled, and still makes its
    // one closing progress call with zero notes.
    void cancelledBeforeStart()
    {
        QVERIFY(writeFile(vaultFile(u"a.md"_qs), "a"));
        QVERIFY(writeFile(vaultFile(u"f/b.md"_qs), "b"));
        const auto token = CancelToken::create();
        token->cancel();
        ProgressLog log;
        const VaultScanResult result = scan(20000, {}, log.callback(), token);
        QVERIFY(result.refs.isEmpty());
        QVERIFY(result.folders.isEmpty());
        QCOMPARE(result.totalFilesScanned, 0);
        QVERIFY(result.cancelled);
        QVERIFY(!result.capReached);
        QCOMPARE(log.calls, (QList<QPair<qint64, qint64>>{{0, 0}}));
    }

    // Every top folder holds one note only: once the first note cancels the scan, the
    // next entry met is a folder, and it is neither recorded nor entered.
    void cancelledMidScanStopsBeforeTheNextFolder()
    {
        for (const QString& folder : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs})
            QVERIFY(writeFile(vaultFile(folder + u"/n.md"_qs), "n"));
        const auto token = CancelToken::create();
        const VaultScanResult result = scan(
            20000, {},
            [token](qint64 notes, qint64) {
                // Cancels from inside the progress call for the first note, so the point where the
                // scan stops does not depend on timing.
                if (notes == 1)
                    token->cancel();
            },
            token);
        QCOMPARE(result.refs.size(), 1);
        QCOMPARE(result.folders.size(), 1);
        // The file system decides which folder is listed first, so the note is matched with the
        // folder that was entered and not with a fixed name.
        QCOMPARE(result.refs.first().relativePath, result.folders.first() + u"/n.md"_qs);
        QVERIFY(result.cancelled);
        QVERIFY(!result.capReached);
    }

    // The notes lie side by side at the top, so here the token has to be noticed between two files
    // of one folder. After the call for the third note, the fourth is neither collected nor
    // counted.
    void cancelledMidScanStopsAtTheNextNote()
    {
        for (int i = 0; i < 20; ++i)
            QVERIFY(writeFile(vaultFile(u"n%1.md"_qs.arg(i)), "n"));
        const auto token = CancelToken::create();
        const VaultScanResult result = scan(
            20000, {},
            [token](qint64 notes, qint64) {
                if (notes == 3)
                    token->cancel();
            },
            token);
        QCOMPARE(result.refs.size(), 3);
        QCOMPARE(result.totalFilesScanned, 3);
        QVERIFY(result.cancelled);
    }

    // The three notes at the top are met before the files in the subfolder, so files 50 and 100
    // are text files and their calls do not coincide with those for notes.
    void progress()
    {
        for (int i = 0; i < 120; ++i)
            QVERIFY(writeFile(vaultFile(u"files/f%1.txt"_qs.arg(i)), "x"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(vaultFile(u"n%1.md"_qs.arg(i)), "n"));
        ProgressLog log;
        const VaultScanResult result = scan(20000, {}, log.callback());
        QCOMPARE(result.totalFilesScanned, 123);
        // One call per note, one per fiftieth file, one at the end.
        QCOMPARE(log.calls.size(), 3 + 2 + 1);
        // The total stays 0 from the first call to the last, so a display cannot work out a
        // fraction from it.
        QCOMPARE(log.calls.last(), (QPair<qint64, qint64>{3, 0}));
        for (qsizetype i = 0; i < log.calls.size(); ++i) {
            QCOMPARE(log.calls[i].second, 0);
            if (i > 0)
                QVERIFY(log.calls[i].first >= log.calls[i - 1].first);
        }
    }

    // ignoreMessage() does more than silence the warning: the test fails if no message matching
    // the pattern arrives.
    void missingVault()
    {
        // An empty scan, and the log says which folder and why.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Could not open the vault folder .*/missing: .+"_qs));
        ProgressLog log;
        const VaultScanResult result =
            scan(20000, {}, log.callback(), CancelToken::create(), m_tmp->filePath(u"missing"_qs));
        // Compares the whole result with a default one, so `cancelled` and `capReached` must be
        // false as well.
        QCOMPARE(result, VaultScanResult{});
        // Unlike a cancelled scan, one that cannot open its folder does not even make the closing
        // call.
        QVERIFY(log.calls.isEmpty());
    }

    // Covers four kinds of links: to a folder outside, to a note outside, to a note inside and to
    // nothing. Only the one leading to a note inside gives a note, and its id is read from the
    // target.
    void symbolicLinksAreNotFollowed()
    {
        const QString outside = m_tmp->filePath(u"outside"_qs);
        QVERIFY(writeFile(outside + u"/secret.md"_qs, "---\nnote_id: secret\n---\n"));
        QVERIFY(writeFile(vaultFile(u"real.md"_qs), "---\nnote_id: real\n---\n"));
        QVERIFY(QFile::link(outside, vaultFile(u"linked-folder"_qs)));
        QVERIFY(QFile::link(outside + u"/secret.md"_qs, vaultFile(u"out.md"_qs)));
        QVERIFY(QFile::link(vaultFile(u"real.md"_qs), vaultFile(u"alias.md"_qs)));
        QVERIFY(QFile::link(vaultFile(u"gone.md"_qs), vaultFile(u"dangling.md"_qs)));

        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), (QStringList{u"alias.md"_qs, u"real.md"_qs}));
        for (const VaultNoteRef& ref : result.refs)
            QCOMPARE(ref.noteId, u"real"_qs);
        // The link is named as such, with the note it leads to, for whoever caches by file.
        const QString canonicalVault = QFileInfo(m_vaultPath).canonicalFilePath();
        QCOMPARE(result.linkedNotes,
                 (QHash<QString, QString>{{canonicalVault + u"/alias.md"_qs, canonicalVault + u"/real.md"_qs}}));
        QVERIFY(result.folders.isEmpty());
        // real.md and the four links; the link to the folder counts as one file, and nothing
        // behind it is seen.
        QCOMPARE(result.totalFilesScanned, 5);
        // With the texts handed over, the search's entries come with the scan: the text of
        // a link is cached under the note it leads to.
        const VaultScanService::NoteTextSink sink = [](qsizetype, const VaultNoteRef&, const SearchIndex::FileStamp&,
                                                       QByteArray) { return true; };
        const VaultScanResult withTexts =
            VaultScanService::shared()
                .scan(VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::indexedVault), 20000, {}, {},
                      CancelToken::create(), sink)
                .result();
        QCOMPARE(relativePaths(withTexts.refs), (QStringList{u"alias.md"_qs, u"real.md"_qs}));
        QCOMPARE(withTexts.searchEntries.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            // Both entries, the note's own and the link's, have the same key, while title and path
            // below stay those of each ref.
            QCOMPARE(withTexts.searchEntries[i].bodyKey, canonicalVault + u"/real.md"_qs);
            QCOMPARE(withTexts.searchEntries[i].foldedTitle, CanonicalMatch::foldedUtf8(withTexts.refs[i].title));
            QCOMPARE(withTexts.searchEntries[i].foldedPath, CanonicalMatch::foldedUtf8(withTexts.refs[i].relativePath));
        }
    }

    // Names the file-system encoding (UTF-8) cannot carry are left out, and the scan
    // says how many, in one line of the log.
    void namesThatAreNotUtf8AreCountedAndLoggedOnce()
    {
        QVERIFY(writeFile(vaultFile(u"good.md"_qs), "g"));
        const QByteArray vault = QFile::encodeName(m_vaultPath);
        // A hex escape takes in any hex digits that follow it, so the character after each such
        // escape must not be one; the dots and slashes here see to that.
        QVERIFY(createRaw(vault + "/bad\xff.md", "b"));
        QVERIFY(createRaw(vault + "/caf\xe9.txt", "c"));
        // The folder has to be made before the file in it, since createRaw makes no parents.
        QVERIFY(createRaw(vault + "/folder\xfe/"));
        QVERIFY(createRaw(vault + "/folder\xfe/inner.md", "i"));
        QVERIFY(createRaw(vault + "/.hidden\xff.md", "h")); // hidden: no entry of the walk at all
        // QTemporaryDir cannot remove what its encoding cannot name.
        const auto removeRaw = qScopeGuard([&vault] {
            // The file inside the folder is in this list because rmdir below succeeds only on an
            // empty folder.
            for (const char* name : {"/bad\xff.md", "/caf\xe9.txt", "/folder\xfe/inner.md", "/.hidden\xff.md"})
                ::unlink((vault + name).constData());
            ::rmdir((vault + "/folder\xfe").constData());
        });

        // Has to exist before the scan starts in order to catch what it logs.
        const LogCapture log;
        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), QStringList{u"good.md"_qs});
        // The two files and the folder. inner.md is not among them because its folder is never
        // entered, nor is the hidden name.
        QCOMPARE(result.nonUtf8Names, 3);
        QCOMPARE(result.totalFilesScanned, 1);
        QVERIFY(result.folders.isEmpty());
        const QStringList lines = log.messages("quillmere.vault");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(u"3 entries"_qs) && lines.first().contains(u"UTF-8"_qs),
                 qPrintable(lines.first()));
    }

    // A chain of nested folders costs memory in proportion to its folders, whatever its
    // depth: a folder whose path would be longer than the system lets a path be is
    // passed over with everything in it (nothing could open it by its path), and the log
    // says so once. Each chain is scanned in a child process whose memory and time are
    // bounded.
    void deepFolderChainsStayWithinTheirBounds_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("depth");
        QTest::newRow("10,000 folders of one letter") << QByteArray("d") << 10000;
        QTest::newRow("5,000 folders of longer names") << QByteArray("nested-folder") << 5000;
    }
    void deepFolderChainsStayWithinTheirBounds()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, depth);
        constexpr int noteEvery = 100;
        // Removed when this function returns, ahead of cleanup(), which works with whole paths and
        // could not name the deeper folders.
        const FolderChain chain(m_vaultPath, name, depth, noteEvery);
        QVERIFY(chain.made());

        // What lies within reach: folders and notes whose paths fit the system's limit.
        const qsizetype root = QFile::encodeName(QFileInfo(m_vaultPath).canonicalFilePath()).size();
        // Each level adds a slash and the name; the strict comparison leaves room for the closing
        // null byte. With a 30-byte root, one-letter names and a PATH_MAX of 4096, level 2032
        // gives 4094 and fits, while 2033 gives 4096 and does not.
        const auto fits = [&](int level, qsizetype tail) { return root + level * (name.size() + 1) + tail < PATH_MAX; };
        int reachable = 0;
        while (reachable < depth && fits(reachable + 1, 0))
            ++reachable;
        // Makes sure the chain really goes past the limit; otherwise the test would pass without
        // trying it.
        QVERIFY(reachable < depth);
        int notes = 0;
        // A note's path is 5 bytes longer than its folder's, so a folder can be within reach while
        // its note is not.
        for (int level = noteEvery; level <= reachable; level += noteEvery)
            notes += fits(level, 5) ? 1 : 0; // "/n.md"

        // The checks run inside the child process, where QCOMPARE could not report to this test;
        // the function returns one bool and prints the details to stderr. LogCapture is created in
        // there too, to catch the child's own messages.
        const BoundedChild::Outcome outcome = BoundedChild::run(128 * 1024 * 1024, 60, [&] {
            const LogCapture log;
            const VaultScanResult result = scan();
            const QStringList lines = log.messages("quillmere.vault");
            const bool passed = result.folders.size() == reachable && result.refs.size() == notes && !result.capReached
                && lines.size() == 1 && lines.first().contains(u"path"_qs);
            if (!passed)
                std::fprintf(stderr, "folders %lld (expected %d), notes %lld (expected %d), log: %s\n",
                             qlonglong(result.folders.size()), reachable, qlonglong(result.refs.size()), notes,
                             qPrintable(lines.join(u" | "_qs)));
            return passed;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));
    }

    // Opening a pipe for reading waits for a writer, and there is none here, so a scan that opened
    // it like a note would hang. It still counts as a file, hence the total of 2.
    void fifoIsNotRead()
    {
        QVERIFY(::mkfifo(QFile::encodeName(vaultFile(u"pipe.md"_qs)).constData(), 0600) == 0);
        QVERIFY(writeFile(vaultFile(u"note.md"_qs), "n"));
        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), QStringList{u"note.md"_qs});
        QCOMPARE(result.totalFilesScanned, 2);
    }

    // The folders are listed on several threads; the notes, their order, the folders,
    // the links, the counts and where the cap stops the walk are those of a walk that
    // lists one folder at a time.
    void walkMatchesAFolderByFolderWalk_data()
    {
        // The vault below holds 306 notes within reach: 270 plain ones, 30 with the capital
        // extension and 6 links. So 100000 is never met, and 131 stops the walk partway.
        QTest::addColumn<qint64>("cap");
        QTest::newRow("no cap") << qint64(100000);
        QTest::newRow("cap in the middle") << qint64(131);
        QTest::newRow("cap at the first note") << qint64(1);
    }

    void walkMatchesAFolderByFolderWalk()
    {
        QFETCH(qint64, cap);
        const QByteArray vault = QFile::encodeName(m_vaultPath);
        // Mixes what the two walks have to treat alike: 126 listed folders, files that are no
        // notes, hidden and skipped folders, links to notes and to folders, and 12 names that are
        // not UTF-8. Without a cap, the total is 403 files.
        for (int a = 0; a < 6; ++a) {
            for (int b = 0; b < 5; ++b) {
                for (int c = 0; c < 3; ++c) {
                    const QString folder = u"area-%1/topic-%2/part-%3"_qs.arg(a).arg(b).arg(c);
                    for (int n = 0; n < 3; ++n)
                        QVERIFY(writeFile(vaultFile(folder + u"/n%1.md"_qs.arg(n)), "n"));
                    QVERIFY(writeFile(vaultFile(folder + u"/data.txt"_qs), "d"));
                }
                QVERIFY(writeFile(vaultFile(u"area-%1/topic-%2/Übersicht.MD"_qs.arg(a).arg(b)), "u"));
            }
            QVERIFY(writeFile(vaultFile(u"area-%1/.hidden/h.md"_qs.arg(a)), "h"));
            QVERIFY(writeFile(vaultFile(u"area-%1/node_modules/m.md"_qs.arg(a)), "m"));
            QVERIFY(QFile::link(vaultFile(u"area-%1/topic-0/part-0/n0.md"_qs.arg(a)),
                                vaultFile(u"area-%1/alias.md"_qs.arg(a))));
            // A link to a folder: one more file in the count, but the notes of topic-1 are not
            // collected a second time.
            QVERIFY(QFile::link(vaultFile(u"area-%1/topic-1"_qs.arg(a)), vaultFile(u"area-%1/linked-topic"_qs.arg(a))));
            QVERIFY(createRaw(vault + "/area-" + QByteArray::number(a) + "/bad\xff.md", "b"));
            QVERIFY(createRaw(vault + "/area-" + QByteArray::number(a) + "/topic-2/bad\xfe/"));
            QVERIFY(createRaw(vault + "/area-" + QByteArray::number(a) + "/topic-2/bad\xfe/inside.md", "i"));
        }
        QVERIFY(writeFile(m_tmp->filePath(u"outside/secret.md"_qs), "s"));
        QVERIFY(QFile::link(m_tmp->filePath(u"outside/secret.md"_qs), vaultFile(u"out.md"_qs)));

        const QString canonicalVault = QFileInfo(m_vaultPath).canonicalFilePath();
        const QSet<QString> skip{u"node_modules"_qs};
        // Built only after the vault is complete: the comparison relies on the file system listing
        // unchanged folders in the same order for both walks.
        const SerialWalk expected(QFile::encodeName(canonicalVault), cap, skip);
        // Guards against an expected walk that found next to nothing, with which an equally empty
        // scan would agree.
        QVERIFY(expected.notes.size() > 1 || cap == 1);
        const LogCapture log; // the names that are not UTF-8 are logged
        // The threads finish in a different order from run to run, so a result that depended on
        // their timing could pass once by luck.
        for (int run = 0; run < 5; ++run) {
            const VaultScanResult result = scan(cap, skip);
            QStringList notes;
            for (const VaultNoteRef& ref : result.refs)
                notes << ref.relativePath;
            // Compared unsorted, since the order also decides which notes a cap lets in.
            QCOMPARE(notes, expected.notes);
            QStringList folders = result.folders;
            // The scan gives folders in its own standard order and SerialWalk sorts them as plain
            // strings, so both are brought to the same order here.
            folders.sort();
            QCOMPARE(folders, expected.folders);
            QStringList linked;
            // The keys are absolute link paths; cutting off the vault folder and one slash leaves
            // the relative form that SerialWalk records.
            for (auto it = result.linkedNotes.cbegin(); it != result.linkedNotes.cend(); ++it)
                linked << it.key().sliced(canonicalVault.size() + 1);
            linked.sort();
            QCOMPARE(linked, expected.linked);
            QCOMPARE(result.totalFilesScanned, expected.files);
            QCOMPARE(result.nonUtf8Names, expected.nonUtf8);
            QCOMPARE(result.capReached, expected.capReached);
            QVERIFY(!result.cancelled);
        }
    }

    // Opens the vault through a link and with a slash at the end. Paths and ids must be the same
    // as for the real folder, so that a note's id does not depend on the way the vault was
    // reached. The sibling "vault2" shares the beginning of the vault's name, and its note must
    // not appear.
    void vaultReachedThroughALink()
    {
        QVERIFY(writeFile(vaultFile(u"Projects/plan.md"_qs), "p"));
        QVERIFY(QDir().mkdir(m_tmp->filePath(u"vault2"_qs)));
        QVERIFY(writeFile(m_tmp->filePath(u"vault2/other.md"_qs), "o"));
        const QString link = m_tmp->filePath(u"via-link"_qs);
        QVERIFY(QFile::link(m_vaultPath, link));

        const VaultScanResult result = scan(20000, {}, {}, CancelToken::create(), link + u"/"_qs);
        QCOMPARE(result.refs.size(), 1);
        QCOMPARE(result.refs.first().relativePath, u"Projects/plan.md"_qs);
        QCOMPARE(result.refs.first().noteId, u"path:Projects/plan.md"_qs);
        QCOMPARE(result.refs.first().absolutePath,
                 QFileInfo(m_vaultPath).canonicalFilePath() + u"/Projects/plan.md"_qs);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultScanner)
} // namespace tst_vaultscanner
#include "tst_vaultscanner.moc"
