#include "localhttpserver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// Self-signed, 100 years, CN and subjectAltName 127.0.0.1 and localhost. Tests only.
const char kTestCertificate[] = "-----BEGIN CERTIFICATE-----\n"
                                "MIIBmjCCAUGgAwIBAgIUdjVS+Oy6rTsPMTPBTjs811mxBIgwCgYIKoZIzj0EAwIw\n"
                                "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMzAwNDcwNloYDzIxMjYxMTE5\n"
                                "MDA0NzA2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
                                "PQMBBwNCAARRblUN8xJIkehJhRRKSgS8Oi2WRtKFWXwctNGOtW2KXYFD2+VZJl7b\n"
                                "XjYWvTXzsAyUGShodX9eeJs55Kls9zjno28wbTAdBgNVHQ4EFgQUMNz/dG/p2s8g\n"
                                "6Miy5SDn+ERsDYswHwYDVR0jBBgwFoAUMNz/dG/p2s8g6Miy5SDn+ERsDYswDwYD\n"
                                "VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI\n"
                                "zj0EAwIDRwAwRAIgN3k634ekkKut6WHRQTKHdn3OiNQlDvdD3grnJRJptacCIDZ2\n"
                                "v525ZmQHdMQTb3JDt2YZ0O5neuH2SLS7d0E/zb+y\n"
                                "-----END CERTIFICATE-----\n";

const char kTestKey[] = "-----BEGIN PRIVATE KEY-----\n"
                        "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgXCwFErjjygQo1nmO\n"
                        "B+YzT/nYdoELeppYgEcPP0RgkiuhRANCAARRblUN8xJIkehJhRRKSgS8Oi2WRtKF\n"
                        "WXwctNGOtW2KXYFD2+VZJl7bXjYWvTXzsAyUGShodX9eeJs55Kls9zjn\n"
                        "-----END PRIVATE KEY-----\n";

// Accepts plain sockets, or sockets that start a server-side TLS handshake.
class Listener : public QTcpServer {
public:
    bool tls = false;
    QSslCertificate certificate;
    QSslKey key;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool hasHeaderIn(const LocalHttpServer::Headers& headers, const QByteArray& name)
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Reads a chunked body starting at `at`. Returns the offset just past it, or -1 while
// incomplete; sets *malformed on a bad chunk size.
qsizetype parseChunked(const QByteArray& buffer, qsizetype at, QByteArray* body, bool* malformed)
{
    body->clear();
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0)
            return -1;
        QByteArray sizeText = buffer.mid(at, lineEnd - at);
        const qsizetype semicolon = sizeText.indexOf(';');
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            *malformed = true;
            return -1;
        }
        if (size == 0) {
            // Optional trailers, then an empty line.
            qsizetype end = lineEnd + 2;
            for (;;) {
                const qsizetype next = buffer.indexOf("\r\n", end);
                if (next < 0)
                    return -1;
                if (next == end)
                    return end + 2;
                end = next + 2;
            }
        }
        if (buffer.size() < lineEnd + 2 + size + 2)
            return -1;
        body->append(buffer.constData() + lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

} // namespace

struct LocalHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool busy = false; // a delayed reply is pending
    bool sentContinue = false; // for the request being read
};

QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool LocalHttpServer::Request::hasHeader(const QByteArray& name) const
{
    return hasHeaderIn(headers, name);
}

QList<QByteArray> LocalHttpServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& [n, v] : headers)
        names.append(n.toLower());
    return names;
}

LocalHttpServer::Reply LocalHttpServer::Reply::make(int status, const QByteArray& body, const Headers& headers)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = headers;
    return reply;
}

LocalHttpServer::Reply LocalHttpServer::Reply::json(int status, const QByteArray& body, const Headers& headers)
{
    Reply reply = make(status, body, headers);
    if (!hasHeaderIn(reply.headers, "Content-Type"))
        reply.headers.prepend({"Content-Type", "application/json"});
    return reply;
}

LocalHttpServer::Reply LocalHttpServer::Reply::drop()
{
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
{
}

LocalHttpServer::~LocalHttpServer()
{
    close();
}

bool LocalHttpServer::listen()
{
    close();
    auto* listener = new Listener;
    listener->setParent(this);
    m_server = listener;
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    m_connectionCount = 0;
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

bool LocalHttpServer::listenTls(const QSslCertificate& certificate, const QSslKey& key)
{
    if (!QSslSocket::supportsSsl() || certificate.isNull() || key.isNull())
        return false;
    if (!listen())
        return false;
    auto* listener = static_cast<Listener*>(m_server);
    listener->tls = true;
    listener->certificate = certificate;
    listener->key = key;
    m_tls = true;
    m_certificate = certificate;
    m_key = key;
    return true;
}

void LocalHttpServer::close()
{
    const auto connections = m_connections;
    m_connections.clear();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
        delete it.value();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_tls = false;
}

bool LocalHttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

QUrl LocalHttpServer::url() const
{
    QUrl base;
    base.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    base.setHost(QStringLiteral("127.0.0.1"));
    base.setPort(port());
    return base;
}

QUrl LocalHttpServer::url(const QString& path) const
{
    QUrl full = url();
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        full.setPath(path.left(question), QUrl::TolerantMode);
        full.setQuery(path.mid(question + 1));
    } else {
        full.setPath(path, QUrl::TolerantMode);
    }
    return full;
}

quint16 LocalHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QSslCertificate LocalHttpServer::testCertificate()
{
    return QSslCertificate(QByteArray(kTestCertificate), QSsl::Pem);
}

QSslKey LocalHttpServer::testKey()
{
    return QSslKey(QByteArray(kTestKey), QSsl::Ec, QSsl::Pem);
}

QByteArray LocalHttpServer::key(const QByteArray& method, const QByteArray& path)
{
    return method.toUpper() + ' ' + path;
}

void LocalHttpServer::enqueue(const QByteArray& method, const QByteArray& path, const Reply& reply)
{
    m_queues[key(method, path)].enqueue(reply);
}

void LocalHttpServer::setReply(const QByteArray& method, const QByteArray& path, const Reply& reply)
{
    m_fixed.insert(key(method, path), reply);
}

void LocalHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void LocalHttpServer::clearReplies()
{
    m_queues.clear();
    m_fixed.clear();
    m_handler = nullptr;
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    return m_requests;
}

QList<LocalHttpServer::Request> LocalHttpServer::requests(const QByteArray& method, const QByteArray& path) const
{
    QList<Request> matching;
    for (const Request& request : m_requests)
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && request.path == path)
            matching.append(request);
    return matching;
}

