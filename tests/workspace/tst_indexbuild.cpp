/*
 * Drives a WorkspaceViewModel over real folders in temporary directories and checks what it
 * publishes: the note and folder lists, the search index, backlinks, the lazy folder tree, tabs
 * and the stored sync record. A typical test writes files, sets the active vault, starts a build,
 * a reload or a file event, and then drains the pending work before it looks at the results.
 * Checks placed before the drain cover what must hold at once, and checks after it cover what
 * background work may publish. The search index, the settings and the key-value store are shared
 * by the whole process, so cleanup() finishes leftover work and resets the first two between
 * tests. Work that must stay within memory and time limits runs in a child process that reports
 * back one pass or fail result.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "boundedchild.h"
#include "foundation/keyvaluestore.h"
#include "logcapture.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace tst_indexbuild {

namespace {

using TestFiles::writeFile;

// Sets both the access and the modification time of a file from a time in seconds with a fraction,
// and returns false when the system call fails, for example because the file does not exist. The
// time must not be negative: a negative fraction would give a nanosecond field that utimensat()
// refuses.
bool setModificationTime(const QString& path, double unixSeconds)
{
    const qint64 whole = qint64(unixSeconds);
    // 1000.25 becomes 1000 seconds and 250000000 nanoseconds. The casts cut toward zero, so the
    // file's time is not later than the one asked for; noteStatus() needs this for its row that
    // sits exactly on the two-second limit.
    const struct timespec times[2] = {{whole, long((unixSeconds - double(whole)) * 1e9)},
                                      {whole, long((unixSeconds - double(whole)) * 1e9)}};
    // With flags of 0 a link is followed and the file behind it gets the times. The encoded name
    // is a temporary that lives until the end of this statement, which is long enough for the
    // call.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

VaultDescriptor vaultAt(const QString& path, VaultEnumerationMode mode)
{
    return VaultDescriptor::from(path, mode);
}

using TestFiles::drain;

// Keeps the order of the list, so a comparison with the result checks the sorting of the notes as
// well as which notes are there.
QStringList relativePaths(const QList<VaultNoteRef>& notes)
{
    QStringList paths;
    for (const VaultNoteRef& note : notes)
        paths << note.relativePath;
    return paths;
}

// Returns a copy, which stays usable after the model replaces its list in a later build. Several
// callers dereference the result directly, so the path they ask for has to be listed in the notes
// they pass.
std::optional<VaultNoteRef> noteAt(const QList<VaultNoteRef>& notes, const QString& relativePath)
{
    for (const VaultNoteRef& note : notes) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

// Runs an index build of the model's vault to its end.
bool buildIndex(WorkspaceViewModel& model)
{
    // Starting a build returns while the work is still pending; drain() then lets it finish and
    // publish.
    model.startIndexBuild();
    drain();
    // True means that no build is left pending, not that notes were published: a model without an
    // indexed vault starts nothing and would give true as well. Tests therefore compare the notes
    // separately.
    return !model.indexBuildCancelToken() && !model.indexBuildProgress();
}

} // namespace

class TestIndexBuild : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the isolation is in place before
    // a test touches the settings, the search index or the key-value store.
    void initTestCase() { TestEnvironment::isolate(); }

    // Qt Test calls this after each test function and each data row, also after a failed one. The
    // drain comes first: work still running from the last test could otherwise publish into the
    // shared index after it was reset here. The cap goes back to 20000 because two of the tests
    // lower it to a handful of notes, which would cut the lists of the tests that follow.
    void cleanup()
    {
        drain();
        AppSettings::shared().setVaultScanFileCap(20000);
        SearchIndex::shared().disable();
        // Enabling with an empty list leaves the index switched on for the next test, without
        // handing it notes from the folder that has just been deleted.
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    void newModelHasOneUntitledTab()
    {
        WorkspaceViewModel model;
        QCOMPARE(model.openTabs().size(), 1);
        QVERIFY(model.openTabs().first().isPinned());
        // value_or() with a null id turns a missing active tab into a failed comparison, where
        // dereferencing an empty optional would be undefined.
        QCOMPARE(model.activeTabID().value_or(QUuid()), model.openTabs().first().id());
        QCOMPARE(model.document(), model.openTabs().first().document());
        QVERIFY(model.document()->content().isEmpty());
        QVERIFY(!model.activeVault());
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(model.backlinks().isEmpty());
        QVERIFY(model.documentProperties().isEmpty());
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.lazyTreeRoot());
        // The addresses are compared: the model has to hand out the shared index itself, not
        // another index with equal contents.
        QCOMPARE(&model.searchIndex(), &SearchIndex::shared());
    }

    // Follows one full build from the first progress report to the searchable result. The files
    // are chosen for the order: upper-case letters sort before lower-case ones, so A.md comes
    // before a/b.md, and Z before a among the folders. The .txt file must not show up as a note
    // although it contains the searched word, and a folder without notes must still be listed.
    void buildPublishesSortedNotesFoldersAndSearch()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "plain"));
        QVERIFY(writeFile(dir.filePath(u"A.md"_qs), "alpha needle"));
        QVERIFY(writeFile(dir.filePath(u"a/b.md"_qs), "---\ntitle: Nested\n---\nneedle"));
        QVERIFY(writeFile(dir.filePath(u"a/c.txt"_qs), "needle"));
        QVERIFY(QDir(dir.path()).mkpath(u"Z/empty"_qs));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));

        QList<IndexBuildProgress> progress;
        // The signal is only a notice, so the slot reads the value from the model. The end of the
        // build clears the progress and signals too; that case is skipped because there is no
        // value to record.
        connect(&model, &WorkspaceViewModel::indexBuildProgressChanged, this, [&] {
            if (model.indexBuildProgress())
                progress << *model.indexBuildProgress();
        });
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        // These checks run before the event loop has had a turn, so the token, the task and a
        // first report of 0 of 0 have to be set by startIndexBuild() itself.
        QVERIFY(model.indexBuildCancelToken());
        QVERIFY(model.indexBuildTask());
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().current, 0);
        QCOMPARE(progress.first().total, 0);
        QVERIFY(!progress.first().cancelled);
        drain();

        QCOMPARE(notesSpy.count(), 1);
        QCOMPARE(relativePaths(model.vaultNotes()), (QStringList{u"A.md"_qs, u"a/b.md"_qs, u"b.md"_qs}));
        QCOMPARE(model.vaultNotes()[1].title, u"Nested"_qs);
        QCOMPARE(model.vaultFolders(), (QStringList{u"Z"_qs, u"Z/empty"_qs, u"a"_qs}));
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
        QVERIFY(model.indexBuildTask()); // kept until the next cancel
        QVERIFY(!model.showCapReachedDialog());
        // The total stays 0 throughout, as the scan does not announce a number of notes. The
        // highest count is compared instead of the number of reports, so the test does not depend
        // on how often the build reports. It ends at 3, for A.md, a/b.md and b.md; the .txt file
        // is not counted.
        int highest = 0;
        for (const IndexBuildProgress& p : std::as_const(progress)) {
            QCOMPARE(p.total, 0);
            highest = qMax<int>(highest, int(p.current));
        }
        QCOMPARE(highest, 3);

        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
        // Every text was read by the build, so the query reads nothing.
        for (const VaultNoteRef& note : model.vaultNotes())
            QVERIFY(SearchIndex::shared().isBodyCached(note.absolutePath));
        // The upper-case query has to find lower-case text. Of the three notes b.md holds just the
        // word plain, which leaves two hits, in the order of the note list.
        const QList<SearchHit> hits = SearchIndex::shared().query(u"NEEDLE"_qs, 100);
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits[0].ref.relativePath, u"A.md"_qs);
        QCOMPARE(hits[1].ref.relativePath, u"a/b.md"_qs);
        // The text index, built from the texts the scan handed over, holds each note's own.
        QVERIFY(SearchIndex::shared().waitForTextIndex());
        // The elements of the braced list must all have one type for the loop to compile, hence
        // the spelled-out QStringList in the pairs. A text filed under the wrong note would show
        // here as a word found in the wrong file.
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
    // Without a vault, or with a lazily listed one, a build, a reload and a file event must all
    // leave the model silent: no signal, no token and no task.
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
        model.startIndexBuild();
        model.reloadVaultIndex();
        // The event is passed with the indexed mode even when the vault is a lazy one, so the mode
        // argument alone must not be enough to start a rescan.
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(u"a.md"_qs)),
                            VaultEnumerationMode::indexedVault);
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QCOMPARE(progressSpy.count(), 0);
        QVERIFY(!model.indexBuildCancelToken());
        QVERIFY(!model.indexBuildTask());
    }

    // The dialog is tied to reaching the cap, not to exceeding it: 2 notes under a cap of 2 are
    // all published and still ask for the dialog, while 3 notes under a cap of 4 do not.
    void capLimitsTheNotesAndAsksForTheDialog_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("published");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("more notes than the cap") << 5 << 2 << 2 << true;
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
        AppSettings::shared().setVaultScanFileCap(cap);
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QCOMPARE(model.vaultNotes().size(), published);
        QCOMPARE(model.showCapReachedDialog(), dialog);
        // Which notes survive the cap is left open; just their number and their order are checked.
        // Sorting a copy and comparing it with the original shows that a list cut short is still
        // published in order.
        QStringList sorted = relativePaths(model.vaultNotes());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(relativePaths(model.vaultNotes()), sorted);
    }

    // Starting a second build must cancel the first one and keep its result out. The test runs no
    // event loop between the two starts, and the 200 files give the first scan real work, so the
    // first build is still pending when the second replaces it.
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
        // The shared pointer is kept so that the first token can still be examined after the model
        // has replaced it with the token of the second build.
        const std::shared_ptr<CancelToken> firstToken = model.indexBuildCancelToken();
        model.setActiveVault(vaultAt(second.path(), VaultEnumerationMode::indexedVault));
        model.startIndexBuild();
        QVERIFY(firstToken->isCancelled());
        QVERIFY(model.indexBuildCancelToken() != firstToken);
        drain();
        // Two builds were started and one signal arrives. The list and the shared search index
        // both have to come from the second folder; a late result of the first build would show up
        // in either of them.
        QCOMPARE(notesSpy.count(), 1);
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"second.md"_qs});
        QCOMPARE(relativePaths(SearchIndex::shared().entries()), QStringList{u"second.md"_qs});
    }

    // Cancelling drops the running build and keeps the result of the one before: new.md is on disk
    // by then, but the list still holds old.md alone.
    void cancellingKeepsTheLists()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"old.md"_qs), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"old.md"_qs});

        QVERIFY(writeFile(dir.filePath(u"new.md"_qs), "x"));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        const std::shared_ptr<CancelToken> token = model.indexBuildCancelToken();
        QVERIFY(model.indexBuildProgress());
        // Cancelling takes effect inside the call: token, progress and task are gone before any
        // event is processed. This differs from a build that ends by itself, after which the task
        // stays available.
        model.cancelIndexBuild();
        QVERIFY(token->isCancelled());
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
        QVERIFY(!model.indexBuildTask());
        // The cancelled work may still come to its end in the background. The checks after the
        // drain make sure that this late end neither publishes notes nor brings the progress back.
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList{u"old.md"_qs});
        QVERIFY(!model.indexBuildProgress());
    }

    // A reload uses the same cap as a build but keeps the user interface out of it. With two files
    // and a cap of 1 a build would ask for the dialog; the reload publishes one note, shows no
    // progress and leaves the dialog alone. The search index is still brought in line with the
    // list.
    void reloadPublishesQuietly()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "x"));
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
        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
    }

    void scanOfThePreviousVaultIsNotPublished_data()
    {
        QTest::addColumn<bool>("secondIndexed");
        QTest::newRow("switch to a lazy vault") << false;
        QTest::newRow("switch to an indexed vault") << true;
    }
    // A reload has no token that a test could look at, so what counts here is what gets published.
    // In the indexed row two scans are requested and one signal is expected, carrying the notes of
    // the second folder. In the lazy row the second reload does nothing and the first result is
    // dropped, so the list stays empty.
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

    // Here the vault is switched without starting another build. The old build must not publish
    // into the new vault, and its progress and token must still be cleared, or the model would
    // report a running build with nothing left to end it.
    void buildOfThePreviousVaultIsNotPublished()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(writeFile(first.filePath(u"old.md"_qs), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(first.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        model.setActiveVault(vaultAt(second.path(), VaultEnumerationMode::indexedVault));
        drain();
        QCOMPARE(notesSpy.count(), 0);
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
    }

    // The first event starts a rescan, and events that arrive while it is pending are folded into
    // one more. One event therefore gives 1 rescan, two give 2, and a thousand still give 2: the
    // first, plus one for the other 999.
    void burstOfEventsGivesAtMostTwoRescans_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("rescans");
        QTest::newRow("one event") << 1 << 1;
        QTest::newRow("two events") << 2 << 2;
        QTest::newRow("a thousand events") << 1000 << 2;
    }
    void burstOfEventsGivesAtMostTwoRescans()
    {
        QFETCH(int, events);
        QFETCH(int, rescans);
        QTemporaryDir dir;
        for (int i = 0; i < 50; ++i)
            QVERIFY(writeFile(dir.filePath(u"n%1.md"_qs.arg(i)), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));

        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        // No event loop runs in this loop apart from the calls themselves, so the rescan started
        // by the first event has not published when the later events arrive. The second rescan is
        // what makes the list complete: with a thousand events it has to hold 50 + 1000 = 1050
        // notes, well under the default cap.
        for (int i = 0; i < events; ++i) {
            const QString path = dir.filePath(u"checkout/f%1.md"_qs.arg(i));
            QVERIFY(writeFile(path, "x"));
            model.handleFSEvent(VaultFSEventWatcher::Event::created(path), VaultEnumerationMode::indexedVault);
        }
        drain();
        QCOMPARE(notesSpy.count(), rescans);
        QCOMPARE(model.vaultNotes().size(), 50 + events); // the last rescan saw every file
    }

    // File events neither interrupt a running build nor start a rescan beside it. Ten events that
    // come during the build are folded into a single reload after it, which makes two signals in
    // total.
    void eventsDuringABuildWaitForIt()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        for (int i = 0; i < 10; ++i)
            model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(u"a.md"_qs)),
                                VaultEnumerationMode::indexedVault);
        drain();
        QCOMPARE(notesSpy.count(), 2); // the build, then one reload
    }

    void watcherEventRefreshesTheSearchCache_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("throughLink");
        // Two spellings of the vault path times three kinds of event give six rows. The kind is
        // stored as an int, and the test compares it with the enum values cast the same way.
        for (const bool throughLink : {false, true}) {
            const char* vault = throughLink ? "vault opened through a link" : "vault opened directly";
            QTest::addRow("modified, %s", vault) << int(VaultFSEventWatcher::Event::Kind::modified) << throughLink;
            QTest::addRow("created, %s", vault) << int(VaultFSEventWatcher::Event::Kind::created) << throughLink;
            QTest::addRow("renamed, %s", vault) << int(VaultFSEventWatcher::Event::Kind::renamed) << throughLink;
        }
    }
    void watcherEventRefreshesTheSearchCache()
    {
        QFETCH(int, kind);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        // The watcher reports paths under the vault's path as the user spelled it.
        const QString real = QFileInfo(dir.path()).canonicalFilePath() + u"/real"_qs;
        QVERIFY(QDir().mkpath(real));
        // The real folder is built on the canonical path, so the direct row contains no link even
        // on a system where the temporary folder is itself reached through one. The link is then
        // the one difference between the two spellings.
        const QString spelled = throughLink ? dir.filePath(u"linked"_qs) : real;
        if (throughLink)
            QVERIFY(QFile::link(real, spelled));
        const QString path = spelled + u"/note.md"_qs;
        QVERIFY(writeFile(path, "the old wording"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(spelled, VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        SearchIndex& index = SearchIndex::shared();
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 1);

        // Same size, so only the event tells the cache.
        QVERIFY(writeFile(path, "the new wording"));
        // The modified event is the default, and the other two kinds replace it. For the rename
        // the note is the new path; the old path names a file that was never there, which must not
        // stop the note from being refreshed.
        VaultFSEventWatcher::Event event = VaultFSEventWatcher::Event::modified(path);
        if (kind == int(VaultFSEventWatcher::Event::Kind::created))
            event = VaultFSEventWatcher::Event::created(path);
        else if (kind == int(VaultFSEventWatcher::Event::Kind::renamed))
            event = VaultFSEventWatcher::Event::renamed(spelled + u"/elsewhere.md"_qs, path);
        model.handleFSEvent(event, VaultEnumerationMode::indexedVault);
        // These two queries run before the drain, so handleFSEvent() itself has to drop the cached
        // text. The same pair after the drain checks that the rescan does not bring the old text
        // back.
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
        drain();
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
    }

    // A saved note is searched in its saved text at once, before the reload that the
    // save asks for has run, whichever spelling of its path the document has.
    void savedTextIsSearchedAtOnce_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("vault opened directly") << false;
        QTest::newRow("vault and note opened through a link") << true;
    }
    void savedTextIsSearchedAtOnce()
    {
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString real = QFileInfo(dir.path()).canonicalFilePath() + u"/real"_qs;
        QVERIFY(QDir().mkpath(real));
        const QString spelled = throughLink ? dir.filePath(u"linked"_qs) : real;
        if (throughLink)
            QVERIFY(QFile::link(real, spelled));
        // The note is written through the real path and, in the linked row, opened and saved
        // through the link. The save has to reach the same cached text whichever of the two paths
        // it was stored under.
        QVERIFY(writeFile(real + u"/note.md"_qs, "the old wording\n"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(spelled, VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        SearchIndex& index = SearchIndex::shared();
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 1);

        model.loadDocument(spelled + u"/note.md"_qs);
        model.updateContent(u"the new wording\n"_qs);
        model.saveDocument();
        // A failed save would leave the old text in place and make the queries below fail for the
        // wrong reason, so the error is checked first.
        QVERIFY(!model.errorMessage());
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
        // The reload that follows the save reads the vault again; the new text has to survive it.
        drain();
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
    }

    // A note and a link to it inside the vault are searched in one text: a change of the
    // note, reported under either path, is seen through both.
    void noteLinkedInsideTheVaultSharesItsText_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::newRow("reported for the note") << u"sub/n.md"_qs;
        QTest::newRow("reported for the link") << u"alias.md"_qs;
    }
    void noteLinkedInsideTheVaultSharesItsText()
    {
        QFETCH(QString, reported);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"sub/n.md"_qs), "the old wording"));
        // The link target is relative and is resolved from the folder that holds the link, the
        // vault folder.
        QVERIFY(QFile::link(u"sub/n.md"_qs, dir.filePath(u"alias.md"_qs)));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        SearchIndex& index = SearchIndex::shared();
        // The note and its link are listed as two notes, so one text gives two hits. The same
        // number is expected for the new wording, whichever of the two paths the event names.
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 2);

        QVERIFY(writeFile(dir.filePath(u"sub/n.md"_qs), "the new wording")); // same size
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(reported)),
                            VaultEnumerationMode::indexedVault);
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 2);
    }

    void reloadRereadsChangedFilesOnly()
    {
        QTemporaryDir dir;
        const QString changed = dir.filePath(u"changed.md"_qs);
        const QString kept = dir.filePath(u"kept.md"_qs);
        QVERIFY(writeFile(changed, "before"));
        QVERIFY(writeFile(kept, "kept text"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        // The new text also has another length, so the change can be told from the file size and
        // does not hang on how finely the file system records times.
        QVERIFY(writeFile(changed, "after, longer"));
        // A kept file whose cached text was replaced behind the build's back keeps it
        // while its file is unchanged.
        const auto keptStamp = SearchIndex::FileStamp::of(kept);
        QVERIFY(keptStamp);
        // The build caches the texts it read after it is done; the marker goes in once
        // they are in (a look-up waits for them), so that they cannot replace it.
        QVERIFY(SearchIndex::shared().holdsBody(kept, *keptStamp));
        // The marker is a word that the file itself does not contain. If the search still finds it
        // after the reload, the kept file was not read again; a reread would have replaced it with
        // the real text.
        SearchIndex::shared().storeBody(kept, *keptStamp, u"marker"_qs);
        model.reloadVaultIndex();
        drain();
        QCOMPARE(SearchIndex::shared().query(u"after"_qs, 10).size(), 1);
        QVERIFY(SearchIndex::shared().query(u"before"_qs, 10).isEmpty());
        QCOMPARE(SearchIndex::shared().query(u"marker"_qs, 10).size(), 1);
    }

    // One note of tens of megabytes, a line and a distinct link after another: the
    // vault opens in bounded memory and time (the build runs in a child process under
    // both limits). The note is listed, its head is searched and its first links give
    // backlinks, and the log names it as cut short in the index.
    void hugeNoteIsIndexedWithinBounds()
    {
        QTemporaryDir dir;
        const QString bigPath = dir.filePath(u"big.md"_qs);
        {
            // The file object lives in a block of its own so that it is closed, and its buffered
            // data written, before the vault is indexed.
            QFile big(bigPath);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QByteArray chunk = "# Big\nzebrahead opens the note\n";
            for (int line = 1; line <= 1500000; ++line) {
                // A line takes 34 bytes, so 1500000 lines make about 51 million bytes, above the
                // 41943040 checked below. Padding to seven digits turns 1 into 0000001, which
                // makes the very first link point to the target note written after this block.
                // Writing whenever the chunk passes one mebibyte keeps the test's own memory use
                // small.
                chunk += "[[target-" + QByteArray::number(line).rightJustified(7, '0') + "]] and some words\n";
                if (chunk.size() > 1024 * 1024) {
                    QVERIFY(big.write(chunk) == chunk.size());
                    chunk.clear();
                }
            }
            chunk += "zebratail closes it\n";
            QVERIFY(big.write(chunk) == chunk.size());
            QVERIFY(big.size() > 40 * 1024 * 1024);
        }
        QVERIFY(writeFile(dir.filePath(u"target-0000001.md"_qs), "# Target\n"));
        QVERIFY(writeFile(dir.filePath(u"small.md"_qs), "see [[target-0000001]]\n"));

        // The child can report just a bool, so the conditions are gathered into one value and the
        // details are printed to stderr when it is false.
        const BoundedChild::Outcome outcome = BoundedChild::run(256 * 1024 * 1024, 60, [&] {
            const LogCapture log;
            WorkspaceViewModel model;
            model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
            model.startIndexBuild();
            // The build hands over its result through the event loop and then clears the token.
            // The loop has no limit of its own; a build that hangs is ended by the time limit of
            // the child.
            while (model.indexBuildCancelToken())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

            const QList<VaultNoteRef> notes = model.vaultNotes();
            const QStringList listed = relativePaths(notes);
            const auto big = noteAt(notes, u"big.md"_qs);
            const auto target = noteAt(notes, u"target-0000001.md"_qs);
            QStringList found;
            for (const SearchHit& hit : model.searchIndex().query(u"zebrahead"_qs, 10))
                found << hit.ref.relativePath;
            QStringList sources;
            // A missing target leaves the list of sources empty, which fails the comparison below
            // instead of dereferencing an empty optional. Opening the target makes it the current
            // document, and backlinks() refers to that one.
            if (target) {
                model.openNote(*target, true);
                for (const BacklinkItem& item : model.backlinks())
                    sources << item.source.relativePath;
            }
            const QStringList lines = log.messages("quillmere.workspace");
            const bool named =
                std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(bigPath); });
            // The three listed notes are big.md, small.md and the target. The backlink from big.md
            // comes from its first link, near the start of the text; nothing is claimed for links
            // further down, since the index holds the note cut short.
            const bool passed = big && listed.size() == 3 && found == QStringList{u"big.md"_qs}
                && sources == QStringList({u"big.md"_qs, u"small.md"_qs}) && named;
            if (!passed)
                std::fprintf(stderr, "listed: %s; found: %s; backlinks from: %s; log: %s\n",
                             qPrintable(listed.join(u", "_qs)), qPrintable(found.join(u", "_qs)),
                             qPrintable(sources.join(u", "_qs)), qPrintable(lines.join(u" | "_qs)));
            return passed;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));

        // The note opens whole all the same (outside the bounds, which are the index's).
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        const VaultNoteRef bigNote = *noteAt(model.vaultNotes(), u"big.md"_qs);
        model.openNote(bigNote, true);
        // A note this long is read on a pool thread; its tab comes once it is read.
        QTRY_VERIFY_WITH_TIMEOUT(model.document()->fileURL() == std::optional<QString>(bigNote.absolutePath), 60000);
        QVERIFY(!model.errorMessage());
        // Characters can be compared with bytes because the generated text is plain ASCII with
        // single line feeds, one UTF-16 unit for each byte. Together with the check of the last
        // line this shows that the editor has the whole note, although the index does not.
        QCOMPARE(model.document()->content().size(), QFileInfo(bigPath).size());
        QVERIFY(model.document()->content().endsWith(u"zebratail closes it\n"_qs));
    }

    // The rows fix the rules for the key under which links and names are compared. A capital
    // starts a new word after a small letter, and also at the end of an acronym: in HTMLParser the
    // hyphen goes before the P. A run of blanks or punctuation between words gives one hyphen, as
    // in hello-world, and at either end gives none, while hyphens written at the start stay. A
    // name already in small letters, mynote, cannot be split and so differs from my-note.
    void normalizeForLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("camel case") << u"MyNote"_qs << u"my-note"_qs;
        QTest::newRow("blank") << u"my note"_qs << u"my-note"_qs;
        QTest::newRow("hyphen") << u"My-Note"_qs << u"my-note"_qs;
        QTest::newRow("underscore") << u"my_note"_qs << u"my-note"_qs;
        QTest::newRow("acronym") << u"HTMLParser"_qs << u"html-parser"_qs;
        QTest::newRow("punctuation") << u"Hello, World!"_qs << u"hello-world"_qs;
        QTest::newRow("hyphens kept") << u"--x--"_qs << u"--x"_qs;
        QTest::newRow("version") << u"2.0"_qs << u"2-0"_qs;
        QTest::newRow("punctuation only") << u"?!."_qs << QString();
        QTest::newRow("accented camel case") << u"\u00c9t\u00e9Plan"_qs << u"\u00e9t\u00e9-plan"_qs;
        // The e followed by a combining accent must come out as the single accented letter, so
        // names typed in either form give the same key.
        QTest::newRow("decomposed accent") << u"Caf\u0065\u0301Bar"_qs << u"caf\u00e9-bar"_qs;
        QTest::newRow("lower-cased name") << u"mynote"_qs << u"mynote"_qs;
        // The same rules for texts beyond ASCII.
        QTest::newRow("non-ASCII acronym") << u"\u00c4BCParser"_qs << u"\u00e4bc-parser"_qs;
        QTest::newRow("non-ASCII hyphens") << u"\u00e4--x--"_qs << u"\u00e4--x"_qs;
        QTest::newRow("non-ASCII version") << u"\u00c4rger 2.0!"_qs << u"\u00e4rger-2-0"_qs;
        QTest::newRow("leading punctuation") << u"...\u00fcber_alles"_qs << u"\u00fcber-alles"_qs;
        QTest::newRow("letters without case stay") << u"\u65e5\u672c Note"_qs << u"\u65e5\u672c-note"_qs;
        QTest::newRow("leading hyphen") << u"-x"_qs << u"-x"_qs;
        QTest::newRow("line break") << u"My\nNote"_qs << u"my-note"_qs;
    }
    void normalizeForLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(WorkspaceViewModel::normalizeForLink(text), key);
    }

    // Compares the backlinks taken from the index with a fixed list, then with those read from the
    // files alone. The notes cover spellings that must match (camel case, hyphens, an alias, a .md
    // ending, a path: prefix) and cases that must not: the note's link to itself, another name, a
    // text that is not valid UTF-8, a link across a line break, punctuation alone and the plural
    // My Notes.
    void backlinksFromTheIndexAreThoseOfTheNotes()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString& path, const QByteArray& text) {
            return writeFile(dir.filePath(path), text);
        };
        QVERIFY(write(u"My Note.md"_qs, "I link to myself: [[My Note]]\n"));
        QVERIFY(write(u"a.md"_qs, "intro\nsee [[MyNote]] here\n"));
        QVERIFY(write(u"b.md"_qs, "[[my-note|the alias]]"));
        QVERIFY(write(u"c.md"_qs, "top\n  [[My Note.md]]  \n"));
        QVERIFY(write(u"d.md"_qs, "first [[Other]]\nMY NOTE mention\n[[MY NOTE]] and [[my note|x]]\n"));
        QVERIFY(write(u"e.md"_qs, "[[Other]] only"));
        // The blank after the escape is needed: a hexadecimal escape takes every hex digit that
        // follows, so a b directly behind it would be read as part of the number.
        QVERIFY(write(u"f.md"_qs, "[[My Note]] \xff broken"));
        QVERIFY(write(u"g.md"_qs, "[[path:my note.md]]"));
        QVERIFY(write(u"h.md"_qs, "[[My\nNote]]")); // across a line break: no link
        QVERIFY(write(u"sub/i.md"_qs, "---\nid: note-i\n---\n[[my note]]\r\nafter"));
        QVERIFY(write(u"sub/j.md"_qs, "[[?!]] [[My Notes]]"));

        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QVERIFY(model.backlinks().isEmpty()); // the untitled document has no backlinks

        const QList<VaultNoteRef> notes = model.vaultNotes();
        const auto ref = [&](const QString& path) { return *noteAt(notes, path); };
        auto document = MarkdownDocument::load(dir.filePath(u"My Note.md"_qs));
        QVERIFY(document);
        QSignalSpy backlinksSpy(&model, &WorkspaceViewModel::backlinksChanged);
        model.appendOrActivateTab(*document, ref(u"My Note.md"_qs));
        QCOMPARE(backlinksSpy.count(), 1);
        QCOMPARE(model.openTabs().size(), 1); // the empty untitled tab took the note

        // An id is made of the note's id, the link text, the alias and the offset of the link. In
        // a.md the link stands at 6 + 4 = 10, after the first line and the word see. In sub/i.md
        // it stands at 19, so the front matter is counted, and the id from there replaces the
        // path. d.md links twice but is listed once, with its link at 16 + 16 = 32; the line shown
        // for it is the earlier one that mentions the name.
        const QList<BacklinkItem> expected{
            {u"path:a.md-MyNote||10"_qs, ref(u"a.md"_qs), u"see [[MyNote]] here"_qs, std::nullopt},
            {u"path:b.md-my-note|the alias|0"_qs, ref(u"b.md"_qs), u"[[my-note|the alias]]"_qs, u"the alias"_qs},
            {u"path:c.md-My Note.md||6"_qs, ref(u"c.md"_qs), u"[[My Note.md]]"_qs, std::nullopt},
            {u"path:d.md-MY NOTE||32"_qs, ref(u"d.md"_qs), u"MY NOTE mention"_qs, std::nullopt},
            {u"path:g.md-path:my note.md||0"_qs, ref(u"g.md"_qs), u"[[path:my note.md]]"_qs, std::nullopt},
            {u"note-i-my note||19"_qs, ref(u"sub/i.md"_qs), u"[[my note]]"_qs, std::nullopt},
        };
        QCOMPARE(model.backlinks(), expected);
        QCOMPARE(model.resolveBacklinks(), expected);

        // Typing in the note leaves the notes that link to it as they were: nothing is
        // announced, and the backlinks shown stand.
        backlinksSpy.clear();
        model.updateContent(u"I link to myself: [[My Note]]\nand type on"_qs);
        model.updateContent(u"I link to myself: [[My Note]]\nand type on and on"_qs);
        QCOMPARE(backlinksSpy.count(), 0);
        QCOMPARE(model.backlinks(), expected);

        // The same notes handed over without the index: read from the files.
        model.setVaultNotes(notes);
        QCOMPARE(model.resolveBacklinks(), expected);

        // A changed note is seen after the event that reports it.
        QVERIFY(write(u"e.md"_qs, "now [[my note]] too"));
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(u"e.md"_qs)),
                            VaultEnumerationMode::indexedVault);
        drain();
        QList<BacklinkItem> withE = expected;
        // The entries follow the order of the notes, so e.md goes in at index 4, between d.md and
        // g.md. Its link starts after the four characters of now and a blank.
        withE.insert(4, {u"path:e.md-my note||4"_qs, ref(u"e.md"_qs), u"now [[my note]] too"_qs, std::nullopt});
        // The shown backlinks follow once the new index can answer (it is made ready on
        // the pool, without the main thread waiting for it).
        QTRY_COMPARE(model.backlinks(), withE);
        QCOMPARE(model.resolveBacklinks(), withE);
    }

    // A first open puts the notes in order and folds their names while they are read; a
    // rescan that reads a changed note does both afterwards. Either way the notes, their
    // search entries and names, and the links of each note (a large note read after the
    // scan among them) are the same.
    void firstOpenAndRescanAgree()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString& path, const QByteArray& text) {
            return writeFile(dir.filePath(path), text);
        };
        QVERIFY(write(u"target.md"_qs, "the target"));
        QVERIFY(write(u"z/one.md"_qs, "[[Target]] from z"));
        QVERIFY(write(u"A/two.md"_qs, "---\ntitle: Zwei Straße\n---\nsee [[target]]"));
        QVERIFY(write(u"a/Über.md"_qs, "nothing here"));
        QVERIFY(write(u"a/b/deep.md"_qs, "---\nid: deep-id\n---\n[[TARGET|shown]]"));
        QByteArray big = "[[target]] at the start\n";
        // The loop runs until the text is larger than the limit for notes read whole during the
        // scan, in lines of 1024 bytes. The link stands at the very start, so it is there to be
        // found when the note is read later.
        while (big.size() <= VaultScanService::wholeNoteBytes)
            big += QByteArray(1023, 'x') + '\n';
        QVERIFY(write(u"m/big.md"_qs, big));

        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        // The order is by character code: A before a, and b/deep.md before Über.md because the
        // umlaut has a higher code than the ASCII letters.
        const QStringList order{u"A/two.md"_qs, u"a/b/deep.md"_qs, u"a/Über.md"_qs,
                                u"m/big.md"_qs, u"target.md"_qs,   u"z/one.md"_qs};
        // Collects the path, title and id of the notes and the hits of four queries into one
        // value, so that two states of the model can be compared in a single step. The queries
        // cover letters beyond ASCII in a title and in a file name, and a part of a path.
        const auto snapshot = [&] {
            QStringList described;
            for (const VaultNoteRef& note : model.vaultNotes())
                described << note.relativePath + u'|' + note.title + u'|' + note.noteId;
            QStringList hits;
            for (const QString& query : {u"straße"_qs, u"ÜBER"_qs, u"deep"_qs, u"a/b"_qs})
                for (const SearchHit& hit : SearchIndex::shared().query(query, 10))
                    hits << query + u'>' + hit.ref.relativePath;
            return std::tuple(described, hits);
        };
        const auto backlinkSources = [&] {
            QStringList sources;
            for (const BacklinkItem& item : model.resolveBacklinks())
                sources << item.source.relativePath;
            return sources;
        };
        const auto openTarget = [&] {
            auto document = MarkdownDocument::load(dir.filePath(u"target.md"_qs));
            QVERIFY(document);
            model.appendOrActivateTab(*document, *noteAt(model.vaultNotes(), u"target.md"_qs));
        };

        QCOMPARE(relativePaths(model.vaultNotes()), order);
        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
        // Checking two hits by hand keeps the later comparison from passing on two equally empty
        // results.
        const auto first = snapshot();
        QVERIFY(std::get<1>(first).contains(u"straße>A/two.md"_qs));
        QVERIFY(std::get<1>(first).contains(u"ÜBER>a/Über.md"_qs));
        openTarget();
        const QStringList sources{u"A/two.md"_qs, u"a/b/deep.md"_qs, u"m/big.md"_qs, u"z/one.md"_qs};
        QCOMPARE(backlinkSources(), sources);

        // A changed note makes the rescan read it, in the walk's order.
        QVERIFY(write(u"z/one.md"_qs, "[[Target]] from z, changed"));
        model.reloadVaultIndex();
        drain();
        QCOMPARE(relativePaths(model.vaultNotes()), order);
        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
        // The rewritten note keeps its name and its link and has no front matter, so titles, ids,
        // hits and backlinks must all come out as after the first open, although this time a
        // changed note was read.
        QCOMPARE(snapshot(), first);
        QTRY_COMPARE(backlinkSources(), sources);
    }

    // Names that leave an empty key must not match each other. The name !! and the link [[?!]]
    // both normalize to nothing, and comparing the keys alone would call that a backlink.
    void backlinksNeedNamesAndNotes()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "[[?!]] [[Untitled]]"));
        WorkspaceViewModel model;
        // No vault notes: nothing, whatever the document is called.
        QVERIFY(model.resolveBacklinks().isEmpty());
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        // A document named by punctuation alone is not linked to by other punctuation.
        model.document()->setTitle(u"!!"_qs);
        QVERIFY(model.resolveBacklinks().isEmpty());
        // With a real name the untitled document does get its backlink, found without regard to
        // case. This shows that the empty results above come from the names and not from an index
        // that has nothing in it.
        model.document()->setTitle(u"untitled"_qs);
        QCOMPARE(model.resolveBacklinks().size(), 1);
    }

    void noteSyncRecordRoundTrip()
    {
        QTemporaryDir dir;
        WorkspaceViewModel model;
        QVERIFY(!model.noteSyncRecordKey());
        model.recordSyncSuccess({}); // without a vault: nothing is stored
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        // The record is stored under a key that contains the vault path, so vaults in different
        // folders do not share one.
        const QString key = u"QuillmereNoteSyncRecord:"_qs + dir.path();
        QCOMPARE(model.noteSyncRecordKey().value_or(QString()), key);

        const VaultNoteRef a{u"id-a"_qs, u"a"_qs, u"a.md"_qs, dir.filePath(u"a.md"_qs)};
        const VaultNoteRef b{u"path:b.md"_qs, u"b"_qs, u"b.md"_qs, dir.filePath(u"b.md"_qs)};
        QSignalSpy recordSpy(&model, &WorkspaceViewModel::noteSyncRecordChanged);
        model.recordSyncSuccess({a, b});
        QCOMPARE(recordSpy.count(), 1);
        QCOMPARE(model.noteSyncRecord().size(), 2);
        // The two files do not exist; the record goes by note ids alone. One push gives its notes
        // the same time, whatever their number.
        QCOMPARE(model.noteSyncRecord().value(u"id-a"_qs), model.noteSyncRecord().value(u"path:b.md"_qs));

        const auto stored = KeyValueStore::shared().data(key);
        QVERIFY(stored);
        const QJsonObject object = QJsonDocument::fromJson(*stored).object();
        QCOMPARE(object.keys(), (QStringList{u"id-a"_qs, u"path:b.md"_qs}));
        QCOMPARE(object.value(u"id-a"_qs).toDouble(), model.noteSyncRecord().value(u"id-a"_qs).unixSeconds());

        // A second model on the same vault starts without the record and has to read it from the
        // store. That shows that the first one wrote it out and did not just keep it in memory.
        WorkspaceViewModel other;
        other.setActiveVault(model.activeVault());
        other.loadNoteSyncRecord();
        QCOMPARE(other.noteSyncRecord(), model.noteSyncRecord());

        // A later push replaces one entry and keeps the other.
        const Timestamp firstPush = model.noteSyncRecord().value(u"path:b.md"_qs);
        model.recordSyncSuccess({a});
        // The comparison allows equal times, since two pushes in quick succession can get the same
        // reading from the clock.
        QVERIFY(model.noteSyncRecord().value(u"id-a"_qs) >= firstPush);
        QCOMPARE(model.noteSyncRecord().value(u"path:b.md"_qs), firstPush);
        other.loadNoteSyncRecord();
        QCOMPARE(other.noteSyncRecord(), model.noteSyncRecord());
    }

    // When there is no record under the current key, loading copies the one found under the legacy
    // key, byte for byte. The vault path is given with a trailing slash here, which must not end
    // up in the key.
    void noteSyncRecordTakesTheLegacyValue()
    {
        QTemporaryDir dir;
        const QString key = u"QuillmereNoteSyncRecord:"_qs + dir.path();
        const QString legacyKey = u"ScrivletNoteSyncRecord:"_qs + dir.path();
        const QByteArray legacy = R"({"old":700000000.25})";
        QVERIFY(KeyValueStore::shared().setData(legacyKey, legacy));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path() + u"/"_qs, VaultEnumerationMode::lazyTree));
        model.loadNoteSyncRecord();
        QCOMPARE(KeyValueStore::shared().data(key).value_or(QByteArray()), legacy);
        QCOMPARE(model.noteSyncRecord().size(), 1);
        // The fraction .25 has an exact binary form, so the value can be compared for equality
        // after the trip through JSON.
        QCOMPARE(model.noteSyncRecord().value(u"old"_qs).unixSeconds(), 700000000.25);

        // A push after the takeover has to add to the copied entries: the current key then holds
        // new and old, while the legacy value stays as it was.
        model.recordSyncSuccess({VaultNoteRef{u"new"_qs, u"n"_qs, u"n.md"_qs, dir.filePath(u"n.md"_qs)}});
        QCOMPARE(KeyValueStore::shared().data(legacyKey).value_or(QByteArray()), legacy);
        const QJsonObject object = QJsonDocument::fromJson(*KeyValueStore::shared().data(key)).object();
        QCOMPARE(object.keys(), (QStringList{u"new"_qs, u"old"_qs}));
    }

    // One bad value voids the whole record: in the row with a text value the entry for a is a
    // proper number and is dropped too.
    void unreadableNoteSyncRecordIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("garbage");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("text value") << QByteArray(R"({"a":1,"b":"x"})");
        QTest::newRow("null value") << QByteArray(R"({"a":null})");
    }
    void unreadableNoteSyncRecordIsEmpty()
    {
        QFETCH(QByteArray, stored);
        QTemporaryDir dir;
        const QString key = u"QuillmereNoteSyncRecord:"_qs + dir.path();
        QVERIFY(KeyValueStore::shared().setData(key, stored));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        model.loadNoteSyncRecord();
        QVERIFY(model.noteSyncRecord().isEmpty());
        // Loading must not write. The unreadable bytes are still in the store afterwards.
        QCOMPARE(KeyValueStore::shared().data(key).value_or(QByteArray()), stored);
    }

    // A note counts as modified when its file is more than two seconds newer than the push: 2.0
    // seconds is still pushed, 3.0 is not. A file that is older or gone also stays pushed, and
    // without a record the state is unknown whatever the file's time says.
    void noteStatus_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<double>("modifiedAfter"); // seconds after the push; NaN: no file
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<int>("sync");
        const int unknown = int(VaultNoteStatus::SyncState::unknown);
        const int pushed = int(VaultNoteStatus::SyncState::pushed);
        const int modified = int(VaultNoteStatus::SyncState::modified);
        QTest::newRow("no record") << false << 60.0 << false << unknown;
        QTest::newRow("one second after") << true << 1.0 << false << pushed;
        QTest::newRow("two seconds after") << true << 2.0 << false << pushed;
        QTest::newRow("three seconds after") << true << 3.0 << false << modified;
        QTest::newRow("before") << true << -100.0 << false << pushed;
        QTest::newRow("file gone") << true << qQNaN() << false << pushed;
        QTest::newRow("unsaved edits") << false << 0.0 << true << unknown;
    }
    void noteStatus()
    {
        QFETCH(bool, recorded);
        QFETCH(double, modifiedAfter);
        QFETCH(bool, unsaved);
        QFETCH(int, sync);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"n.md"_qs);
        QVERIFY(writeFile(path, "text"));
        const VaultNoteRef note{u"path:n.md"_qs, u"n"_qs, u"n.md"_qs, path};
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        if (recorded)
            model.recordSyncSuccess({note});
        // The row's seconds are counted from the recorded push, not from the time of the test, so
        // a slow run cannot shift the limits. Without a record the current time serves as a base.
        const double pushedAt = recorded ? model.noteSyncRecord().value(note.noteId).unixSeconds()
                                         : double(QDateTime::currentSecsSinceEpoch());
        if (qIsNaN(modifiedAfter))
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(setModificationTime(path, pushedAt + modifiedAfter));
        if (unsaved) {
            // The document carries the note's path and is marked as modified by hand, so the
            // editor state can be tested without changing the file. The sync state stays unknown
            // in this row: the two parts of the status are independent.
            auto document = std::make_shared<MarkdownDocument>(u"n"_qs, u"edited"_qs, Timestamp::now(), path);
            document->setIsModified(true);
            model.appendOrActivateTab(document, note);
        }
        const VaultNoteStatus status = model.status(note);
        QCOMPARE(status.modifiedInEditor, unsaved);
        QCOMPARE(int(status.sync), sync);
        QCOMPARE(model.modifiedNoteIDs().contains(note.noteId), unsaved);
    }

    void appendOrActivateTabReusesTabs()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"n.md"_qs);
        QVERIFY(writeFile(path, "---\nstatus: draft\n---\ntext"));
        WorkspaceViewModel model;
        const QUuid first = model.openTabs().first().id();
        auto loaded = MarkdownDocument::load(path);
        QVERIFY(loaded);
        // The document goes into the empty untitled tab, which keeps its id. That id is what the
        // later check for the first tab relies on.
        model.appendOrActivateTab(*loaded, std::nullopt);
        QCOMPARE(model.openTabs().size(), 1); // the empty untitled tab was reused
        QCOMPARE(model.activeTabID().value_or(QUuid()), first);
        QCOMPARE(model.document(), *loaded);
        QCOMPARE(model.documentProperties().size(), 1);
        QCOMPARE(model.documentProperties().first().key(), u"status"_qs);

        // The active tab now holds a file, so an untitled document no longer replaces it and gets
        // a second tab. It has no front matter, and the properties shown must go back to empty.
        auto untitled = std::make_shared<MarkdownDocument>(u"Untitled"_qs, QString(), Timestamp::now());
        model.appendOrActivateTab(untitled, std::nullopt);
        QCOMPARE(model.openTabs().size(), 2);
        QVERIFY(model.documentProperties().isEmpty());

        auto again = MarkdownDocument::load(path);
        QVERIFY(again);
        model.appendOrActivateTab(*again, std::nullopt); // same file: back to the first tab
        QCOMPARE(model.openTabs().size(), 2);
        QCOMPARE(model.activeTabID().value_or(QUuid()), first);
        // The tab is found by the file, but afterwards it holds the document object passed last,
        // not the one it had before.
        QCOMPARE(model.openTabs().first().document(), *again);
    }

    // Lists a lazy vault one folder at a time. A folder whose children are an empty optional has
    // not been listed yet, which is not the same as one listed and found empty.
    void loadChildrenListsTheFolder()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "x"));
        QVERIFY(writeFile(dir.filePath(u"Sub/c.md"_qs), "x"));
        QVERIFY(writeFile(dir.filePath(u"notes.txt"_qs), "x"));
        WorkspaceViewModel model;
        const VaultDescriptor vault = vaultAt(dir.path(), VaultEnumerationMode::lazyTree);
        model.setActiveVault(vault);
        const LazyFolderNode root{QString(), vault.displayName, dir.path(), false, std::nullopt, false};
        model.setLazyTreeRoot(root);

        QFuture<void> loading = model.loadChildren(root);
        // The loading mark is set before loadChildren() returns, so it can be shown while the
        // listing runs.
        QVERIFY(model.lazyTreeRoot()->isLoading);
        QVERIFY(!model.lazyTreeRoot()->children);
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 60000);
        // A finished future does not yet mean that the tree is updated; the result reaches the
        // model through the event loop, hence the drain after the wait.
        drain();
        QVERIFY(!model.lazyTreeRoot()->isLoading);
        QVERIFY(model.lazyTreeRoot()->children);
        const QList<LazyFolderNode> children = *model.lazyTreeRoot()->children;
        // The .txt file is left out, which leaves the folder Sub and b.md. Sub is listed without
        // its contents; these come with a call of its own below.
        QCOMPARE(children.size(), 2);
        QCOMPARE(children[0].id, u"Sub"_qs);
        QVERIFY(!children[0].children);
        QCOMPARE(children[1].id, u"b.md"_qs);

        loading = model.loadChildren(children[0]);
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 60000);
        drain();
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
        // The folder is the same, so the path could not tell the two vaults apart; the new id has
        // to. The dropped result leaves the root as it was when the listing started, still marked
        // as loading, because the test does not set a new one.
        QVERIFY(model.lazyTreeRoot()->isLoading);
        QVERIFY(!model.lazyTreeRoot()->children);
    }

    // An event refreshes the deepest listed folder that contains the changed path. Both levels
    // have to be loaded first, the root before Sub, since the node for Sub comes from the root's
    // children.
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
        model.loadChildren((*model.lazyTreeRoot()->children)[0]);
        drain();
        QCOMPARE((*model.lazyTreeRoot()->children)[0].children->size(), 1);

        QVERIFY(writeFile(dir.filePath(u"Sub/d.md"_qs), "x"));
        model.handleFSEvent(VaultFSEventWatcher::Event::created(dir.filePath(u"Sub/d.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        // Sub goes from one child to two without a new listing being asked for by the test.
        QCOMPARE((*model.lazyTreeRoot()->children)[0].children->size(), 2);

        // A change directly in the vault folder relists the vault folder.
        QVERIFY(writeFile(dir.filePath(u"top.md"_qs), "x"));
        model.handleFSEvent(VaultFSEventWatcher::Event::created(dir.filePath(u"top.md"_qs)),
                            VaultEnumerationMode::lazyTree);
        drain();
        // The two entries are Sub and top.md.
        QCOMPARE(model.lazyTreeRoot()->children->size(), 2);
    }

    void watcherEventsReachTheModel()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "x"));
        WorkspaceViewModel model;
        const VaultDescriptor vault = vaultAt(dir.path(), VaultEnumerationMode::indexedVault);
        model.setActiveVault(vault);
        // The watcher runs before b.md is written, as the test depends on its creation being
        // reported. Other tests pass events to the model by hand; this one goes through the file
        // system.
        model.startWatcher(vault, VaultEnumerationMode::indexedVault);
        QVERIFY(model.fsWatcher());
        QVERIFY(buildIndex(model));
        QCOMPARE(model.vaultNotes().size(), 1);
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "x"));
        // The system reports the change in its own time, so the test polls for the second note.
        // The 60000 milliseconds are an upper limit, and the wait ends as soon as the note is
        // there.
        QTRY_COMPARE_WITH_TIMEOUT(model.vaultNotes().size(), 2, 60000);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestIndexBuild)
} // namespace tst_indexbuild
#include "tst_indexbuild.moc"
