/*
 * Turns a provider's stored token into the git configuration that authenticates a single run.
 * credentialConfig is where the parts meet: authorizationHeader builds the Base64 text, taking its
 * user name from gitHTTPUsername, and credentialScope decides which origin may receive it. Two
 * kinds of "no" are kept apart on the way: an empty result means the run goes ahead without a
 * credential, an error means it must not start. The functions hold no state; the token passes
 * through the secure store under the key from tokenKey, and callers hand it in as an argument.
 */
#include "gitauthentication.h"

#include <QStringEncoder>
#include <QUrl>

#include "remoteurl.h"
#include "repositorieslog.h"
#include "settings/securestore.h"

namespace GitAuthentication {

QString tokenKey(ExternalGitProvider provider)
{
    return QStringLiteral("repository-provider-token-") + rawValue(provider);
}

bool saveToken(const QString& token, ExternalGitProvider provider)
{
    // Blankness is judged on the trimmed text, but a token that passes is stored untrimmed;
    // storedToken trims on the way out.
    if (token.trimmed().isEmpty()) {
        SecureStore::remove(tokenKey(provider));
        return true;
    }
    return SecureStore::set(token, tokenKey(provider));
}

QString storedToken(ExternalGitProvider provider)
{
    return SecureStore::get(tokenKey(provider)).value_or(QString()).trimmed();
}

Outcome<QString> gitHTTPUsername(ExternalGitProvider provider, const RepositoryProviderConfiguration& configuration,
                                 const QString& remoteURL)
{
    if (!configuration.username.trimmed().isEmpty())
        return configuration.username;
    // Reached only with a blank configured name. The two providers that break out of the switch
    // take the name from the remote's address below.
    switch (provider) {
    case ExternalGitProvider::github: return QStringLiteral("oauth2");
    case ExternalGitProvider::bitbucket:
        return std::unexpected(ExternalRepositoryError::missingUsername(providerDisplayName(provider)));
    case ExternalGitProvider::gitea:
    case ExternalGitProvider::gitbucket: break;
    }
    const QUrl url(remoteURL, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(ExternalRepositoryError::unsupportedRepositoryURL(remoteURL));
    // Returns in its first pass, so only the first non-empty segment counts: a path of
    // /alice/tools.git gives "alice". An empty path skips the loop and gives "git".
    for (const QString& segment : url.path().split(u'/', Qt::SkipEmptyParts))
        return segment;
    return QStringLiteral("git");
}

Outcome<std::optional<QString>> authorizationHeader(ExternalGitProvider provider,
                                                    const RepositoryProviderConfiguration& configuration,
                                                    const QString& remoteURL, const QString& token)
{
    // The SSH and blank-token exits come before the user name is looked up, so a Bitbucket remote
    // without a configured name fails only when a token would really be sent.
    if (configuration.useSSH)
        return std::optional<QString>();
    if (remoteURL.startsWith(u"git@") || remoteURL.startsWith(u"ssh://"))
        return std::optional<QString>();
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return std::optional<QString>();
    const Outcome<QString> user = gitHTTPUsername(provider, configuration, remoteURL);
    if (!user)
        return std::unexpected(user.error());
    // Text with a lone surrogate has no UTF-8 form. The encoder holds back a high
    // surrogate at the very end (waiting for its pair) without calling it an error.
    const QString credentials = *user + u':' + trimmed;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Storing into a QByteArray is what runs the encoder, which works lazily; hasError() below
    // means something only after that.
    const QByteArray bytes = encoder.encode(credentials);
    if (encoder.hasError() || (!credentials.isEmpty() && credentials.back().isHighSurrogate()))
        return std::unexpected(ExternalRepositoryError::credentialsNotPrepared());
    // Base64 is plain ASCII, so Latin-1 loses nothing: "git:abc" becomes "Z2l0OmFiYw==".
    return std::optional<QString>(QString::fromLatin1(bytes.toBase64()));
}

std::optional<QString> credentialScope(const RepositoryProviderConfiguration& configuration, const QString& remoteURL)
{
    const std::optional<RemoteUrl::Endpoint> server = RemoteUrl::endpoint(configuration.sanitizedServerURL());
    if (!server || (server->scheme != u"https" && server->scheme != u"http"))
        return std::nullopt;
    RemoteUrl::Endpoint target = *server;
    // A blank remote leaves the provider's server as the target. Otherwise host, port and scheme
    // must all agree with the server, and the scope then names the remote's own endpoint, which
    // may be a subdomain.
    if (!remoteURL.trimmed().isEmpty()) {
        const std::optional<RemoteUrl::Endpoint> remote = RemoteUrl::endpoint(remoteURL);
        if (!remote || !RemoteUrl::hostMatches(remote->host, server->host)
            || RemoteUrl::effectivePort(*remote) != RemoteUrl::effectivePort(*server)
            || remote->scheme != server->scheme)
            return std::nullopt;
        target = *remote;
    }
    // Tested on the final target, so it covers both the remote and the bare server.
    if (!RemoteUrl::carriesCredentials(target))
        return std::nullopt;
    return RemoteUrl::origin(target);
}

Outcome<QList<GitConfigEntry>> credentialConfig(ExternalGitProvider provider,
                                                const RepositoryProviderConfiguration& configuration,
                                                const QString& remoteURL, const QString& token)
{
    const Outcome<std::optional<QString>> header = authorizationHeader(provider, configuration, remoteURL, token);
    if (!header)
        return std::unexpected(header.error());
    // The outer value is the success, the inner one the header; hence the double dereference
    // further down.
    if (!*header)
        return QList<GitConfigEntry>();
    const std::optional<QString> scope = credentialScope(configuration, remoteURL);
    if (!scope) {
        qCInfo(lcRepositories) << "no credential sent to" << RemoteUrl::redacted(remoteURL)
                               << ": not the provider's https server";
        return QList<GitConfigEntry>();
    }
    // A redirect would move the later requests of the run, header included, to wherever
    // the server points: a run that carries the credential follows none.
    return QList<GitConfigEntry>{
        {QStringLiteral("credential.helper"), QString()},
        {QStringLiteral("http.") + *scope + QStringLiteral(".extraHeader"),
         QStringLiteral("Authorization: Basic ") + **header},
        {QStringLiteral("http.followRedirects"), QStringLiteral("false")},
    };
}

} // namespace GitAuthentication
