/*
 * Drives a repository browser model through its public calls and checks the state it exposes, the
 * HTTP requests it sends and the git repositories it changes. Two loopback servers stand behind
 * it: one answers the platform's JSON calls with replies set by the tests, the other runs a git
 * backend over a directory of bare repositories. A test sets replies or creates a remote, builds a
 * model, calls start(), and waits until the model is idle before it checks results, because
 * replies arrive through the event loop. Servers, settings and temporary directory are rebuilt
 * around each test, while the folder counters are one shared object that is set back to zero.
 */
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "foundation/keyvaluestore.h"
#include "githttpbackend.h"
#include "gittestenvironment.h"
#include "platformtestkit.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/repositorybrowsermodel.h"
#include "repositories/repositoryservice.h"
#include "settings/appsettings.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_repositorybrowser {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kTree = "/scrivlet/v1/repository/tree";
const QByteArray kCreate = "/scrivlet/v1/repository/create";
const QByteArray kDelete = "/scrivlet/v1/repository/delete";
const QByteArray kShares = "/scrivlet/v1/repository/shares";
const QByteArray kShare = "/scrivlet/v1/repository/share";
const QByteArray kAgents = "/scrivlet/v1/agents";
// The two entries differ on purpose. w1 grants admin, write and delete rights, while w2 leaves out
// visibility, permission, can_write and can_delete. Tests rely on this: w1 counts as manageable
// and can be shared, w2 neither. w1 must also stay first, since the model selects the first entry
// after loading.
const QByteArray kTwoWorkspaces = R"({"workspaces":[
    {"id":"w1","name":"Notes","path":"/notes","document_count":3,"sync_enabled":true,"visibility":"shared",
     "permission":"admin","can_write":true,"can_delete":true},
    {"id":"w2","name":"Drafts","path":"/drafts","document_count":0,"sync_enabled":false}]})";
// The share ids s1 and s2 differ so that a test can tell from the id alone which workspace's list
// the model is holding.
const QByteArray kSharesOfW1 = R"({"data":[{"id":"s1","principal_type":"user","principal_id":"u1",
    "permission":"read","principal":{"email":"ann@example.invalid"}}]})";
const QByteArray kSharesOfW2 = R"({"data":[{"id":"s2","principal_type":"user","principal_id":"u2",
    "permission":"write","principal":{"email":"bob@example.invalid"}}]})";
// Ends in 4618, the same four characters that the agent replies give as token_last4. Keep them in
// step when changing either.
const QByteArray kSecretToken = "agt_live_5f3c9e0d2b7a4618";

// A body that is not a JSON object gives an empty object, so a lookup then yields an empty string
// or false and the caller's comparison fails instead of crashing.
QJsonObject bodyOf(const LocalHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// The repository browser's state and operations against the loopback platform and real
// git over smart HTTP.
class TestRepositoryBrowser : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs private slots in declaration order. initTestCase runs once, init and cleanup
    // run around each test function and each data row, and a slot ending in _data supplies the
    // rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void folderLoadColour_data();
    void folderLoadColour();

    void cloudListSelectsFirstAndSetsCounters();
    void notConnectedLoadsNothing();
    void createAndDeleteReportPlatformErrors();
    void shareBodies_data();
    void shareBodies();
    void lateSharesReplyStaysWithItsWorkspace();
    void createdAgentTokenShownOnce();

    void externalCloneCommitPushPull();
    void failedCommitKeepsMessage();

private:
    // Kept out of the slots section, otherwise Qt Test would treat helpers without parameters or
    // return value as tests.
    void waitIdle(RepositoryBrowserModel& model);
    QString makeBareRemote(const QString& relative);
    std::unique_ptr<RepositoryBrowserModel> makeModel(RepositoryAccessMode mode);

    // Declared in the order in which they depend on each other: the store's file lies in the
    // directory, the settings are built on the store and the service on the settings.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ExternalRepositoryService> m_service;
    std::unique_ptr<PlatformServerKit> m_kit;
    std::unique_ptr<LocalHttpServer> m_git;
    // A plain member, so it outlives each test. The models write their folder counts into it,
    // which is why init() has to zero it.
    RepositoryService m_counters;
    QString m_remotes;
    QString m_root;
};

