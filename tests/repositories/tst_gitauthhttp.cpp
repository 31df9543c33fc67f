/*
 * Runs repository operations of ExternalRepositoryService against HTTP servers on this machine and
 * checks where the Authorization header turns up. init() gives each test its own folder, listening
 * server, settings and service; a test then sets up the remote or request handler it needs and
 * starts an operation. The handler installed by serveRepositories() reads the process list while
 * git waits for its answer and records the findings in m_sawGitProcess and m_leaks, which are
 * checked once the operations have finished. Two further tests let the server stall, to end git by
 * time limit and by cancellation.
 */
#include <QTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include "foundation/keyvaluestore.h"
#include "githttpbackend.h"
#include "gittestenvironment.h"
#include "localhttpserver.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/gitauthentication.h"
#include "settings/appsettings.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_gitauthhttp {

using Kind = ExternalRepositoryError::Kind;

// Git over HTTP with a provider token, against git-http-backend served on this machine:
// the credential goes only to the provider's own server, never through an argument list.
class TestGitAuthHttp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tokenGoesToItsOwnServerOnly();
    void foreignServerGetsNoToken();
    void withoutTokenGitFailsWithoutPrompting();
    void redirectToAnotherServerGetsNoToken();
    void credentialInRemoteAddressIsRefused_data();
    void credentialInRemoteAddressIsRefused();
    void openedRemoteWithTokenIsRefused();
    void stalledServerEndsAtTimeLimit();
    void cancelEndsRunningClone();

private:
    // Serves the bare repositories under m_remotes through git-http-backend; when
    // requiredAuthorization is set, anything else is answered with 401.
    void serveRepositories(LocalHttpServer& server, const QByteArray& requiredAuthorization);
    QString makeBareRemote(const QString& relative);

    // The store's file lies in this folder, the settings are built on the store and the service on
    // the settings, so cleanup() resets them in the reverse order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ExternalRepositoryService> m_service;
    std::unique_ptr<LocalHttpServer> m_server;
    QString m_remotes;
    QString m_root;
    // What the process list showed while git talked to the server.
    bool m_sawGitProcess = false;
    // Command lines that held the token or named the header that carries it. The list has to stay
    // empty.
    QStringList m_leaks;
};

namespace {

const QByteArray token = "s3cret-t0ken-7f1c";

// Keeps the event loop turning for up to 60 seconds until the future is finished. QVERIFY does not
// fit here, because it leaves with a bare return and this function owes a T; qFatal() ends the
// whole test program instead.
template <class T>
T await(const QFuture<T>& future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("an operation did not finish");
    return future.result();
}

} // namespace

void TestGitAuthHttp::initTestCase()
{
    isolateGitTest();
    // QTest runs none of the test functions when initTestCase() fails, so a machine without the
    // backend stops here.
    QVERIFY(QFileInfo::exists(u"/usr/lib/git-core/git-http-backend"_qs));
}

void TestGitAuthHttp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder is resolved first and the suffix added afterwards: canonicalFilePath() returns an
    // empty string for a path that does not exist, and neither subfolder exists yet.
    m_remotes = QFileInfo(m_dir->path()).canonicalFilePath() + u"/remotes"_qs;
    m_root = QFileInfo(m_dir->path()).canonicalFilePath() + u"/clones"_qs;
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->listen());
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_qs));
    m_settings = std::make_unique<AppSettings>(*m_store);
    RepositorySettings settings = RepositorySettings::defaultSettings();
    settings.defaultExternalCloneRoot = m_root;
    RepositoryProviderConfiguration gitea;
    gitea.provider = ExternalGitProvider::gitea;
    // The configured address ends in a slash, while the clone test expects url() +
    // "/team/project.git" as the remote. The service has to join the parts without doubling the
    // slash.
    gitea.serverURL = m_server->url().toString() + u'/';
    gitea.isEnabled = true;
    settings.providerConfigurations = {gitea};
    m_settings->setRepositorySettings(settings);
    m_service = std::make_unique<ExternalRepositoryService>(*m_settings);
    // QTest uses one object for all test functions, so findings of the previous test would
    // otherwise still be here.
    m_sawGitProcess = false;
    m_leaks.clear();
}

