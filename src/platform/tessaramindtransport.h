#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <variant>

// One request to the platform as the client builds it.
struct PlatformRequest {
    QByteArray method = "GET";
    QUrl url;
    // In sending order.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 60000;
    // Whether sending it twice does no more than sending it once. Only idempotent
    // requests are sent again after a retryable status or a failure that may have
    // reached the platform; others are repeated only when the transport failed before
    // the request left (refused connection, unknown host, failed TLS handshake).
    bool idempotent = true;
    // The largest reply body taken; a longer reply is dropped unread and reported as a
    // failure (tooLarge), so a reply of any size never fills the memory.
    qint64 maxResponseBytes = defaultMaxResponseBytes;
    static constexpr qint64 defaultMaxResponseBytes = 8 * 1024 * 1024;

    // The header's value, compared case-insensitively; nothing when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
};

// An HTTP reply.
struct PlatformResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared case-insensitively; nothing when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// A failed exchange: no HTTP reply arrived.
struct TransportFailure {
    enum class Kind {
        failed, // no connection, time-out, reset, cancelled
        notHttp, // something answered that is not an HTTP reply
        tooLarge, // the reply body passed the request's maxResponseBytes
    };
    Kind kind = Kind::failed;
    // Whether the request may have reached the platform. False only when the failure
    // happened before anything was sent.
    bool mayHaveBeenSent = true;
    QString description; // for the log; never holds a header or the account key
};

using TransportOutcome = std::variant<PlatformResponse, TransportFailure>;

// The seam between the platform client and the network: sends one request and reports
// exactly once, on the main thread, with the reply or the failure.
class TessaramindTransport {
public:
    virtual ~TessaramindTransport() = default;
    virtual void send(const PlatformRequest& request, std::function<void(TransportOutcome)> done) = 0;
};
