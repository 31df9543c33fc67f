#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/keyvaluestore.h"
#include "gittestenvironment.h"
#include "repositories/externalrepositoryservice.h"
#include "settings/appsettings.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_workingcopies {

using Kind = ExternalRepositoryError::Kind;

// Registering, cloning, committing, pushing and pulling working copies against bare
// repositories on disk, and the discovery of working copies under the clone root.
class TestWorkingCopies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cloneCommitPushAndPull();
    void cloneRefusals();
    void cloneUnderALinkedRootWithANonAsciiName();
    void openRepository();
    void statusOfAVanishedFolderIsRecorded();
    void selectionRepair();
    void discoveryRegistersDirectChildren();
    void discoveryMergesIntoTheCurrentList();

private:
    QString makeBareRemote(const QString& relative);
    void setProviders(bool giteaEnabled, bool githubEnabled = true);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ExternalRepositoryService> m_service;
    QString m_remotes;
    QString m_root;
};

namespace {

template <class T>
T await(const QFuture<T>& future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("an operation did not finish");
    return future.result();
}

void awaitVoid(const QFuture<void>& future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("an operation did not finish");
}

QString describe(const ExternalRepositoryError& error)
{
    return error.description();
}

} // namespace

void TestWorkingCopies::initTestCase()
{
    isolateGitTest();
}

void TestWorkingCopies::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_remotes = QFileInfo(m_dir->path()).canonicalFilePath() + u"/remotes"_qs;
    m_root = QFileInfo(m_dir->path()).canonicalFilePath() + u"/clones"_qs;
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_qs));
    m_settings = std::make_unique<AppSettings>(*m_store);
    RepositorySettings settings = RepositorySettings::defaultSettings();
    settings.defaultExternalCloneRoot = m_root;
    m_settings->setRepositorySettings(settings);
    setProviders(true);
    m_service = std::make_unique<ExternalRepositoryService>(*m_settings);
}

void TestWorkingCopies::cleanup()
{
    TestFiles::drain();
    m_service.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
}

void TestWorkingCopies::setProviders(bool giteaEnabled, bool githubEnabled)
{
    RepositorySettings settings = m_settings->repositorySettings();
    settings.providerConfigurations.clear();
    for (const ExternalGitProvider provider : {ExternalGitProvider::github, ExternalGitProvider::gitea}) {
        RepositoryProviderConfiguration c;
        c.provider = provider;
        c.serverURL = u"file://"_qs + m_remotes;
        c.isEnabled = provider == ExternalGitProvider::gitea ? giteaEnabled : githubEnabled;
        settings.providerConfigurations << c;
    }
    m_settings->setRepositorySettings(settings);
}