void TestRepositoryBrowser::initTestCase()
{
    isolateGitTest();
}

void TestRepositoryBrowser::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The temporary path may run through a symbolic link. Resolving it first lets a test compare a
    // workspace's localPath with m_root plus the folder name as plain strings.
    const QString base = QFileInfo(m_dir->path()).canonicalFilePath();
    m_remotes = base + u"/remotes"_s;
    m_root = base + u"/clones"_s;
    m_git = std::make_unique<LocalHttpServer>();
    QVERIFY(m_git->listen());
    // Copied into a local so that the handler owns its own string and does not need to capture
    // this.
    const QString remotes = m_remotes;
    m_git->setHandler([remotes](const LocalHttpServer::Request& request) {
        return std::optional(runBackend(request, remotes, true));
    });
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_s));
    m_settings = std::make_unique<AppSettings>(*m_store);
    // The gitea provider's server address is the loopback git server, whose port is known only
    // after listen(). That is what lets a test enter just "team/project" and reach the bare
    // repository team/project.git under m_remotes.
    RepositorySettings settings = RepositorySettings::defaultSettings();
    settings.defaultExternalCloneRoot = m_root;
    RepositoryProviderConfiguration gitea;
    gitea.provider = ExternalGitProvider::gitea;
    gitea.serverURL = m_git->url().toString();
    gitea.isEnabled = true;
    settings.providerConfigurations = {gitea};
    m_settings->setRepositorySettings(settings);
    m_service = std::make_unique<ExternalRepositoryService>(*m_settings);
    m_kit = std::make_unique<PlatformServerKit>();
    m_kit->connection.setConnectionState(PlatformConnectionState::connected());
    // Empty lists for the two requests most tests do not care about. The workspace list gets no
    // default, so each test that loads it sets its own reply; a later setReply for shares or
    // agents replaces these.
    m_kit->server.setReply("GET", kShares, LocalHttpServer::Reply::json(200, R"({"data":[]})"));
    m_kit->server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{"items":[]}})"));
    m_counters.setLoadedFolderCount(0);
    m_counters.setTotalFolderCount(0);
}

// Tears down in the reverse of the dependencies: the service goes before the settings it was built
// on, the settings before their store, and the directory last, since removing it deletes the
// remotes, clones and settings file. The model is a local of the test function, so it is already
// gone here, even when a check failed and returned early.
void TestRepositoryBrowser::cleanup()
{
    TestFiles::drain();
    m_kit.reset();
    m_service.reset();
    m_settings.reset();
    m_store.reset();
    m_git.reset();
    m_dir.reset();
}

// Runs the event loop until the model reports no work, for at most 60 seconds. It aborts the
// program on timeout because a failed QVERIFY would only return from this helper, and the calling
// test would go on to check half-finished state.
void TestRepositoryBrowser::waitIdle(RepositoryBrowserModel& model)
{
    if (!QTest::qWaitFor([&] { return !model.isBusy(); }, 60000))
        qFatal("the browser's operations did not finish");
}

// The model works on the fixture's own service and counters, so it must be destroyed before
// cleanup() resets them. Tests ensure this by holding it in a local variable.
std::unique_ptr<RepositoryBrowserModel> TestRepositoryBrowser::makeModel(RepositoryAccessMode mode)
{
    return std::make_unique<RepositoryBrowserModel>(mode, *m_kit->service, *m_service, m_counters);
}

