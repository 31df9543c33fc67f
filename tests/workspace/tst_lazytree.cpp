/*
 * Checks how a workspace model fills a vault's folder tree one folder at a time, how file-system
 * events and a real watcher update it, and, towards the end, how an indexed vault reloads on
 * events. A test builds a temporary folder, opens it in a model, changes the disk or hands over an
 * event, drains pending work and compares ids or paths. Small helpers turn the nested tree into
 * plain lists for those comparisons. Settings, search index and watcher hook are shared by the
 * whole process, so they are reset around the tests. Where a hand-made event must be the sole
 * cause of a change, the watcher is stopped first.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_lazytree {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

// Long enough for a loaded machine; the conditions are met within about a second.
constexpr int eventTimeout = 20000;

// Searches depth first from the given node. Ids are paths relative to the vault and the root's id
// is empty, so an empty id returns the root at once, while "Sub/Inner" is found among the children
// of Sub. The result is a copy: it does not follow later changes of the tree and has to be looked
// up again after each drain. An id below a folder that has not been listed yet gives nothing.
std::optional<LazyFolderNode> nodeAt(const std::optional<LazyFolderNode>& root, const QString& id)
{
    if (!root)
        return std::nullopt;
    if (root->id == id)
        return root;
    if (root->children) {
        for (const LazyFolderNode& child : *root->children) {
            if (auto found = nodeAt(child, id))
                return found;
        }
    }
    return std::nullopt;
}

// The ids of a folder's listed entries, or "<unlisted>".
QStringList entries(const WorkspaceViewModel& model, const QString& id)
{
    const auto node = nodeAt(model.lazyTreeRoot(), id);
    // A missing node gets a marker of its own, so that it cannot pass for a folder that was listed
    // and found empty.
    if (!node)
        return {u"<missing>"_qs};
    // Unset children mean that the folder has not been listed; an empty list means that it was
    // listed and holds nothing, and that one goes through to the loop and gives an empty result. A
    // folder being listed again counts as unlisted too, whatever entries it has at that moment.
    if (!node->children || node->isLoading)
        return {u"<unlisted>"_qs};
    QStringList ids;
    for (const LazyFolderNode& child : *node->children)
        ids << child.id;
    return ids;
}

// Keeps the order of the notes, so comparisons with the result check the sorting as well as the
// set of notes.
QStringList relativePaths(const QList<VaultNoteRef>& notes)
{
    QStringList paths;
    for (const VaultNoteRef& note : notes)
        paths << note.relativePath;
    return paths;
}

// Opens the folder as a lazy vault and lists the given folders, parents first.
bool openLazy(WorkspaceViewModel& model, const QString& folder, const QStringList& listed = {})
{
    model.openVault(folder, VaultEnumerationMode::lazyTree);
    drain();
    // A folder has a node once the listing of its parent is stored, hence the drain after each
    // step: "Sub/Inner" can be looked up after "Sub" has been listed and not before. An id that is
    // not in the tree ends the helper with false.
    for (const QString& id : listed) {
        const auto node = nodeAt(model.lazyTreeRoot(), id);
        if (!node)
            return false;
        model.loadChildren(*node);
        drain();
    }
    return entries(model, QString()) != QStringList{u"<unlisted>"_qs};
}

} // namespace

class TestLazyTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init()
    {
        // The settings outlive a test, so without this the skip list that
        // listingShowsFoldersThenNotes sets would also hide folders in the tests after it.
        AppSettings::shared().setVaultScanSkipFolders(AppSettings::defaultSkipFolders());
        SearchIndex::shared().disable();
    }
    void cleanup()
    {
        // The hooks set below capture local semaphores of their test by reference, and those are
        // gone by the time this runs. A hook left in place would be called by the watcher of the
        // next test and touch dead objects.
        VaultFSEventWatcher::setFolderWatchHookForTesting({});
        drain();
    }

    // --- Listing

    void nothingToListForAFileOrWithoutVault()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        QSignalSpy treeSpy(&model, &WorkspaceViewModel::lazyTreeRootChanged);
        // The node is made by hand, because without a vault the model has no tree to take one
        // from.
        model.loadChildren(LazyFolderNode::folder(QString(), u"x"_qs, dir.path()));
        drain();
        QCOMPARE(treeSpy.count(), 0);

        QVERIFY(openLazy(model, dir.path()));
        const LazyFolderNode root = *model.lazyTreeRoot();
        treeSpy.clear();
        model.loadChildren(root.children->first()); // a.md
        drain();
        // Loading a folder changes the tree as soon as the folder is marked as loading, so a count
        // of zero shows that a note is not even marked, let alone listed.
        QCOMPARE(treeSpy.count(), 0);
        QCOMPARE(*model.lazyTreeRoot(), root);
    }

    void listingShowsFoldersThenNotes()
    {
        QTemporaryDir dir;
        for (const QString& path :
             {u"b.md"_qs, u"A.md"_qs, u"C.MD"_qs, u"notes.txt"_qs, u".hidden.md"_qs, u"zeta/x.md"_qs, u"Alpha/y.md"_qs,
              u"node_modules/z.md"_qs, u".git/HEAD"_qs, u"Custom/skip.md"_qs})
            QVERIFY(writeFile(dir.filePath(path), "x"));
        // This replaces the default list. The folder .git is not named here and is still absent
        // from the entries expected below, as is .hidden.md, so names with a leading dot are left
        // out without the help of this setting.
        AppSettings::shared().setVaultScanSkipFolders({u"node_modules"_qs, u"Custom"_qs});
        // The watcher reports what changed in a folder since it began watching, by the
        // kernel's coarse clock; let that clock move past the writes above so that they
        // are not reported as news when the background watcher reaches their folders.
        QThread::msleep(30);
        WorkspaceViewModel model;
        QList<bool> loading; // the root's loading flag at each change of the tree
        // The flag is recorded at the moment of each signal, because the loading state in between
        // is gone once the drain returns.
        connect(&model, &WorkspaceViewModel::lazyTreeRootChanged, this, [&] {
            if (model.lazyTreeRoot())
                loading << model.lazyTreeRoot()->isLoading;
        });
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        // Opening returns before the root is listed; the entries arrive during the drain.
        QCOMPARE(entries(model, QString()), QStringList{u"<unlisted>"_qs});
        drain();
        // The three changes are the bare root, the root marked as loading, and the root with its
        // entries.
        QCOMPARE(loading, QList<bool>({false, true, false}));
        // Folders come before notes, and case does not count within either group: by character
        // code C.MD (67) would stand before b.md (98). C.MD also shows that the extension is
        // matched in either case, while notes.txt is left out.
        QCOMPARE(entries(model, QString()), QStringList({u"Alpha"_qs, u"zeta"_qs, u"A.md"_qs, u"b.md"_qs, u"C.MD"_qs}));
        const LazyFolderNode alpha = (*model.lazyTreeRoot()->children)[0];
        QVERIFY(!alpha.isLeaf);
        QVERIFY(!alpha.children);
        QCOMPARE(alpha.absolutePath, dir.filePath(u"Alpha"_qs));
        const LazyFolderNode note = (*model.lazyTreeRoot()->children)[2];
        QVERIFY(note.isLeaf);
        // A note has an empty list of children rather than an unset one, which sets it apart from
        // a folder still to be listed, such as Alpha above.
        QCOMPARE(note.children, std::optional<QList<LazyFolderNode>>(QList<LazyFolderNode>()));

        model.loadChildren(alpha);
        // The mark is set within loadChildren itself, before any pending work has run.
        QVERIFY(nodeAt(model.lazyTreeRoot(), u"Alpha"_qs)->isLoading);
        drain();
        QCOMPARE(entries(model, u"Alpha"_qs), QStringList({u"Alpha/y.md"_qs}));
    }

    void vanishedFolderShowsEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/a.md"_qs), "a"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path()));
        model.fsWatcher()->stop(); // only the listing itself
        QVERIFY(QDir(dir.filePath(u"Sub"_qs)).removeRecursively());
        // With the watcher stopped, the tree still has the node for Sub although the folder is
        // gone. Listing it has to end in an empty list; a folder left marked as loading would read
        // as "<unlisted>" below.
        model.loadChildren(*nodeAt(model.lazyTreeRoot(), u"Sub"_qs));
        drain();
        QCOMPARE(entries(model, u"Sub"_qs), QStringList());
    }

    void listingOfAnotherVaultIsDropped()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(writeFile(first.filePath(u"Sub/old.md"_qs), "a"));
        QVERIFY(writeFile(second.filePath(u"Sub/new.md"_qs), "b"));
        // The watcher reports what changed in a folder since it began watching, by the
        // kernel's coarse clock; let that clock move past the writes above so that they
        // are not reported as news when the background watcher reaches their folders.
        QThread::msleep(30);
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, first.path()));
        model.loadChildren(*nodeAt(model.lazyTreeRoot(), u"Sub"_qs)); // still under way below
        model.openVault(second.path(), VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE(model.lazyTreeRoot()->absolutePath, second.path());
        QCOMPARE(entries(model, QString()), QStringList({u"Sub"_qs}));
        // Both vaults have a folder with the id "Sub", so a late result matched by id alone would
        // put the first vault's listing under the second vault's folder. Staying unlisted shows
        // that it was dropped.
        QCOMPARE(entries(model, u"Sub"_qs), QStringList{u"<unlisted>"_qs});
    }

    void listingAfterSwitchingToIndexedIsDropped()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/a.md"_qs), "a"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path()));
        QSignalSpy treeSpy(&model, &WorkspaceViewModel::lazyTreeRootChanged);
        model.loadChildren(*nodeAt(model.lazyTreeRoot(), u"Sub"_qs));
        model.switchMode(VaultEnumerationMode::indexedVault);
        drain();
        QVERIFY(!model.lazyTreeRoot());
        QCOMPARE(treeSpy.count(), 2); // marked loading, then removed: the listing stored nothing
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList({u"Sub/a.md"_qs}));
    }

    void latestListingWins()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path()));
        model.fsWatcher()->stop(); // only the two listings
        const LazyFolderNode root = *model.lazyTreeRoot();
        model.loadChildren(root);
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "b"));
        // The first listing may run before or after b.md is written, so its result may lack the
        // note. The second one starts after the write and is sure to see it; whichever finishes
        // last, its entries are the ones that must remain.
        model.loadChildren(root);
        drain();
        QCOMPARE(entries(model, QString()), QStringList({u"a.md"_qs, u"b.md"_qs}));
    }

    // --- File-system events in lazy mode

    void eventsRelistTheFolderThatHoldsTheChange_data()
    {
        // A row fills either "create" or "remove". The event path is relative to the vault and
        // empty for the vault folder itself, and "folder" is the one whose entries are compared
        // afterwards, empty for the root. The test lists the root and Sub beforehand, but neither
        // Other nor Sub/Inner.
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("eventPath");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("file in a listed folder")
            << "Sub/new.md" << QString() << "Sub/new.md"
            << "Sub" << QStringList({u"Sub/Inner"_qs, u"Sub/a.md"_qs, u"Sub/new.md"_qs});
        QTest::newRow("file at the top") << "top.md" << QString() << "top.md" << QString()
                                         << QStringList({u"Other"_qs, u"Sub"_qs, u"top.md"_qs});
        QTest::newRow("file in an unlisted folder") << "Other/new.md" << QString() << "Other/new.md"
                                                    << "Other" << QStringList({u"Other/new.md"_qs});
        // Deep has no node when the event comes, so the change is taken to the nearest folder that
        // the tree knows: from Sub/Inner/Deep/x.md up to Sub/Inner, which then shows Deep as its
        // entry.
        QTest::newRow("deeper in an unlisted folder") << "Sub/Inner/Deep/x.md" << QString() << "Sub/Inner/Deep/x.md"
                                                      << "Sub/Inner" << QStringList({u"Sub/Inner/Deep"_qs});
        // The event names Sub, which has a node but is gone from the disk. Its parent has to be
        // listed again, which leaves Other at the top.
        QTest::newRow("removed folder leaves its parent") << QString() << "Sub"
                                                          << "Sub" << QString() << QStringList({u"Other"_qs});
        QTest::newRow("removed file") << QString() << "Sub/a.md"
                                      << "Sub/a.md"
                                      << "Sub" << QStringList({u"Sub/Inner"_qs});
        QTest::newRow("the vault folder itself")
            << "top.md" << QString() << "" << QString() << QStringList({u"Other"_qs, u"Sub"_qs, u"top.md"_qs});
    }
    void eventsRelistTheFolderThatHoldsTheChange()
    {
        QFETCH(QString, create);
        QFETCH(QString, remove);
        QFETCH(QString, eventPath);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/a.md"_qs), "a"));
        QVERIFY(QDir().mkpath(dir.filePath(u"Sub/Inner"_qs)));
        QVERIFY(QDir().mkpath(dir.filePath(u"Other"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path(), {u"Sub"_qs}));
        model.fsWatcher()->stop(); // the event below stands for the watcher's

        if (!create.isEmpty())
            QVERIFY(writeFile(dir.filePath(create), "x"));
        if (!remove.isEmpty()) {
            const QString path = dir.filePath(remove);
            QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        const QString path = eventPath.isEmpty() ? dir.path() : dir.filePath(eventPath);
        const auto event =
            remove.isEmpty() ? VaultFSEventWatcher::Event::created(path) : VaultFSEventWatcher::Event::removed(path);
        model.handleFSEvent(event, VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE(entries(model, folder), expected);
    }

    void aFolderReplacedIsListedAgainBelow_data()
    {
        QTest::addColumn<QString>("eventPath");
        QTest::newRow("the folder") << "A";
        // What the watcher reports when it lost changes (its queue overflowed).
        QTest::newRow("the vault folder") << "";
    }
    void aFolderReplacedIsListedAgainBelow()
    {
        // Another program moves a folder away and a prepared one in under its name: the
        // events name the folder, not the entries of the folders below it.
        QFETCH(QString, eventPath);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"vault/A/Inner/old.md"_qs), "x"));
        QVERIFY(writeFile(dir.filePath(u"prepared/Inner/new.md"_qs), "x"));
        // The vault is a folder inside the temporary one, so that the prepared folder and the one
        // moved away lie outside the vault but on the same file system, where a rename is enough
        // to swap them.
        const QString vault = dir.filePath(u"vault"_qs);
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, vault, {u"A"_qs, u"A/Inner"_qs}));
        model.fsWatcher()->stop(); // the event below stands for the watcher's
        QVERIFY(QDir().rename(vault + u"/A"_qs, dir.filePath(u"A.old"_qs)));
        QVERIFY(QDir().rename(dir.filePath(u"prepared"_qs), vault + u"/A"_qs));

        const QString path = eventPath.isEmpty() ? vault : vault + u'/' + eventPath;
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(path), VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE(entries(model, u"A"_qs), QStringList({u"A/Inner"_qs}));
        // The old and the new A both hold a folder called Inner, so listing A again gives the same
        // ids as before. Had the listing below it been kept, old.md would still show here; new.md
        // proves that Inner was listed again too.
        QCOMPARE(entries(model, u"A/Inner"_qs), QStringList({u"A/Inner/new.md"_qs}));
    }

    void renamedItemIsFollowedByBothPaths()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"A/x.md"_qs), "x"));
        QVERIFY(QDir().mkpath(dir.filePath(u"B"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path(), {u"A"_qs, u"B"_qs}));
        model.fsWatcher()->stop(); // the event below stands for the watcher's
        QVERIFY(QFile::rename(dir.filePath(u"A/x.md"_qs), dir.filePath(u"B/y.md"_qs)));
        // One event carries both paths, and their parents differ: A has to lose x.md and B has to
        // gain y.md, so both folders are listed again.
        model.handleFSEvent(VaultFSEventWatcher::Event::renamed(dir.filePath(u"A/x.md"_qs), dir.filePath(u"B/y.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE(entries(model, u"A"_qs), QStringList());
        QCOMPARE(entries(model, u"B"_qs), QStringList({u"B/y.md"_qs}));
    }

    void watcherBringsChangesIntoTheTree_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("folder");
        QTest::newRow("top, only the root listed") << QStringList() << "top.md" << QString();
        QTest::newRow("top, a sub-folder listed too") << QStringList({u"Sub"_qs}) << "top.md" << QString();
        QTest::newRow("listed sub-folder") << QStringList({u"Sub"_qs}) << "Sub/new.md"
                                           << "Sub";
        QTest::newRow("unlisted sub-folder") << QStringList() << "Sub/new.md"
                                             << "Sub";
        QTest::newRow("new folder") << QStringList({u"Sub"_qs}) << "Sub/Fresh/n.md"
                                    << "Sub";
    }
    void watcherBringsChangesIntoTheTree()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, create);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/a.md"_qs), "a"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path(), listed));
        QVERIFY(model.fsWatcher() && model.fsWatcher()->isRunning());

        QVERIFY(writeFile(dir.filePath(create), "x"));
        // The entry to wait for is the one directly inside the folder, not the created file. For
        // "Sub/Fresh/n.md" and the folder "Sub" the sections 0 to 1 give "Sub/Fresh"; for "top.md"
        // and the root, section 0 gives "top.md".
        const QString id = create.section(u'/', 0, folder.isEmpty() ? 0 : folder.count(u'/') + 1);
        // The change comes from the real watcher on its own time, so the tree is polled. A folder
        // that was not listed reads as "<unlisted>" until the event has had it listed.
        QTRY_VERIFY_WITH_TIMEOUT(entries(model, folder).contains(id), eventTimeout);
    }

    void relistingAFolderKeepsTheListingsBelowIt()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/Inner/a.md"_qs), "a"));
        QVERIFY(writeFile(dir.filePath(u"Gone/b.md"_qs), "b"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path(), {u"Sub"_qs, u"Sub/Inner"_qs, u"Gone"_qs}));
        model.fsWatcher()->stop(); // the event below stands for the watcher's
        drain();
        QVERIFY(writeFile(dir.filePath(u"top.md"_qs), "x"));
        QVERIFY(QDir(dir.filePath(u"Gone"_qs)).removeRecursively());

        model.handleFSEvent(VaultFSEventWatcher::Event::created(dir.filePath(u"top.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        // The event has the root listed again. Gone disappears along with its own listing, while
        // Sub and Sub/Inner keep theirs, as the next two comparisons show; without that, an
        // unrelated change at the top would collapse folders already loaded.
        QCOMPARE(entries(model, QString()), QStringList({u"Sub"_qs, u"top.md"_qs}));
        QCOMPARE(entries(model, u"Sub"_qs), QStringList({u"Sub/Inner"_qs}));
        QCOMPARE(entries(model, u"Sub/Inner"_qs), QStringList({u"Sub/Inner/a.md"_qs}));
    }

    void changesWhileTheWatcherIsStartingReachTheTree()
    {
        // The watcher's walk is held before it watches Sub, which the tree lists and
        // which then gets a note.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/a.md"_qs), "a"));
        // Both semaphores are declared before the model and are thus destroyed after it, so they
        // still exist while the model and its watcher are taken down.
        QSemaphore reached;
        QSemaphore proceed;
        VaultFSEventWatcher::setFolderWatchHookForTesting([&](const QString& relativePath) {
            if (relativePath == u"Sub") {
                reached.release();
                // Blocks the thread that walks the folders. The test goes on meanwhile, so the
                // walk runs on a thread other than the test's.
                proceed.acquire();
            }
        });
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        QVERIFY(reached.tryAcquire(1, eventTimeout));
        QVERIFY(model.fsWatcher() && model.fsWatcher()->isAddingWatches());
        drain();
        model.loadChildren(*nodeAt(model.lazyTreeRoot(), u"Sub"_qs));
        drain();
        QCOMPARE(entries(model, u"Sub"_qs), QStringList({u"Sub/a.md"_qs}));

        // The note falls into the gap between the two steps: the tree has already listed Sub, and
        // the watch on it is not yet in place, so the kernel has no watch through which to report
        // this write. The note can reach the tree only if the watcher makes up for the gap once
        // the walk goes on.
        QVERIFY(writeFile(dir.filePath(u"Sub/new.md"_qs), "x"));
        proceed.release();
        QTRY_COMPARE_WITH_TIMEOUT(entries(model, u"Sub"_qs), QStringList({u"Sub/a.md"_qs, u"Sub/new.md"_qs}),
                                  eventTimeout);
    }

    void closingTheVaultWhileTheWatcherIsStarting()
    {
        QTemporaryDir dir;
        // Two hundred folders with one inside each make 400 to watch. At 100 microseconds or more
        // for each in the hook below, the whole walk takes at least 40 milliseconds, which leaves
        // time to destroy the model in the middle of it.
        for (int i = 0; i < 200; ++i)
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("F%1/G").arg(i))));
        QSemaphore reached;
        VaultFSEventWatcher::setFolderWatchHookForTesting([&](const QString& relativePath) {
            if (relativePath == u"F5")
                reached.release();
            QThread::usleep(100);
        });
        auto model = std::make_unique<WorkspaceViewModel>();
        model->openVault(dir.path(), VaultEnumerationMode::lazyTree);
        QVERIFY(reached.tryAcquire(1, eventTimeout));
        QVERIFY(writeFile(dir.filePath(u"F150/G/n.md"_qs), "x")); // found by the walk if it gets there
        // The model goes while its watcher is still adding watches. No comparison follows: the
        // test passes if neither the destruction nor the late change crashes or hangs.
        model.reset();
        QVERIFY(writeFile(dir.filePath(u"F1/late.md"_qs), "x"));
        // Waits for twice the watcher's latency, so that an event still on its way would be
        // delivered within the test rather than during the next one.
        QTest::qWait(2 * VaultFSEventWatcher::latencyMilliseconds);
        drain();
    }

    void eventsOfThePreviousVaultAreDropped()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(writeFile(first.filePath(u"a.md"_qs), "a"));
        QVERIFY(writeFile(second.filePath(u"b.md"_qs), "b"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, first.path()));
        const QString firstRoot = first.path();
        QVERIFY(openLazy(model, second.path()));

        QVERIFY(writeFile(first.filePath(u"late.md"_qs), "x"));
        QVERIFY(writeFile(second.filePath(u"c.md"_qs), "c"));
        // The change in the second vault gives the test something to wait for. The note of the
        // first vault was written before it, and the exact comparison that follows would show it
        // if it had been taken in.
        QTRY_VERIFY_WITH_TIMEOUT(entries(model, QString()).contains(u"c.md"_qs), eventTimeout);
        QCOMPARE(entries(model, QString()), QStringList({u"b.md"_qs, u"c.md"_qs}));
        QCOMPARE(model.lazyTreeRoot()->absolutePath, second.path());
        QVERIFY(firstRoot != second.path());
    }

    void eventsOfTheFormerModeAreDropped()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        QVERIFY(openLazy(model, dir.path()));
        model.switchMode(VaultEnumerationMode::indexedVault);
        drain();
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        QSignalSpy treeSpy(&model, &WorkspaceViewModel::lazyTreeRootChanged);
        // An event carries the mode in which it was watched, so this one looks like an event still
        // queued when the mode was switched. A reload would emit vaultNotesChanged even for an
        // unchanged note, so zero signals show that no reload took place.
        model.handleFSEvent(VaultFSEventWatcher::Event::created(dir.filePath(u"a.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QCOMPARE(treeSpy.count(), 0);
    }

    // --- File-system events in indexed mode

    void indexedVaultReloadsOnEvents()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        drain();
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList({u"a.md"_qs}));
        QVERIFY(writeFile(dir.filePath(u"Sub/b.md"_qs), "b"));
        // Paths are compared as a whole, not folder by folder: Sub/b.md comes first because S (83)
        // is lower than a (97).
        QTRY_COMPARE_WITH_TIMEOUT(relativePaths(model.vaultNotes()), QStringList({u"Sub/b.md"_qs, u"a.md"_qs}),
                                  eventTimeout);
        QVERIFY(QFile::remove(dir.filePath(u"a.md"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(relativePaths(model.vaultNotes()), QStringList({u"Sub/b.md"_qs}), eventTimeout);
    }

    void burstOfEventsIsGathered_data()
    {
        QTest::addColumn<int>("events");
        QTest::newRow("one") << 1;
        QTest::newRow("a hundred") << 100;
    }
    void burstOfEventsIsGathered()
    {
        QFETCH(int, events);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        drain();
        model.fsWatcher()->stop(); // the events below stand for the watcher's
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        for (int i = 0; i < events; ++i) {
            const QString path = dir.filePath(u"burst/n%1.md"_qs.arg(i));
            QVERIFY(writeFile(path, "x"));
            model.handleFSEvent(VaultFSEventWatcher::Event::created(path), VaultEnumerationMode::indexedVault);
        }
        drain();
        // A reload under way may miss files written after it began, so one more has to follow, but
        // the number does not grow with the events: a hundred of them bring two reloads at most.
        // The spy is created after the opening, so the first build is not counted.
        QVERIFY2(notesSpy.count() <= 2, qPrintable(QString::number(notesSpy.count())));
        // The note present from the start plus one for each event, 101 in the larger row, shows
        // that the last reload saw every file.
        QCOMPARE(model.vaultNotes().size(), 1 + events);
    }

    void indexedNotesAreInScalarOrder()
    {
        QTemporaryDir dir;
        for (const QString& path : {u"a.md"_qs, u"b.md"_qs, u"B.md"_qs, u"Z/x.md"_qs, u"Ärger.md"_qs, u"_u.md"_qs})
            QVERIFY(writeFile(dir.filePath(path), "x"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        drain();
        // The order goes by character code and minds case, unlike the lazy tree's: B (66), Z (90),
        // underscore (95), a (97), b (98), Ä (196).
        QCOMPARE(relativePaths(model.vaultNotes()),
                 QStringList({u"B.md"_qs, u"Z/x.md"_qs, u"_u.md"_qs, u"a.md"_qs, u"b.md"_qs, u"Ärger.md"_qs}));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestLazyTree)
} // namespace tst_lazytree
#include "tst_lazytree.moc"
