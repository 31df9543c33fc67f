#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "externalrepositoryerror.h"
#include "foundation/expected.h"
#include "gitcommandrunner.h"
#include "settings/externalgitprovider.h"
#include "settings/repositoryproviderconfiguration.h"

// The provider tokens kept in the secure store and the HTTP Basic credential that git
// sends with them.
//
// The credential reaches git only through the environment of its run (never the argument
// list, a URL or a configuration file), as an "Authorization" header scoped to the one
// server it belongs to: the remote's own scheme, host and port when the remote lives on
// the provider's server (or a subdomain of it), else the provider's server itself. A
// remote on any other host, an http server other than this machine, an SSH remote or a
// provider set to SSH gets no credential.
namespace GitAuthentication {

template <class T>
using Outcome = std::expected<T, ExternalRepositoryError>;

// "repository-provider-token-" followed by the provider's raw value.
QString tokenKey(ExternalGitProvider provider);

// Stores the token as typed; a blank token removes the stored one. False when the store
// could not take it.
bool saveToken(const QString& token, ExternalGitProvider provider);

// The stored token trimmed of white space and line breaks; empty when none.
QString storedToken(ExternalGitProvider provider);

// The user name for HTTP Basic authentication: the configured one when not blank,
// else "oauth2" for GitHub, the owner segment of the remote's path for Gitea and
// GitBucket ("git" when there is none), and an error for Bitbucket.
Outcome<QString> gitHTTPUsername(ExternalGitProvider provider, const RepositoryProviderConfiguration& configuration,
                                 const QString& remoteURL);

// The Base64 of "user:token" for the remote, or nothing when it is not to be
// authenticated this way (SSH, no token).
Outcome<std::optional<QString>> authorizationHeader(ExternalGitProvider provider,
                                                    const RepositoryProviderConfiguration& configuration,
                                                    const QString& remoteURL, const QString& token);

// The origin ("scheme://host[:port]/") that may receive the provider's credential for the
// remote, or nothing when none may.
std::optional<QString> credentialScope(const RepositoryProviderConfiguration& configuration, const QString& remoteURL);

// The configuration entries an authenticated run (clone, pull, push) gets: credential
// helpers off, redirects not followed and the scoped header; empty when the remote is not
// to be authenticated.
// The token is the stored one, read by the caller (storedToken) off the main thread.
Outcome<QList<GitConfigEntry>> credentialConfig(ExternalGitProvider provider,
                                                const RepositoryProviderConfiguration& configuration,
                                                const QString& remoteURL, const QString& token);

} // namespace GitAuthentication