// Creates a bare repository with one commit on main and returns its path. For "team/project.git"
// the bare repository is m_remotes/team/project.git and the seed working copy is seed-project, as
// baseName() stops at the first dot. Two remotes with the same base name in one test would
// therefore share a seed directory.
QString TestRepositoryBrowser::makeBareRemote(const QString& relative)
{
    const QString bare = m_remotes + u'/' + relative;
    const QString seed = m_dir->filePath(u"seed-"_s + QFileInfo(relative).baseName());
    QDir().mkpath(bare);
    QDir().mkpath(seed);
    runGit(bare, {u"init"_s, u"-q"_s, u"--bare"_s, u"-b"_s, u"main"_s});
    // git's HTTP backend refuses pushes from unauthenticated clients unless this is enabled, and
    // the push test goes over HTTP.
    runGit(bare, {u"config"_s, u"http.receivepack"_s, u"true"_s});
    runGit(seed, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    TestFiles::writeFile(seed + u"/README.md"_s, "# Project\n");
    runGit(seed, {u"add"_s, u"."_s});
    runGit(seed, {u"commit"_s, u"-q"_s, u"-m"_s, u"First"_s});
    // Pushes by file path, so the seed commit does not depend on the HTTP server. Without a commit
    // a clone would have no main branch to check out.
    runGit(seed, {u"push"_s, u"-q"_s, bare, u"main"_s});
    return bare;
}

// A total of 0 gives grey whatever was loaded, so 3 of 0 is grey. Otherwise equal counts give
// green, 0 loaded gives red and the rest orange. The last row fixes the edge: 6 of 5 is orange, so
// green needs equality and not merely "at least as many".
void TestRepositoryBrowser::folderLoadColour_data()
{
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QColor>("colour");
    const QColor grey(142, 142, 147), green(52, 199, 89), red(255, 59, 48), orange(255, 149, 0);
    QTest::newRow("nothing known") << 0LL << 0LL << grey;
    QTest::newRow("total 0 wins") << 3LL << 0LL << grey;
    QTest::newRow("all loaded") << 5LL << 5LL << green;
    QTest::newRow("none loaded") << 0LL << 5LL << red;
    QTest::newRow("some loaded") << 3LL << 5LL << orange;
    QTest::newRow("more than known") << 6LL << 5LL << orange;
}

void TestRepositoryBrowser::folderLoadColour()
{
    QFETCH(qint64, loaded);
    QFETCH(qint64, total);
    QFETCH(QColor, colour);
    // A separate object, so the rows leave the fixture's shared counters alone.
    RepositoryService counters;
    counters.setLoadedFolderCount(loaded);
    counters.setTotalFolderCount(total);
    QCOMPARE(counters.statusColor(), colour);
}

void TestRepositoryBrowser::cloudListSelectsFirstAndSetsCounters()
{
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
    m_kit->server.setReply("GET", kShares, LocalHttpServer::Reply::json(200, kSharesOfW1));
    auto model = makeModel(RepositoryAccessMode::tessaramind);
    model->start();
    waitIdle(*model);
    QCOMPARE(model->selectedMode(), RepositoryAccessMode::tessaramind);
    QCOMPARE(model->folders().size(), 2);
    QCOMPARE(model->selectedFolderID(), std::optional(u"w1"_s));
    QCOMPARE(model->selectedShares().size(), 1);
    // No test code selected w1, so this request shows that the automatic selection also loads that
    // workspace's shares.
    QCOMPARE(m_kit->server.requests("GET", kShares).first().query, QByteArray("repository_id=w1"));
    QCOMPARE(m_counters.loadedFolderCount(), 2);
    QCOMPARE(m_counters.totalFolderCount(), 2);
    QVERIFY(RepositoryBrowserModel::isManageable(model->folders().at(0)));
    QVERIFY(!RepositoryBrowserModel::isManageable(model->folders().at(1)));
    QVERIFY(!model->isLoading());

    // A failed reload keeps the list and shows the platform's code.
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(500, R"({"message":"down"})"));
    model->loadRepositories();
    waitIdle(*model);
    QCOMPARE(model->folders().size(), 2);
    QVERIFY(model->errorMessage());
    // The reply body holds only a message and no code, so the bracketed prefix is derived on the
    // client side from the 500 status.
    QVERIFY2(model->errorMessage()->startsWith(u"[SYNC_SERVER] "_s), qPrintable(*model->errorMessage()));
}

