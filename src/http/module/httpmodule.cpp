// The network module: HttpBackend's interfaces over Qt Network, in a shared library of
// its own that the program loads with its first request (see ../httpaccess.h). It
// exports nothing but its two C functions.

#include "../httpbackend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace {

// Translates Qt's codes into the program's own, so that no Qt Network type crosses the interface.
// Codes without a counterpart, such as ContentNotFoundError for a 404, become other.
HttpBackend::Error errorOf(QNetworkReply::NetworkError error)
{
    using E = HttpBackend::Error;
    switch (error) {
    case QNetworkReply::NoError: return E::none;
    case QNetworkReply::OperationCanceledError: return E::operationCanceled;
    case QNetworkReply::TimeoutError: return E::timeout;
    case QNetworkReply::RemoteHostClosedError: return E::remoteHostClosed;
    case QNetworkReply::ConnectionRefusedError: return E::connectionRefused;
    case QNetworkReply::HostNotFoundError: return E::hostNotFound;
    case QNetworkReply::SslHandshakeFailedError: return E::sslHandshakeFailed;
    case QNetworkReply::TemporaryNetworkFailureError: return E::temporaryNetworkFailure;
    case QNetworkReply::NetworkSessionFailedError: return E::networkSessionFailed;
    case QNetworkReply::ProxyConnectionRefusedError: return E::proxyConnectionRefused;
    case QNetworkReply::ProxyNotFoundError: return E::proxyNotFound;
    case QNetworkReply::ProxyAuthenticationRequiredError: return E::proxyAuthenticationRequired;
    case QNetworkReply::UnknownProxyError: return E::unknownProxy;
    case QNetworkReply::ProtocolUnknownError: return E::protocolUnknown;
    default: return E::other;
    }
}

// Wraps one QNetworkReply and turns its signals into the callbacks of Events. If the Qt reply is
// deleted first, questions still get an answer: no status, no bytes, Error::other.
class Reply final : public HttpBackend::Reply {
public:
    Reply(QNetworkReply* reply, HttpBackend::Events events)
        : m_reply(reply)
        , m_events(std::move(events))
    {
        // The connections end with this object, which lets the destructor cut them all at one
        // point. Reply is no QObject and cannot be the receiver itself.
        m_context = std::make_unique<QObject>();
        QObject* const context = m_context.get();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [this] {
            // A callback may be left empty, and calling an empty std::function throws.
            if (m_events.metaDataChanged)
                m_events.metaDataChanged();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, context, [this] {
            if (m_events.readyRead)
                m_events.readyRead();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, context, [this](qint64 received, qint64 total) {
            if (m_events.downloadProgress)
                m_events.downloadProgress(received, total);
        });
        QObject::connect(reply, &QNetworkReply::finished, context, [this] {
            if (m_events.finished)
                m_events.finished();
        });
    }

    ~Reply() override
    {
        // Nothing is told any more, also not the end that an abort brings.
        m_context.reset();
        if (m_reply) {
            if (!m_reply->isFinished())
                m_reply->abort();
            // Not deleted at once, because this destructor may run inside one of the Qt reply's
            // own signals.
            m_reply->deleteLater();
        }
    }

    std::optional<int> statusCode() const override
    {
        // The attribute is invalid when no HTTP answer came; that becomes nothing, not a status of
        // 0.
        const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    }
    HttpBackend::Error error() const override
    {
        return m_reply ? errorOf(m_reply->error()) : HttpBackend::Error::other;
    }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }
    std::optional<qint64> contentLength() const override
    {
        // Keeps a length that was not announced (nothing) apart from an announced length of 0.
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        return length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt;
    }
    QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const override
    {
        QList<std::pair<QByteArray, QByteArray>> pairs;
        if (m_reply) {
            for (const auto& [name, value] : m_reply->rawHeaderPairs())
                pairs.append({name, value});
        }
        return pairs;
    }
    qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }
    // HttpReply::readAll() passes bytesAvailable(), so a size of 0 is an ordinary case and gives
    // an empty array.
    QByteArray read(qint64 maxSize) override { return m_reply && maxSize > 0 ? m_reply->read(maxSize) : QByteArray(); }
    void abort() override
    {
        // The connections still stand here, unlike in the destructor, so aborting a running
        // transfer still brings the finished callback, with Error::operationCanceled.
        if (m_reply)
            m_reply->abort();
    }

private:
    // Becomes null by itself when the Qt reply goes first, as when its parent, the network
    // manager, is destroyed.
    QPointer<QNetworkReply> m_reply;
    HttpBackend::Events m_events;
    std::unique_ptr<QObject> m_context; // the connections' receiver
};

// Owns one network manager, and with it the connections. send() turns the program's request into
// Qt's, starts it with the call that fits the method and wraps the transfer in a Reply for the
// caller to own.
class Access final : public HttpBackend::Access {
public:
    HttpBackend::Reply* send(const HttpRequest& request, HttpBackend::Events events) override
    {
        QNetworkRequest networkRequest(request.url);
        // Qt replaces a header set twice, so of two entries with the same name the last one is
        // sent.
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        // 0 means no time-out to Qt as well, so the value needs no translation.
        networkRequest.setTransferTimeout(request.transferTimeoutMs);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    request.redirects == HttpRequest::Redirects::sameOrigin
                                        ? QNetworkRequest::SameOriginRedirectPolicy
                                        : QNetworkRequest::NoLessSafeRedirectPolicy);
        if (!request.additionalCaCertificates.isEmpty()) {
            // Starts from the default configuration so that the usual authorities stay trusted;
            // the added ones count for this request only. One PEM text may hold several
            // certificates.
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            for (const QByteArray& pem : request.additionalCaCertificates)
                tls.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
            networkRequest.setSslConfiguration(tls);
        }
        QNetworkReply* reply = nullptr;
        // Methods are compared with case, so "get" would go out as a custom request. GET and HEAD
        // leave request.body unsent; POST and custom methods such as PUT send it.
        if (request.method == "GET")
            reply = m_manager.get(networkRequest);
        else if (request.method == "HEAD")
            reply = m_manager.head(networkRequest);
        else if (request.method == "POST")
            reply = m_manager.post(networkRequest, request.body);
        else
            reply = m_manager.sendCustomRequest(networkRequest, request.method, request.body);
        return new Reply(reply, std::move(events));
    }

    void clearConnectionCache() override { m_manager.clearConnectionCache(); }

private:
    QNetworkAccessManager m_manager;
};

} // namespace

extern "C" {

// Gives the number compiled into the module, which loadModule() compares with the program's own.
// Raise interfaceVersion with any change to the interfaces, or a module with another layout would
// be accepted.
__attribute__((visibility("default"))) int quillmere_http_interface_version()
{
    return HttpBackend::interfaceVersion;
}

// Found through dlsym() by the text in createFunctionName, so the two names must change together;
// C linkage keeps the exported name as written.
__attribute__((visibility("default"))) HttpBackend::Access* quillmere_http_create_access()
{
    return new Access;
}

} // extern "C"
