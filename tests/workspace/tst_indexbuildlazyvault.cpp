/*
 * Drives a WorkspaceViewModel over temporary folders on disk and checks which tabs, folder
 * children and notes it ends up with. The lazy tests need an active vault and a root node before
 * the first listing; a listing then runs in the background, so they call drain() before reading
 * the tree back from the model. Nodes copied out earlier keep their old state. The last test
 * switches to an indexed vault and waits for a real file watcher instead of handing events over
 * itself.
 */
#include "indexbuildfixture.h"
#include "testregistry.h"

namespace tst_indexbuildlazyvault {

using namespace indexbuildfixture;

// Tabs and a vault listed folder by folder: tabs reused, children loaded for their own
// vault, and file events that reach the model.
class TestIndexBuildLazyVault : public IndexBuildTest {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the first test and cleanup after each test function;
    // both just hand over to the fixture.
    void initTestCase() { IndexBuildTest::initTestCase(); }
    void cleanup() { IndexBuildTest::cleanup(); }

    void appendOrActivateTabReusesTabs()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"n.md"_qs);
        QVERIFY(writeFile(path, "---\nstatus: draft\n---\ntext"));
        WorkspaceViewModel model;
        // Remembered before anything is opened, so the later checks can tell a reused tab from a
        // new one in the same place.
        const QUuid first = model.openTabs().first().id();
        auto loaded = MarkdownDocument::load(path);
        QVERIFY(loaded);
        model.appendOrActivateTab(*loaded, std::nullopt);
        QCOMPARE(model.openTabs().size(), 1); // the empty untitled tab was reused
        QCOMPARE(model.activeTabID().value_or(QUuid()), first);
        QCOMPARE(model.document(), *loaded);
        QCOMPARE(model.documentProperties().size(), 1);
        QCOMPARE(model.documentProperties().first().key(), u"status"_qs);

        // This document has no path and the active tab now holds a file, so a second tab is
        // opened. The property list follows the active document and becomes empty with it.
        auto untitled = std::make_shared<MarkdownDocument>(u"Untitled"_qs, QString(), Timestamp::now());
        model.appendOrActivateTab(untitled, std::nullopt);
        QCOMPARE(model.openTabs().size(), 2);
        QVERIFY(model.documentProperties().isEmpty());

