/*
 * Checks which scan results a WorkspaceViewModel lets through, by counting its signals and reading
 * its lists and the shared SearchIndex. Work starts in two ways: startIndexBuild shows progress,
 * offers a cancel token and may ask for the cap dialog, while reloadVaultIndex replaces the notes
 * without these. The scan runs in the background and its result is taken over during drain(), so
 * what a test does between the start and drain() decides whether that result still counts. A
 * cancel, a newer build or a change of vault makes it worthless, and the earlier lists stay.
 */
#include "indexbuildfixture.h"
#include "testregistry.h"

namespace tst_indexbuildpublishing {

using namespace indexbuildfixture;

// What a build publishes, and when: sorted notes, folders and search, the cap, the latest
// build only, cancelled builds, and builds of a vault left behind.
class TestIndexBuildPublishing : public IndexBuildTest {
    Q_OBJECT
private slots:
    void initTestCase() { IndexBuildTest::initTestCase(); }
    void cleanup() { IndexBuildTest::cleanup(); }

    void newModelHasOneUntitledTab()
    {
        WorkspaceViewModel model;
        QCOMPARE(model.openTabs().size(), 1);
        QVERIFY(model.openTabs().first().isPinned());
        QCOMPARE(model.activeTabID().value_or(QUuid()), model.openTabs().first().id());
        QCOMPARE(model.document(), model.openTabs().first().document());
        QVERIFY(model.document()->content().isEmpty());
        QVERIFY(!model.activeVault());
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(model.backlinks().isEmpty());
        QVERIFY(model.documentProperties().isEmpty());
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.lazyTreeRoot());
        // Addresses are compared: the model uses the one index of the process, not a copy of its
        // own.
        QCOMPARE(&model.searchIndex(), &SearchIndex::shared());
    }

