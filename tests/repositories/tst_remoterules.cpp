#include <QTest>

#include "repositories/gitauthentication.h"
#include "repositories/providerprobe.h"
#include "repositories/remoterules.h"
#include "repositories/remoteurl.h"
#include "settings/l10n.h"
#include "settings/securestore.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_remoterules {

using Kind = ExternalRepositoryError::Kind;

// The rules that decide where a remote lives, which provider it belongs to, whether a
// credential may go to it, and what a provider check asks and concludes.
class TestRemoteRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void normalizeRemoteURL_data();
    void normalizeRemoteURL();
    void inferProvider_data();
    void inferProvider();
    void credentialScope_data();
    void credentialScope();
    void credentialConfig();
    void httpUsername_data();
    void httpUsername();
    void tokenStorage();
    void redaction();
    void cloneFolderName_data();
    void cloneFolderName();
    void probeRequests_data();
    void probeRequests();
    void classification_data();
    void classification();
};

namespace {

RepositoryProviderConfiguration configuration(ExternalGitProvider provider, const QString& server = {},
                                              bool ssh = false, const QString& user = {})
{
    RepositoryProviderConfiguration c;
    c.provider = provider;
    c.serverURL = server;
    c.useSSH = ssh;
    c.username = user;
    c.isEnabled = true;
    return c;
}

} // namespace

void TestRemoteRules::initTestCase()
{
    TestEnvironment::isolate();
    SecureStore::setModeOverrideForTesting(false);
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestRemoteRules::normalizeRemoteURL_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("ssh");
    QTest::addColumn<QString>("expected"); // empty when an error is expected
    QTest::addColumn<int>("error");

    QTest::newRow("path, https") << u"owner/name"_qs << QString() << false << u"https://github.com/owner/name.git"_qs
                                 << -1;
    QTest::newRow("path, ssh") << u" owner/name\n"_qs << u"https://GitHub.com/"_qs << true
                               << u"git@github.com:owner/name.git"_qs << -1;
    QTest::newRow("path with .git") << u"owner/name.git"_qs << QString() << false
                                    << u"https://github.com/owner/name.git"_qs << -1;
    QTest::newRow("full URL kept under ssh")
        << u"https://Example.com/o/r"_qs << QString() << true << u"https://Example.com/o/r"_qs << -1;
    QTest::newRow("scp form kept") << u"git@example.com:o/r.git"_qs << QString() << false
                                   << u"git@example.com:o/r.git"_qs << -1;
    QTest::newRow("capital scheme is a path") << u"HTTPS://x.org/o/r"_qs << u"https://git.example.org/"_qs << false
                                              << u"https://git.example.org/HTTPS://x.org/o/r.git"_qs << -1;
    // A repository on this machine is no provider's: its address is never rewritten.
    QTest::newRow("file URL kept") << u"file:///srv/git/notes.git"_qs << QString() << false
                                   << u"file:///srv/git/notes.git"_qs << -1;
    QTest::newRow("file URL kept under ssh") << u"FILE:///srv/git/notes"_qs << u"https://github.com/"_qs << true
                                             << u"FILE:///srv/git/notes"_qs << -1;
    QTest::newRow("absolute path kept") << u"/srv/git/notes.git"_qs << QString() << false
                                        << u"/srv/git/notes.git"_qs << -1;
    QTest::newRow("blank") << u" \n "_qs << QString() << false << QString() << int(Kind::missingRemoteURL);
    QTest::newRow("ssh without server host")
        << u"o/r"_qs << u" not a url "_qs << true << QString() << int(Kind::invalidServerURL);
    QTest::newRow("password in URL") << u"https://me:secret@github.com/o/r.git"_qs << QString() << false << QString()
                                     << int(Kind::credentialsInRemoteURL);
}

void TestRemoteRules::normalizeRemoteURL()
{
    QFETCH(QString, raw);
    QFETCH(QString, server);
    QFETCH(bool, ssh);
    QFETCH(QString, expected);
    QFETCH(int, error);
    const auto result = RemoteRules::normalizeRemoteURL(raw, ExternalGitProvider::github,
                                                        configuration(ExternalGitProvider::github, server, ssh));
    if (error < 0) {
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().description()));
        QCOMPARE(*result, expected);
    } else {
        QVERIFY(!result.has_value());
        QCOMPARE(int(result.error().kind), error);
        if (result.error().kind == Kind::invalidServerURL)
            QCOMPARE(result.error().text, server); // as stored, not sanitized
        QVERIFY(!result.error().description().contains(u"secret"));
    }
}

