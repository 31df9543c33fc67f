/*
 * Turns an error's kind and its raw text into the localised sentence the user sees, and gives each
 * provider its display name. The fields hold what the caller put in, credentials included, and the
 * hiding happens only while the sentence is built. Code that shows or logs an error should
 * therefore use description() and not read text or output directly.
 */
#include "externalrepositoryerror.h"

#include "remoteurl.h"
#include "settings/externalgitprovider.h"
#include "settings/l10n.h"

QString ExternalRepositoryError::description() const
{
    // Covers the messages with one argument; a kind with two arguments or none calls L10n::f
    // itself.
    const auto withText = [this](const char* key, const QString& argument) {
        return L10n::f(QString::fromLatin1(key), {argument});
    };
    switch (kind) {
    case Kind::destinationExists: return withText("services.repository.error.destination_exists", text);
    case Kind::providerDisabled: return withText("services.repository.error.provider_disabled", text);
    case Kind::invalidServerURL:
        return withText("services.repository.error.invalid_server_url", RemoteUrl::redacted(text));
    case Kind::unsupportedRepositoryURL:
        return withText("services.repository.error.unsupported_repository_url", RemoteUrl::redacted(text));
    case Kind::missingUsername: return withText("services.repository.error.missing_username", text);
    case Kind::gitCommandFailed:
        return L10n::f(QStringLiteral("services.repository.error.git_command_failed"),
                       {RemoteUrl::redacted(text), RemoteUrl::redacted(output)});
    // Already a finished message, so it is passed on without a key and without redaction, as is
    // systemError below.
    case Kind::connectionCheckFailed: return text;
    case Kind::credentialsNotPrepared:
        return L10n::f(QStringLiteral("services.repository.error.credentials_not_prepared"));
    case Kind::insecureServer: return withText("services.repository.error.insecure_server", RemoteUrl::redacted(text));
    case Kind::missingRemoteURL: return L10n::f(QStringLiteral("services.repository.error.missing_remote_url"));
    case Kind::missingCommitMessage: return L10n::f(QStringLiteral("services.repository.error.missing_commit_message"));
    case Kind::credentialsInRemoteURL:
        return withText("services.repository.error.credentials_in_url", RemoteUrl::redacted(text));
    case Kind::invalidDestinationName: return withText("services.repository.error.invalid_destination_name", text);
    case Kind::systemError: return text;
    case Kind::timedOut: return withText("services.repository.error.timed_out", RemoteUrl::redacted(text));
    case Kind::cancelled: return withText("services.repository.error.cancelled", RemoteUrl::redacted(text));
    case Kind::unsafeFilter: return withText("services.repository.error.unsafe_filter", text);
    }
    // Reached only by a value without a case. With no default label, compilers can warn when a new
    // kind is missing above.
    return text;
}

QString providerDisplayName(ExternalGitProvider provider)
{
    switch (provider) {
    case ExternalGitProvider::github: return QStringLiteral("GitHub");
    case ExternalGitProvider::gitea: return QStringLiteral("Gitea");
    case ExternalGitProvider::bitbucket: return QStringLiteral("Bitbucket");
    case ExternalGitProvider::gitbucket: return QStringLiteral("GitBucket");
    }
    // A value outside the enum gives a null string.
    return {};
}
