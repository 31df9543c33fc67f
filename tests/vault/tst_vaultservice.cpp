/*
 * Runs a VaultService against real files: opening a vault, creating, renaming and deleting notes
 * and folders, refusing paths that lead out, and publishing the note index. init() builds a new
 * folder tree with links inside and outside the vault and opens it, so a test may damage the tree
 * freely. Most checks compare both what the service returned and what is on disk afterwards,
 * through contents() and snapshot(). Scans run in the global thread pool and their results arrive
 * through the main thread's events, so a test about refreshing must either wait on a signal spy or
 * call settleBackgroundWork() before it looks at the index.
 */
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "foundation/safefileops.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/vaultservice.h"

#include <cerrno>
#include <thread>

namespace tst_vaultservice {

namespace {

using TestFiles::writeFile;

// Opens through a link, so the bytes of alias.md are those of top.md. A file that cannot be opened
// gives a marker instead of an empty array, so it cannot pass for an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry below folder, links not followed: its path, its kind and, for a file,
// its bytes; for a link, where it leads.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    // The System filter is what makes the iterator list dangling links on Unix, and Hidden adds
    // dot names. Without the FollowSymlinks flag a link to a folder is listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(folder).relativeFilePath(path);
        // The link test has to come first: isDir() follows links, so a link to a folder would
        // otherwise be recorded as a folder and a changed link could go unnoticed.
        if (info.isSymLink())
            entries << relative + u" -> "_qs + info.symLinkTarget();
        else if (info.isDir())
            entries << relative + u"/"_qs;
        else
            entries << relative + u": "_qs + QString::fromUtf8(contents(path));
    }
    // The iterator gives entries in no set order; sorted, two snapshots of an unchanged tree
    // compare equal.
    entries.sort();
    return entries;
}

// Sorted, so that a comparison does not depend on the order of the index.
QStringList relativePaths(const QList<VaultNoteRef>& refs)
{
    QStringList paths;
    for (const VaultNoteRef& ref : refs)
        paths << ref.relativePath;
    paths.sort();
    return paths;
}

// Lets every scan under way finish and every result reach the main thread.
void settleBackgroundWork()
{
    // The order matters: once the pool is idle, the finished scans have posted their results, and
    // only then can handling the main thread's events deliver them all. The other way round, a
    // scan ending late would leave its result in the queue.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Looked up by key instead of written out, so the expected names hold in whatever language the
// texts are loaded.
QString untitled()
{
    return L10n::f(u"workspace.untitled_document"_qs);
}

QString newFolderName()
{
    return L10n::f(u"workspace.new_folder_name"_qs);
}

} // namespace