void TestGitAuthHttp::cleanup()
{
    TestFiles::drain();
    // The token is saved without any object of this fixture, so resetting them would not remove
    // it. The test that runs without a token depends on none being left over.
    GitAuthentication::saveToken(QString(), ExternalGitProvider::gitea);
    m_service.reset();
    m_settings.reset();
    m_store.reset();
    m_server.reset();
    m_dir.reset();
}

void TestGitAuthHttp::serveRepositories(LocalHttpServer& server, const QByteArray& requiredAuthorization)
{
    const QString root = m_remotes;
    // The handler captures this for the two findings, so it must not run after the fixture is
    // gone. The process list is read before the authorization check, so requests that end in a 401
    // are covered as well.
    server.setHandler([this, root, requiredAuthorization](const LocalHttpServer::Request& request) {
        // git is waiting for this answer: look at every command line now.
        for (const QString& line : commandLines()) {
            if (line.contains(u"git-remote-http"_qs) || line.contains(u"remote-http"_qs)
                || line.startsWith(u"git clone"_qs) || line.startsWith(u"git push"_qs)
                || line.startsWith(u"git pull"_qs))
                m_sawGitProcess = true;
            // A Basic header holds the token in base64, where a search for the plain text finds
            // nothing. The header's name and the configuration key that would set it therefore
            // count as leaks too.
            if (line.contains(QString::fromLatin1(token)) || line.contains(u"Authorization"_qs)
                || line.contains(u"extraHeader"_qs, Qt::CaseInsensitive))
                m_leaks << line;
        }
        const bool authorised =
            requiredAuthorization.isEmpty() || request.header("Authorization") == requiredAuthorization;
        // The Basic challenge makes git look for a user name and password, which is the point
        // where it would prompt if it were allowed to.
        if (!authorised)
            return std::optional(LocalHttpServer::Reply::make(
                401, "who are you?\n", {{"WWW-Authenticate", "Basic realm=\"test\""}, {"Content-Type", "text/plain"}}));
        return std::optional(runBackend(request, root, !requiredAuthorization.isEmpty()));
    });
}

// Makes a bare repository with one commit on main and returns its path. For "team/project.git" the
// commit is prepared in "seed-project" and pushed by file path, so no server counts a request for
// it. Remotes with the same base name would share a seed folder.
QString TestGitAuthHttp::makeBareRemote(const QString& relative)
{
    const QString bare = m_remotes + u'/' + relative;
    const QString seed = m_dir->filePath(u"seed-"_qs + QFileInfo(relative).baseName());
    QDir().mkpath(bare);
    QDir().mkpath(seed);
    // The bare repository's HEAD names main, the branch pushed below, so a clone finds a branch to
    // check out.
    runGit(bare, {u"init"_qs, u"-q"_qs, u"--bare"_qs, u"-b"_qs, u"main"_qs});
    runGit(seed, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    TestFiles::writeFile(seed + u"/README.md"_qs, "# Project\n");
    runGit(seed, {u"add"_qs, u"."_qs});
    runGit(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"First"_qs});
    runGit(seed, {u"push"_qs, u"-q"_qs, bare, u"main"_qs});
    return bare;
}