void TestRemoteRules::inferProvider_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<ExternalGitProvider>("expected");
    using P = ExternalGitProvider;
    QTest::newRow("github") << u"https://github.com/o/r.git"_qs << P::github;
    QTest::newRow("github, capitals") << u"HTTPS://GitHub.COM/o/r"_qs << P::github;
    QTest::newRow("github, scp") << u"git@github.com:o/r.git"_qs << P::github;
    QTest::newRow("github subdomain") << u"https://www.github.com/o/r"_qs << P::github;
    QTest::newRow("github as a prefix of another host") << u"https://github.com.evil.net/o/r"_qs << P::gitea;
    QTest::newRow("github inside another host") << u"https://evilgithub.com/o/r"_qs << P::gitea;
    QTest::newRow("github in the path") << u"https://evil.net/github.com/o/r"_qs << P::gitea;
    QTest::newRow("bitbucket") << u"https://bitbucket.org/o/r.git"_qs << P::bitbucket;
    QTest::newRow("bitbucket in the path") << u"https://evil.net/bitbucket.org/r"_qs << P::gitea;
    QTest::newRow("gitbucket in the host") << u"https://gitbucket.intra/o/r.git"_qs << P::gitbucket;
    QTest::newRow("configured gitea") << u"https://git.example.org/o/r.git"_qs << P::gitea;
    QTest::newRow("configured gitbucket") << u"https://code.example.net/o/r.git"_qs << P::gitbucket;
    QTest::newRow("configured gitbucket, ssh port") << u"ssh://git@Code.Example.net:2222/o/r"_qs << P::gitbucket;
    QTest::newRow("configured gitbucket as a suffix") << u"https://notcode.example.net.io/o/r"_qs << P::gitea;
    QTest::newRow("other host") << u"https://other.host/o/r"_qs << P::gitea;
    QTest::newRow("empty") << QString() << P::gitea;
}

void TestRemoteRules::inferProvider()
{
    QFETCH(QString, remote);
    QFETCH(ExternalGitProvider, expected);
    RepositorySettings settings = RepositorySettings::defaultSettings();
    settings.providerConfigurations = {configuration(ExternalGitProvider::gitea, u"https://git.example.org/"_qs),
                                       configuration(ExternalGitProvider::gitbucket, u"https://code.example.net"_qs)};
    QCOMPARE(RemoteRules::inferProvider(remote, settings), expected);
}

void TestRemoteRules::credentialScope_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("scope"); // empty: no credential

    QTest::newRow("own host") << QString() << u"https://github.com/o/r.git"_qs << u"https://github.com/"_qs;
    QTest::newRow("no remote: the server") << QString() << QString() << u"https://github.com/"_qs;
    QTest::newRow("foreign host") << QString() << u"https://evil.example/o/r.git"_qs << QString();
    QTest::newRow("lookalike host") << QString() << u"https://github.com.evil.example/o/r"_qs << QString();
    QTest::newRow("plain http") << u"http://git.example.org"_qs << u"http://git.example.org/o/r"_qs << QString();
    QTest::newRow("scheme differs") << QString() << u"http://github.com/o/r"_qs << QString();
    QTest::newRow("port differs") << u"https://git.example.org"_qs << u"https://git.example.org:8443/o/r"_qs
                                  << QString();
    QTest::newRow("subdomain") << u"https://example.org"_qs << u"https://git.example.org/o/r"_qs
                               << u"https://git.example.org/"_qs;
    QTest::newRow("loopback http") << u"http://127.0.0.1:8080/"_qs << u"http://127.0.0.1:8080/o/r.git"_qs
                                   << u"http://127.0.0.1:8080/"_qs;
    QTest::newRow("scp remote") << QString() << u"git@github.com:o/r.git"_qs << QString();
}

void TestRemoteRules::credentialScope()
{
    QFETCH(QString, server);
    QFETCH(QString, remote);
    QFETCH(QString, scope);
    const auto result = GitAuthentication::credentialScope(configuration(ExternalGitProvider::github, server), remote);
    QCOMPARE(result.value_or(QString()), scope);
}