        auto again = MarkdownDocument::load(path);
        QVERIFY(again);
        model.appendOrActivateTab(*again, std::nullopt); // same file: back to the first tab
        QCOMPARE(model.openTabs().size(), 2);
        QCOMPARE(model.activeTabID().value_or(QUuid()), first);
        // Pointers are compared here: the tab that was found by its file must hold the newly
        // loaded document object.
        QCOMPARE(model.openTabs().first().document(), *again);
    }

    void loadChildrenListsTheFolder()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "x"));
        QVERIFY(writeFile(dir.filePath(u"Sub/c.md"_qs), "x"));
        QVERIFY(writeFile(dir.filePath(u"notes.txt"_qs), "x"));
        WorkspaceViewModel model;
        const VaultDescriptor vault = vaultAt(dir.path(), VaultEnumerationMode::lazyTree);
        model.setActiveVault(vault);
        // The root's id is the empty relative path, and ids below it are relative to the vault,
        // such as "Sub/c.md". Children start unset, which means "not listed yet" and differs from
        // an empty list.
        const LazyFolderNode root{QString(), vault.displayName, dir.path(), false, std::nullopt, false};
        model.setLazyTreeRoot(root);

        QFuture<void> loading = model.loadChildren(root);
        // The loading mark is set inside the call itself. The event loop has not run since, so the
        // children cannot have arrived yet.
        QVERIFY(model.lazyTreeRoot()->isLoading);
        QVERIFY(!model.lazyTreeRoot()->children);
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 60000);
        drain();
        QVERIFY(!model.lazyTreeRoot()->isLoading);
        QVERIFY(model.lazyTreeRoot()->children);
        const QList<LazyFolderNode> children = *model.lazyTreeRoot()->children;
        // Two of the three entries remain: notes.txt is left out, and the folder Sub comes before
        // the note b.md. Sub's own children are still unset, because a listing goes one level
        // deep.
        QCOMPARE(children.size(), 2);
        QCOMPARE(children[0].id, u"Sub"_qs);
        QVERIFY(!children[0].children);
        QCOMPARE(children[1].id, u"b.md"_qs);

        loading = model.loadChildren(children[0]);
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 60000);
        drain();
        // Read from the model again, since the list copied above was taken before Sub was listed.
        const auto sub = (*model.lazyTreeRoot()->children)[0];
        QVERIFY(sub.children);
        QCOMPARE(sub.children->size(), 1);
        QCOMPARE(sub.children->first().id, u"Sub/c.md"_qs);

        // A leaf, or no vault: nothing happens.
        QSignalSpy treeSpy(&model, &WorkspaceViewModel::lazyTreeRootChanged);
        model.loadChildren(children[1]);
        drain();
        QCOMPARE(treeSpy.count(), 0);
    }

    void loadChildrenDropsResultsForAnotherVault()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "x"));
        WorkspaceViewModel model;
        const VaultDescriptor vault = vaultAt(dir.path(), VaultEnumerationMode::lazyTree);
        model.setActiveVault(vault);
        const LazyFolderNode root{QString(), vault.displayName, dir.path(), false, std::nullopt, false};
        model.setLazyTreeRoot(root);
        model.loadChildren(root);
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::lazyTree)); // opened again: a new id
        drain();
        // The same folder was opened under another id, so the late result is dropped whole: it
        // neither fills in the children nor takes back the loading mark.
        QVERIFY(model.lazyTreeRoot()->isLoading);
        QVERIFY(!model.lazyTreeRoot()->children);
    }

    void lazyEventRelistsTheDeepestFolder()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/c.md"_qs), "x"));
        WorkspaceViewModel model;
        const VaultDescriptor vault = vaultAt(dir.path(), VaultEnumerationMode::lazyTree);
        model.setActiveVault(vault);
        model.setLazyTreeRoot(LazyFolderNode{QString(), vault.displayName, dir.path(), false, std::nullopt, false});
        model.loadChildren(*model.lazyTreeRoot());
        drain();
        // Sub exists as a node only after the root has been listed, hence the two listings in this
        // order.
        model.loadChildren((*model.lazyTreeRoot()->children)[0]);
        drain();
        QCOMPARE((*model.lazyTreeRoot()->children)[0].children->size(), 1);

        // The file has to be on disk before the event is handed over, because relisting reads the
        // folder. No watcher was started here, so the event is made by hand.
        QVERIFY(writeFile(dir.filePath(u"Sub/d.md"_qs), "x"));
        model.handleFSEvent(VaultFSEventWatcher::Event::created(dir.filePath(u"Sub/d.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE((*model.lazyTreeRoot()->children)[0].children->size(), 2);

        // A change directly in the vault folder relists the vault folder.
        QVERIFY(writeFile(dir.filePath(u"top.md"_qs), "x"));
        model.handleFSEvent(VaultFSEventWatcher::Event::created(dir.filePath(u"top.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        // Sub and top.md; before the event the root held Sub alone.
        QCOMPARE(model.lazyTreeRoot()->children->size(), 2);
    }

    void watcherEventsReachTheModel()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "x"));
        WorkspaceViewModel model;
        const VaultDescriptor vault = vaultAt(dir.path(), VaultEnumerationMode::indexedVault);
        model.setActiveVault(vault);
        model.startWatcher(vault, VaultEnumerationMode::indexedVault);
        QVERIFY(model.fsWatcher());
        QVERIFY(buildIndex(model));
        QCOMPARE(model.vaultNotes().size(), 1);
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "x"));
        // No event is handed over here: the second note can only come through the watcher, which
        // reports in its own time, hence the long timeout.
        QTRY_COMPARE_WITH_TIMEOUT(model.vaultNotes().size(), 2, 60000);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its .moc file included at the end; without it the
// class's meta-object is not built.
QUILLMERE_TEST_GUILESS_MAIN(TestIndexBuildLazyVault)
} // namespace tst_indexbuildlazyvault
#include "tst_indexbuildlazyvault.moc"
