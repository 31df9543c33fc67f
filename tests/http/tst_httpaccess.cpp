/*
 * Sends requests through HttpAccess to a LocalHttpServer on the same machine and compares what the
 * reply reports with what the server received. A test first tells the server how to answer, then
 * sends, then runs the event loop until the reply has finished, because answers and failures are
 * delivered from there. Deliberate delays on the server hold a request open long enough to abort
 * it or delete its reply. The folders searched for the network module are static state, so the
 * test that changes them sets them back. A separate table of host names covers the loopback check.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "http/httpaccess.h"
#include "localhttpserver.h"
#include "testregistry.h"

#include <memory>

namespace tst_httpaccess {

using namespace Qt::StringLiterals;

// The way to the network: requests go through the network module, loaded with the
// first of them; without the module a request fails plainly and sends nothing.
class TestHttpAccess : public QObject {
    Q_OBJECT

private:
    // Runs the event loop until the reply finishes or five seconds pass. The spy is created before
    // isFinished() is asked, and a reply that is already finished returns at once, since waiting
    // for a signal that has already gone out would use up the full timeout.
    static bool finishes(HttpReply* reply)
    {
        QSignalSpy finished(reply, &HttpReply::finished);
        return reply->isFinished() || finished.wait(5000);
    }

    // "GET /slow" answers after delayMs.
    static void answerSlowly(LocalHttpServer& server, int delayMs)
    {
        LocalHttpServer::Reply slow = LocalHttpServer::Reply::make(200, "late");
        slow.delayMs = delayMs;
        server.setReply("GET", "/slow", slow);
    }

    // Leaves the method unset. The tests rely on the default being GET, because their server
    // replies are registered under that method.
    static HttpRequest get(const LocalHttpServer& server, const QString& path)
    {
        HttpRequest request;
        request.url = server.url(path);
        return request;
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
        // Beginning with "localhost" is not enough: the whole name must match, since this one may
        // resolve to another machine.
        QTest::newRow("a name under localhost") << u"localhost.example.com"_s << false;
        // Some resolvers read 127.1 as 127.0.0.1. The check is expected to accept just the full
        // four-part spelling.
        QTest::newRow("short spelling") << u"127.1"_s << false;
        QTest::newRow("empty") << QString() << false;
        // The last digit is an Arabic-Indic one, which a Unicode-aware digit test would take for a
        // 1.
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
        // An empty folder as the sole search place makes loading the module fail. It has to be set
        // before the first request, which is when the module is loaded.
        HttpAccess::setModuleFoldersForTesting({empty.path()});
        LocalHttpServer server;
        QVERIFY(server.listen());
        HttpAccess access;
        HttpReply* reply = access.send(get(server, u"/x"_s));
        QVERIFY(!reply->isFinished()); // told on the next turn of the event loop
        QVERIFY(finishes(reply));
        QCOMPARE(reply->error(), HttpReply::Error::unavailable);
        QVERIFY(!reply->statusCode());
        QVERIFY(reply->errorString().contains(u"libquillmere_http.so"_s));
        QCOMPARE(server.requestCount(), 0);
        // The folders are static and outlive this HttpAccess, so the following tests need them
        // cleared to find the module again.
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
        // Connecting after send() loses nothing as long as the reply emits its signals from the
        // event loop, which first runs in finishes().
        QSignalSpy metaData(reply, &HttpReply::metaDataChanged);
        QVERIFY(finishes(reply));
        QCOMPARE(reply->error(), HttpReply::Error::none);
        QCOMPARE(reply->statusCode(), 201);
        // The length of the body "made".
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
        answerSlowly(server, 3000);
        HttpAccess access;

        HttpReply* reply = access.send(get(server, u"/drop"_s));
        QVERIFY(finishes(reply));
        QVERIFY(!reply->statusCode());
        QVERIFY(reply->error() != HttpReply::Error::none);

        HttpReply* aborted = access.send(get(server, u"/slow"_s));
        QSignalSpy finished(aborted, &HttpReply::finished);
        // The count includes the earlier /drop request, so two means that /slow has reached the
        // server and the abort hits a request under way.
        QVERIFY(server.waitForRequests(2));
        aborted->abort();
        // No event loop runs between abort() and these checks, so the reply must finish, and emit
        // its signal once, inside the call itself.
        QVERIFY(aborted->isFinished());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(aborted->error(), HttpReply::Error::operationCanceled);
        QVERIFY(!aborted->statusCode());
    }

    void aReplyDeletedUnderWayTellsNothingMore()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        answerSlowly(server, 300);
        HttpAccess access;
        HttpReply* reply = access.send(get(server, u"/slow"_s));
        bool told = false;
        connect(reply, &HttpReply::finished, this, [&told] { told = true; });
        QVERIFY(server.waitForRequests(1));
        delete reply;
        // Twice the server's delay of 300 ms, so the answer has had time to arrive and would have
        // been reported by now.
        QTest::qWait(600);
        QVERIFY(!told);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestHttpAccess)
} // namespace tst_httpaccess
#include "tst_httpaccess.moc"
