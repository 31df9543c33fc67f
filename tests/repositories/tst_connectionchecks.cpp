/*
 * Checks how ExternalRepositoryService tests a provider's server: which request goes out, with
 * which headers, and which status and texts come back. For each test or data row init() builds a
 * new folder, settings, service and local server, and cleanup() clears tokens and objects again. A
 * test usually calls configure(), saves a token, registers the server's reply and then runs
 * check(). The expected texts come from the same L10n tables as the real ones, so language has to
 * be set first, which initTestCase() does.
 */
#include <QTest>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "foundation/keyvaluestore.h"
#include "localhttpserver.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/gitauthentication.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/securestore.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_connectionchecks {

using S = RepositoryConnectionCheckStatus;

// Provider connection checks against servers on this machine: the request each provider
// gets and the result each answer gives.
class TestConnectionChecks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void idleBeforeAnyCheck();
    void answers_data();
    void answers();
    void githubWithoutTokenProbesTheWebSite();
    void githubAndBitbucketWithTokenUseTheirApiHosts();
    void switchedOffProvider();
    void failuresBeforeAnAnswer_data();
    void failuresBeforeAnAnswer();
    void tokenIsNotFollowedToAnotherOrigin();
    void finishedCheckFollowsTheLanguage_data();
    void finishedCheckFollowsTheLanguage();

private:
    // Replaces the provider's configuration; the defaults give an enabled provider without a user
    // name.
    void configure(ExternalGitProvider provider, const QString& server, bool enabled = true, const QString& user = {});
    RepositoryConnectionCheck check(ExternalGitProvider provider);

    // Built in dependency order: the store's file lies in the folder, the settings work on the
    // store, and the service works on the settings. cleanup() takes them down the other way round.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ExternalRepositoryService> m_service;
    std::unique_ptr<LocalHttpServer> m_server;
};

namespace {

// Gives the text for a key in the language now set. The _data functions call it too, which works
// because Qt Test runs initTestCase() before them.
QString t(const char* key, const QList<FormatArg>& args = {})
{
    return args.isEmpty() ? L10n::f(QString::fromLatin1(key)) : L10n::f(QString::fromLatin1(key), args);
}

} // namespace

void TestConnectionChecks::initTestCase()
{
    TestEnvironment::isolate();
    SecureStore::setModeOverrideForTesting(false);
    L10n::setOverrideLanguage(AppLanguage::en);
}

// Runs before each data row as well, so a reply registered for one row or a request recorded in it
// is not seen by the next.
void TestConnectionChecks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LocalHttpServer>();
    // The server must be listening before its address is taken as the base below.
    QVERIFY(m_server->listen());
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_qs));
    m_settings = std::make_unique<AppSettings>(*m_store);
    const QString base = m_server->url().toString();
    // The three hosts are one server under different path prefixes, so the recorded path tells
    // which one was called: "/web/" is the web site, "/ghapi/user" the GitHub API and
    // "/bbapi/2.0/user" the Bitbucket API.
    m_service = std::make_unique<ExternalRepositoryService>(
        *m_settings, ProviderApiHosts{base + u"/web"_qs, base + u"/ghapi"_qs, base + u"/bbapi"_qs});
}

void TestConnectionChecks::cleanup()
{
    // Tokens are saved through static calls and not in the objects rebuilt by init(), so they are
    // overwritten with an empty text here. Otherwise a token saved by one test would change the
    // path and headers in the next.
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>())
        GitAuthentication::saveToken(QString(), provider);
    TestFiles::drain();
    // The service goes before the settings it was given, the settings before their store, and the
    // folder with the store's file last.
    m_service.reset();
    m_settings.reset();
    m_store.reset();
    m_server.reset();
    m_dir.reset();
}

void TestConnectionChecks::configure(ExternalGitProvider provider, const QString& server, bool enabled,
                                     const QString& user)
{
    RepositorySettings settings = m_settings->repositorySettings();
    // Drops every entry for this provider before adding the new one, so a second call for the same
    // provider replaces the first. The entries of other providers stay, which lets a test
    // configure two at once.
    settings.providerConfigurations.removeIf([&](const auto& c) { return c.provider == provider; });
    RepositoryProviderConfiguration c;
    c.provider = provider;
    c.serverURL = server;
    c.isEnabled = enabled;
    c.username = user;
    settings.providerConfigurations.prepend(c);
    m_settings->setRepositorySettings(settings);
}

