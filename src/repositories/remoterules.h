#pragma once

#include <QString>
#include <optional>

#include "externalrepositoryerror.h"
#include "foundation/expected.h"
#include "settings/externalgitprovider.h"
#include "settings/repositoryproviderconfiguration.h"
#include "settings/repositorysettings.h"

// How what the user typed becomes a remote URL and a clone folder, and which provider a
// remote URL belongs to.
namespace RemoteRules {

template <class T>
using Outcome = std::expected<T, ExternalRepositoryError>;

// A full URL ("http://", "https://", "git@", "ssh://", case-sensitive) and a local
// remote (see isLocalRemote) are kept as typed;
// a repository path such as owner/name gets ".git" and the provider's server in front
// ("git@host:" when the provider is set to SSH). Refused: an empty text, a URL with a
// password in it, a URL that git would read as an option (leading "-").
Outcome<QString> normalizeRemoteURL(const QString& raw, ExternalGitProvider provider,
                                    const RepositoryProviderConfiguration& configuration);

// The provider whose host the remote names: the public GitHub and Bitbucket sites (or
// their subdomains), a host with "gitbucket" in its name, then the configured Gitea and
// GitBucket servers (host or subdomain); Gitea for anything else. Hosts are compared
// whole, never as substrings of the URL.
ExternalGitProvider inferProvider(const QString& remote, const RepositorySettings& settings);

// Whether the remote is a repository on this machine: a "file://" URL (any case) or an
// absolute path. Such a remote belongs to no provider: it is shown as local, and no
// provider's server is put in front of it.
bool isLocalRemote(const QString& remote);

// The clone folder's name: the trimmed destination name when not blank, else the last
// "/"-separated piece of the URL with every ".git" deleted, else "repository". May be
// empty or "." (the clone root itself).
QString cloneFolderName(const std::optional<QString>& destinationName, const QString& normalizedURL);

// Whether the name is exactly one path component that stays inside the clone root: not
// "..", no "/" and no NUL. Empty and "." are judged by the caller (they name the root).
bool isSingleComponent(const QString& name);

// The public hosts that the provider guess recognises.
inline constexpr const char* githubHost = "github.com";
inline constexpr const char* bitbucketHost = "bitbucket.org";

} // namespace RemoteRules