// A bare repository with one commit on "main", and a working copy of it under "seed".
QString TestWorkingCopies::makeBareRemote(const QString& relative)
{
    const QString bare = m_remotes + u'/' + relative;
    QDir().mkpath(bare);
    runGit(bare, {u"init"_qs, u"-q"_qs, u"--bare"_qs, u"-b"_qs, u"main"_qs});
    const QString seed = m_dir->filePath(u"seed"_qs);
    runGit(m_dir->path(), {u"clone"_qs, u"-q"_qs, bare, seed});
    TestFiles::writeFile(seed + u"/README.md"_qs, "# Project\n");
    runGit(seed, {u"checkout"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    runGit(seed, {u"add"_qs, u"."_qs});
    runGit(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"First"_qs});
    runGit(seed, {u"push"_qs, u"-q"_qs, u"origin"_qs, u"main"_qs});
    return bare;
}

void TestWorkingCopies::cloneCommitPushAndPull()
{
    const QString bare = makeBareRemote(u"team/project.git"_qs);
    const QString seed = m_dir->filePath(u"seed"_qs);

    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, u" team/project \n"_qs, {}));
    QVERIFY2(cloned.has_value(), qPrintable(cloned ? QString() : describe(cloned.error())));
    const ExternalRepositoryWorkspace workspace = *cloned;
    QCOMPARE(workspace.name, u"project"_qs);
    QCOMPARE(workspace.localPath, m_root + u"/project"_qs);
    QCOMPARE(workspace.remoteURL, u"file://"_qs + m_remotes + u"/team/project.git"_qs);
    QCOMPARE(workspace.provider, ExternalGitProvider::gitea);
    QCOMPARE(workspace.currentBranch, u"main"_qs);
    QCOMPARE(m_service->selectedWorkspaceID(), std::optional<QUuid>(workspace.id));
    QCOMPARE(m_service->workspaces().first(), workspace);
    QCOMPARE(m_settings->repositorySettings().workspaces.first(), workspace);
    QCOMPARE(runGit(workspace.localPath, {u"remote"_qs, u"get-url"_qs, u"origin"_qs}), workspace.remoteURL);

    // Commit everything, with the message trimmed.
    QVERIFY(TestFiles::writeFile(workspace.localPath + u"/notes.md"_qs, "notes\n"));
    QVERIFY(await(m_service->commitAllChanges(workspace, u"\n  Add notes  "_qs)).has_value());
    QCOMPARE(runGit(workspace.localPath, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs}), u"Add notes"_qs);
    QCOMPARE(m_service->lastStatusByWorkspace().value(workspace.id).isDirty, false);

    const auto nothing = await(m_service->commitAllChanges(workspace, u"Again"_qs));
    QVERIFY(!nothing.has_value());
    QCOMPARE(nothing.error().kind, Kind::gitCommandFailed);
    const auto blank = await(m_service->commitAllChanges(workspace, u" \n\t"_qs));
    QVERIFY(!blank.has_value());
    QCOMPARE(blank.error().kind, Kind::missingCommitMessage);

    // Push, then pull what another copy pushed (fast-forward).
    QVERIFY(await(m_service->push(workspace)).has_value());
    QCOMPARE(runGit(bare, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs, u"main"_qs}), u"Add notes"_qs);
    runGit(seed, {u"pull"_qs, u"-q"_qs});
    TestFiles::writeFile(seed + u"/elsewhere.md"_qs, "x\n");
    runGit(seed, {u"add"_qs, u"."_qs});
    runGit(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"From elsewhere"_qs});
    runGit(seed, {u"push"_qs, u"-q"_qs});
    QVERIFY(await(m_service->pull(workspace)).has_value());
    QCOMPARE(runGit(workspace.localPath, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs}), u"From elsewhere"_qs);
    QVERIFY(QFileInfo::exists(workspace.localPath + u"/elsewhere.md"_qs));

    // Diverged histories: pull refuses to merge and says which command failed.
    TestFiles::writeFile(seed + u"/seed.md"_qs, "s\n");
    runGit(seed, {u"add"_qs, u"."_qs});
    runGit(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"Seed side"_qs});
    runGit(seed, {u"push"_qs, u"-q"_qs});
    TestFiles::writeFile(workspace.localPath + u"/local.md"_qs, "l\n");
    QVERIFY(await(m_service->commitAllChanges(workspace, u"Local side"_qs)).has_value());
    const auto diverged = await(m_service->pull(workspace));
    QVERIFY(!diverged.has_value());
    QCOMPARE(diverged.error().kind, Kind::gitCommandFailed);
    QCOMPARE(diverged.error().text, u"git pull --ff-only"_qs);
    QCOMPARE(runGit(workspace.localPath, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs}), u"Local side"_qs);
}

void TestWorkingCopies::cloneRefusals()
{
    makeBareRemote(u"team/project.git"_qs);
    QDir().mkpath(m_root + u"/project"_qs);

    // An existing folder is never cloned into (git itself would accept an empty one).
    auto result = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, {}));
    QVERIFY(!result.has_value());
    QCOMPARE(result.error(), ExternalRepositoryError::destinationExists(u"project"_qs));
    QVERIFY(QDir(m_root + u"/project"_qs).isEmpty());

    // A folder name must stay one name inside the clone root.
    for (const QString& name : {u"../x"_qs, u".."_qs, u"a/b"_qs, u"/tmp/x"_qs}) {
        result = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, name));
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, Kind::invalidDestinationName);
    }
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"x"_qs)));

    // A remote whose last piece is only ".git" names the clone root itself.
    result = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/.git"_qs, {}));
    QVERIFY(!result.has_value());
    QCOMPARE(result.error(), ExternalRepositoryError::destinationExists(u"clones"_qs));

    result = await(m_service->cloneRepository(ExternalGitProvider::gitea, u" \n"_qs, {}));
    QCOMPARE(result.error().kind, Kind::missingRemoteURL);
    result =
        await(m_service->cloneRepository(ExternalGitProvider::gitea, u"https://me:hunter2@git.example.org/o/r"_qs, {}));
    QCOMPARE(result.error().kind, Kind::credentialsInRemoteURL);
    QVERIFY(!describe(result.error()).contains(u"hunter2"));

    // A clone root that cannot be made is the file system's error.
    RepositorySettings settings = m_settings->repositorySettings();
    settings.defaultExternalCloneRoot = m_dir->filePath(u"blocker/clones"_qs);
    TestFiles::writeFile(m_dir->filePath(u"blocker"_qs), "a file");
    m_settings->setRepositorySettings(settings);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot be made"_qs));
    result = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, u"x"_qs));
    QCOMPARE(result.error().kind, Kind::systemError);
    QVERIFY(result.error().description().contains(u"blocker"_qs));
    settings.defaultExternalCloneRoot = m_root;
    m_settings->setRepositorySettings(settings);

    // A switched-off provider is refused, except GitHub.
    setProviders(false, false);
    result = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, u"other"_qs));
    QCOMPARE(result.error(), ExternalRepositoryError::providerDisabled(u"Gitea"_qs));
    result = await(m_service->cloneRepository(ExternalGitProvider::github, u"team/project"_qs, u" other "_qs));
    QVERIFY2(result.has_value(), qPrintable(result ? QString() : describe(result.error())));
    QCOMPARE(result->name, u"other"_qs);
    QCOMPARE(result->provider, ExternalGitProvider::github);
}