    void buildPublishesSortedNotesFoldersAndSearch()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "plain"));
        QVERIFY(writeFile(dir.filePath(u"A.md"_qs), "alpha needle"));
        QVERIFY(writeFile(dir.filePath(u"a/b.md"_qs), "---\ntitle: Nested\n---\nneedle"));
        // Holds the searched word but is no note, so it must appear neither in the list nor among
        // the hits.
        QVERIFY(writeFile(dir.filePath(u"a/c.txt"_qs), "needle"));
        // Folders are published even when no note lies in them, so both Z and Z/empty are
        // expected.
        QVERIFY(QDir(dir.path()).mkpath(u"Z/empty"_qs));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));

        QList<IndexBuildProgress> progress;
        connect(&model, &WorkspaceViewModel::indexBuildProgressChanged, this, [&] {
            // The signal also stands for progress being taken away, so the value is checked before
            // it is read.
            if (model.indexBuildProgress())
                progress << *model.indexBuildProgress();
        });
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        QVERIFY(model.indexBuildCancelToken());
        QVERIFY(model.indexBuildTask());
        // The first report is made inside startIndexBuild, before the event loop runs, and says 0
        // of 0.
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().current, 0);
        QCOMPARE(progress.first().total, 0);
        QVERIFY(!progress.first().cancelled);
        drain();

        QCOMPARE(notesSpy.count(), 1);
        // Sorted by character value: "A" (65), "a" (97), "b" (98). The folders below follow the
        // same rule, with "Z" (90) before "a".
        QCOMPARE(relativePaths(model.vaultNotes()), (QStringList{u"A.md"_qs, u"a/b.md"_qs, u"b.md"_qs}));
        QCOMPARE(model.vaultNotes()[1].title, u"Nested"_qs);
        QCOMPARE(model.vaultFolders(), (QStringList{u"Z"_qs, u"Z/empty"_qs, u"a"_qs}));
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
        QVERIFY(model.indexBuildTask()); // kept until the next cancel
        QVERIFY(!model.showCapReachedDialog());
        int highest = 0;
        for (const IndexBuildProgress& p : std::as_const(progress)) {
            // No report gives a total; only the running count moves. It reaches 3, the number of
            // notes, so the text file and the folders are not counted.
            QCOMPARE(p.total, 0);
            highest = qMax<int>(highest, int(p.current));
        }
        QCOMPARE(highest, 3);

        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
        // Every text was read by the build, so the query reads nothing.
        for (const VaultNoteRef& note : model.vaultNotes())
            QVERIFY(SearchIndex::shared().isBodyCached(note.absolutePath));
        // Asked in capitals while the notes hold the word in small letters: letter case must not
        // matter.
        const QList<SearchHit> hits = SearchIndex::shared().query(u"NEEDLE"_qs, 100);
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits[0].ref.relativePath, u"A.md"_qs);
        QCOMPARE(hits[1].ref.relativePath, u"a/b.md"_qs);
        // The text index, built from the texts the scan handed over, holds each note's own.
        QVERIFY(SearchIndex::shared().waitForTextIndex());
        for (const auto& [word, expected] :
             {std::pair{u"needle"_qs, QStringList{u"A.md"_qs, u"a/b.md"_qs}},
              std::pair{u"plain"_qs, QStringList{u"b.md"_qs}}, std::pair{u"alpha"_qs, QStringList{u"A.md"_qs}}}) {
            QStringList found;
            for (const SearchHit& hit : SearchIndex::shared().query(word, 100))
                found << hit.ref.relativePath;
            QCOMPARE(found, expected);
        }
    }

    void nothingHappensWithoutAnIndexedVault_data()
    {
        QTest::addColumn<bool>("withVault");
        QTest::newRow("no vault") << false;
        QTest::newRow("lazy vault") << true;
    }

    void nothingHappensWithoutAnIndexedVault()
    {
        QFETCH(bool, withVault);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        if (withVault)
            model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::lazyTree));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        QSignalSpy progressSpy(&model, &WorkspaceViewModel::indexBuildProgressChanged);
        // The three ways to start a scan are tried in turn. The event even claims the indexed
        // mode, but the active vault decides, and it is absent or lazy.
        model.startIndexBuild();
        model.reloadVaultIndex();
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(u"a.md"_qs)),
                            VaultEnumerationMode::indexedVault);
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QCOMPARE(progressSpy.count(), 0);
        QVERIFY(!model.indexBuildCancelToken());
        QVERIFY(!model.indexBuildTask());
    }

    void capLimitsTheNotesAndAsksForTheDialog_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("published");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("more notes than the cap") << 5 << 2 << 2 << true;
        // Reaching the cap is enough to ask for the dialog, although no note was left out.
        QTest::newRow("exactly the cap") << 2 << 2 << 2 << true;
        QTest::newRow("below the cap") << 3 << 4 << 3 << false;
    }

    void capLimitsTheNotesAndAsksForTheDialog()
    {
        QFETCH(int, notes);
        QFETCH(int, cap);
        QFETCH(int, published);
        QFETCH(bool, dialog);
        QTemporaryDir dir;
        for (int i = 0; i < notes; ++i)
            QVERIFY(writeFile(dir.filePath(u"n%1.md"_qs.arg(i)), "x"));
        // An application-wide setting, put in place before the build that has to respect it.
        AppSettings::shared().setVaultScanFileCap(cap);
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QCOMPARE(model.vaultNotes().size(), published);
        QCOMPARE(model.showCapReachedDialog(), dialog);
        // Which notes get in under the cap is left open; the test holds the model only to their
        // number and to sorted order.
        QStringList sorted = relativePaths(model.vaultNotes());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(relativePaths(model.vaultNotes()), sorted);
    }

    void onlyTheLatestBuildPublishes()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        for (int i = 0; i < 200; ++i)
            QVERIFY(writeFile(first.filePath(u"first%1.md"_qs.arg(i)), "x"));
        QVERIFY(writeFile(second.filePath(u"second.md"_qs), "y"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(first.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        // The test keeps its own reference, because the model replaces its token when the second
        // build starts.
        const std::shared_ptr<CancelToken> firstToken = model.indexBuildCancelToken();
        model.setActiveVault(vaultAt(second.path(), VaultEnumerationMode::indexedVault));
        model.startIndexBuild();
        QVERIFY(firstToken->isCancelled());
        QVERIFY(model.indexBuildCancelToken() != firstToken);
        drain();
        // Two builds were started but one publishes. The search index is checked as well, since it
        // must not take the first vault's notes either.
        QCOMPARE(notesSpy.count(), 1);
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"second.md"_qs});
        QCOMPARE(relativePaths(SearchIndex::shared().entries()), QStringList{u"second.md"_qs});
    }

    void cancellingKeepsTheLists()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"old.md"_qs), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"old.md"_qs});

        // Makes a result that slips through visible: the list would then hold two notes.
        QVERIFY(writeFile(dir.filePath(u"new.md"_qs), "x"));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        const std::shared_ptr<CancelToken> token = model.indexBuildCancelToken();
        QVERIFY(model.indexBuildProgress());
        model.cancelIndexBuild();
        QVERIFY(token->isCancelled());
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
        // Cancelling drops the task too, whereas a build that ran to its end keeps it.
        QVERIFY(!model.indexBuildTask());
        // Gives the cancelled scan the chance to deliver late; after that the list must still be
        // the old one and no progress may have returned.
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"old.md"_qs});
        QVERIFY(!model.indexBuildProgress());
    }

    void reloadPublishesQuietly()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "x"));
        // With a cap of one and two files the cap is reached, which in startIndexBuild would bring
        // up the dialog. A reload must stay silent in the same situation.
        AppSettings::shared().setVaultScanFileCap(1);
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "x"));
        QSignalSpy progressSpy(&model, &WorkspaceViewModel::indexBuildProgressChanged);
        QSignalSpy dialogSpy(&model, &WorkspaceViewModel::showCapReachedDialogChanged);
        model.reloadVaultIndex();
        drain();
        QCOMPARE(model.vaultNotes().size(), 1); // cap reached, quietly
        QCOMPARE(progressSpy.count(), 0);
        QCOMPARE(dialogSpy.count(), 0);
        QVERIFY(!model.showCapReachedDialog());
        QVERIFY(!model.indexBuildCancelToken());
        // Quiet applies to progress and dialog only: the search index is brought up to date like
        // the note list.
        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
    }

    void scanOfThePreviousVaultIsNotPublished_data()
    {
        QTest::addColumn<bool>("secondIndexed");
        QTest::newRow("switch to a lazy vault") << false;
        QTest::newRow("switch to an indexed vault") << true;
    }

    void scanOfThePreviousVaultIsNotPublished()
    {
        QFETCH(bool, secondIndexed);
        QTemporaryDir first;
        QTemporaryDir second;
        for (int i = 0; i < 300; ++i)
            QVERIFY(writeFile(first.filePath(u"old%1.md"_qs.arg(i)), "x"));
        QVERIFY(writeFile(second.filePath(u"new.md"_qs), "y"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(first.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.reloadVaultIndex(); // its scan can only finish after the switch below
        // In the lazy row the second reload starts no scan, so nothing newer replaces the first
        // one: its result has to be refused because its vault is no longer active. In the indexed
        // row the second scan is the only one to publish.
        model.setActiveVault(vaultAt(
            second.path(), secondIndexed ? VaultEnumerationMode::indexedVault : VaultEnumerationMode::lazyTree));
        model.reloadVaultIndex();
        drain();
        if (secondIndexed) {
            QCOMPARE(notesSpy.count(), 1);
            QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"new.md"_qs});
        } else {
            QCOMPARE(notesSpy.count(), 0);
            QVERIFY(model.vaultNotes().isEmpty());
        }
    }

    void buildOfThePreviousVaultIsNotPublished()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(writeFile(first.filePath(u"old.md"_qs), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(first.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        // No second build follows, so the change of vault alone must keep the first result out,
        // and progress and token must still be cleared rather than left behind.
        model.setActiveVault(vaultAt(second.path(), VaultEnumerationMode::indexedVault));
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestIndexBuildPublishing)
} // namespace tst_indexbuildpublishing
#include "tst_indexbuildpublishing.moc"