// Each test works on m_service, with m_vault open and active, unless it makes a service of its
// own. Operations take the vault as an argument, so a test can also aim them at a vault that is
// not the active one.
class TestVaultService : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<VaultService> m_service;
    QString m_root; // the temporary folder, canonical
    QString m_vaultPath; // m_root + "/vault"
    VaultDescriptor m_vault;

    QString inVault(const QString& relative) const { return m_vaultPath + u'/' + relative; }

    // Builds a ref by hand, without a scan. The relative path is the bare file name even for a
    // note in a subfolder, and the id is path-based even for top.md, which has a frontmatter id.
    // The rename tests expect "a/Renamed.md" and "top-id" from such refs, so the service must take
    // folder and id from the file itself.
    VaultNoteRef refFor(const QString& absolutePath) const
    {
        VaultNoteRef ref;
        ref.absolutePath = absolutePath;
        ref.relativePath = QFileInfo(absolutePath).fileName();
        ref.noteId = u"path:"_qs + ref.relativePath;
        ref.title = QFileInfo(absolutePath).completeBaseName();
        return ref;
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // vault/                  the vault
    //   top.md                with a frontmatter id
    //   a/note.md, a/deep/keep.md
    //   link -> outside       a folder link leading out
    //   out.md -> outside/secret.md
    //   alias.md -> top.md    a note link inside
    // outside/secret.md, outside/inner/x.md
    // vault2/x.md             a sibling whose name begins like the vault's
    void init()
    {
        // Replacing the pointer removes the previous test's folder from disk. By then cleanup()
        // has ended the service and the scans that could still be reading it.
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // The temporary path may itself run through a link. The tests compare the service's paths
        // with m_vaultPath as strings, so both have to start from the canonical form.
        m_root = QFileInfo(m_tmp->path()).canonicalFilePath();
        m_vaultPath = m_root + u"/vault"_qs;
        QVERIFY(writeFile(inVault(u"top.md"_qs), "---\nnote_id: top-id\n---\n# Top\n"));
        QVERIFY(writeFile(inVault(u"a/note.md"_qs), "# note\n"));
        QVERIFY(writeFile(inVault(u"a/deep/keep.md"_qs), "# keep\n"));
        QVERIFY(writeFile(m_root + u"/outside/secret.md"_qs, "secret\n"));
        QVERIFY(writeFile(m_root + u"/outside/inner/x.md"_qs, "x\n"));
        QVERIFY(writeFile(m_root + u"/vault2/x.md"_qs, "x2\n"));
        QVERIFY(QFile::link(m_root + u"/outside"_qs, inVault(u"link"_qs)));
        QVERIFY(QFile::link(m_root + u"/outside/secret.md"_qs, inVault(u"out.md"_qs)));
        QVERIFY(QFile::link(inVault(u"top.md"_qs), inVault(u"alias.md"_qs)));

        m_service = std::make_unique<VaultService>();
        // Opening starts no scan: the index stays empty until a test refreshes or changes
        // something in this vault.
        const auto opened = m_service->openVault(m_vaultPath, VaultEnumerationMode::indexedVault);
        QVERIFY(opened.has_value());
        m_vault = *opened;
    }

    void cleanup()
    {
        // The service goes first, then the work it left behind is drained, so no scan or queued
        // result carries over into the next test.
        m_service.reset();
        settleBackgroundWork();
    }

    // Opening

    void openVault()
    {
        VaultService service;
        QSignalSpy changed(&service, &VaultService::activeVaultChanged);
        const auto before = Timestamp::now();
        // The trailing slash is there to be dropped: the descriptor must carry the plain path, and
        // a display name of "vault" instead of an empty last component.
        const auto opened = service.openVault(m_vaultPath + u"/"_qs);
        QVERIFY(opened.has_value());
        QCOMPARE(opened->path, m_vaultPath);
        QCOMPARE(opened->displayName, u"vault"_qs);
        // Not strictly later, as both readings may fall on the same clock tick.
        QVERIFY(opened->lastOpenedAt >= before);
        QCOMPARE(service.activeVault(), std::optional<VaultDescriptor>(*opened));
        QCOMPARE(changed.count(), 1);
        QVERIFY(service.noteIndex().isEmpty());
    }

    void openVaultRefusesWhatIsNoFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("regular file") << u"vault/top.md"_qs;
        QTest::newRow("missing") << u"missing"_qs;
        QTest::newRow("empty") << QString();
    }

    void openVaultRefusesWhatIsNoFolder()
    {
        QFETCH(QString, path);
        // An empty path is passed on as it is. Joined to the root it would become the root folder
        // with a slash, which exists and would open.
        const QString full = path.isEmpty() ? QString() : m_root + u'/' + path;
        const auto opened = m_service->openVault(full);
        QVERIFY(!opened.has_value());
        QCOMPARE(opened.error(), VaultError::notADirectory(full));
        // A refused open leaves the vault from init() active.
        QCOMPARE(m_service->activeVault(), std::optional<VaultDescriptor>(m_vault));
    }

    // Creating notes

    void createNote_data()
    {
        // A null parent stands for no parent at all. The expected path shows the cleaning of the
        // name: blanks around it go, separators become "-", a NUL is dropped, and a name with
        // nothing usable left falls back to the untitled one.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("relativePath");

        QTest::newRow("blanks around") << u"  Plan  "_qs << QString() << u"Plan.md"_qs;
        QTest::newRow("line breaks and tabs around") << u"\n Plan\t"_qs << QString() << u"Plan.md"_qs;
        QTest::newRow("empty") << QString() << QString() << untitled() + u".md"_qs;
        QTest::newRow("blank") << u" \t "_qs << QString() << untitled() + u".md"_qs;
        QTest::newRow("dot") << u"."_qs << QString() << untitled() + u".md"_qs;
        QTest::newRow("dot dot") << u".."_qs << QString() << untitled() + u".md"_qs;
        QTest::newRow("extension alone") << u".md"_qs << QString() << untitled() + u".md"_qs;
        QTest::newRow("separators") << u"a/b:c"_qs << QString() << u"a-b-c.md"_qs;
        QTest::newRow("backslash") << u"x\\y"_qs << QString() << u"x-y.md"_qs;
        // Only the slash is replaced, giving "..-evil"; the two dots are harmless once they are no
        // longer a path component of their own.
        QTest::newRow("climbing name") << u"../evil"_qs << QString() << u"..-evil.md"_qs;
        QTest::newRow("NUL") << u"nul"_qs + QChar(u'\0') + u"name"_qs << QString() << u"nulname.md"_qs;
        QTest::newRow("md extension") << u"Idea.md"_qs << QString() << u"Idea.md"_qs;
        // Only a lower-case ".md" counts as the extension. "Idea.MD" is therefore kept whole as
        // the base name and gets ".md" added, while "Idea.md" above does not end up with two.
        QTest::newRow("upper-case extension") << u"Idea.MD"_qs << QString() << u"Idea.MD.md"_qs;
        QTest::newRow("existing parent") << u"Deep"_qs << u"a"_qs << u"a/Deep.md"_qs;
        QTest::newRow("missing parents") << u"Deep"_qs << u"x/y"_qs << u"x/y/Deep.md"_qs;
        // The parent is normalised before use, so the ref carries "x/y/Deep.md", without the dot
        // or the doubled slash.
        QTest::newRow("parent in loose form") << u"Deep"_qs << u"./x//y/"_qs << u"x/y/Deep.md"_qs;
        QTest::newRow("parent \".\"") << u"Deep"_qs << u"."_qs << u"Deep.md"_qs;
    }

    void createNote()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, relativePath);

        const auto ref = m_service->createNote(name, m_vault, parent.isNull() ? std::nullopt : std::optional(parent));
        // error() may only be read when there is no value, hence the empty message on success.
        QVERIFY2(ref.has_value(), qPrintable(ref ? QString() : ref.error().message));
        // Drops the folder and the three characters of ".md": "x/y/Deep.md" gives "Deep", and
        // "Idea.MD.md" gives "Idea.MD". The title and the heading written into the new file both
        // have to match this.
        const QString base = QFileInfo(relativePath).fileName().chopped(3);
        QCOMPARE(ref->relativePath, relativePath);
        QCOMPARE(ref->absolutePath, inVault(relativePath));
        QCOMPARE(ref->noteId, u"path:"_qs + relativePath);
        QCOMPARE(ref->title, base);
        QCOMPARE(contents(ref->absolutePath), (u"# "_qs + base + u"\n"_qs).toUtf8());
    }

    void createNoteTakesTheNextFreeNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("Plan") << u"Plan"_qs << u"Plan"_qs;
        QTest::newRow("untitled") << QString() << untitled();
    }

    void createNoteTakesTheNextFreeNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        const QStringList expected{base + u".md"_qs, base + u" 2.md"_qs, base + u" 3.md"_qs};
        // The same name is asked for three times. Numbering begins at 2, so "Plan" gives
        // "Plan.md", "Plan 2.md" and "Plan 3.md", and the heading follows the numbered name, not
        // the requested one.
        for (const QString& fileName : expected) {
            const auto ref = m_service->createNote(name, m_vault);
            QVERIFY(ref.has_value());
            QCOMPARE(ref->relativePath, fileName);
            QCOMPARE(contents(ref->absolutePath), (u"# "_qs + fileName.chopped(3) + u"\n"_qs).toUtf8());
        }
    }

    // A dangling link has a name too: a check that follows links would think the name
    // free and write where the link leads.
    void createNoteCountsADanglingLinkAsTaken()
    {
        const QString target = m_root + u"/outside/new.md"_qs;
        QVERIFY(QFile::link(target, inVault(u"Plan.md"_qs)));
        const auto ref = m_service->createNote(u"Plan"_qs, m_vault);
        QVERIFY(ref.has_value());
        QCOMPARE(ref->relativePath, u"Plan 2.md"_qs);
        QVERIFY(!QFileInfo::exists(target));
    }

    // Whatever the interleaving with another writer, no file is ever replaced.
    void createNoteRacingAnotherWriterNeverOverwrites()
    {
        constexpr int rounds = 30;
        QStringList racerFiles;
        std::thread racer([&] {
            for (int n = 1; n <= rounds; ++n) {
                // The same sequence of names the service tries, so that both writers compete for
                // the same files.
                const QString name = n == 1 ? u"Race.md"_qs : u"Race %1.md"_qs.arg(n);
                // Only names this thread really created are recorded; a failure means the service
                // had taken the name first. The list belongs to this thread until join().
                if (SafeFileOps::createFileExclusively(inVault(name), "racer\n"))
                    racerFiles << name;
            }
        });
        QList<VaultNoteRef> ours;
        for (int i = 0; i < rounds; ++i) {
            const auto ref = m_service->createNote(u"Race"_qs, m_vault);
            QVERIFY(ref.has_value());
            ours << *ref;
        }
        // Must come before racerFiles is read, as nothing else synchronises the two threads.
        racer.join();

        for (const QString& name : racerFiles)
            QCOMPARE(contents(inVault(name)), QByteArray("racer\n"));
        // Every name must have exactly one owner. If the racer won 18 names, the set has to end at
        // 18 + 30 = 48; a name claimed by both sides would already fail the check inside the loop.
        QSet<QString> names(racerFiles.cbegin(), racerFiles.cend());
        for (const VaultNoteRef& ref : ours) {
            QCOMPARE(contents(ref.absolutePath), (u"# "_qs + ref.title + u"\n"_qs).toUtf8());
            QVERIFY(!names.contains(ref.relativePath));
            names.insert(ref.relativePath);
        }
        QCOMPARE(names.size(), racerFiles.size() + rounds);
    }

    // Creating folders

    void createFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("plain") << u"Projects"_qs << QString() << u"Projects"_qs;
        QTest::newRow("blank") << u"  "_qs << QString() << newFolderName();
        QTest::newRow("dot dot") << u".."_qs << QString() << newFolderName();
        QTest::newRow("separators") << u"x/y"_qs << QString() << u"x-y"_qs;
        QTest::newRow("missing parents") << u"c"_qs << u"p/q"_qs << u"p/q/c"_qs;
        // Asking for a folder that exists succeeds and returns the same folder, where a note would
        // get a number.
        QTest::newRow("existing folder") << u"deep"_qs << u"a"_qs << u"a/deep"_qs;
    }

    void createFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, relativePath);
        const QStringList before = snapshot(m_vaultPath);
        const auto created =
            m_service->createFolder(name, m_vault, parent.isNull() ? std::nullopt : std::optional(parent));
        QVERIFY2(created.has_value(), qPrintable(created ? QString() : created.error().message));
        QVERIFY(QFileInfo(inVault(relativePath)).isDir());
        QVERIFY(snapshot(m_vaultPath).contains(relativePath + u"/"_qs));
        // Entries include file bytes and link targets, so this also shows that nothing already
        // there was altered, which matters most for the existing folder.
        for (const QString& entry : before)
            QVERIFY(snapshot(m_vaultPath).contains(entry));
    }

    void createFolderOverAFileFails()
    {
        // Only an existing folder is accepted under a taken name. A file there is an error, and
        // neither a numbered folder is made nor the file touched.
        const auto created = m_service->createFolder(u"top.md"_qs, m_vault);
        QVERIFY(!created.has_value());
        QCOMPARE(created.error().code, EEXIST);
        QCOMPARE(contents(inVault(u"top.md"_qs)), QByteArray("---\nnote_id: top-id\n---\n# Top\n"));
    }

    // Renaming and deleting notes

    void renameNote_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QString>("noteId");
        QTest::newRow("new name") << u"a/note.md"_qs << u"Renamed"_qs << u"a/Renamed.md"_qs << u"path:a/Renamed.md"_qs;
        // The note's present name counts as taken by the note itself, so renaming it to "note"
        // moves it to "note 2". A blank name falls back to the present name, not to the untitled
        // one, and ends the same way.
        QTest::newRow("own name") << u"a/note.md"_qs << u"note"_qs << u"a/note 2.md"_qs << u"path:a/note 2.md"_qs;
        QTest::newRow("blank takes own name")
            << u"a/note.md"_qs << u" "_qs << u"a/note 2.md"_qs << u"path:a/note 2.md"_qs;
        // An id from the frontmatter travels with the file's text, while a path-based id changes
        // with the path, as in the rows above.
        QTest::newRow("frontmatter id stays") << u"top.md"_qs << u"Moved.md"_qs << u"Moved.md"_qs << u"top-id"_qs;
        QTest::newRow("taken name") << u"top.md"_qs << u"alias"_qs << u"alias 2.md"_qs << u"top-id"_qs;
    }

    void renameNote()
    {
        QFETCH(QString, source);
        QFETCH(QString, newName);
        QFETCH(QString, relativePath);
        QFETCH(QString, noteId);
        const QByteArray bytes = contents(inVault(source));
        const QByteArray aliasBytes = contents(inVault(u"alias.md"_qs));

        const auto ref = m_service->renameNote(refFor(inVault(source)), m_vault, newName);
        QVERIFY2(ref.has_value(), qPrintable(ref ? QString() : ref.error().message));
        QCOMPARE(ref->relativePath, relativePath);
        QCOMPARE(ref->absolutePath, inVault(relativePath));
        QCOMPARE(ref->noteId, noteId);
        QVERIFY(!QFileInfo::exists(inVault(source)));
        QCOMPARE(contents(inVault(relativePath)), bytes);
        // alias.md leads to top.md by its old path, so after that note is renamed the link dangles
        // and there are no bytes to compare.
        if (source != u"top.md")
            QCOMPARE(contents(inVault(u"alias.md"_qs)), aliasBytes);
    }

    void renameNoteSkipsADanglingLink()
    {
        const QString target = m_root + u"/outside/new.md"_qs;
        QVERIFY(QFile::link(target, inVault(u"a/Plan.md"_qs)));
        const auto ref = m_service->renameNote(refFor(inVault(u"a/note.md"_qs)), m_vault, u"Plan"_qs);
        QVERIFY(ref.has_value());
        QCOMPARE(ref->relativePath, u"a/Plan 2.md"_qs);
        // Asks about the link itself; exists() would follow it and say false even though the link
        // is still there.
        QVERIFY(QFileInfo(inVault(u"a/Plan.md"_qs)).isSymLink());
        QVERIFY(!QFileInfo::exists(target));
    }

    void deleteNote()
    {
        const auto deleted = m_service->deleteNote(refFor(inVault(u"a/note.md"_qs)), m_vault);
        QVERIFY(deleted.has_value());
        QVERIFY(!QFileInfo::exists(inVault(u"a/note.md"_qs)));
        QVERIFY(QFileInfo::exists(inVault(u"a/deep/keep.md"_qs)));

        // The ref is now stale. Deleting through it again must report the missing file, not
        // succeed quietly.
        const auto again = m_service->deleteNote(refFor(inVault(u"a/note.md"_qs)), m_vault);
        QVERIFY(!again.has_value());
        QCOMPARE(again.error().code, ENOENT);
    }

    // A link is an entry of its own: deleting it leaves what it leads to.
    void deleteNoteRemovesALinkNotItsTarget()
    {
        const auto deleted = m_service->deleteNote(refFor(inVault(u"alias.md"_qs)), m_vault);
        QVERIFY(deleted.has_value());
        QVERIFY(!QFileInfo(inVault(u"alias.md"_qs)).isSymLink());
        QCOMPARE(contents(inVault(u"top.md"_qs)), QByteArray("---\nnote_id: top-id\n---\n# Top\n"));
    }

    // Renaming and deleting folders

    void renameFolder()
    {
        const auto renamed = m_service->renameFolder(u"a"_qs, m_vault, u"b"_qs);
        QVERIFY(renamed.has_value());
        QCOMPARE(contents(inVault(u"b/deep/keep.md"_qs)), QByteArray("# keep\n"));
        QVERIFY(!QFileInfo::exists(inVault(u"a"_qs)));
    }

    // Folders are not numbered as notes are: a taken name is refused. Blank and ".." fall back to
    // the folder's present name, "a", which is taken by the folder itself.
    void renameFolderOntoATakenNameFails_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::newRow("sibling folder") << u"b"_qs;
        QTest::newRow("own name") << u"a"_qs;
        QTest::newRow("blank takes own name") << u"  "_qs;
        QTest::newRow("dot dot takes own name") << u".."_qs;
        QTest::newRow("sibling file") << u"top.md"_qs;
    }

    void renameFolderOntoATakenNameFails()
    {
        QFETCH(QString, newName);
        // Made for the sibling row but present in all of them; it has to exist before the snapshot
        // is taken.
        QVERIFY(QDir(m_vaultPath).mkdir(u"b"_qs));
        const QStringList before = snapshot(m_root);
        const auto renamed = m_service->renameFolder(u"a"_qs, m_vault, newName);
        QVERIFY(!renamed.has_value());
        QCOMPARE(renamed.error().code, EEXIST);
        QCOMPARE(snapshot(m_root), before);
    }

    void deleteFolder()
    {
        // The folder is not empty, so this covers removal with everything in it.
        const auto deleted = m_service->deleteFolder(u"a"_qs, m_vault);
        QVERIFY(deleted.has_value());
        QVERIFY(!QFileInfo::exists(inVault(u"a"_qs)));
        QVERIFY(QFileInfo::exists(inVault(u"top.md"_qs)));
    }

    // Links inside a deleted folder go with it; what they lead to stays.
    void deleteFolderDoesNotFollowLinksInside()
    {
        QVERIFY(QFile::link(m_root + u"/outside"_qs, inVault(u"a/escape"_qs)));
        QVERIFY(QFile::link(m_root + u"/outside/secret.md"_qs, inVault(u"a/deep/secret.md"_qs)));
        const QStringList outside = snapshot(m_root + u"/outside"_qs);
        const auto deleted = m_service->deleteFolder(u"a"_qs, m_vault);
        QVERIFY(deleted.has_value());
        QVERIFY(!QFileInfo::exists(inVault(u"a"_qs)));
        QCOMPARE(snapshot(m_root + u"/outside"_qs), outside);
    }

    void folderOperationsNeedAFolder_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("delete") << false;
        QTest::newRow("rename") << true;
    }

    void folderOperationsNeedAFolder()
    {
        QFETCH(bool, rename);
        const QStringList before = snapshot(m_root);
        // top.md exists and lies inside the vault, so the refusal can only come from its not being
        // a folder.
        const auto result = rename ? m_service->renameFolder(u"top.md"_qs, m_vault, u"x"_qs)
                                   : m_service->deleteFolder(u"top.md"_qs, m_vault);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, ENOTDIR);
        QCOMPARE(snapshot(m_root), before);
    }

    // Confinement

    void refusesPathsLeadingOut_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");

        // Paths that name no entry strictly inside the vault.
        const QStringList everywhere{u"../x"_qs,      u"/etc/passwd"_qs, u"a/../../b"_qs,  u".."_qs,       u"a/.."_qs,
                                     u"../vault2"_qs, u"link"_qs,        u"link/inner"_qs, u"a/../link"_qs};
        // The vault itself: a fine parent for something new, never a target.
        const QStringList vaultItself{QString(), u"."_qs, u"./"_qs, u"/"_qs};
        for (const QString& operation :
             {u"deleteFolder"_qs, u"renameFolder"_qs, u"createNote"_qs, u"createFolder"_qs}) {
            // These are refused for all four operations. "../vault2" begins with the vault's own
            // path as a string, so a bare prefix comparison would let it through; "link" lies
            // inside by name but leads outside; "a/.." comes back to the vault itself.
            QStringList paths = everywhere;
            // createFolder ends in "Folder" too but takes the path as a parent, so it is left out.
            // That makes 4 × 9 + 2 × 4 = 44 rows.
            if (operation.endsWith(u"Folder") && !operation.startsWith(u"create"))
                paths += vaultItself;
            for (const QString& path : paths)
                QTest::addRow("%s \"%s\"", qPrintable(operation), qPrintable(path)) << operation << path;
        }
    }

    void refusesPathsLeadingOut()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        // Taken of the whole temporary folder, not just the vault, so that a change in outside or
        // vault2 shows as well.
        const QStringList before = snapshot(m_root);
        QSignalSpy changed(m_service.get(), &VaultService::noteIndexChanged);
        m_service->refreshActiveVault();
        // The result is delivered by the event loop, which wait() runs, so the signal cannot slip
        // by before the wait begins. Seeing one refresh arrive first proves that the spy works and
        // gives the zero count at the end its meaning.
        QVERIFY(changed.wait(10000));
        changed.clear();

        // Starts out as success, so an operation that wrongly goes through leaves it that way and
        // fails the check below. createNote returns another value type, so only its error is
        // carried over.
        std::expected<void, FileError> result;
        if (operation == u"deleteFolder")
            result = m_service->deleteFolder(path, m_vault);
        else if (operation == u"renameFolder")
            result = m_service->renameFolder(path, m_vault, u"renamed"_qs);
        else if (operation == u"createFolder")
            result = m_service->createFolder(u"new"_qs, m_vault, path);
        else if (const auto ref = m_service->createNote(u"new"_qs, m_vault, path); !ref)
            result = std::unexpected(ref.error());
        QVERIFY(!result.has_value());
        QVERIFY2(result.error().code == EINVAL || result.error().code == EPERM, qPrintable(result.error().message));
        QCOMPARE(snapshot(m_root), before);
        // A failed operation refreshes nothing.
        settleBackgroundWork();
        QCOMPARE(changed.count(), 0);
    }

    void refusesNoteRefsLeadingOut_data()
    {
        QTest::addColumn<QString>("absolutePath");
        QTest::addColumn<bool>("rename");
        const QStringList paths{
            u"%1/outside/secret.md"_qs,
            u"%1/vault/../outside/secret.md"_qs,
            u"%1/vault/link/secret.md"_qs,
            u"%1/vault/out.md"_qs,
            u"%1/vault2/x.md"_qs,
            u"secret.md"_qs,
            u"vault/top.md"_qs,
            u"%1/vault"_qs,
            u"%1/vault/"_qs,
            u"%1/vault/a/.."_qs,
            u"%1/vault/."_qs,
            QString(),
            u"%1/vault/a/deep/../../../outside/secret.md"_qs,
        };
        for (const bool rename : {false, true})
            for (const QString& path : paths)
                QTest::addRow("%s \"%s\"", rename ? "rename" : "delete", qPrintable(path))
                    << (path.contains(u"%1") ? path.arg(m_root) : path) << rename;
    }

    void refusesNoteRefsLeadingOut()
    {
        QFETCH(QString, absolutePath);
        QFETCH(bool, rename);
        const QStringList before = snapshot(m_root);
        VaultNoteRef ref;
        ref.absolutePath = absolutePath;
        // The other fields look like those of an ordinary note, so a refusal has to rest on
        // absolutePath.
        ref.relativePath = u"x.md"_qs;
        ref.noteId = u"path:x.md"_qs;

        std::expected<void, FileError> result;
        if (!rename)
            result = m_service->deleteNote(ref, m_vault);
        else if (const auto renamed = m_service->renameNote(ref, m_vault, u"stolen"_qs); !renamed)
            result = std::unexpected(renamed.error());
        QVERIFY(!result.has_value());
        QVERIFY2(result.error().code == EINVAL || result.error().code == EPERM, qPrintable(result.error().message));
        QCOMPARE(snapshot(m_root), before);
    }

    // Refreshing

    void refreshPublishesTheNotes()
    {
        QSignalSpy changed(m_service.get(), &VaultService::noteIndexChanged);
        m_service->refreshActiveVault();
        QVERIFY(changed.wait(10000));
        // alias.md is listed because it leads to a note inside the vault; out.md and what lies
        // behind link are absent because they lead out of it.
        QCOMPARE(relativePaths(m_service->noteIndex()),
                 (QStringList{u"a/deep/keep.md"_qs, u"a/note.md"_qs, u"alias.md"_qs, u"top.md"_qs}));
    }

    void operationOnTheActiveVaultRefreshes()
    {
        QSignalSpy changed(m_service.get(), &VaultService::noteIndexChanged);
        // No refresh is asked for here: a successful change to the active vault starts one by
        // itself.
        QVERIFY(m_service->createNote(u"Fresh"_qs, m_vault).has_value());
        QVERIFY(changed.wait(10000));
        QVERIFY(relativePaths(m_service->noteIndex()).contains(u"Fresh.md"_qs));
    }

    void operationOnAnotherVaultDoesNotRefresh()
    {
        // Described but never opened, so m_vault stays the active vault while the note is written
        // next door.
        const VaultDescriptor other = VaultDescriptor::from(m_root + u"/vault2"_qs, VaultEnumerationMode::indexedVault);
        QSignalSpy changed(m_service.get(), &VaultService::noteIndexChanged);
        QVERIFY(m_service->createNote(u"Elsewhere"_qs, other).has_value());
        QVERIFY(QFileInfo::exists(m_root + u"/vault2/Elsewhere.md"_qs));
        settleBackgroundWork();
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_service->noteIndex().isEmpty());
    }

    void scanOfAPreviousVaultIsNotPublished()
    {
        QSignalSpy changed(m_service.get(), &VaultService::noteIndexChanged);
        m_service->refreshActiveVault();
        // The scan of the first vault is complete; its result has not reached the main
        // thread yet when the second vault opens.
        QThreadPool::globalInstance()->waitForDone();
        // Waiting for the pool handles no events, so the first vault's result is still queued here
        // and gets delivered only by the settling below, when another vault is active. It must
        // then be dropped.
        QVERIFY(m_service->openVault(m_root + u"/vault2"_qs).has_value());
        settleBackgroundWork();
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_service->noteIndex().isEmpty());

        // Dropping the stale result must not block later ones: a new refresh publishes the second
        // vault's note and nothing from the first.
        m_service->refreshActiveVault();
        QVERIFY(changed.wait(10000));
        QCOMPARE(relativePaths(m_service->noteIndex()), QStringList{u"x.md"_qs});
    }

    void olderRefreshFinishingLastIsNotPublished()
    {
        QSignalSpy changed(m_service.get(), &VaultService::noteIndexChanged);
        m_service->refreshActiveVault();
        // The first scan ends here, before later.md exists, but its result stays queued because no
        // events are handled. The second refresh then starts while the older result is still
        // undelivered.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(writeFile(inVault(u"later.md"_qs), "later\n"));
        m_service->refreshActiveVault();
        QVERIFY(changed.wait(10000));
        // The wait above returns after the first signal; settling gives a second one the chance to
        // show up, so that a count of 1 really means the older result was dropped.
        settleBackgroundWork();
        QCOMPARE(changed.count(), 1);
        QVERIFY(relativePaths(m_service->noteIndex()).contains(u"later.md"_qs));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultService)
} // namespace tst_vaultservice
#include "tst_vaultservice.moc"