void TestRemoteRules::credentialConfig()
{
    const auto github = configuration(ExternalGitProvider::github);
    const auto entries = GitAuthentication::credentialConfig(ExternalGitProvider::github, github,
                                                             u"https://github.com/o/r.git"_qs, u" tok\n"_qs);
    QVERIFY(entries.has_value());
    QCOMPARE(entries->size(), 3);
    QCOMPARE(entries->at(0).key, u"credential.helper"_qs);
    QCOMPARE(entries->at(0).value, QString());
    QCOMPARE(entries->at(1).key, u"http.https://github.com/.extraHeader"_qs);
    QCOMPARE(entries->at(1).value,
             u"Authorization: Basic "_qs + QString::fromLatin1(QByteArray("oauth2:tok").toBase64()));
    QCOMPARE(entries->at(2).key, u"http.followRedirects"_qs);
    QCOMPARE(entries->at(2).value, u"false"_qs);

    // SSH in any form, no token, or a host that is not the provider's: no credential.
    for (const auto& [config, remote, token] :
         {std::tuple{configuration(ExternalGitProvider::github, {}, true), u"https://github.com/o/r"_qs, u"tok"_qs},
          std::tuple{github, u"git@github.com:o/r.git"_qs, u"tok"_qs},
          std::tuple{github, u"ssh://git@github.com/o/r.git"_qs, u"tok"_qs},
          std::tuple{github, u"https://github.com/o/r"_qs, u" \n"_qs},
          std::tuple{github, u"https://gitlab.example/o/r"_qs, u"tok"_qs}}) {
        const auto none = GitAuthentication::credentialConfig(ExternalGitProvider::github, config, remote, token);
        QVERIFY(none.has_value());
        QVERIFY2(none->isEmpty(), qPrintable(remote));
    }

    // Bitbucket needs a user name only when there is a token to send.
    const auto bitbucket = configuration(ExternalGitProvider::bitbucket);
    const auto missing = GitAuthentication::credentialConfig(ExternalGitProvider::bitbucket, bitbucket,
                                                             u"https://bitbucket.org/o/r.git"_qs, u"tok"_qs);
    QVERIFY(!missing.has_value());
    QCOMPARE(missing.error(), ExternalRepositoryError::missingUsername(u"Bitbucket"_qs));
    const auto anonymous = GitAuthentication::credentialConfig(ExternalGitProvider::bitbucket, bitbucket,
                                                               u"https://bitbucket.org/o/r.git"_qs, QString());
    QVERIFY(anonymous.has_value() && anonymous->isEmpty());

    // A user name is used as typed, surrounding blanks included.
    const auto header = GitAuthentication::authorizationHeader(
        ExternalGitProvider::bitbucket, configuration(ExternalGitProvider::bitbucket, {}, false, u" ann "_qs),
        u"https://bitbucket.org/o/r.git"_qs, u" tok "_qs);
    QVERIFY(header.has_value() && header->has_value());
    QCOMPARE(QByteArray::fromBase64(header->value().toLatin1()), QByteArray(" ann :tok"));

    // A token with a lone surrogate has no UTF-8 form: the error is worded when it is
    // shown, in the interface language of that moment.
    const auto unprepared = GitAuthentication::authorizationHeader(
        ExternalGitProvider::github, configuration(ExternalGitProvider::github), u"https://github.com/o/r"_qs,
        u"to"_qs + QChar(0xD800) + u"k"_qs);
    QVERIFY(!unprepared.has_value());
    QCOMPARE(unprepared.error(), ExternalRepositoryError::credentialsNotPrepared());
    // Also at the token's very end, where an encoder waits for the pair: the token is
    // never sent one character short.
    for (const QChar lone : {QChar(0xD800), QChar(0xDC00)}) {
        const auto ending = GitAuthentication::authorizationHeader(
            ExternalGitProvider::github, configuration(ExternalGitProvider::github), u"https://github.com/o/r"_qs,
            u"tok"_qs + lone);
        QVERIFY(!ending.has_value());
        QCOMPARE(ending.error(), ExternalRepositoryError::credentialsNotPrepared());
    }
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    for (AppLanguage language : {AppLanguage::de, AppLanguage::ru, AppLanguage::en}) {
        L10n::setOverrideLanguage(language);
        QCOMPARE(unprepared.error().description(),
                 L10n::table(*AppLanguages::bundleCode(language))
                     ->value(u"services.repository.error.credentials_not_prepared"_qs));
    }
}

