#pragma once

#include <QByteArray>
#include <QString>

#include "externalrepositoryerror.h"
#include "foundation/expected.h"
#include "http/httprequest.h"
#include "repositoryconnectioncheck.h"
#include "settings/externalgitprovider.h"
#include "settings/repositoryproviderconfiguration.h"

// The public hosts that connection checks of GitHub and Bitbucket talk to. Tests put
// loopback servers in their place.
struct ProviderApiHosts {
    QString githubWeb = QStringLiteral("https://github.com");
    QString githubApi = QStringLiteral("https://api.github.com");
    QString bitbucketApi = QStringLiteral("https://api.bitbucket.org");
};

// The request of a provider connection check and its results.
namespace ProviderProbe {

template <class T>
using Outcome = std::expected<T, ExternalRepositoryError>;

inline constexpr int timeoutMilliseconds = 15000;
inline constexpr const char* userAgent = "Quillmere/0.4";

// A GET request for the URL with the common settings (time-out, user agent); an
// unparsable URL is invalidServerURL.
Outcome<HttpRequest> makeURLRequest(const QString& urlString);

// The probe request for the provider and the (trimmed) token. A token is only ever sent
// over https, or plain http to this machine: anything else answers with the
// "insecure server" failure before a request is made. A request that carries a token
// follows redirects only within its own origin.
Outcome<HttpRequest> providerProbeRequest(ExternalGitProvider provider,
                                              const RepositoryProviderConfiguration& configuration,
                                              const QString& token, const ProviderApiHosts& hosts);

// The stored results.
RepositoryConnectionCheck checking(ExternalGitProvider provider);
RepositoryConnectionCheck disabled(ExternalGitProvider provider);
RepositoryConnectionCheck failed(const RepositoryCheckText& description);
RepositoryConnectionCheck failed(const ExternalRepositoryError& error);
// The result for an HTTP status and body.
RepositoryConnectionCheck classify(ExternalGitProvider provider, const RepositoryProviderConfiguration& configuration,
                                   const QString& token, int httpStatus, const QByteArray& body);

RepositoryCheckText connectionSuccessDetail(ExternalGitProvider provider,
                                            const RepositoryProviderConfiguration& configuration, const QString& token);

} // namespace ProviderProbe