void TestGitAuthHttp::tokenGoesToItsOwnServerOnly()
{
    const QString bare = makeBareRemote(u"team/project.git"_qs);
    // Saved with a trailing newline, while the expected header is computed without one: the
    // newline has to be dropped before the token is encoded.
    QVERIFY(GitAuthentication::saveToken(QString::fromLatin1(token) + u"\n"_qs, ExternalGitProvider::gitea));
    // Gitea without a user name authenticates as the owner segment of the remote.
    const QByteArray expected = "Basic " + ("team:" + token).toBase64();
    serveRepositories(*m_server, expected);

    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, {}));
    // The message may be evaluated on success too, when there is no error to read, hence the empty
    // string in that case.
    QVERIFY2(cloned.has_value(), qPrintable(cloned ? QString() : cloned.error().description()));
    QCOMPARE(cloned->remoteURL, m_server->url().toString() + u"/team/project.git"_qs);
    QVERIFY(m_server->requestCount() > 0);
    // This includes the very first request, so git sent the credential at once and not in reply to
    // a 401.
    for (const LocalHttpServer::Request& request : m_server->requests())
        QCOMPARE(request.header("Authorization"), expected);
    // The credential never went into the working copy's configuration.
    QVERIFY(
        !runGit(cloned->localPath, {u"config"_qs, u"--list"_qs, u"--local"_qs}).contains(QString::fromLatin1(token)));
    // Lower case is right here, because git config --list prints key names in lower case.
    QVERIFY(!runGit(cloned->localPath, {u"config"_qs, u"--list"_qs, u"--local"_qs}).contains(u"extraheader"_qs));

    // Commit and push over HTTP; pull back what arrives from elsewhere.
    TestFiles::writeFile(cloned->localPath + u"/notes.md"_qs, "notes\n");
    QVERIFY(await(m_service->commitAllChanges(*cloned, u"Over HTTP"_qs)).has_value());
    const auto pushed = await(m_service->push(*cloned));
    QVERIFY2(pushed.has_value(), qPrintable(pushed ? QString() : pushed.error().description()));
    // Read from the bare repository itself, so the push is proved by what arrived and not only by
    // its reported success.
    QCOMPARE(runGit(bare, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs, u"main"_qs}), u"Over HTTP"_qs);
    const auto pulled = await(m_service->pull(*cloned));
    QVERIFY2(pulled.has_value(), qPrintable(pulled ? QString() : pulled.error().description()));

    // Without this, an empty leak list could also mean that the process list never showed git.
    QVERIFY(m_sawGitProcess);
    QVERIFY2(m_leaks.isEmpty(), qPrintable(m_leaks.join(u'\n')));
}

void TestGitAuthHttp::foreignServerGetsNoToken()
{
    makeBareRemote(u"team/other.git"_qs);
    QVERIFY(GitAuthentication::saveToken(QString::fromLatin1(token), ExternalGitProvider::gitea));
    serveRepositories(*m_server, "Basic " + ("team:" + token).toBase64());
    // Another server on this machine (another origin) that asks for no credential.
    LocalHttpServer foreign;
    QVERIFY(foreign.listen());
    // This server accepts requests with or without a credential, so a token sent by mistake would
    // not fail the clone. Only the header check below would show it.
    serveRepositories(foreign, {});

    const QString remote = foreign.url().toString() + u"/team/other.git"_qs;
    // The provider is still gitea and its token is saved; just the full address points elsewhere.
    // The token must follow the address, not the provider argument.
    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, remote, {}));
    QVERIFY2(cloned.has_value(), qPrintable(cloned ? QString() : cloned.error().description()));
    QVERIFY(foreign.requestCount() > 0);
    for (const LocalHttpServer::Request& request : foreign.requests())
        QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY2(m_leaks.isEmpty(), qPrintable(m_leaks.join(u'\n')));
}

// The server answers 401 and no token is saved. If git stopped to prompt, the future would stay
// unfinished and await() would end the program after 60 seconds.
void TestGitAuthHttp::withoutTokenGitFailsWithoutPrompting()
{
    makeBareRemote(u"team/project.git"_qs);
    serveRepositories(*m_server, "Basic " + ("team:" + token).toBase64());
    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, {}));
    QVERIFY(!cloned.has_value());
    QCOMPARE(cloned.error().kind, Kind::gitCommandFailed);
    const QString destination = m_root + u"/project"_qs;
    // The whole text is compared: the command as a user would type it, with the destination named
    // after the last part of "team/project" and no configuration options.
    QCOMPARE(cloned.error().text,
             u"git clone -- "_qs + m_server->url().toString() + u"/team/project.git "_qs + destination);
    QVERIFY(!cloned.error().text.contains(u" -c "_qs)); // the temporary folder may hold "-c"
    for (const LocalHttpServer::Request& request : m_server->requests())
        QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(m_service->workspaces().isEmpty());
}