void TestWorkingCopies::cloneUnderALinkedRootWithANonAsciiName()
{
    makeBareRemote(u"team/Überblick.git"_qs);
    const QString real = m_dir->filePath(u"real-root"_qs);
    QDir().mkpath(real);
    const QString linked = m_dir->filePath(u"linked-root"_qs);
    QVERIFY(QFile::link(real, linked));
    RepositorySettings settings = m_settings->repositorySettings();
    settings.defaultExternalCloneRoot = linked;
    m_settings->setRepositorySettings(settings);

    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/Überblick"_qs, {}));
    QVERIFY2(cloned.has_value(), qPrintable(cloned ? QString() : describe(cloned.error())));
    QCOMPARE(cloned->name, u"Überblick"_qs);
    QCOMPARE(cloned->localPath, QFileInfo(real).canonicalFilePath() + u"/Überblick"_qs);
    QVERIFY(QFileInfo::exists(real + u"/Überblick/README.md"_qs));

    // A link inside the root counts as something already there.
    QVERIFY(QFile::link(m_dir->path(), real + u"/escape"_qs));
    const auto refused =
        await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/Überblick"_qs, u"escape"_qs));
    QCOMPARE(refused.error(), ExternalRepositoryError::destinationExists(u"escape"_qs));
}

void TestWorkingCopies::openRepository()
{
    makeBareRemote(u"team/project.git"_qs);
    const QString seed = QFileInfo(m_dir->filePath(u"seed"_qs)).canonicalFilePath();
    const auto opened = await(m_service->openRepository(seed));
    QVERIFY2(opened.has_value(), qPrintable(opened ? QString() : describe(opened.error())));
    QCOMPARE(opened->name, u"seed"_qs);
    QCOMPARE(opened->provider, ExternalGitProvider::gitea); // a file remote names no host
    QCOMPARE(opened->currentBranch, u"main"_qs);
    QCOMPARE(m_service->selectedWorkspaceID(), std::optional<QUuid>(opened->id));

    // Opening again (with a trailing "/") keeps the identity and the position.
    const QString other = m_dir->filePath(u"other"_qs);
    QDir().mkpath(other);
    runGit(other, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    runGit(other, {u"remote"_qs, u"add"_qs, u"origin"_qs, u"https://GitHub.com/o/other.git"_qs});
    const auto second = await(m_service->openRepository(other));
    QVERIFY(second.has_value());
    QCOMPARE(second->provider, ExternalGitProvider::github);
    const auto again = await(m_service->openRepository(seed + u'/'));
    QVERIFY(again.has_value());
    QCOMPARE(again->id, opened->id);
    QCOMPARE(m_service->workspaces().size(), 2);
    QCOMPARE(m_service->workspaces().at(1).id, opened->id);
    QCOMPARE(m_service->selectedWorkspaceID(), std::optional<QUuid>(opened->id));

    // No remote named origin: nothing is registered.
    const QString bare = m_dir->filePath(u"plain"_qs);
    QDir().mkpath(bare);
    runGit(bare, {u"init"_qs, u"-q"_qs});
    const auto noOrigin = await(m_service->openRepository(bare));
    QVERIFY(!noOrigin.has_value());
    QCOMPARE(noOrigin.error().kind, Kind::gitCommandFailed);

    // A password in the remote is refused, and never shown.
    runGit(bare, {u"remote"_qs, u"add"_qs, u"origin"_qs, u"https://me:hunter2@example.org/r.git"_qs});
    const auto withPassword = await(m_service->openRepository(bare));
    QVERIFY(!withPassword.has_value());
    QCOMPARE(withPassword.error().kind, Kind::credentialsInRemoteURL);
    QVERIFY(!describe(withPassword.error()).contains(u"hunter2"));
    QCOMPARE(m_service->workspaces().size(), 2);
}

void TestWorkingCopies::statusOfAVanishedFolderIsRecorded()
{
    const QString folder = m_dir->filePath(u"gone"_qs);
    QDir().mkpath(folder);
    runGit(folder, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"trunk"_qs});
    runGit(folder, {u"remote"_qs, u"add"_qs, u"origin"_qs, u"https://example.org/r.git"_qs});
    TestFiles::writeFile(folder + u"/a.md"_qs, "a");
    const auto opened = await(m_service->openRepository(folder));
    QVERIFY(opened.has_value());
    QVERIFY(opened->isDirty);
    const ExternalRepositoryStatus before = m_service->lastStatusByWorkspace().value(opened->id);
    QDir(folder).removeRecursively();
    awaitVoid(m_service->refreshStatus(*opened));
    const ExternalRepositoryWorkspace after = m_service->workspaces().first();
    QCOMPARE(after.currentBranch, u"trunk"_qs);
    QVERIFY(after.isDirty);
    QVERIFY(after.lastError.has_value());
    QVERIFY(after.lastStatusCheck.has_value());
    QCOMPARE(m_service->lastStatusByWorkspace().value(opened->id), before);
}

