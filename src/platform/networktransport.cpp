#include "networktransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

namespace {

// Failures that happen before any byte of the request leaves: the platform cannot
// have acted on it.
bool failedBeforeSending(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError: return true;
    default: return false;
    }
}

} // namespace

NetworkTransport::NetworkTransport(QObject* parent)
    : QObject(parent)
{
}

QNetworkAccessManager* NetworkTransport::manager()
{
    // Made with the first request: a window that sends none needs no manager.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return m_manager;
}

void NetworkTransport::send(const PlatformRequest& request, std::function<void(TransportOutcome)> done)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(request.timeoutMs);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (request.method == "GET")
        reply = manager()->get(networkRequest);
    else if (request.method == "HEAD")
        reply = manager()->head(networkRequest);
    else
        reply = manager()->sendCustomRequest(networkRequest, request.method, request.body);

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
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            checkSize(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [checkSize](qint64 received, qint64 total) { checkSize(std::max(received, total)); });

    QObject::connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, limit, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge || reply->bytesAvailable() > limit) {
            TransportFailure failure;
            failure.kind = TransportFailure::Kind::tooLarge;
            failure.description = QStringLiteral("reply larger than %1 bytes").arg(limit);
            done(failure);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            PlatformResponse response;
            response.status = status.toInt();
            response.headers = reply->rawHeaderPairs();
            response.body = reply->readAll();
            done(response);
            return;
        }
        TransportFailure failure;
        if (reply->error() == QNetworkReply::NoError) {
            failure.kind = TransportFailure::Kind::notHttp;
        } else {
            failure.mayHaveBeenSent = !failedBeforeSending(reply->error());
        }
        failure.description = reply->errorString();
        done(failure);
    });
}
