/*
 * Opens folders through WorkspaceViewModel and checks what that leaves in the model, in the recent
 * vaults of AppSettings and in the shared SearchIndex. The mode decides the setup: an indexed
 * vault gets its notes from a build that ends later, a lazy one gets a tree whose folders are
 * listed later, with the search switched off. Many tests therefore check the state right after the
 * call and then drain or wait before checking what background work delivers. Settings and search
 * index are shared by the whole process, so init() resets them before each test and cleanup()
 * drains what is still running.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

#include "foundation/isolatedtext.h"
#include "interfacelanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "vault/vaultfseventwatcher.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_vaultopening {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

// Volumes as a test wants them.
class FakeVolumeProbe : public VolumeProbe {
public:
    // Both answers start as yes, a local internal volume, and a test changes them before it opens
    // a vault. An empty optional stands for a volume nothing is known about. The path asked for
    // plays no part.
    std::optional<bool> local = true;
    std::optional<bool> internal = true;
    std::optional<bool> isLocal(const QString&) const override { return local; }
    std::optional<bool> isInternal(const QString&) const override { return internal; }
};

// Compares the path as an exact string, so an entry stored with a trailing slash is not found by
// the path without it. Returns a copy of the first match; callers that dereference it rely on the
// entry being there.
std::optional<RecentVault> recentEntry(const QString& path)
{
    for (const RecentVault& entry : AppSettings::shared().recentVaults()) {
        if (entry.path == path)
            return entry;
    }
    return std::nullopt;
}

// Replaces the whole list by this one entry, so nothing remembered earlier in the test remains.
void setRecent(const QString& path, VaultEnumerationMode mode, const std::optional<QString>& mirror = std::nullopt)
{
    AppSettings::shared().setRecentVaults(
        {RecentVault{QUuid::createUuid(), path, QFileInfo(path).fileName(), Timestamp::now(), mirror, mode}});
}

// Keeps the order of the notes, so comparing the result also checks how they are sorted.
QStringList relativePaths(const QList<VaultNoteRef>& notes)
{
    QStringList paths;
    for (const VaultNoteRef& note : notes)
        paths << note.relativePath;
    return paths;
}

// Searches depth first by id, which is the path relative to the vault, empty for the root. It can
// find just what has been listed so far, since a folder not yet listed has no children to look
// into. The result is a copy and does not follow later changes to the tree.
std::optional<LazyFolderNode> nodeAt(const LazyFolderNode& node, const QString& id)
{
    if (node.id == id)
        return node;
    if (node.children) {
        for (const LazyFolderNode& child : *node.children) {
            if (auto found = nodeAt(child, id))
                return found;
        }
    }
    return std::nullopt;
}

// True once the folder's listing has arrived; an empty folder counts too, because its list of
// children exists. False for a lazy tree that is not there, a folder still loading, and an id the
// tree does not hold.
bool isListed(const WorkspaceViewModel& model, const QString& id)
{
    if (!model.lazyTreeRoot())
        return false;
    const auto node = nodeAt(*model.lazyTreeRoot(), id);
    return node && node->children && !node->isLoading;
}

// What a folder holds for its scores.
enum class Content { nothing, gitProject, indexedMarker, markerAndProject, manyEntries };

// Writes one note in each case, then adds the signs for the case asked for. The project and marker
// folders stay empty, so their names alone have to count.
void fill(const QString& folder, Content content)
{
    writeFile(folder + u"/note.md"_qs, "# Note\n");
    switch (content) {
    case Content::nothing: break;
    case Content::gitProject: QDir().mkpath(folder + u"/.git"_qs); break;
    case Content::indexedMarker: QDir().mkpath(folder + u"/.obsidian"_qs); break;
    case Content::markerAndProject:
        QDir().mkpath(folder + u"/.obsidian"_qs);
        writeFile(folder + u"/package.json"_qs, "{}");
        break;
    case Content::manyEntries:
        // With note.md this makes 52 entries directly in the folder.
        for (int i = 0; i < 51; ++i)
            writeFile(folder + u"/n%1.md"_qs.arg(i), "x");
        break;
    }
}

} // namespace

class TestVaultOpening : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        // Messages are compared word for word, so the language is fixed for the run. Tests that
        // want another one set it within a block.
        L10n::setOverrideLanguage(AppLanguage::en);
    }
    void cleanupTestCase() { L10n::setOverrideLanguage(AppLanguage::system); }
    void init()
    {
        // Opening a folder without a mode looks here for a remembered one, so an entry left by
        // another test could decide the result.
        AppSettings::shared().setRecentVaults({});
        AppSettings::shared().setHasSuppressedVaultModeDowngradeWarning(false);
        // Leaves the shared index enabled but empty. Tests that find it disabled afterwards can
        // then put that down to the vault they opened.
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }
    // Runs when the test function has returned, also after a failure, so its local models and
    // folders are already gone. Work still under way has to end here, before the next test resets
    // the shared settings and index.
    void cleanup() { drain(); }

    // --- Failures

    void missingFolderLeavesTheRecentVaults()
    {
        // This folder is not created; just its path is used.
        QTemporaryDir dir;
        const QString gone = dir.filePath(u"Gone Vault"_qs);
        QVERIFY(writeFile(dir.filePath(u"Current/a.md"_qs), "a"));
        WorkspaceViewModel model;
        // A vault is open before the failing call, so the test can show that the failure leaves it
        // in place.
        model.openVault(dir.filePath(u"Current"_qs), VaultEnumerationMode::lazyTree);
        const VaultDescriptor current = *model.activeVault();
        // The missing folder goes in beside the entry the first opening made, so the test can tell
        // removing one entry from clearing the list.
        AppSettings::shared().setRecentVaults(
            {RecentVault{QUuid::createUuid(), gone, u"Gone Vault"_qs, Timestamp::now(), std::nullopt,
                         VaultEnumerationMode::lazyTree},
             *recentEntry(current.path)});

        {
            // The German interface lasts as long as this block.
            const InterfaceLanguage german(AppLanguage::de);
            model.openVault(gone);
            // U+2066 opens a left-to-right stretch around the whole name and U+2068 one that takes
            // its direction from the text inside; each U+2069 closes one. This name has no
            // extension, so both closing marks stand together. In "plain.md" the inner one closes
            // before ".md".
            QCOMPARE(
                model.errorMessage(),
                std::optional<QString>(u"Vault \"\u2066\u2068Gone Vault\u2069\u2069\" existiert nicht mehr unter "_qs
                                       + IsolatedText::path(gone) + u" — Eintrag wurde entfernt."_qs));
        }
        QVERIFY(!recentEntry(gone));
        QVERIFY(recentEntry(current.path));
        QCOMPARE(model.activeVault(), std::optional<VaultDescriptor>(current));
        QVERIFY(model.lazyTreeRoot());
    }

    // A right-to-left name in the message stands isolated in its own direction for the
    // window; a script is told the same message as plain text.
    void rightToLeftNamesInTheMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Arabic with a Latin word") << u"استيراد من Notion"_qs;
        QTest::newRow("Hebrew with a Latin word") << u"גיבוי Notion"_qs;
    }
    void rightToLeftNamesInTheMessage()
    {
        QFETCH(QString, name);
        const InterfaceLanguage english(AppLanguage::en);
        QTemporaryDir dir;
        const QString file = dir.filePath(name + u".md"_qs);
        QVERIFY(writeFile(file, "x"));
        WorkspaceViewModel model;
        model.openVault(file);
        const QString told = u" is no longer a vault folder — the entry was removed."_qs;
        // The name takes its own right-to-left direction within the inner marks, while the outer
        // ones keep ".md" to its right.
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(u"\"\u2066\u2068"_qs + name + u"\u2069.md\u2069\""_qs + told));
        // Cleared so that the last check can show that the scripted call sets no message in the
        // window.
        model.setErrorMessage(std::nullopt);
        // Lives to the end of the test. While it does, a failure goes to ScriptedCall::failure()
        // and not to the model's message.
        const WorkspaceViewModel::ScriptedCall call;
        model.openVault(file);
        QCOMPARE(WorkspaceViewModel::ScriptedCall::failure(),
                 std::optional<QString>(u"\""_qs + name + u".md\""_qs + told));
        QCOMPARE(model.errorMessage(), std::optional<QString>());
    }

    void regularFileIsNoVault()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"plain.md"_qs);
        QVERIFY(writeFile(file, "x"));
        // The remembered entry and the existing path are not enough: what is there must be a
        // folder, or the entry is dropped.
        setRecent(file, VaultEnumerationMode::indexedVault);
        WorkspaceViewModel model;
        {
            const InterfaceLanguage german(AppLanguage::de);
            model.openVault(file);
            QCOMPARE(model.errorMessage(),
                     std::optional<QString>(
                         u"\"\u2066\u2068plain\u2069.md\u2069\" ist kein Vault-Ordner mehr — Eintrag entfernt."_qs));
        }
        QVERIFY(AppSettings::shared().recentVaults().isEmpty());
        // In an English interface the message is English.
        setRecent(file, VaultEnumerationMode::indexedVault);
        // The entry had to be written again, since the first call removed it. The German setting
        // ended with its block.
        model.openVault(file);
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(
                     u"\"\u2066\u2068plain\u2069.md\u2069\" is no longer a vault folder — the entry was removed."_qs));
        QVERIFY(!model.activeVault());
    }

    // --- The mode

    void scoresDecideWithoutAMode_data()
    {
        // The two volume columns have three values, as the probe may have no answer.
        QTest::addColumn<Content>("content");
        QTest::addColumn<std::optional<bool>>("local");
        QTest::addColumn<std::optional<bool>>("internal");
        QTest::addColumn<VaultEnumerationMode>("expected");
        // Rows must stream exactly the type of their column, which a plain true or false would not
        // be, hence these named optionals.
        const std::optional<bool> yes = true;
        const std::optional<bool> no = false;
        const std::optional<bool> unknown;
        QTest::newRow("plain local folder") << Content::nothing << yes << yes << VaultEnumerationMode::indexedVault;
        QTest::newRow("git project") << Content::gitProject << yes << yes << VaultEnumerationMode::lazyTree;
        QTest::newRow("many entries") << Content::manyEntries << yes << yes << VaultEnumerationMode::lazyTree;
        QTest::newRow("network volume") << Content::nothing << no << yes << VaultEnumerationMode::lazyTree;
        QTest::newRow("removable volume") << Content::nothing << yes << no << VaultEnumerationMode::lazyTree;
        // An unknown volume does not count against indexing: the result is that of the plain local
        // folder.
        QTest::newRow("unknown volume") << Content::nothing << unknown << unknown << VaultEnumerationMode::indexedVault;
        QTest::newRow("marker beats project")
            << Content::markerAndProject << yes << yes << VaultEnumerationMode::indexedVault;
        // A network volume that is also removable still does not outweigh the marker.
        QTest::newRow("marker ties network")
            << Content::indexedMarker << no << no << VaultEnumerationMode::indexedVault;
        // Signs add up. The marker holds against a project alone, and against the volume alone in
        // the row above, but project and network together tip the folder to lazy.
        QTest::newRow("project on network volume")
            << Content::markerAndProject << no << yes << VaultEnumerationMode::lazyTree;
    }
    void scoresDecideWithoutAMode()
    {
        QFETCH(Content, content);
        QFETCH(std::optional<bool>, local);
        QFETCH(std::optional<bool>, internal);
        QFETCH(VaultEnumerationMode, expected);
        QTemporaryDir dir;
        fill(dir.path(), content);
        // Declared before the model and so destroyed after it, which keeps the probe alive for as
        // long as the model may ask it.
        FakeVolumeProbe volumes;
        volumes.local = local;
        volumes.internal = internal;
        WorkspaceViewModel model;
        model.setVolumeProbe(volumes);

        // No mode is given and init() emptied the recent vaults, so the scores are all that is
        // left to decide.
        model.openVault(dir.path());
        QVERIFY(!model.errorMessage());
        QCOMPARE(model.activeVault()->enumerationMode, expected);
        // The mode found by the scores is also remembered, so the next opening need not depend on
        // them.
        QCOMPARE(recentEntry(dir.path())->enumerationMode, expected);
        // Checked without waiting: the root of the lazy tree is there when openVault returns, and
        // an indexed vault has none.
        QCOMPARE(model.lazyTreeRoot().has_value(), expected == VaultEnumerationMode::lazyTree);
    }

    void rememberedModeWinsOverScores()
    {
        QTemporaryDir dir;
        fill(dir.path(), Content::gitProject); // the scores say lazy
        setRecent(dir.path(), VaultEnumerationMode::indexedVault);
        WorkspaceViewModel model;
        model.openVault(dir.path());
        QCOMPARE(model.activeVault()->enumerationMode, VaultEnumerationMode::indexedVault);
        drain();
        // The notes come from the build, hence the drain above. A filled list also confirms that
        // the vault was really indexed and not just labelled so.
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList({u"note.md"_qs}));
    }

    void givenModeWinsAndIsRemembered()
    {
        QTemporaryDir dir;
        fill(dir.path(), Content::nothing);
        // The trailing slash makes this path a different string from the one opened below.
        setRecent(dir.path() + u"/"_qs, VaultEnumerationMode::indexedVault); // written as a directory
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        QCOMPARE(model.activeVault()->enumerationMode, VaultEnumerationMode::lazyTree);
        // The two spellings count as two entries, the newly opened one in front. The old entry
        // keeps its mode.
        QCOMPARE(AppSettings::shared().recentVaults().size(), 2);
        QCOMPARE(AppSettings::shared().recentVaults().first().path, dir.path());
        QCOMPARE(AppSettings::shared().recentVaults().first().enumerationMode, VaultEnumerationMode::lazyTree);

        // A second model shares nothing with the first but the settings. Opened without a mode, it
        // must follow the newer lazy entry and not the older one with the slash.
        WorkspaceViewModel again;
        again.openVault(dir.path());
        QCOMPARE(again.activeVault()->enumerationMode, VaultEnumerationMode::lazyTree);
    }

    void mirrorWorkspaceIsRestored_data()
    {
        QTest::addColumn<std::optional<QString>>("remembered");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("bound") << std::optional<QString>(u"ws-1"_qs) << std::optional<QString>(u"ws-1"_qs);
        // An empty remembered id is treated as no binding, so the descriptor has one kind of
        // "none" and not two.
        QTest::newRow("empty") << std::optional<QString>(QString()) << std::optional<QString>();
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
    }
    void mirrorWorkspaceIsRestored()
    {
        QFETCH(std::optional<QString>, remembered);
        QFETCH(std::optional<QString>, expected);
        QTemporaryDir dir;
        setRecent(dir.path(), VaultEnumerationMode::lazyTree, remembered);
        WorkspaceViewModel model;
        model.openVault(dir.path());
        QCOMPARE(model.activeVault()->mirrorWorkspaceId, expected);
    }

    void bindingIsRememberedForTheFolder()
    {
        QTemporaryDir dir;
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        // The binding reaches the descriptor and the recent entry within the call, as both are
        // checked without draining.
        model.setMirrorWorkspace(u"ws-7"_qs);
        QCOMPARE(model.activeVault()->mirrorWorkspaceId, std::optional<QString>(u"ws-7"_qs));
        QCOMPARE(recentEntry(dir.path())->mirrorWorkspaceId, std::optional<QString>(u"ws-7"_qs));

        WorkspaceViewModel other;
        other.openVault(dir.path());
        QCOMPARE(other.activeVault()->mirrorWorkspaceId, std::optional<QString>(u"ws-7"_qs));

        // An empty optional removes the binding from the remembered entry as well, so a later
        // opening does not bring it back.
        other.setMirrorWorkspace(std::nullopt);
        QCOMPARE(recentEntry(dir.path())->mirrorWorkspaceId, std::optional<QString>());
    }

    // --- Lazy and indexed setups

    void lazyOpenSwitchesTheSearchOff()
    {
        QTemporaryDir indexed;
        QTemporaryDir lazy;
        fill(indexed.path(), Content::nothing);
        QVERIFY(writeFile(lazy.filePath(u"Sub/b.md"_qs), "b"));
        QVERIFY(writeFile(lazy.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel other; // another window that built an index
        other.openVault(indexed.path(), VaultEnumerationMode::indexedVault);
        drain();
        // Makes sure the search holds something first; otherwise finding it empty after the lazy
        // opening would prove nothing.
        QVERIFY(SearchIndex::shared().isEnabled());
        QCOMPARE(SearchIndex::shared().entries().size(), 1);

        WorkspaceViewModel model;
        model.openVault(lazy.path(), VaultEnumerationMode::lazyTree);
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(model.vaultFolders().isEmpty());
        QVERIFY(!SearchIndex::shared().isEnabled());
        QVERIFY(SearchIndex::shared().entries().isEmpty());
        // The root is open from the start; its id is the empty string.
        QCOMPARE(model.expandedLazyFolders(), QSet<QString>({QString()}));
        // Right after opening, the root equals a newly made folder node named after the folder.
        // The listing comes later, as the wait below shows.
        QCOMPARE(*model.lazyTreeRoot(),
                 LazyFolderNode::folder(QString(), QFileInfo(lazy.path()).fileName(), lazy.path()));
        QVERIFY(model.fsWatcher());
        QVERIFY(recentEntry(lazy.path()));

        QTRY_VERIFY_WITH_TIMEOUT(isListed(model, QString()), 10000);
        // The folder Sub and the note a.md. Just the top level is counted; b.md lies inside Sub.
        QCOMPARE(model.lazyTreeRoot()->children->size(), 2);
        // Checked again after the listing: notes shown in the lazy tree do not enter the list of
        // vault notes.
        QVERIFY(model.vaultNotes().isEmpty());
    }

    void indexedOpenBuildsTheIndex()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "b"));
        QVERIFY(writeFile(dir.filePath(u"Sub/a.md"_qs), "a"));
        QVERIFY(writeFile(dir.filePath(u"A.md"_qs), "A"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        QVERIFY(!model.lazyTreeRoot());
        QVERIFY(model.fsWatcher());
        QCOMPARE(recentEntry(dir.path())->enumerationMode, VaultEnumerationMode::indexedVault);
        drain();
        // The order is part of the check. Sub/a.md stands before b.md, which comparing the paths
        // without regard to case would turn round.
        QCOMPARE(relativePaths(model.vaultNotes()), QStringList({u"A.md"_qs, u"Sub/a.md"_qs, u"b.md"_qs}));
        QCOMPARE(model.vaultFolders(), QStringList({u"Sub"_qs}));
        QVERIFY(SearchIndex::shared().isEnabled());
        QCOMPARE(model.openTabs().size(), 1); // no note is opened by itself
    }

    // The watcher's walk below the top of the vault waits until the first index build
    // and the search's text index are done (it would take its share of the cores they
    // read on), then watches every folder: a note made deep in the vault afterwards
    // reaches the notes.
    void deepFoldersAreWatchedOnceTheFirstBuildIsDone()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"Sub/Deeper/a.md"_qs), "a"));
        WorkspaceViewModel model;
        // Atomic because the watcher's hook may be called from another thread than the one that
        // receives the model's signal.
        std::atomic<bool> published = false;
        std::atomic<bool> walkedBeforePublished = false;
        // The signal can also announce an emptied list, so just a list with notes in it counts as
        // published.
        QObject::connect(&model, &WorkspaceViewModel::vaultNotesChanged, [&] {
            if (!model.vaultNotes().isEmpty())
                published = true;
        });
        // An empty path is the top of the vault, which may be watched at once. Any other path seen
        // before the notes are published breaks the rule.
        VaultFSEventWatcher::setFolderWatchHookForTesting([&](const QString& relativePath) {
            if (!relativePath.isEmpty() && !published)
                walkedBeforePublished = true;
        });
        // The hook is shared by the process and refers to local variables here, so it must be gone
        // before they are. Being declared after them, the guard runs first, also when a failing
        // check leaves the test early.
        const auto unhook = qScopeGuard([] { VaultFSEventWatcher::setFolderWatchHookForTesting({}); });
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        QVERIFY(model.fsWatcher());
        drain();
        // Waits for both conditions: a note written before the watcher has reached Sub/Deeper
        // could go unnoticed, and the last check would fail for the wrong reason.
        QTRY_VERIFY_WITH_TIMEOUT(published && !model.fsWatcher()->isAddingWatches(), 30000);
        QVERIFY(!walkedBeforePublished);
        QVERIFY(writeFile(dir.filePath(u"Sub/Deeper/b.md"_qs), "b"));
        QTRY_COMPARE_WITH_TIMEOUT(relativePaths(model.vaultNotes()),
                                  QStringList({u"Sub/Deeper/a.md"_qs, u"Sub/Deeper/b.md"_qs}), 30000);
    }

    void openingAnotherVaultForgetsThePreviousNotes_data()
    {
        QTest::addColumn<VaultEnumerationMode>("mode");
        QTest::newRow("indexed") << VaultEnumerationMode::indexedVault;
        QTest::newRow("lazy") << VaultEnumerationMode::lazyTree;
    }
    void openingAnotherVaultForgetsThePreviousNotes()
    {
        QFETCH(VaultEnumerationMode, mode);
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(writeFile(first.filePath(u"Old Note.md"_qs), "[[Here]]"));
        QVERIFY(writeFile(first.filePath(u"Here.md"_qs), "# Here"));
        QVERIFY(writeFile(first.filePath(u"Folder/x.md"_qs), "x"));
        QVERIFY(writeFile(second.filePath(u"New Note.md"_qs), "n"));
        WorkspaceViewModel model;
        model.openVault(first.path(), VaultEnumerationMode::indexedVault);
        drain();
        model.openNote(model.vaultNotes()[1], true); // Here.md, with a backlink
        QCOMPARE(model.backlinks().size(), 1);
        // Taken just before the switch, so the comparison covers the opening of the second vault
        // alone.
        const qsizetype tabs = model.openTabs().size();

        model.openVault(second.path(), mode);
        // At once, not only when the new build ends.
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(model.vaultFolders().isEmpty());
        QVERIFY(model.backlinks().isEmpty());
        QCOMPARE(model.openTabs().size(), tabs); // the tabs of the previous vault stay
        drain();
        if (mode == VaultEnumerationMode::indexedVault)
            QCOMPARE(relativePaths(model.vaultNotes()), QStringList({u"New Note.md"_qs}));
        else
            QVERIFY(model.vaultNotes().isEmpty());
    }

    void buildOfThePreviousVaultIsDropped()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        // Enough notes to keep the build busy, and nothing is drained before the second folder is
        // opened.
        for (int i = 0; i < 200; ++i)
            QVERIFY(writeFile(first.filePath(u"n%1.md"_qs.arg(i)), "x"));
        WorkspaceViewModel model;
        model.openVault(first.path(), VaultEnumerationMode::indexedVault);
        model.startIndexBuild(); // under way when the next folder is opened
        model.openVault(second.path(), VaultEnumerationMode::lazyTree);
        drain();
        // Checked after draining, so a late result of the first build has had its chance to arrive
        // and must have been thrown away.
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!SearchIndex::shared().isEnabled());
    }

    // --- Switching modes

    void switchingToTheSameModeChangesNothing_data()
    {
        QTest::addColumn<VaultEnumerationMode>("mode");
        QTest::newRow("indexed") << VaultEnumerationMode::indexedVault;
        QTest::newRow("lazy") << VaultEnumerationMode::lazyTree;
    }
    void switchingToTheSameModeChangesNothing()
    {
        QFETCH(VaultEnumerationMode, mode);
        QTemporaryDir dir;
        fill(dir.path(), Content::nothing);
        WorkspaceViewModel model;
        model.openVault(dir.path(), mode);
        drain();
        const VaultDescriptor vault = *model.activeVault();
        // Kept as an address: finding the same one later shows that the watcher was not replaced
        // by another.
        const VaultFSEventWatcher* watcher = model.fsWatcher();
        // The spies are set up after the drain, so signals from the opening itself are not
        // counted.
        QSignalSpy vaultSpy(&model, &WorkspaceViewModel::activeVaultChanged);
        QSignalSpy treeSpy(&model, &WorkspaceViewModel::lazyTreeRootChanged);
        model.switchMode(mode);
        // Gives a change that is merely put off the time to show itself before the counts are
        // read.
        drain();
        QCOMPARE(vaultSpy.count(), 0);
        QCOMPARE(treeSpy.count(), 0);
        QCOMPARE(*model.activeVault(), vault);
        QCOMPARE(model.fsWatcher(), watcher);
    }

    void switchingCarriesTheOpenFolders()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"A/B/C/deep.md"_qs), "d"));
        QVERIFY(writeFile(dir.filePath(u"D/d.md"_qs), "d"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        drain();
        // The empty string is the root, which exists as a folder to open in the lazy tree alone.
        // The switch drops it, so the indexed side is left with A and D.
        model.setExpandedLazyFolders({QString(), u"A"_qs, u"D"_qs});

        model.switchMode(VaultEnumerationMode::indexedVault);
        QCOMPARE(model.activeVault()->enumerationMode, VaultEnumerationMode::indexedVault);
        QCOMPARE(recentEntry(dir.path())->enumerationMode, VaultEnumerationMode::indexedVault);
        QCOMPARE(model.expandedIndexedFolders(), QSet<QString>({u"A"_qs, u"D"_qs}));
        QVERIFY(!model.lazyTreeRoot());
        drain();
        QCOMPARE(model.vaultNotes().size(), 2);

        // Back in lazy mode the same folders open again, parents before children; one
        // that is gone is passed over.
        model.setExpandedIndexedFolders({u"A/B/C"_qs, u"A"_qs, u"A/B"_qs, u"Gone"_qs, u"Gone/Deeper"_qs});
        model.switchMode(VaultEnumerationMode::lazyTree);
        QCOMPARE(recentEntry(dir.path())->enumerationMode, VaultEnumerationMode::lazyTree);
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(model.backlinks().isEmpty());
        QVERIFY(!SearchIndex::shared().isEnabled());
        // The set takes over each id asked for and adds the root. Folders that are gone stay in
        // it; they are passed over when the tree is listed.
        QCOMPARE(model.expandedLazyFolders(),
                 QSet<QString>({QString(), u"A/B/C"_qs, u"A"_qs, u"A/B"_qs, u"Gone"_qs, u"Gone/Deeper"_qs}));
        // Waits for the deepest folder. Its node can exist just when A and A/B have been listed,
        // so those two need no wait of their own.
        QTRY_VERIFY_WITH_TIMEOUT(isListed(model, u"A/B/C"_qs), 10000);
        QVERIFY(isListed(model, u"A"_qs));
        QVERIFY(isListed(model, u"A/B"_qs));
        // D is on disk and appears under the root, but it is not among the open folders, so its
        // content is not listed.
        QVERIFY(!isListed(model, u"D"_qs));
        // A child's id is its whole path from the vault's top, not its bare name. Dereferencing is
        // fine here because the listing was confirmed above.
        QCOMPARE(nodeAt(*model.lazyTreeRoot(), u"A/B/C"_qs)->children->first().id, u"A/B/C/deep.md"_qs);
    }

    void switchingToLazyStopsTheBuild()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 200; ++i)
            QVERIFY(writeFile(dir.filePath(u"n%1.md"_qs.arg(i)), "x"));
        WorkspaceViewModel model;
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        model.startIndexBuild();
        // Confirms that a build is under way, without which stopping it would not be tested.
        QVERIFY(model.indexBuildProgress());
        model.switchMode(VaultEnumerationMode::lazyTree);
        // Progress and cancel token are gone as soon as the switch returns, before any event is
        // processed.
        QVERIFY(!model.indexBuildProgress());
        QVERIFY(!model.indexBuildCancelToken());
        drain();
        // After the drain, what the stopped build had already read must not have turned up as
        // notes or switched the search on again.
        QVERIFY(model.vaultNotes().isEmpty());
        QVERIFY(!SearchIndex::shared().isEnabled());
        QVERIFY(isListed(model, QString()));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultOpening)
} // namespace tst_vaultopening
#include "tst_vaultopening.moc"
