/*
 * Drives LocalHttpServer over real loopback sockets, mostly through QNetworkAccessManager and once
 * with hand-written bytes. Each test makes its own server, starts listening before it asks for a
 * URL or port, scripts fixed replies, a queue or a handler, and then compares what the client got
 * with the requests the server recorded. The two static helpers bound each wait with a timeout, so
 * a server that stays silent ends in a failed check instead of a hang.
 */
#include "localhttpserver.h"
#include "testregistry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>

namespace tst_localhttpserver {

// The loopback server the network tests rely on: scripted queues, handlers, chunked
// bodies, keep-alive and TLS.
class TestLocalHttpServer : public QObject {
    Q_OBJECT

    static QNetworkReply* wait(QNetworkReply* reply)
    {
        // The spy is attached before the state is tested, so a finish cannot slip in between. A
        // reply that has already finished does not emit again, and waiting for it would cost the
        // full five seconds. After a timeout the reply comes back unfinished; in either case the
        // caller owns it.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(5000);
        return reply;
    }

    // Sends all the bytes in one write on one connection, so a test can place several requests
    // back to back and control their exact framing. The result is empty when connecting fails, and
    // whatever has arrived when the time runs out.
    static QByteArray rawExchange(quint16 port, const QByteArray& bytes, int expectedReplies = 1)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(3000))
            return {};
        socket.write(bytes);
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        // Replies are counted by their 2xx or 4xx status lines. An interim "HTTP/1.1 100" does not
        // match either pattern and so is not taken for an answer. A reply with another final
        // status, such as 503, would keep the loop going until the timeout.
        while (answer.count("HTTP/1.1 2") + answer.count("HTTP/1.1 4") < expectedReplies && timer.elapsed() < 5000) {
            QTest::qWait(5);
            answer += socket.readAll();
        }
        return answer;
    }

private slots:
    void queuedRepliesThenFixedReplyThen404()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        QCOMPARE(server.url().host(), QStringLiteral("127.0.0.1"));
        // The queue is used up in order before the fixed reply applies: request 0 takes the 503,
        // request 1 the 200, and request 2 finds the queue empty and gets the 204. "/b" has no
        // script, which gives the 404.
        server.enqueue("GET", "/a", LocalHttpServer::Reply::make(503, "busy"));
        server.enqueue("GET", "/a", LocalHttpServer::Reply::json(200, "{}"));
        server.setReply("GET", "/a", LocalHttpServer::Reply::make(204));
        QNetworkAccessManager manager;
        int statuses[4];
        for (int i = 0; i < 4; ++i) {
            // The query differs on each call yet all three match the script for "/a", because
            // replies are looked up by path alone.
            const QString path = i < 3 ? QStringLiteral("/a?x=%1").arg(i) : QStringLiteral("/b");
            std::unique_ptr<QNetworkReply> reply(wait(manager.get(QNetworkRequest(server.url(path)))));
            statuses[i] = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (i == 1)
                QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                         QStringLiteral("application/json"));
        }
        QCOMPARE(statuses[0], 503);
        QCOMPARE(statuses[1], 200);
        QCOMPARE(statuses[2], 204);
        QCOMPARE(statuses[3], 404);
        QCOMPARE(server.requestCount(), 4);
        QCOMPARE(server.requests("GET", "/a").size(), 3);
        QCOMPARE(server.requests().at(0).target, QByteArray("/a?x=0"));
        QCOMPARE(server.requests().at(0).query, QByteArray("x=0"));
        QCOMPARE(server.connectionCount(), 1); // kept alive
    }

    void handlerSeesMethodHeadersAndBody()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The client sends "X-Token" while the handler asks for "x-token": header lookup ignores
        // case, and headerNames() gives the names in lower case.
        server.setHandler([](const LocalHttpServer::Request& request) {
            return LocalHttpServer::Reply::make(201, request.method + ":" + request.body,
                                                {{"X-Echo", request.header("x-token")}});
        });
        QNetworkAccessManager manager;
        QNetworkRequest request(server.url("/echo"));
        request.setRawHeader("X-Token", "abc");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        std::unique_ptr<QNetworkReply> reply(wait(manager.post(request, QByteArray("hello"))));
        QCOMPARE(reply->readAll(), QByteArray("POST:hello"));
        QCOMPARE(reply->rawHeader("X-Echo"), QByteArray("abc"));
        QCOMPARE(server.requests().at(0).header("X-TOKEN"), QByteArray("abc"));
        QVERIFY(server.requests().at(0).headerNames().contains("x-token"));
    }

    void chunkedBodyAndExpectContinue()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(
            [](const LocalHttpServer::Request& request) { return LocalHttpServer::Reply::make(200, request.body); });
        // Two requests travel in one write. The first body is a chunk of 5 bytes and one of 6 with
        // an extension after the size, 11 bytes in all. The zero chunk, the trailer and the blank
        // line must be consumed too, or the PUT behind them would not be read as a new request.
        const QByteArray answer =
            rawExchange(server.port(),
                        "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"
                        "PUT /two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\nabc",
                        2);
        QCOMPARE(server.requestCount(), 2);
        QVERIFY(server.requests().at(0).chunked);
        QCOMPARE(server.requests().at(0).body, QByteArray("hello world"));
        QCOMPARE(server.requests().at(1).body, QByteArray("abc"));
        QVERIFY(answer.contains("hello world"));
    }

    void droppedAndDelayedReplies()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // Qt's own network stack resends once when a fresh connection closes unanswered.
        server.setReply("GET", "/x", LocalHttpServer::Reply::drop());
        // The drop is a fixed reply, not a queued one, so the client's second attempt meets it as
        // well. A queued drop would be spent on the first.
        QNetworkAccessManager manager;
        QNetworkRequest request(server.url("/x"));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        std::unique_ptr<QNetworkReply> first(wait(manager.get(request)));
        QVERIFY(first->error() != QNetworkReply::NoError);
        auto slow = LocalHttpServer::Reply::make(200, "late");
        slow.delayMs = 50;
        server.setReply("GET", "/x", slow);
        std::unique_ptr<QNetworkReply> second(wait(manager.get(request)));
        QCOMPARE(second->readAll(), QByteArray("late"));
    }

    void servesHttpsWithTheTestCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        LocalHttpServer server;
        QVERIFY(server.listenTls(LocalHttpServer::testCertificate(), LocalHttpServer::testKey()));
        QCOMPARE(server.url().scheme(), QStringLiteral("https"));
        server.setReply("GET", "/secure", LocalHttpServer::Reply::make(200, "ok"));
        {
            // Without trusting the certificate the client refuses it.
            QNetworkAccessManager untrusting;
            std::unique_ptr<QNetworkReply> refused(wait(untrusting.get(QNetworkRequest(server.url("/secure")))));
            // The handshake fails before any HTTP is sent, so no request is recorded. That is why
            // requests().at(0) further down is the one from the trusting client.
            QCOMPARE(refused->error(), QNetworkReply::SslHandshakeFailedError);
            QCOMPARE(server.requestCount(), 0);
        }
        QNetworkAccessManager manager;
        QNetworkRequest request(server.url("/secure"));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Replaces the list of trusted authorities for this one request; the default configuration
        // is only copied, never changed.
        config.setCaCertificates({LocalHttpServer::testCertificate()});
        request.setSslConfiguration(config);
        std::unique_ptr<QNetworkReply> reply(wait(manager.get(request)));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        QVERIFY(server.requests().at(0).tls);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestLocalHttpServer)
} // namespace tst_localhttpserver
#include "tst_localhttpserver.moc"