int LocalHttpServer::requestCount() const
{
    return int(m_requests.size());
}

void LocalHttpServer::clearRequests()
{
    m_requests.clear();
}

bool LocalHttpServer::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_requests.size() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return m_requests.size() >= count;
}

int LocalHttpServer::connectionCount() const
{
    return m_connectionCount;
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        auto* connection = new Connection;
        connection->socket = socket;
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (Connection* gone = m_connections.take(socket))
                delete gone;
            socket->deleteLater();
        });
        if (auto* ssl = qobject_cast<QSslSocket*>(socket))
            connect(ssl, &QSslSocket::sslErrors, ssl, [ssl](const QList<QSslError>&) { ssl->abort(); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    Connection* connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->buffer.append(socket->readAll());
    while (!connection->busy && parseOne(*connection)) {
    }
}

// Parses one complete request from the front of the buffer and answers it. False when
// the buffer does not yet hold a whole request (or the connection was dropped).
bool LocalHttpServer::parseOne(Connection& connection)
{
    QByteArray& buffer = connection.buffer;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;

    Request request;
    request.tls = m_tls;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        connection.socket->abort();
        return false;
    }
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qsizetype consumed = headerEnd + 4;
    const bool wantsContinue = request.header("Expect").toLower() == "100-continue";
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        request.chunked = true;
        bool malformed = false;
        const qsizetype end = parseChunked(buffer, consumed, &request.body, &malformed);
        if (malformed) {
            connection.socket->abort();
            return false;
        }
        if (end < 0) {
            if (wantsContinue && !connection.sentContinue) {
                connection.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                connection.sentContinue = true;
            }
            return false;
        }
        consumed = end;
    } else {
        const qlonglong length = request.header("Content-Length").toLongLong();
        if (buffer.size() - consumed < length) {
            if (wantsContinue && !connection.sentContinue) {
                connection.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                connection.sentContinue = true;
            }
            return false;
        }
        request.body = buffer.mid(consumed, length);
        consumed += length;
    }

    buffer.remove(0, consumed);
    connection.sentContinue = false;
    m_requests.append(request);
    emit requestReceived(request);
    QTcpSocket* socket = connection.socket;
    if (!m_connections.contains(socket))
        return false;
    respond(socket, request);
    return m_connections.contains(socket) && !connection.busy;
}

LocalHttpServer::Reply LocalHttpServer::replyFor(const Request& request)
{
    const QByteArray exact = key(request.method, request.target);
    const QByteArray bare = key(request.method, request.path);
    for (const QByteArray& k : {exact, bare}) {
        auto it = m_queues.find(k);
        if (it != m_queues.end() && !it->isEmpty())
            return it->dequeue();
    }
    for (const QByteArray& k : {exact, bare}) {
        auto it = m_fixed.constFind(k);
        if (it != m_fixed.constEnd())
            return *it;
    }
    if (m_handler) {
        if (std::optional<Reply> computed = m_handler(request))
            return *computed;
    }
    return Reply::make(404, "not found\n", {{"Content-Type", "text/plain"}});
}

void LocalHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    const Reply reply = replyFor(request);
    if (reply.delayMs <= 0) {
        writeReply(socket, request, reply);
        return;
    }
    Connection* connection = m_connections.value(socket);
    connection->busy = true;
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guarded, request, reply] {
        if (!guarded)
            return;
        Connection* connection = m_connections.value(guarded.data());
        if (!connection)
            return;
        connection->busy = false;
        writeReply(guarded.data(), request, reply);
        if (m_connections.contains(guarded.data()))
            onReadyRead(guarded.data());
    });
}

void LocalHttpServer::writeReply(QTcpSocket* socket, const Request& request, const Reply& reply)
{
    if (reply.dropConnection) {
        socket->abort();
        return;
    }
    const QByteArray connectionHeader = request.header("Connection").toLower();
    const bool close = reply.closeAfter || connectionHeader == "close"
        || (request.version == "HTTP/1.0" && connectionHeader != "keep-alive");
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    const bool bodiless = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
    if (!bodiless && !hasHeaderIn(reply.headers, "Content-Length") && !hasHeaderIn(reply.headers, "Transfer-Encoding"))
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!hasHeaderIn(reply.headers, "Connection"))
        out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!bodiless && request.method != "HEAD")
        out += reply.body;
    socket->write(out);
    if (close)
        socket->disconnectFromHost();
}