RepositoryConnectionCheck TestConnectionChecks::check(ExternalGitProvider provider)
{
    // Starts the check and waits for its result, which is read from the service because the future
    // itself carries none.
    QFuture<void> future = m_service->checkConnection(provider);
    // Some checks are over before the call returns, so the checking state is expected only while
    // the future is still open. The comparison sits in a lambda because a failing QCOMPARE returns
    // without a value, which this function cannot do.
    if (!future.isFinished())
        [&] { QCOMPARE(m_service->connectionCheck(provider).status, S::checking); }();
    // Keeps the event loop running while it waits, for up to 30 seconds. A timeout ends the whole
    // program, as there would be no finished result to hand back.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        qFatal("the check did not finish");
    return m_service->connectionCheck(provider);
}

void TestConnectionChecks::idleBeforeAnyCheck()
{
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>())
        QCOMPARE(m_service->connectionCheck(provider), RepositoryConnectionCheck::idle());
    // The list of checks names every provider, as not checked yet, also once another
    // provider has been checked.
    const auto everyProviderIdleBut = [this](std::optional<ExternalGitProvider> checked) {
        const auto& checks = m_service->connectionChecks();
        // Comparing the keys with allCases() demands each provider once, in that order.
        QCOMPARE(checks.keys(), allCases<ExternalGitProvider>());
        // An empty optional is unequal to every provider, so the call with std::nullopt expects
        // all of them to be idle; otherwise the one checked is left out.
        for (auto it = checks.cbegin(); it != checks.cend(); ++it)
            if (it.key() != checked)
                QCOMPARE(it.value(), RepositoryConnectionCheck::idle());
    };
    everyProviderIdleBut(std::nullopt);
    // A switched-off provider gives a finished result without any reply having to be registered.
    configure(ExternalGitProvider::gitea, m_server->url().toString(), false);
    QCOMPARE(check(ExternalGitProvider::gitea).status, S::warning);
    everyProviderIdleBut(ExternalGitProvider::gitea);
    QCOMPARE(m_service->connectionChecks().value(ExternalGitProvider::gitea).status, S::warning);
}

void TestConnectionChecks::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<RepositoryConnectionCheckStatus>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::newRow("200") << 200 << QByteArray("{\"login\":\"ann\"}") << S::success
                         << t("services.repository.check.success_title", {u"Gitea"_qs})
                         << t("services.repository.check.success_detail",
                              {u"Gitea"_qs, t("services.repository.check.with_credentials"), u"127.0.0.1"_qs});
    QTest::newRow("401") << 401 << QByteArray() << S::failure << t("services.repository.check.auth_rejected_title")
                         << t("services.repository.check.auth_rejected_detail", {u"Gitea"_qs});
    // Same texts as for 401, and the body "forbidden" does not show up in them.
    QTest::newRow("403") << 403 << QByteArray("forbidden") << S::failure
                         << t("services.repository.check.auth_rejected_title")
                         << t("services.repository.check.auth_rejected_detail", {u"Gitea"_qs});
    QTest::newRow("404") << 404 << QByteArray("not here") << S::warning
                         << t("services.repository.check.api_missing_title")
                         << t("services.repository.check.api_missing_detail", {u"Gitea"_qs});
    // The line breaks around the body are stripped, so "\nupstream\r\n" appears as "upstream".
    QTest::newRow("500 with body") << 500 << QByteArray("\nupstream\r\n") << S::warning
                                   << t("services.repository.check.unexpected_title")
                                   << t("services.repository.check.unexpected_detail_with_body",
                                        {u"Gitea"_qs, qint64(500), u"upstream"_qs});
    // With nothing in the body a different detail text is used, one without a place for it.
    QTest::newRow("500 empty") << 500 << QByteArray() << S::warning << t("services.repository.check.unexpected_title")
                               << t("services.repository.check.unexpected_detail", {u"Gitea"_qs, qint64(500)});
}