void TestGitAuthHttp::redirectToAnotherServerGetsNoToken()
{
    makeBareRemote(u"team/project.git"_qs);
    QVERIFY(GitAuthentication::saveToken(QString::fromLatin1(token), ExternalGitProvider::gitea));
    // The provider's server sends every request on to another server of this machine.
    LocalHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    serveRepositories(elsewhere, {});
    // Copied as bytes, because the handler stays installed in m_server until cleanup(), after the
    // local server has been destroyed.
    const QByteArray target = elsewhere.url().toString().toLatin1();
    m_server->setHandler([target](const LocalHttpServer::Request& request) {
        return std::optional(LocalHttpServer::Reply::make(301, {}, {{"Location", target + request.target}}));
    });

    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/project"_qs, {}));
    // Shows that git really ran and met the redirect. The other server offers the same
    // repositories openly, so following it would have produced a working clone instead of the
    // failure checked below.
    QVERIFY(m_server->requestCount() > 0);
    for (const LocalHttpServer::Request& request : elsewhere.requests())
        QVERIFY2(!request.hasHeader("Authorization"), request.target.constData());
    // Not followed at all: the run that carries the token stays with its own server.
    QVERIFY(!cloned.has_value());
    QCOMPARE(elsewhere.requestCount(), 0);
    QVERIFY(m_service->workspaces().isEmpty());
}

// The last row holds no secret at all: over HTTP, a user name alone is enough for the address to
// be refused.
void TestGitAuthHttp::credentialInRemoteAddressIsRefused_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::newRow("token as user") << QString::fromLatin1(token);
    QTest::newRow("user and password") << u"me:"_qs + QString::fromLatin1(token);
    QTest::newRow("user only") << u"someone"_qs;
}

void TestGitAuthHttp::credentialInRemoteAddressIsRefused()
{
    QFETCH(QString, userInfo);
    makeBareRemote(u"team/project.git"_qs);
    // The server asks for nothing, so a git that was started would get through. That is why a
    // request count of zero shows the refusal came first.
    serveRepositories(*m_server, {});
    QString remote = m_server->url().toString() + u"/team/project.git"_qs;
    remote.replace(u"http://"_qs, u"http://"_qs + userInfo + u'@');

    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, remote, {}));
    QVERIFY(!cloned.has_value());
    QCOMPARE(cloned.error().kind, Kind::credentialsInRemoteURL);
    QVERIFY(!cloned.error().description().contains(userInfo));
    // The whole part before the @ is masked, user name included, and the host stays readable.
    QVERIFY(cloned.error().description().contains(u"http://***@127.0.0.1"_qs));
    // git never ran: nothing reached the server, the settings or the disk.
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(!QFileInfo::exists(m_root + u"/project"_qs));
    QVERIFY(m_service->workspaces().isEmpty());

    // A working copy recorded with such an address is not pulled or pushed either.
    ExternalRepositoryWorkspace recorded;
    recorded.id = QUuid::createUuid();
    recorded.provider = ExternalGitProvider::gitea;
    recorded.name = u"project"_qs;
    recorded.localPath = m_dir->path();
    recorded.remoteURL = remote;
    for (const bool push : {false, true}) {
        const auto outcome = await(push ? m_service->push(recorded) : m_service->pull(recorded));
        QVERIFY(!outcome.has_value());
        QCOMPARE(outcome.error().kind, Kind::credentialsInRemoteURL);
    }
    QCOMPARE(m_server->requestCount(), 0);
}

