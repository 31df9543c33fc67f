#include "networktransport.h"

#include "http/httpaccess.h"
#include "settings/l10n.h"

#include <algorithm>
#include <memory>

namespace {

// Failures that happen before any byte of the request leaves: the platform cannot
// have acted on it.
bool failedBeforeSending(HttpReply::Error error)
{
    using E = HttpReply::Error;
    switch (error) {
    case E::connectionRefused:
    case E::hostNotFound:
    case E::sslHandshakeFailed:
    case E::temporaryNetworkFailure:
    case E::networkSessionFailed:
    case E::proxyConnectionRefused:
    case E::proxyNotFound:
    case E::proxyAuthenticationRequired:
    case E::unknownProxy:
    case E::protocolUnknown:
    case E::unavailable: return true;
    default: return false;
    }
}

} // namespace

NetworkTransport::NetworkTransport(QObject* parent)
    : QObject(parent)
{
}

HttpAccess* NetworkTransport::access()
{
    // Made with the first request: a window that sends none needs no access.
    if (!m_access)
        m_access = new HttpAccess(this);
    return m_access;
}

void NetworkTransport::send(const PlatformRequest& request, std::function<void(TransportOutcome)> done)
{
    HttpRequest httpRequest;
    httpRequest.url = request.url;
    httpRequest.method = request.method;
    httpRequest.body = request.body;
    for (const auto& [name, value] : request.headers)
        httpRequest.setRawHeader(name, value);
    httpRequest.transferTimeoutMs = request.timeoutMs;
    httpRequest.redirects = HttpRequest::Redirects::sameOrigin;
    HttpReply* const reply = access()->send(httpRequest);

    // The body is taken only up to the request's limit: a reply that announces or
    // brings more is aborted and reported as too large, never read whole.
    const qint64 limit = request.maxResponseBytes;
    auto tooLarge = std::make_shared<bool>(false);
    const auto checkSize = [reply, limit, tooLarge](qint64 size) {
        if (*tooLarge || size <= limit)
            return;
        *tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &HttpReply::metaDataChanged, reply, [reply, checkSize] {
        if (const std::optional<qint64> length = reply->contentLength())
            checkSize(*length);
    });
    QObject::connect(reply, &HttpReply::downloadProgress, reply,
                     [checkSize](qint64 received, qint64 total) { checkSize(std::max(received, total)); });

    QObject::connect(reply, &HttpReply::finished, this, [reply, tooLarge, limit, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge || reply->bytesAvailable() > limit) {
            TransportFailure failure;
            failure.kind = TransportFailure::Kind::tooLarge;
            failure.description = QStringLiteral("reply larger than %1 bytes").arg(limit);
            done(failure);
            return;
        }
        // A status line came, but the body broke off: what was read is not the reply.
        const bool cutShort = reply->error() == HttpReply::Error::remoteHostClosed
            || reply->error() == HttpReply::Error::timeout || reply->error() == HttpReply::Error::operationCanceled;
        if (const std::optional<int> status = reply->statusCode(); status && !cutShort) {
            PlatformResponse response;
            response.status = *status;
            response.headers = reply->rawHeaderPairs();
            response.body = reply->readAll();
            done(response);
            return;
        }
        TransportFailure failure;
        if (reply->error() == HttpReply::Error::none) {
            failure.kind = TransportFailure::Kind::notHttp;
        } else {
            failure.mayHaveBeenSent = !failedBeforeSending(reply->error());
        }
        // Without the network module only its reason is known: the user reads that the
        // network is not available, and why.
        failure.description = reply->error() == HttpReply::Error::unavailable
            ? L10n::f(QStringLiteral("services.network.unavailable"), {reply->errorString()})
            : reply->errorString();
        done(failure);
    });
}
