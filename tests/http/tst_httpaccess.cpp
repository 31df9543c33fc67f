#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "http/httpaccess.h"
#include "localhttpserver.h"

#include <memory>

using namespace Qt::StringLiterals;

// The way to the network: requests go through the network module, loaded with the
// first of them; without the module a request fails plainly and sends nothing.
class TestHttpAccess : public QObject {
    Q_OBJECT

private:
    static bool finishes(HttpReply* reply)
    {
        QSignalSpy finished(reply, &HttpReply::finished);
        return reply->isFinished() || finished.wait(5000);
    }

private slots:
    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << u"localhost"_s << true;
        QTest::newRow("localhost in capitals") << u"LocalHost"_s << true;
        QTest::newRow("127.0.0.1") << u"127.0.0.1"_s << true;
        QTest::newRow("anywhere in 127/8") << u"127.8.9.10"_s << true;
        QTest::newRow("IPv6") << u"::1"_s << true;
        QTest::newRow("IPv6 in brackets") << u"[::1]"_s << true;
        QTest::newRow("IPv4-mapped") << u"::ffff:127.0.0.1"_s << true;
        QTest::newRow("private network") << u"10.0.0.1"_s << false;
        QTest::newRow("128.0.0.1") << u"128.0.0.1"_s << false;
        QTest::newRow("IPv4-mapped elsewhere") << u"::ffff:10.0.0.1"_s << false;
        QTest::newRow("a name") << u"example.com"_s << false;
        QTest::newRow("a name under localhost") << u"localhost.example.com"_s << false;
        QTest::newRow("short spelling") << u"127.1"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not Latin-1") << u"127.0.0.١"_s << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(HttpHost::isLoopback(host), loopback);
    }

    void withoutTheModuleARequestFailsPlainly()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        HttpAccess::setModuleFoldersForTesting({empty.path()});
        LocalHttpServer server;
        QVERIFY(server.listen());
        HttpAccess access;
        HttpRequest request;
        request.url = server.url(u"/x"_s);
        HttpReply* reply = access.send(request);
        QVERIFY(!reply->isFinished()); // told on the next turn of the event loop
        QVERIFY(finishes(reply));
        QCOMPARE(reply->error(), HttpReply::Error::unavailable);
        QVERIFY(!reply->statusCode());
        QVERIFY(reply->errorString().contains(u"libquillmere_http.so"_s));
        QCOMPARE(server.requestCount(), 0);
        HttpAccess::setModuleFoldersForTesting({});
    }

    void requestsGoThroughTheModule()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setReply("POST", "/echo",
                        LocalHttpServer::Reply::make(201, "made", {{"X-Answer", "yes"}, {"Content-Type", "text/plain"}}));
        HttpAccess access;
        HttpRequest request;
        request.url = server.url(u"/echo"_s);
        request.method = "POST";
        request.body = "hello";
        request.setRawHeader("X-Question", "first");
        request.setRawHeader("x-question", "second"); // replaces the first
        HttpReply* reply = access.send(request);
        QSignalSpy metaData(reply, &HttpReply::metaDataChanged);
        QVERIFY(finishes(reply));
        QCOMPARE(reply->error(), HttpReply::Error::none);
        QCOMPARE(reply->statusCode(), 201);
        QCOMPARE(reply->contentLength(), 4);
        QVERIFY(reply->rawHeaderPairs().contains(std::pair<QByteArray, QByteArray>("X-Answer", "yes")));
        QCOMPARE(reply->readAll(), QByteArray("made"));
        QVERIFY(!metaData.isEmpty());
        const QList<LocalHttpServer::Request> received = server.requests("POST", "/echo");
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().body, QByteArray("hello"));
        QCOMPARE(received.first().header("X-Question"), QByteArray("second"));
    }

    void noAnswerAndAnAbortAreToldApart()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setReply("GET", "/drop", LocalHttpServer::Reply::drop());
        LocalHttpServer::Reply slow = LocalHttpServer::Reply::make(200, "late");
        slow.delayMs = 3000;
        server.setReply("GET", "/slow", slow);
        HttpAccess access;

        HttpRequest dropped;
        dropped.url = server.url(u"/drop"_s);
        HttpReply* reply = access.send(dropped);
        QVERIFY(finishes(reply));
        QVERIFY(!reply->statusCode());
        QVERIFY(reply->error() != HttpReply::Error::none);

        HttpRequest late;
        late.url = server.url(u"/slow"_s);
        HttpReply* aborted = access.send(late);
        QSignalSpy finished(aborted, &HttpReply::finished);
        QVERIFY(server.waitForRequests(2));
        aborted->abort();
        QVERIFY(aborted->isFinished());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(aborted->error(), HttpReply::Error::operationCanceled);
        QVERIFY(!aborted->statusCode());
    }

    void aReplyDeletedUnderWayTellsNothingMore()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        LocalHttpServer::Reply slow = LocalHttpServer::Reply::make(200, "late");
        slow.delayMs = 300;
        server.setReply("GET", "/slow", slow);
        HttpAccess access;
        HttpRequest request;
        request.url = server.url(u"/slow"_s);
        HttpReply* reply = access.send(request);
        bool told = false;
        connect(reply, &HttpReply::finished, this, [&told] { told = true; });
        QVERIFY(server.waitForRequests(1));
        delete reply;
        QTest::qWait(600);
        QVERIFY(!told);
    }
};

QTEST_GUILESS_MAIN(TestHttpAccess)
#include "tst_httpaccess.moc"
