#include "networktransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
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
        reply = m_manager->get(networkRequest);
    else if (request.method == "HEAD")
        reply = m_manager->head(networkRequest);
    else
        reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);

    QObject::connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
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