void TestRepositoryBrowser::notConnectedLoadsNothing()
{
    // Set before the model exists, so that start() already sees the disconnected state. The
    // request count below covers every path, not just the workspace list.
    m_kit->connection.setConnectionState(PlatformConnectionState::disconnected());
    auto model = makeModel(RepositoryAccessMode::externalGit);
    model->start();
    waitIdle(*model);
    QCOMPARE(model->selectedMode(), RepositoryAccessMode::externalGit);
    QCOMPARE(m_kit->server.requestCount(), 0);
    QVERIFY(model->folders().isEmpty());
    QCOMPARE(m_counters.totalFolderCount(), 0);
}

void TestRepositoryBrowser::createAndDeleteReportPlatformErrors()
{
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
    auto model = makeModel(RepositoryAccessMode::tessaramind);
    model->start();
    waitIdle(*model);

    // The surrounding blanks and line break must be gone from the request but still be in the
    // field after a failure: the body carries "Research" while newFolderName keeps the text as
    // typed.
    model->newFolderName = u"  Research \n"_s;
    QVERIFY(model->canCreateRepository());
    m_kit->server.setReply("POST", kCreate, LocalHttpServer::Reply::json(409, R"({"message":"taken"})"));
    model->createRepository();
    waitIdle(*model);
    QCOMPARE(bodyOf(m_kit->server.requests("POST", kCreate).last()).value(u"name"_s).toString(), u"Research"_s);
    QVERIFY(model->errorMessage() && model->errorMessage()->startsWith(u'['));
    QCOMPARE(model->newFolderName, u"  Research \n"_s); // kept for a second try
    QVERIFY(!model->isSaving());
    // Clears the first attempt's error, so the check after the second attempt speaks for that
    // attempt alone.
    model->clearErrorMessage();

    m_kit->server.setReply(
        "POST", kCreate,
        LocalHttpServer::Reply::json(201,
                                     R"({"id":"w9","name":"Research","path":"/r","document_count":0,)"
                                     R"("sync_enabled":true})"));
    // Counted after the failed attempt, so the difference of exactly one is the reload that
    // follows the successful create.
    const int lists = m_kit->server.requests("GET", kTree).size();
    model->createRepository();
    waitIdle(*model);
    QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
    QVERIFY(model->newFolderName.isEmpty());
    QCOMPARE(m_kit->server.requests("GET", kTree).size(), lists + 1);
    QVERIFY(bodyOf(m_kit->server.requests("POST", kCreate).last()).value(u"syncEnabled"_s).toBool());

    // Deletion only after confirmation; a failure is shown and nothing is reloaded.
    model->confirmDeleteRepository();
    QCOMPARE(m_kit->server.requests("POST", kDelete).size(), 0);
    model->setFolderToDelete(model->folders().at(1));
    m_kit->server.setReply("POST", kDelete, LocalHttpServer::Reply::json(404, R"({"message":"gone"})"));
    model->confirmDeleteRepository();
    // Checked before waiting: the pending folder is cleared on confirmation, not when the reply
    // comes, so a failed deletion does not leave it marked.
    QVERIFY(!model->folderToDelete());
    waitIdle(*model);
    QCOMPARE(m_kit->server.requests("POST", kDelete).size(), 1);
    QVERIFY(model->errorMessage() && model->errorMessage()->startsWith(u'['));
    QVERIFY(!model->isSaving());
}

// The expected bodies are compared byte for byte, so the order of the keys matters as well as
// their values. Each row names only its own kind of principal: an email for a user, an agentId for
// an agent.
void TestRepositoryBrowser::shareBodies_data()
{
    QTest::addColumn<QString>("principal");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("user") << u"user"_s
                          << QByteArray(R"({"repositoryId":"w1","permission":"write","principalType":"user",)"
                                        R"("email":"new@example.invalid"})");
    QTest::newRow("agent") << u"agent"_s
                           << QByteArray(R"({"repositoryId":"w1","permission":"write","principalType":"agent",)"
                                         R"("agentId":"a1"})");
}