// The address comes from the origin of an existing working copy here, not from the caller. Names
// under .invalid never resolve, so the test cannot reach a real host.
void TestGitAuthHttp::openedRemoteWithTokenIsRefused()
{
    const QString copy = m_dir->filePath(u"copy"_qs);
    QDir().mkpath(copy);
    runGit(copy, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    runGit(copy,
           {u"remote"_qs, u"add"_qs, u"origin"_qs,
            u"https://"_qs + QString::fromLatin1(token) + u"@example.invalid/r.git"_qs});
    const auto opened = await(m_service->openRepository(copy));
    QVERIFY(!opened.has_value());
    QCOMPARE(opened.error().kind, Kind::credentialsInRemoteURL);
    QVERIFY(!opened.error().description().contains(QString::fromLatin1(token)));
    QVERIFY(m_service->workspaces().isEmpty());
    // Checked besides the service's own list, so that the refused address is not kept in the
    // settings either.
    QVERIFY(!m_settings->repositorySettings().workspaces.size());

    // The user of an SSH remote is a login name, not a secret.
    runGit(copy, {u"remote"_qs, u"set-url"_qs, u"origin"_qs, u"ssh://git@example.invalid/r.git"_qs});
    // The same folder is accepted once only the address has changed, so the earlier refusal left
    // nothing behind that blocks it.
    QVERIFY(await(m_service->openRepository(copy)).has_value());
}

namespace {

// Whether a process whose command line holds the text is still running.
bool processWith(const QString& text)
{
    // This is a snapshot, so callers poll it: a process may take a moment to disappear after the
    // operation has reported its end.
    const QStringList lines = commandLines();
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(text); });
}

} // namespace

void TestGitAuthHttp::stalledServerEndsAtTimeLimit()
{
    // A server that takes the request and never answers.
    m_server->setHandler([](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply = LocalHttpServer::Reply::make(200);
        // Ten minutes, or 600,000 ms, is far longer than any wait in this test, so the answer
        // cannot be what ends the clone.
        reply.delayMs = 10 * 60 * 1000;
        return std::optional(reply);
    });
    m_service->setGitTimeLimit(std::chrono::seconds(3));
    const QString address = m_server->url().toString();
    QElapsedTimer clock;
    clock.start();
    const auto future = m_service->cloneRepository(ExternalGitProvider::gitea, u"team/stalled"_qs, {});
    // From here on git is known to be running and waiting for the server, which gives the thread
    // pool check below its meaning.
    QVERIFY(m_server->waitForRequests(1, 20000));
    // Git waits on its own threads: the program's shared pool stays free.
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
    const auto cloned = future.result();
    QVERIFY(!cloned.has_value());
    QCOMPARE(cloned.error().kind, Kind::timedOut);
    QVERIFY(cloned.error().description().contains(u"git clone"_qs));
    // The limit is 3 seconds and the server's delay 600, so ending within 25 leaves room for a
    // slow machine and still rules out a normal answer.
    QVERIFY(clock.elapsed() < 25000);
    // git and its HTTP helper are gone.
    QVERIFY(QTest::qWaitFor([&] { return !processWith(address); }, 5000));
    QVERIFY(m_service->workspaces().isEmpty());
    // The folder the clone had made is gone again.
    QVERIFY(!QFileInfo::exists(m_root + u"/stalled"_qs));
}

// No time limit is set here, and the future must finish within 5 seconds of cancel(), so the error
// kind tells cancellation apart from a timeout.
void TestGitAuthHttp::cancelEndsRunningClone()
{
    m_server->setHandler([](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply = LocalHttpServer::Reply::make(200);
        reply.delayMs = 10 * 60 * 1000;
        return std::optional(reply);
    });
    const QString address = m_server->url().toString();
    const GitCancelToken cancel = GitCancellation::make();
    const auto future = m_service->cloneRepository(ExternalGitProvider::gitea, u"team/stalled"_qs, {}, cancel);
    // Cancelling before the first request could end the operation before git had started, which is
    // the separate case tested at the end.
    QVERIFY(m_server->waitForRequests(1, 20000));
    QVERIFY(!future.isFinished());
    cancel->cancel();
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    QCOMPARE(future.result().error().kind, Kind::cancelled);
    QVERIFY(QTest::qWaitFor([&] { return !processWith(address); }, 5000));
    QVERIFY(!QFileInfo::exists(m_root + u"/stalled"_qs));
    // A later operation with the cancelled token does not start git at all.
    const int before = m_server->requestCount();
    const auto again = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/other"_qs, {}, cancel));
    QCOMPARE(again.error().kind, Kind::cancelled);
    QCOMPARE(m_server->requestCount(), before);
}

QUILLMERE_TEST_GUILESS_MAIN(TestGitAuthHttp)
} // namespace tst_gitauthhttp
#include "tst_gitauthhttp.moc"
