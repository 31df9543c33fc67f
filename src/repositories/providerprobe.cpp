/*
 * Prepares the HTTP request that tests a provider connection and turns the answer into a check
 * result; sending it is left to the caller. providerProbeRequest picks address and credential by
 * provider and by whether there is a token, and makeURLRequest validates the address. Once an
 * answer is in, classify maps its status to success, warning or failure, while checking, disabled
 * and failed cover the states that have no HTTP answer. Texts are kept as keys with arguments, not
 * as finished sentences. Nothing here holds state between calls.
 */
#include "providerprobe.h"

#include <QStringDecoder>
#include <QUrl>

#include "gitauthentication.h"
#include "remoteurl.h"

namespace ProviderProbe {

namespace {

RepositoryConnectionCheck result(RepositoryConnectionCheckStatus status, const RepositoryCheckText& title,
                                 const RepositoryCheckText& detail)
{
    // Each check is stamped with the moment it was made and starts without an error; failed(error)
    // adds one afterwards.
    return RepositoryConnectionCheck{status, title, detail, std::nullopt, Timestamp::now()};
}

} // namespace

Outcome<HttpRequest> makeURLRequest(const QString& urlString)
{
    const QUrl url(urlString, QUrl::StrictMode);
    // Text without a scheme, such as a bare host name, parses as a valid relative URL with an
    // empty scheme and host, so validity alone would let it through.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::unexpected(ExternalRepositoryError::invalidServerURL(urlString));
    HttpRequest request;
    request.url = url;
    request.transferTimeoutMs = timeoutMilliseconds;
    request.setRawHeader("User-Agent", QByteArray(userAgent));
    return request;
}

Outcome<HttpRequest> providerProbeRequest(ExternalGitProvider provider,
                                              const RepositoryProviderConfiguration& configuration,
                                              const QString& token, const ProviderApiHosts& hosts)
{
    // A token of only white space counts as none, which selects the anonymous address in each case
    // below.
    const bool hasToken = !token.trimmed().isEmpty();
    const QString server = configuration.sanitizedServerURL();
    QString url;
    QByteArray authorization;
    switch (provider) {
    case ExternalGitProvider::github:
        // With a token the probe asks for the current user, which GitHub answers only when the
        // token is accepted; without one it just loads the web page to see that the host responds.
        url = hasToken ? hosts.githubApi + QStringLiteral("/user") : hosts.githubWeb + u'/';
        if (hasToken)
            authorization = "Bearer " + token.trimmed().toUtf8();
        break;
    case ExternalGitProvider::bitbucket:
        // With a token the request goes to the API host; the configured server is used only for
        // the anonymous probe.
        url = hasToken ? hosts.bitbucketApi + QStringLiteral("/2.0/user") : server;
        if (hasToken) {
            // Basic authentication needs a name next to the token, so a missing one ends here with
            // an error before a request is built.
            if (configuration.username.trimmed().isEmpty())
                return std::unexpected(ExternalRepositoryError::missingUsername(providerDisplayName(provider)));
            authorization = "Basic " + (configuration.username + u':' + token.trimmed()).toUtf8().toBase64();
        }
        break;
    case ExternalGitProvider::gitea:
        // The anonymous probe asks for the version, so it tests the API itself and not just the
        // web server.
        url = server + (hasToken ? QStringLiteral("/api/v1/user") : QStringLiteral("/api/v1/version"));
        if (hasToken)
            authorization = "token " + token.trimmed().toUtf8();
        break;
    case ExternalGitProvider::gitbucket:
        url = server + (hasToken ? QStringLiteral("/api/v3/user") : QStringLiteral("/api/v3"));
        if (hasToken)
            authorization = "token " + token.trimmed().toUtf8();
        break;
    }
    Outcome<HttpRequest> request = makeURLRequest(url);
    if (!request)
        return request;
    // The authorization built above is attached only after the endpoint is found fit to carry
    // credentials; otherwise the probe fails and the token is not sent. Redirects are then held to
    // the same origin, so that the header does not follow one to another server. Without a token
    // neither restriction is set.
    if (hasToken) {
        const std::optional<RemoteUrl::Endpoint> endpoint = RemoteUrl::endpoint(url);
        if (!endpoint || !RemoteUrl::carriesCredentials(*endpoint))
            return std::unexpected(ExternalRepositoryError::insecureServer(url));
        request->setRawHeader("Authorization", authorization);
        request->redirects = HttpRequest::Redirects::sameOrigin;
        if (provider == ExternalGitProvider::github)
            request->setRawHeader("Accept", "application/vnd.github+json");
    }
    return request;
}

RepositoryConnectionCheck checking(ExternalGitProvider provider)
{
    return result(RepositoryConnectionCheckStatus::checking,
                  {QStringLiteral("services.repository.check.checking_title"), {providerDisplayName(provider)}},
                  {QStringLiteral("services.repository.check.checking_detail"), {}});
}

RepositoryConnectionCheck disabled(ExternalGitProvider provider)
{
    return result(RepositoryConnectionCheckStatus::warning,
                  {QStringLiteral("services.repository.check.disabled_title"), {providerDisplayName(provider)}},
                  {QStringLiteral("services.repository.check.disabled_detail"), {}});
}

RepositoryConnectionCheck failed(const RepositoryCheckText& description)
{
    return result(RepositoryConnectionCheckStatus::failure,
                  {QStringLiteral("services.repository.check.failed_title"), {}}, description);
}

RepositoryConnectionCheck failed(const ExternalRepositoryError& error)
{
    // The detail text stays empty and the error travels in its own field, so code that shows this
    // check must look at error as well as detail.
    RepositoryConnectionCheck check = failed(RepositoryCheckText{});
    check.error = error;
    return check;
}

RepositoryConnectionCheck classify(ExternalGitProvider provider, const RepositoryProviderConfiguration& configuration,
                                   const QString& token, int httpStatus, const QByteArray& body)
{
    const QString name = providerDisplayName(provider);
    // The ranges are tested from specific to general. Any 2xx is a success, 401 and 403 are a
    // rejected credential, 404 means the server answered but has no such API, and the rest, for
    // example 302 or 500, ends in the warning at the bottom.
    if (httpStatus >= 200 && httpStatus <= 299)
        return result(RepositoryConnectionCheckStatus::success,
                      {QStringLiteral("services.repository.check.success_title"), {name}},
                      connectionSuccessDetail(provider, configuration, token));
    if (httpStatus == 401 || httpStatus == 403)
        return result(RepositoryConnectionCheckStatus::failure,
                      {QStringLiteral("services.repository.check.auth_rejected_title"), {}},
                      {QStringLiteral("services.repository.check.auth_rejected_detail"), {name}});
    if (httpStatus == 404)
        return result(RepositoryConnectionCheckStatus::warning,
                      {QStringLiteral("services.repository.check.api_missing_title"), {}},
                      {QStringLiteral("services.repository.check.api_missing_detail"), {name}});
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Making the QString is what runs the lazy decoder, so this has to come before hasError() is
    // read.
    const QString text = QString(decoder.decode(body)).trimmed();
    const RepositoryCheckText title{QStringLiteral("services.repository.check.unexpected_title"), {}};
    // The body is quoted only when it is valid UTF-8 and not blank. A 500 with the body "busy"
    // gives the arguments name, 500 and "busy"; a binary or empty body leaves just name and 500.
    if (!decoder.hasError() && !text.isEmpty())
        return result(RepositoryConnectionCheckStatus::warning, title,
                      {QStringLiteral("services.repository.check.unexpected_detail_with_body"),
                       {name, qint64(httpStatus), text}});
    return result(RepositoryConnectionCheckStatus::warning, title,
                  {QStringLiteral("services.repository.check.unexpected_detail"), {name, qint64(httpStatus)}});
}

RepositoryCheckText connectionSuccessDetail(ExternalGitProvider provider,
                                            const RepositoryProviderConfiguration& configuration, const QString& token)
{
    // Itself a text key, wrapped in Key to set it apart from the plain text arguments beside it.
    const RepositoryCheckText::Key credentials{token.trimmed().isEmpty()
                                                   ? QStringLiteral("services.repository.check.without_credentials")
                                                   : QStringLiteral("services.repository.check.with_credentials")};
    const QString server = configuration.sanitizedServerURL();
    const QUrl url(server, QUrl::StrictMode);
    // Falls back to the server text as configured when no host can be read from it, so the message
    // still names something.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host().toLower() : server;
    return {QStringLiteral("services.repository.check.success_detail"),
            {providerDisplayName(provider), credentials, host}};
}

} // namespace ProviderProbe