void TestRepositoryBrowser::shareBodies()
{
    QFETCH(QString, principal);
    QFETCH(QByteArray, expected);
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
    m_kit->server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{"items":[
        {"id":"a1","name":"Bot","token_last4":"4618"}]}})"));
    // The same reply serves both rows, although it describes a user. Only the request is compared,
    // so the principal in the reply plays no part.
    m_kit->server.setReply("POST", kShare,
                           LocalHttpServer::Reply::json(201,
                                                        R"({"data":{"id":"s9",)"
                                                        R"("principal_type":"user",)"
                                                        R"("principal_id":"u9","permission":"write"}})"));
    auto model = makeModel(RepositoryAccessMode::tessaramind);
    model->start();
    waitIdle(*model);
    // Taken as a copy, so it stays usable if the model replaces its list while the share is being
    // added.
    const RepositoryFolder folder = *model->selectedTessaramindFolder();

    model->sharePrincipalType = principal;
    model->invitePermission = u"write"_s;
    // Neither an email nor an agent has been chosen yet, so even a manageable workspace cannot be
    // shared.
    QVERIFY(!model->canAddShare(folder));
    // Filled in for both rows. In the agent row the expected body has no email, which shows that
    // the principal type decides which field is sent; in the user row the blanks must be trimmed.
    model->inviteEmail = u"  new@example.invalid "_s;
    model->selectedAgentID = principal == u"agent" ? u"a1"_s : QString();
    QVERIFY(model->canAddShare(folder));
    QVERIFY(!model->canAddShare(model->folders().at(1))); // not the account's to share
    model->addShare(folder);
    waitIdle(*model);
    QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
    QCOMPARE(m_kit->server.requests("POST", kShare).last().body, expected);
    // Success clears who was invited but keeps the type and permission, so the form is ready for a
    // similar invitation.
    QVERIFY(model->inviteEmail.isEmpty());
    QVERIFY(model->selectedAgentID.isEmpty());
    QCOMPARE(model->sharePrincipalType, principal);
    QCOMPARE(model->invitePermission, u"write"_s);
}

void TestRepositoryBrowser::lateSharesReplyStaysWithItsWorkspace()
{
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
    auto model = makeModel(RepositoryAccessMode::tessaramind);
    model->start();
    waitIdle(*model);
    QCOMPARE(model->selectedFolderID(), std::optional(u"w1"_s));

    // The shares of w1 come back late, after the user has moved on to w2.
    m_kit->server.clearReplies();
    // Picks the reply by query: repository_id=w1 yields s1 after 800 ms, anything else yields s2
    // without delay. The answer for w2 can thus overtake the one for w1. Other paths get no reply
    // from here, which leaves the DELETE path to the fixed reply set later.
    m_kit->server.setHandler([](const LocalHttpServer::Request& request) -> std::optional<LocalHttpServer::Reply> {
        if (request.path != kShares)
            return std::nullopt;
        LocalHttpServer::Reply reply =
            LocalHttpServer::Reply::json(200, request.query.contains("w1") ? kSharesOfW1 : kSharesOfW2);
        if (request.query.contains("w1"))
            reply.delayMs = 800;
        return reply;
    });
    // w1 is already selected after loading, so the model first moves away to make the return to w1
    // a real change. The selection ends on w2 with a request for w1 begun just before it.
    model->setSelectedFolderID(u"w2"_s);
    model->setSelectedFolderID(u"w1"_s);
    model->setSelectedFolderID(u"w2"_s);
    // Nothing of w1 is shown under w2 while its reply is on the way.
    QVERIFY(model->selectedShares().isEmpty());
    waitIdle(*model);
    QCOMPARE(model->selectedShares().size(), 1);
    // Had the slow reply for w1 been accepted under the current selection, the id here would be
    // s1.
    QCOMPARE(model->selectedShares().first().id, u"s2"_s);

    // The remove button under w2 removes w2's share, and the list is read for w2.
    m_kit->server.setReply("DELETE", kShare + "/s2", LocalHttpServer::Reply::make(204));
    // Only the share id is passed, so the workspace to read again comes from the model's
    // selection. The last shares request must name w2, not w1.
    model->deleteShare(u"s2"_s);
    waitIdle(*model);
    QCOMPARE(m_kit->server.requests("DELETE", kShare + "/s2").size(), 1);
    QCOMPARE(m_kit->server.requests("GET", kShares).last().query, QByteArray("repository_id=w2"));
}

