/*
 * Turns what the user typed into a remote URL and guesses the provider from a remote's host. Each
 * function works on its arguments alone and keeps no state. Normalizing comes first, since the
 * clone folder's name is cut from the normalized URL, and that name can then be tested as a single
 * path component. Host parsing and comparison are left to RemoteUrl.
 */
#include "remoterules.h"

#include <QUrl>

#include "remoteurl.h"

namespace RemoteRules {

Outcome<QString> normalizeRemoteURL(const QString& raw, ExternalGitProvider provider,
                                    const RepositoryProviderConfiguration& configuration)
{
    Q_UNUSED(provider);
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty())
        return std::unexpected(ExternalRepositoryError::missingRemoteURL());
    QString result;
    if (trimmed.startsWith(u"http://") || trimmed.startsWith(u"https://") || trimmed.startsWith(u"git@")
        || trimmed.startsWith(u"ssh://") || isLocalRemote(trimmed)) {
        // Kept apart from the surrounding blanks. Neither the server address nor ".git" is added.
        result = trimmed;
    } else {
        const QString path = trimmed.endsWith(u".git") ? trimmed : trimmed + QStringLiteral(".git");
        if (configuration.useSSH) {
            const QUrl server(configuration.sanitizedServerURL(), QUrl::StrictMode);
            if (!server.isValid() || server.host().isEmpty())
                return std::unexpected(ExternalRepositoryError::invalidServerURL(configuration.serverURL));
            result = QStringLiteral("git@") + server.host().toLower() + u':' + path;
        } else {
            result = configuration.sanitizedServerURL() + u'/' + path;
        }
    }
    // Both refusals test the finished text, so they cover a URL kept as typed as well as one built
    // from the configured server.
    if (RemoteUrl::hasCredentials(result))
        return std::unexpected(ExternalRepositoryError::credentialsInRemoteURL(result));
    if (result.startsWith(u'-'))
        return std::unexpected(ExternalRepositoryError::unsupportedRepositoryURL(result));
    return result;
}

ExternalGitProvider inferProvider(const QString& remote, const RepositorySettings& settings)
{
    const std::optional<RemoteUrl::Endpoint> endpoint = RemoteUrl::endpoint(remote);
    if (!endpoint)
        return ExternalGitProvider::gitea;
    const QString host = endpoint->host;
    if (RemoteUrl::hostMatches(host, QString::fromLatin1(githubHost)))
        return ExternalGitProvider::github;
    if (RemoteUrl::hostMatches(host, QString::fromLatin1(bitbucketHost)))
        return ExternalGitProvider::bitbucket;
    // Tested before the configured servers, so "gitbucket.example.com" gives GitBucket even when
    // the settings name it as the Gitea server.
    if (host.contains(u"gitbucket"))
        return ExternalGitProvider::gitbucket;
    // The order settles a tie: a host that fits both configured servers is taken as Gitea.
    for (const ExternalGitProvider provider : {ExternalGitProvider::gitea, ExternalGitProvider::gitbucket}) {
        const QUrl server(settings.configuration(provider).sanitizedServerURL(), QUrl::StrictMode);
        if (server.isValid() && RemoteUrl::hostMatches(host, server.host()))
            return provider;
    }
    return ExternalGitProvider::gitea;
}

bool isLocalRemote(const QString& remote)
{
    const QString trimmed = remote.trimmed();
    return trimmed.startsWith(u"file://", Qt::CaseInsensitive) || trimmed.startsWith(u'/');
}

QString cloneFolderName(const std::optional<QString>& destinationName, const QString& normalizedURL)
{
    if (destinationName && !destinationName->trimmed().isEmpty())
        return destinationName->trimmed();
    const QStringList pieces = normalizedURL.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("repository");
    QString name = pieces.last();
    name.remove(QStringLiteral(".git"));
    return name;
}

bool isSingleComponent(const QString& name)
{
    return name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

} // namespace RemoteRules