void TestConnectionChecks::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(RepositoryConnectionCheckStatus, result);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    // A trailing "/" on the server gives no doubled slash.
    configure(ExternalGitProvider::gitea, m_server->url().toString() + u"/"_qs);
    // The token is saved with blanks and a line break around it; the header checked below must
    // carry just "tok".
    QVERIFY(GitAuthentication::saveToken(u" tok \n"_qs, ExternalGitProvider::gitea));
    // With a token saved, the check asks for the user, which tells whether the token is accepted,
    // and not for the version.
    m_server->setReply("GET", "/api/v1/user", LocalHttpServer::Reply::make(status, body));

    const RepositoryConnectionCheck outcome = check(ExternalGitProvider::gitea);
    QCOMPARE(outcome.status, result);
    QCOMPARE(outcome.title(), title);
    QCOMPARE(outcome.detail(), detail);
    QVERIFY(outcome.checkedAt.has_value());
    // One check makes one request: an error status must cause neither a retry nor a probe of
    // another path.
    QCOMPARE(m_server->requestCount(), 1);
    const LocalHttpServer::Request request = m_server->requests().first();
    QCOMPARE(request.path, QByteArray("/api/v1/user"));
    QCOMPARE(request.header("Authorization"), QByteArray("token tok"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Quillmere/0.4"));
}

void TestConnectionChecks::githubWithoutTokenProbesTheWebSite()
{
    // Nothing is configured and no token is saved, so this is what a fresh installation does for
    // GitHub.
    m_server->setReply("GET", "/web/", LocalHttpServer::Reply::make(200, "<html/>"));
    const RepositoryConnectionCheck outcome = check(ExternalGitProvider::github);
    QCOMPARE(outcome.status, S::success);
    // The detail names github.com although the local server answered, as the replaced hosts affect
    // only where the request goes.
    QCOMPARE(outcome.detail(),
             t("services.repository.check.success_detail",
               {u"GitHub"_qs, t("services.repository.check.without_credentials"), u"github.com"_qs}));
    QCOMPARE(m_server->requests().first().path, QByteArray("/web/"));
    QVERIFY(!m_server->requests().first().hasHeader("Authorization"));
}

void TestConnectionChecks::githubAndBitbucketWithTokenUseTheirApiHosts()
{
    QVERIFY(GitAuthentication::saveToken(u"gh"_qs, ExternalGitProvider::github));
    QVERIFY(GitAuthentication::saveToken(u"bb"_qs, ExternalGitProvider::bitbucket));
    // The capital letters and the final slash are there on purpose: the detail must show the host
    // as "ghe.example.com". The dot after it in the check ends the sentence.
    configure(ExternalGitProvider::github, u"https://GHE.Example.com/"_qs);
    // Bitbucket needs the user name, because its token is sent as the password of basic
    // authentication.
    configure(ExternalGitProvider::bitbucket, {}, true, u"ann"_qs);
    m_server->setReply("GET", "/ghapi/user", LocalHttpServer::Reply::json(200, "{}"));
    m_server->setReply("GET", "/bbapi/2.0/user", LocalHttpServer::Reply::json(200, "{}"));

    RepositoryConnectionCheck outcome = check(ExternalGitProvider::github);
    QCOMPARE(outcome.status, S::success);
    // The host shown is the configured server's, not the API host that answered.
    QVERIFY(outcome.detail().endsWith(u"ghe.example.com."_qs));
    LocalHttpServer::Request request = m_server->requests("GET", "/ghapi/user").first();
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer gh"));
    QCOMPARE(request.header("Accept"), QByteArray("application/vnd.github+json"));

    outcome = check(ExternalGitProvider::bitbucket);
    QCOMPARE(outcome.status, S::success);
    request = m_server->requests("GET", "/bbapi/2.0/user").first();
    // User name and token are joined by a colon before encoding, here "ann:bb".
    QCOMPARE(request.header("Authorization"), "Basic " + QByteArray("ann:bb").toBase64());
}

void TestConnectionChecks::switchedOffProvider()
{
    configure(ExternalGitProvider::gitea, m_server->url().toString(), false);
    const RepositoryConnectionCheck outcome = check(ExternalGitProvider::gitea);
    QCOMPARE(outcome.status, S::warning);
    QCOMPARE(outcome.title(), t("services.repository.check.disabled_title", {u"Gitea"_qs}));
    QCOMPARE(outcome.detail(), t("services.repository.check.disabled_detail"));
    // The switch is looked at before anything is sent, so the server must have seen nothing.
    QCOMPARE(m_server->requestCount(), 0);

    // GitHub is checked even when switched off.
    configure(ExternalGitProvider::github, {}, false);
    m_server->setReply("GET", "/web/", LocalHttpServer::Reply::make(200));
    QCOMPARE(check(ExternalGitProvider::github).status, S::success);
}

void TestConnectionChecks::failuresBeforeAnAnswer_data()
{
    QTest::addColumn<ExternalGitProvider>("provider");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("detail"); // empty: any text
    // Without a token the version path is asked for, and the message quotes the complete address
    // that could not be used, not just the server as typed.
    QTest::newRow("bad URL") << ExternalGitProvider::gitea << u"exa mple"_qs << QString()
                             << ExternalRepositoryError::invalidServerURL(u"exa mple/api/v1/version"_qs).description();
    // The server column is empty here: the missing user name is reported without needing one.
    QTest::newRow("bitbucket token without user")
        << ExternalGitProvider::bitbucket << QString() << u"bb"_qs
        << ExternalRepositoryError::missingUsername(u"Bitbucket"_qs).description();
    // The token makes this the user path, and the check must end before the token leaves over an
    // unencrypted connection to another host.
    QTest::newRow("token over plain http")
        << ExternalGitProvider::gitea << u"http://git.example.org"_qs << u"tok"_qs
        << t("services.repository.error.insecure_server", {u"http://git.example.org/api/v1/user"_qs});
    // Qt Test calls this function before init(), so the row cannot name the server's address.
    // "<server>" is a marker that the test replaces.
    QTest::newRow("connection dropped") << ExternalGitProvider::gitbucket << u"<server>"_qs << QString() << QString();
}

void TestConnectionChecks::failuresBeforeAnAnswer()
{
    QFETCH(ExternalGitProvider, provider);
    QFETCH(QString, server);
    QFETCH(QString, token);
    QFETCH(QString, detail);
    if (server == u"<server>") {
        server = m_server->url().toString();
        // The connection is closed without an answer. The wording of such an error is not fixed,
        // so the detail only has to be non-empty.
        m_server->setReply("GET", "/api/v3", LocalHttpServer::Reply::drop());
    }
    configure(provider, server);
    // An empty token column saves an empty text, which counts as having no token.
    GitAuthentication::saveToken(token, provider);
    const RepositoryConnectionCheck outcome = check(provider);
    QCOMPARE(outcome.status, S::failure);
    QCOMPARE(outcome.title(), t("services.repository.check.failed_title"));
    if (!detail.isEmpty())
        QCOMPARE(outcome.detail(), detail);
    else
        QVERIFY(!outcome.detail().isEmpty());
    // Spells out the English words once, so that a key missing from the table cannot pass by
    // giving the same wrong text on both sides.
    if (server.startsWith(u"http://git.example.org"))
        QVERIFY(outcome.detail().startsWith(u"Insecure server"));
}

void TestConnectionChecks::tokenIsNotFollowedToAnotherOrigin()
{
    // A second server on this machine has a port of its own, which already makes it a different
    // origin.
    LocalHttpServer other;
    QVERIFY(other.listen());
    other.setReply("GET", "/steal", LocalHttpServer::Reply::make(200));
    configure(ExternalGitProvider::gitea, m_server->url().toString());
    QVERIFY(GitAuthentication::saveToken(u"tok"_qs, ExternalGitProvider::gitea));
    // The first server answers the request carrying the token with a redirect to the second one.
    m_server->setReply("GET", "/api/v1/user",
                       LocalHttpServer::Reply::make(302, {}, {{"Location", other.url(u"/steal"_qs).toEncoded()}}));
    const RepositoryConnectionCheck outcome = check(ExternalGitProvider::gitea);
    // Counts any request at all, so following the redirect without the token would fail too. The
    // reply registered for "/steal" would otherwise let the check succeed.
    QCOMPARE(other.requestCount(), 0);
    QVERIFY(outcome.status != S::success);
}

void TestConnectionChecks::finishedCheckFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("server"); // empty: the test's server
    QTest::addColumn<int>("status"); // the server's answer
    QTest::addColumn<QString>("titleKey");
    QTest::addColumn<QString>("detailKey");
    QTest::newRow("reachable") << QString() << QString() << 200 << u"services.repository.check.success_title"_qs
                               << u"services.repository.check.success_detail"_qs;
    QTest::newRow("token refused") << u"tok"_qs << QString() << 401
                                   << u"services.repository.check.auth_rejected_title"_qs
                                   << u"services.repository.check.auth_rejected_detail"_qs;
    QTest::newRow("unexpected answer") << QString() << QString() << 500
                                       << u"services.repository.check.unexpected_title"_qs
                                       << u"services.repository.check.unexpected_detail"_qs;
    // Status 0 means that no reply is registered, as this check fails before a request is made.
    QTest::newRow("token over plain http") << u"tok"_qs << u"http://git.example.org"_qs << 0
                                           << u"services.repository.check.failed_title"_qs
                                           << u"services.repository.error.insecure_server"_qs;
}