void TestRepositoryBrowser::createdAgentTokenShownOnce()
{
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
    auto model = makeModel(RepositoryAccessMode::tessaramind);
    model->start();
    waitIdle(*model);
    // POST and GET share one path and are told apart by method. Only the POST reply contains the
    // full token; the list that is read afterwards has just its last four characters.
    m_kit->server.setReply("POST", kAgents,
                           LocalHttpServer::Reply::json(201,
                                                        R"({"data":{"id":"a2","name":"Bot","token":")" + kSecretToken
                                                            + R"(","token_last4":"4618"}})"));
    m_kit->server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{"items":[
        {"id":"a2","name":"Bot","token_last4":"4618"}]}})"));
    // A name of blanks only counts as empty and must not lead to a request.
    model->newAgentName = u"  "_s;
    model->createAgent();
    QCOMPARE(m_kit->server.requests("POST", kAgents).size(), 0);

    model->newAgentName = u" Bot "_s;
    model->createAgent();
    waitIdle(*model);
    QCOMPARE(m_kit->server.requests("POST", kAgents).last().body,
             QByteArray(R"({"name":"Bot","note":"","expires_at":null})"));
    QCOMPARE(model->createdAgentToken(), std::optional(QString::fromLatin1(kSecretToken)));
    QCOMPARE(model->createdAgentName(), u"Bot"_s);
    QVERIFY(model->newAgentName.isEmpty());
    QCOMPARE(model->agents().size(), 1);
    // The listed agent must not carry the token, which leaves createdAgentToken() as the place
    // where the model shows it until it is dismissed.
    QVERIFY(!model->agents().first().token);
    // Nothing of it reached the settings.
    QFile defaults(m_dir->filePath(u"defaults.conf"_s));
    // Opening fails when no settings file was written, and that passes too, since the token then
    // cannot be in it.
    QVERIFY(!defaults.open(QIODevice::ReadOnly) || !defaults.readAll().contains(kSecretToken));
    model->dismissCreatedAgentToken();
    QVERIFY(!model->createdAgentToken());
}