void TestRemoteRules::httpUsername_data()
{
    QTest::addColumn<ExternalGitProvider>("provider");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("expected"); // empty: an error
    using P = ExternalGitProvider;
    QTest::newRow("github default") << P::github << QString() << u"https://github.com/o/r"_qs << u"oauth2"_qs;
    QTest::newRow("blank user") << P::github << u"  "_qs << u"https://github.com/o/r"_qs << u"oauth2"_qs;
    QTest::newRow("configured user") << P::github << u" me"_qs << u"https://github.com/o/r"_qs << u" me"_qs;
    QTest::newRow("gitea owner") << P::gitea << QString() << u"https://git.example.org/alice/r.git"_qs << u"alice"_qs;
    QTest::newRow("gitea empty path") << P::gitea << QString() << u"https://git.example.org"_qs << u"git"_qs;
    QTest::newRow("gitbucket bad URL") << P::gitbucket << QString() << u"https://exa mple.org/a"_qs << QString();
    QTest::newRow("bitbucket without user")
        << P::bitbucket << QString() << u"https://bitbucket.org/o/r"_qs << QString();
}

void TestRemoteRules::httpUsername()
{
    QFETCH(ExternalGitProvider, provider);
    QFETCH(QString, user);
    QFETCH(QString, remote);
    QFETCH(QString, expected);
    const auto result = GitAuthentication::gitHTTPUsername(provider, configuration(provider, {}, false, user), remote);
    if (expected.isEmpty()) {
        QVERIFY(!result.has_value());
        QVERIFY(result.error().kind == Kind::unsupportedRepositoryURL || result.error().kind == Kind::missingUsername);
    } else {
        QCOMPARE(result.value_or(QString()), expected);
    }
}

void TestRemoteRules::tokenStorage()
{
    const auto provider = ExternalGitProvider::gitea;
    QCOMPARE(GitAuthentication::tokenKey(provider), u"repository-provider-token-gitea"_qs);
    QVERIFY(GitAuthentication::saveToken(u"  abc \n"_qs, provider));
    QCOMPARE(SecureStore::get(GitAuthentication::tokenKey(provider)), std::optional<QString>(u"  abc \n"_qs));
    QCOMPARE(GitAuthentication::storedToken(provider), u"abc"_qs);
    QVERIFY(GitAuthentication::saveToken(u" \n\t"_qs, provider));
    QCOMPARE(SecureStore::get(GitAuthentication::tokenKey(provider)), std::nullopt);
    QCOMPARE(GitAuthentication::storedToken(provider), QString());
}

void TestRemoteRules::redaction()
{
    QCOMPARE(RemoteUrl::redacted(u"git clone -- https://me:pw@host/r.git /x"_qs),
             u"git clone -- https://***@host/r.git /x"_qs);
    QCOMPARE(RemoteUrl::redacted(u"fatal: 'https://ghp_abc@github.com/o/r' and http://a:b@c/"_qs),
             u"fatal: 'https://***@github.com/o/r' and http://***@c/"_qs);
    QCOMPARE(RemoteUrl::redacted(u"git@github.com:o/r.git"_qs), u"git@github.com:o/r.git"_qs);
    QVERIFY(RemoteUrl::hasPassword(u"https://me:pw@host/r"_qs));
    QVERIFY(!RemoteUrl::hasPassword(u"https://me@host/r"_qs));
    QVERIFY(!RemoteUrl::hasPassword(u"https://host/a:b@c"_qs));
    const auto error = ExternalRepositoryError::gitCommandFailed(u"git clone -- https://u:p@h/r /x"_qs,
                                                                 u"fatal: https://u:p@h/r not found"_qs);
    QVERIFY(!error.description().contains(u"u:p"));
    QVERIFY(error.description().contains(u"https://***@h/r"));
}

