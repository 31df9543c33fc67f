#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 with a free port, for tests that talk to a peer
// over HTTP or HTTPS. Replies are scripted per method and path (a queue per endpoint, so
// "503 then 200" is two enqueued replies), a fixed reply per endpoint, or computed by a
// handler. Every request is recorded. Request bodies may come with Content-Length or
// chunked; "Expect: 100-continue" is answered. Connections stay open between requests
// unless the client or a reply asks to close.
//
// Lookup order for each request: the endpoint's queue (method + path with query, then
// method + path without query), then the endpoint's fixed reply (same order), then the
// handler, then 404.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method; // "GET", "POST", ...
        QByteArray target; // path with query, as sent: "/api/x?y=1"
        QByteArray path; // target without the query
        QByteArray query; // after '?', without it; empty when none
        QByteArray version; // "HTTP/1.1"
        Headers headers; // in arrival order, names as sent
        QByteArray body; // de-chunked
        bool chunked = false;
        bool tls = false;

        // First value of a header, compared case-insensitively; empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        // Header names in arrival order, lower-cased.
        QList<QByteArray> headerNames() const;
    };

    struct Reply {
        int status = 200;
        Headers headers;
        QByteArray body;
        // Close the connection without writing anything (a transport failure seen by the client).
        bool dropConnection = false;
        // Wait this long before answering (milliseconds).
        int delayMs = 0;
        // Send "Connection: close" and close after the reply.
        bool closeAfter = false;

        static Reply make(int status, const QByteArray& body = {}, const Headers& headers = {});
        static Reply json(int status, const QByteArray& body, const Headers& headers = {});
        static Reply drop();
    };

    // Computes a reply; std::nullopt falls through to 404.
    using Handler = std::function<std::optional<Reply>(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 with a free port. False when it cannot.
    bool listen();
    // Same, serving HTTPS with the given certificate and key.
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    void close();
    bool isListening() const;

    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing slash.
    QUrl url() const;
    // url() with the path (which should start with '/') appended.
    QUrl url(const QString& path) const;
    quint16 port() const;

    // A self-signed certificate for 127.0.0.1 and localhost, and its key, for tests only.
    static QSslCertificate testCertificate();
    static QSslKey testKey();

    // Appends a reply to the endpoint's queue; each request takes one from the front.
    void enqueue(const QByteArray& method, const QByteArray& path, const Reply& reply);
    // The reply given every time once the endpoint's queue is empty.
    void setReply(const QByteArray& method, const QByteArray& path, const Reply& reply);
    void setHandler(Handler handler);
    // Forgets queued and fixed replies and the handler.
    void clearReplies();

    QList<Request> requests() const;
    // Requests whose method and path (without query) match.
    QList<Request> requests(const QByteArray& method, const QByteArray& path) const;
    int requestCount() const;
    void clearRequests();
    // Runs the event loop until at least count requests have arrived, or timeoutMs passed.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Connections accepted since listen(), for tests of connection reuse.
    int connectionCount() const;

signals:
    void requestReceived(const LocalHttpServer::Request& request);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    bool parseOne(Connection& connection);
    void respond(QTcpSocket* socket, const Request& request);
    void writeReply(QTcpSocket* socket, const Request& request, const Reply& reply);
    Reply replyFor(const Request& request);
    static QByteArray key(const QByteArray& method, const QByteArray& path);

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, QQueue<Reply>> m_queues;
    QHash<QByteArray, Reply> m_fixed;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, Connection*> m_connections;
    int m_connectionCount = 0;
};