void TestRepositoryBrowser::externalCloneCommitPushPull()
{
    // Cloning, committing, pushing and pulling must all work without a platform connection.
    m_kit->connection.setConnectionState(PlatformConnectionState::disconnected());
    const QString bare = makeBareRemote(u"team/project.git"_s);
    auto model = makeModel(RepositoryAccessMode::externalGit);
    model->start();
    waitIdle(*model);
    QVERIFY(!model->selectedExternalWorkspace());

    model->selectedProvider = ExternalGitProvider::gitea;
    // Both fields have surrounding blanks that must be trimmed. The short path is resolved against
    // the gitea server from init(), and " work " becomes the folder m_root/work and the workspace
    // name "work".
    model->remoteRepositoryURL = u" team/project "_s;
    model->cloneFolderName = u" work "_s;
    QVERIFY(model->canClone());
    model->cloneExternalRepository();
    // Checked without waiting: the model is marked as saving before the call returns, which blocks
    // a second clone while the first is still running.
    QVERIFY(model->isSaving());
    QVERIFY(!model->canClone());
    waitIdle(*model);
    QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
    const auto workspace = model->selectedExternalWorkspace();
    QVERIFY(workspace);
    QCOMPARE(workspace->localPath, m_root + u"/work"_s);
    QCOMPARE(workspace->name, u"work"_s);
    QVERIFY(model->remoteRepositoryURL.isEmpty());
    QVERIFY(model->cloneFolderName.isEmpty());
    QCOMPARE(m_service->workspaces().size(), 1);
    QVERIFY(!workspace->isDirty);

    // An edit shows as dirty after a refresh.
    TestFiles::writeFile(workspace->localPath + u"/notes.md"_s, "notes\n");
    model->refreshExternalSelection();
    waitIdle(*model);
    QVERIFY(model->selectedExternalWorkspace()->isDirty);
    // The new file is untracked, and it still counts as one changed file.
    QCOMPARE(m_service->lastStatusByWorkspace().value(workspace->id).changedFiles, 1);

    model->commitMessage = u"  Add notes "_s;
    QVERIFY(model->canCommit());
    // The test never stages notes.md, so a tree that is no longer dirty afterwards shows that the
    // commit picked up the untracked file as well.
    model->commitSelected();
    waitIdle(*model);
    QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
    QVERIFY(model->commitMessage.isEmpty());
    QVERIFY(!model->selectedExternalWorkspace()->isDirty);

    model->pushSelected();
    waitIdle(*model);
    QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
    // Reads the bare repository directly, which proves that the commit reached the remote and that
    // its message was trimmed.
    QCOMPARE(runGit(bare, {u"log"_s, u"-1"_s, u"--format=%s"_s, u"main"_s}), u"Add notes"_s);

    // Work from elsewhere arrives with a pull.
    const QString other = m_dir->filePath(u"other"_s);
    // Cloned after the push, so "Later" builds on "Add notes". The model's clone has no commits of
    // its own beyond that, and the pull can fast-forward.
    runGit(m_dir->path(), {u"clone"_s, u"-q"_s, bare, other});
    TestFiles::writeFile(other + u"/later.md"_s, "later\n");
    runGit(other, {u"add"_s, u"."_s});
    runGit(other, {u"commit"_s, u"-q"_s, u"-m"_s, u"Later"_s});
    runGit(other, {u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});
    model->pullSelected();
    waitIdle(*model);
    QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
    QVERIFY(QFileInfo::exists(workspace->localPath + u"/later.md"_s));
    QVERIFY(!model->isSaving());

    // A second clone into the same folder fails, keeps the form and the selection.
    model->remoteRepositoryURL = u"team/project"_s;
    // m_root/work still holds the first clone, so this target is already taken. Unlike after a
    // success, the two fields must keep their text.
    model->cloneFolderName = u"work"_s;
    model->cloneExternalRepository();
    waitIdle(*model);
    QVERIFY(model->errorMessage());
    QCOMPARE(model->remoteRepositoryURL, u"team/project"_s);
    QCOMPARE(model->cloneFolderName, u"work"_s);
    QCOMPARE(model->selectedExternalWorkspaceID(), std::optional(workspace->id));
}

void TestRepositoryBrowser::failedCommitKeepsMessage()
{
    m_kit->connection.setConnectionState(PlatformConnectionState::disconnected());
    makeBareRemote(u"team/project.git"_s);
    auto model = makeModel(RepositoryAccessMode::externalGit);
    model->start();
    waitIdle(*model);
    model->selectedProvider = ExternalGitProvider::gitea;
    model->remoteRepositoryURL = u"team/project"_s;
    // cloneFolderName is left empty here, and the clone must still succeed and become the selected
    // workspace.
    model->cloneExternalRepository();
    waitIdle(*model);
    QVERIFY(model->selectedExternalWorkspace());

    // Nothing to commit: git fails, the alert shows why, the message stays for a retry.
    model->commitMessage = u"Describe the change"_s;
    model->commitSelected();
    waitIdle(*model);
    QVERIFY(model->errorMessage());
    // The error has to name the git command that failed, not just report that something went
    // wrong.
    QVERIFY(model->errorMessage()->contains(u"git commit"_s));
    QCOMPARE(model->commitMessage, u"Describe the change"_s);
    QVERIFY(!model->isSaving());
}

// The class name is unqualified, so this line has to stay inside the namespace.
QUILLMERE_TEST_GUILESS_MAIN(TestRepositoryBrowser)
} // namespace tst_repositorybrowser
#include "tst_repositorybrowser.moc"