void TestRemoteRules::cloneFolderName_data()
{
    QTest::addColumn<QString>("destination"); // "<none>" for no name
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("single");
    QTest::newRow("from URL") << u"<none>"_qs << u"https://github.com/o/name.git"_qs << u"name"_qs << true;
    QTest::newRow(".git inside the name")
        << u"<none>"_qs << u"https://h/o/my.github.io.git"_qs << u"myhub.io"_qs << true;
    QTest::newRow("only .git") << u"<none>"_qs << u"https://h/o/.git"_qs << QString() << true;
    QTest::newRow("no pieces") << u"<none>"_qs << u"///"_qs << u"repository"_qs << true;
    QTest::newRow("blank name ignored") << u" \n"_qs << u"https://h/o/name.git"_qs << u"name"_qs << true;
    QTest::newRow("name trimmed") << u" notes "_qs << u"https://h/o/name.git"_qs << u"notes"_qs << true;
    QTest::newRow("parent") << u"../x"_qs << u"https://h/o/name.git"_qs << u"../x"_qs << false;
    QTest::newRow("dot-dot") << u".."_qs << u"https://h/o/name.git"_qs << u".."_qs << false;
    QTest::newRow("nested") << u"a/b"_qs << u"https://h/o/name.git"_qs << u"a/b"_qs << false;
    QTest::newRow("absolute") << u"/tmp/x"_qs << u"https://h/o/name.git"_qs << u"/tmp/x"_qs << false;
}

void TestRemoteRules::cloneFolderName()
{
    QFETCH(QString, destination);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QFETCH(bool, single);
    const std::optional<QString> name = destination == u"<none>" ? std::nullopt : std::optional<QString>(destination);
    const QString result = RemoteRules::cloneFolderName(name, url);
    QCOMPARE(result, expected);
    QCOMPARE(RemoteRules::isSingleComponent(result), single);
}

void TestRemoteRules::probeRequests_data()
{
    QTest::addColumn<ExternalGitProvider>("provider");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("url"); // empty: an error
    QTest::addColumn<QByteArray>("authorization");
    using P = ExternalGitProvider;
    QTest::newRow("github anonymous") << P::github << QString() << QString() << QString() << u"https://github.com/"_qs
                                      << QByteArray();
    QTest::newRow("github token") << P::github << u"https://ghe.example"_qs << QString() << u" t "_qs
                                  << u"https://api.github.com/user"_qs << QByteArray("Bearer t");
    QTest::newRow("bitbucket anonymous") << P::bitbucket << QString() << QString() << QString()
                                         << u"https://bitbucket.org"_qs << QByteArray();
    QTest::newRow("bitbucket token") << P::bitbucket << QString() << u"ann"_qs << u"t"_qs
                                     << u"https://api.bitbucket.org/2.0/user"_qs
                                     << ("Basic " + QByteArray("ann:t").toBase64());
    QTest::newRow("bitbucket token without user")
        << P::bitbucket << QString() << QString() << u"t"_qs << QString() << QByteArray();
    QTest::newRow("gitea anonymous") << P::gitea << u"https://git.example.org/"_qs << QString() << QString()
                                     << u"https://git.example.org/api/v1/version"_qs << QByteArray();
    QTest::newRow("gitea token") << P::gitea << u"https://git.example.org"_qs << QString() << u"t"_qs
                                 << u"https://git.example.org/api/v1/user"_qs << QByteArray("token t");
    QTest::newRow("gitbucket anonymous") << P::gitbucket << u"https://code.example.net"_qs << QString() << QString()
                                         << u"https://code.example.net/api/v3"_qs << QByteArray();
    QTest::newRow("gitbucket token") << P::gitbucket << u"https://code.example.net"_qs << QString() << u"t"_qs
                                     << u"https://code.example.net/api/v3/user"_qs << QByteArray("token t");
    QTest::newRow("plain http anonymous") << P::gitea << u"http://git.example.org"_qs << QString() << QString()
                                          << u"http://git.example.org/api/v1/version"_qs << QByteArray();
    QTest::newRow("plain http with token")
        << P::gitea << u"http://git.example.org"_qs << QString() << u"t"_qs << QString() << QByteArray();
    QTest::newRow("loopback http with token") << P::gitea << u"http://127.0.0.1:3000"_qs << QString() << u"t"_qs
                                              << u"http://127.0.0.1:3000/api/v1/user"_qs << QByteArray("token t");
    QTest::newRow("not a URL") << P::gitea << u"exa mple"_qs << QString() << QString() << QString() << QByteArray();
}