// A check made in one language reads in another at once after a switch: its title is
// the new table's text, its detail begins as the new table's text does.
void TestConnectionChecks::finishedCheckFollowsTheLanguage()
{
    QFETCH(QString, token);
    QFETCH(QString, server);
    QFETCH(int, status);
    QFETCH(QString, titleKey);
    QFETCH(QString, detailKey);
    configure(ExternalGitProvider::gitea, server.isEmpty() ? m_server->url().toString() : server);
    GitAuthentication::saveToken(token, ExternalGitProvider::gitea);
    // The path depends on the token: the version can be read without one, the user needs one.
    const QByteArray path = token.isEmpty() ? "/api/v1/version" : "/api/v1/user";
    if (status)
        m_server->setReply("GET", path, LocalHttpServer::Reply::make(status));
    // The check runs once, in English. The loop below only reads its result again and never
    // repeats it.
    const RepositoryConnectionCheck outcome = check(ExternalGitProvider::gitea);
    // A failing check leaves the function early, so the guard sets English again on every way out.
    // Otherwise the tests after this one would run in another language.
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    // Matches the argument places in a text, numbered or not: "%@", "%lld" and "%2$@" all fit.
    static const QRegularExpression conversion(u"%(\\d+\\$)?(@|lld|d|s)"_qs);
    for (const AppLanguage language : allCases<AppLanguage>()) {
        // A language without a bundle code has no table to compare with and is skipped.
        const std::optional<QString> code = AppLanguages::bundleCode(language);
        if (!code)
            continue;
        L10n::setOverrideLanguage(language);
        const QHash<QString, QString>* table = L10n::table(*code);
        QVERIFY(table);
        // Of the titles used here only the success title has a place for the provider's name.
        // value() returns a copy, so replace() leaves the table as it is.
        QCOMPARE(m_service->connectionCheck(ExternalGitProvider::gitea).title(),
                 titleKey.endsWith(u"success_title") ? table->value(titleKey).replace(u"%@"_qs, u"Gitea"_qs)
                                                     : table->value(titleKey));
        // The detail holds the longest run of the table's words between two arguments,
        // and the success's worded argument in the same language.
        const QString detail = m_service->connectionCheck(ExternalGitProvider::gitea).detail();
        // For a text such as "At %1$@ we got %2$lld" the pieces are "At ", " we got " and an empty
        // one, so " we got " is kept. Of two equally long pieces the first stays.
        QString words;
        for (const QString& piece : table->value(detailKey).split(conversion))
            if (piece.size() > words.size())
                words = piece;
        // Every string contains the empty one, so without this a missing key, which gives an empty
        // text, would pass the next check unnoticed.
        QVERIFY2(words.size() > 3, qPrintable(detailKey));
        QVERIFY2(detail.contains(words), qPrintable(*code + u": "_qs + detail));
        // The row answered with 200 has no token, so its detail must use the wording for a check
        // without credentials.
        if (status == 200)
            QVERIFY(detail.contains(table->value(u"services.repository.check.without_credentials"_qs)));
    }
    // The last language of the loop is still set at this point, so this also shows that switching
    // languages leaves the stored result equal to the one made in English.
    QCOMPARE(m_service->connectionCheck(ExternalGitProvider::gitea), outcome);
}

QUILLMERE_TEST_GUILESS_MAIN(TestConnectionChecks)
} // namespace tst_connectionchecks
#include "tst_connectionchecks.moc"