void TestWorkingCopies::selectionRepair()
{
    m_service->refreshFromSettings();
    QCOMPARE(m_service->selectedWorkspaceID(), std::nullopt);
    RepositorySettings settings = m_settings->repositorySettings();
    for (const QString& name : {u"a"_qs, u"b"_qs, u"c"_qs}) {
        ExternalRepositoryWorkspace w;
        w.id = QUuid::createUuid();
        w.name = name;
        w.localPath = m_root + u'/' + name;
        settings.workspaces << w;
    }
    m_settings->setRepositorySettings(settings);
    m_service->refreshFromSettings();
    QCOMPARE(m_service->selectedWorkspaceID(), std::optional<QUuid>(settings.workspaces[0].id));
    QCOMPARE(m_service->selectedWorkspace()->name, u"a"_qs);
    settings.workspaces.removeFirst();
    m_settings->setRepositorySettings(settings);
    m_service->refreshFromSettings();
    QCOMPARE(m_service->selectedWorkspace()->name, u"b"_qs);
}

void TestWorkingCopies::discoveryRegistersDirectChildren()
{
    QDir().mkpath(m_root + u"/a/.git"_qs);
    TestFiles::writeFile(m_root + u"/b/.git"_qs, "gitdir: /elsewhere\n");
    QDir().mkpath(m_root + u"/.hidden/.git"_qs);
    QDir().mkpath(m_root + u"/c/d/.git"_qs);
    QDir().mkpath(m_root + u"/e"_qs);

    const QFuture<void> first = m_service->refreshDiscoveredWorkspaces();
    QVERIFY(m_service->isScanningForWorkspaces());
    const QFuture<void> second = m_service->refreshDiscoveredWorkspaces();
    QVERIFY(second.isFinished()); // returns at once while the first scan runs
    awaitVoid(first);
    QVERIFY(!m_service->isScanningForWorkspaces());

    QStringList names;
    for (const ExternalRepositoryWorkspace& w : m_service->workspaces()) {
        names << w.name;
        QCOMPARE(w.provider, ExternalGitProvider::github);
        QCOMPARE(w.currentBranch, u"main"_qs);
        QCOMPARE(w.remoteURL, QString());
        QCOMPARE(w.localPath, m_root + u'/' + w.name);
    }
    names.sort();
    QCOMPARE(names, (QStringList{u"a"_qs, u"b"_qs}));
    QCOMPARE(m_settings->repositorySettings().workspaces.size(), 2);

    // A second scan adds nothing new.
    awaitVoid(m_service->refreshDiscoveredWorkspaces());
    QCOMPARE(m_service->workspaces().size(), 2);
}

void TestWorkingCopies::discoveryMergesIntoTheCurrentList()
{
    QDir().mkpath(m_root + u"/found/.git"_qs);
    const QFuture<void> scan = m_service->refreshDiscoveredWorkspaces();
    // While the scan runs, another working copy is registered.
    RepositorySettings settings = m_settings->repositorySettings();
    ExternalRepositoryWorkspace registered;
    registered.id = QUuid::createUuid();
    registered.name = u"registered"_qs;
    registered.localPath = m_dir->filePath(u"registered"_qs);
    settings.workspaces = {registered};
    m_settings->setRepositorySettings(settings);
    m_service->refreshFromSettings();
    awaitVoid(scan);

    QCOMPARE(m_service->workspaces().size(), 2);
    QCOMPARE(m_service->workspaces().at(0), registered);
    QCOMPARE(m_service->workspaces().at(1).name, u"found"_qs);
    QCOMPARE(m_settings->repositorySettings().workspaces, m_service->workspaces());
}

QUILLMERE_TEST_GUILESS_MAIN(TestWorkingCopies)
} // namespace tst_workingcopies
#include "tst_workingcopies.moc"