void TestRemoteRules::probeRequests()
{
    QFETCH(ExternalGitProvider, provider);
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, token);
    QFETCH(QString, url);
    QFETCH(QByteArray, authorization);
    const auto request =
        ProviderProbe::providerProbeRequest(provider, configuration(provider, server, false, user), token, {});
    if (url.isEmpty()) {
        QVERIFY(!request.has_value());
        if (token == u"t" && server.startsWith(u"http://"))
            QVERIFY(request.error().description().startsWith(u"Insecure server"));
        return;
    }
    QVERIFY2(request.has_value(), qPrintable(request ? QString() : request.error().description()));
    QCOMPARE(request->url.toString(), url);
    QCOMPARE(request->rawHeader("Authorization"), authorization);
    QCOMPARE(request->rawHeader("User-Agent"), QByteArray("Quillmere/0.4"));
    QCOMPARE(request->transferTimeoutMs, 15000);
    QCOMPARE(request->hasRawHeader("Accept"), provider == ExternalGitProvider::github && !token.isEmpty());
}

void TestRemoteRules::classification_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("token");
    QTest::addColumn<RepositoryConnectionCheckStatus>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    using S = RepositoryConnectionCheckStatus;
    const auto f = [](const char* key, const QList<FormatArg>& args = {}) {
        return args.isEmpty() ? L10n::f(QString::fromLatin1(key)) : L10n::f(QString::fromLatin1(key), args);
    };
    const QString success = f("services.repository.check.success_detail",
                              {u"Gitea"_qs, f("services.repository.check.with_credentials"), u"git.example.org"_qs});
    QTest::newRow("200") << 200 << QByteArray("{}") << u"t"_qs << S::success
                         << f("services.repository.check.success_title", {u"Gitea"_qs}) << success;
    QTest::newRow("204 anonymous") << 204 << QByteArray() << QString() << S::success
                                   << f("services.repository.check.success_title", {u"Gitea"_qs})
                                   << f("services.repository.check.success_detail",
                                        {u"Gitea"_qs, f("services.repository.check.without_credentials"),
                                         u"git.example.org"_qs});
    QTest::newRow("401") << 401 << QByteArray("no") << u"t"_qs << S::failure
                         << f("services.repository.check.auth_rejected_title")
                         << f("services.repository.check.auth_rejected_detail", {u"Gitea"_qs});
    QTest::newRow("403") << 403 << QByteArray() << u"t"_qs << S::failure
                         << f("services.repository.check.auth_rejected_title")
                         << f("services.repository.check.auth_rejected_detail", {u"Gitea"_qs});
    QTest::newRow("404") << 404 << QByteArray("x") << u"t"_qs << S::warning
                         << f("services.repository.check.api_missing_title")
                         << f("services.repository.check.api_missing_detail", {u"Gitea"_qs});
    QTest::newRow("500 with body") << 500 << QByteArray("\n  broken \r\n") << u"t"_qs << S::warning
                                   << f("services.repository.check.unexpected_title")
                                   << f("services.repository.check.unexpected_detail_with_body",
                                        {u"Gitea"_qs, qint64(500), u"broken"_qs});
    QTest::newRow("500 blank body") << 500 << QByteArray(" \n") << u"t"_qs << S::warning
                                    << f("services.repository.check.unexpected_title")
                                    << f("services.repository.check.unexpected_detail", {u"Gitea"_qs, qint64(500)});
    QTest::newRow("302 not UTF-8") << 302 << QByteArray("\xff\xfe") << u"t"_qs << S::warning
                                   << f("services.repository.check.unexpected_title")
                                   << f("services.repository.check.unexpected_detail", {u"Gitea"_qs, qint64(302)});
}

void TestRemoteRules::classification()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, token);
    QFETCH(RepositoryConnectionCheckStatus, result);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    const auto check = ProviderProbe::classify(
        ExternalGitProvider::gitea, configuration(ExternalGitProvider::gitea, u"https://Git.Example.org/"_qs), token,
        status, body);
    QCOMPARE(check.status, result);
    QCOMPARE(check.title(), title);
    QCOMPARE(check.detail(), detail);
    QVERIFY(check.checkedAt.has_value());
    QVERIFY(!title.startsWith(u"services."));
}

QUILLMERE_TEST_GUILESS_MAIN(TestRemoteRules)
} // namespace tst_remoterules
#include "tst_remoterules.moc"
