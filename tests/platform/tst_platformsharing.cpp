/*
 * Runs the client's calls for workspace shares, agents and soft locks against a local HTTP server
 * and checks both the request sent and the result read from the reply. Each test, or row, builds
 * its own fixture, prepares replies by method and path, awaits a call and then looks at the
 * recorded requests. A reply given with setReply stays in place, while queued ones are used up in
 * order. Failures are compared by their code. The agent test also turns on the debug log through
 * environment variables, which belong to the whole process.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/platformdebuglog.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformsharing {

using namespace Qt::StringLiterals;

namespace {
const QByteArray kShares = "/scrivlet/v1/repository/shares";
const QByteArray kShare = "/scrivlet/v1/repository/share";
const QByteArray kAgents = "/scrivlet/v1/agents";
const QByteArray kAcquire = "/scrivlet/v1/locks/acquire";
const QByteArray kHeartbeat = "/scrivlet/v1/locks/heartbeat";
const QByteArray kOneShare = R"({"id":"s1","principal_type":"user","principal_id":"u1","permission":"read",
    "principal":{"email":"a@example.invalid","display_name":"Ann"}})";
const QByteArray kLock =
    R"({"data":{"lock_id":"l1","lock_token":"tok","expires_at":"2026-01-02T03:04:05.250Z","document_path":"/Plan.md"}})";
// Its last four characters, 4618, match the token_last4 in the agent replies below.
const QByteArray kSecretToken = "agt_live_5f3c9e0d2b7a4618";
} // namespace

// Workspace shares, agents and soft locks against the loopback server.
class TestPlatformSharing : public QObject {
    Q_OBJECT

    // The client against its loopback server, with the account key "k".
    using Fixture = PlatformServerKit;
    static QJsonObject bodyOf(const LocalHttpServer::Request& request)
    {
        // A body that is empty or not JSON gives an empty object, so a comparison with real
        // members fails instead of crashing.
        return QJsonDocument::fromJson(request.body).object();
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void shareBodies_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<std::optional<QString>>("agent");
        QTest::addColumn<QByteArray>("expected");
        // When both are given the e-mail is not sent at all, and the principal type follows the
        // agent.
        QTest::newRow("agent wins over e-mail")
            << std::optional(u"a@example.invalid"_s) << std::optional(u"ag1"_s)
            << QByteArray(R"({"repositoryId":"w1","permission":"write","principalType":"agent","agentId":"ag1"})");
        // An empty agent id counts as not given, so the e-mail decides.
        QTest::newRow("empty agent, e-mail")
            << std::optional(u"a@example.invalid"_s) << std::optional(QString())
            << QByteArray(
                   R"({"repositoryId":"w1","permission":"write","principalType":"user","email":"a@example.invalid"})");
        // With neither, the principal members are left out and the request is still sent.
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>()
                                 << QByteArray(R"({"repositoryId":"w1","permission":"write"})");
    }
    void shareBodies()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(std::optional<QString>, agent);
        QFETCH(QByteArray, expected);
        Fixture f;
        // The status has to be 201; a share answered with 200 is a failure, as a later table
        // shows.
        f.server.setReply("POST", kShare, LocalHttpServer::Reply::json(201, "{\"data\":" + kOneShare + "}"));
        const auto share = f.await(f.service->shareWorkspace(u"w1"_s, email, agent, u"write"_s));
        QVERIFY(share);
        QCOMPARE(share->principal->displayName, std::optional(u"Ann"_s));
        const auto request = f.server.requests().first();
        // Both sides are parsed first, so the order of members does not matter here.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), QJsonDocument::fromJson(expected).object());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("X-Scrivlet-Platform"), QByteArray("linux"));
    }

    void sharesListedAndDeleted()
    {
        Fixture f;
        f.server.setReply("GET", kShares, LocalHttpServer::Reply::json(200, "{\"data\":[" + kOneShare + "]}"));
        auto shares = f.await(f.service->listWorkspaceShares(u"w 1"_s));
        QVERIFY(shares);
        QCOMPARE(shares->size(), 1);
        QCOMPARE(shares->first().principalType, u"user"_s);
        // The query is compared in its encoded form, where the blank in "w 1" is %20.
        QCOMPARE(f.server.requests().last().query, QByteArray("repository_id=w%201"));
        // An empty id goes without a query.
        shares = f.await(f.service->listWorkspaceShares(QString()));
        QVERIFY(shares);
        // The target includes the query, so this also shows that no lone question mark is left
        // behind.
        QCOMPARE(f.server.requests().last().target, kShares);

        // A deletion answered 204 with a body succeeds; the id is one path segment.
        f.server.setReply("DELETE", kShare + "/a%2F..%2Fb", LocalHttpServer::Reply::make(204, "ignored"));
        QVERIFY(f.await(f.service->deleteWorkspaceShare(u"a/../b"_s)));
        QCOMPARE(f.server.requests().last().method, QByteArray("DELETE"));
        QVERIFY(f.server.requests().last().body.isEmpty());
        // A deletion counts as done on 204; a plain 200 is reported as a server error.
        f.server.setReply("DELETE", kShare + "/s1", LocalHttpServer::Reply::make(200));
        QCOMPARE(failureCode(f.await(f.service->deleteWorkspaceShare(u"s1"_s)).error()), u"SYNC_SERVER"_s);
        // An id of ".." cannot be a path segment, so the code is UNKNOWN and not the server error
        // of the check before.
        QCOMPARE(failureCode(f.await(f.service->deleteWorkspaceShare(u".."_s)).error()), u"UNKNOWN"_s);
    }

    void wrongStatusesAreServerErrors_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("requests");
        // A share or lock request is sent once: a second one could share or lock twice.
        QTest::newRow("share answered 200") << kShare << QList<int>{200} << 1;
        // The queued 201 is bait: if the client sent the request again, the call would succeed and
        // the count would be 2.
        QTest::newRow("share answered 503") << kShare << QList<int>{503, 201} << 1;
        QTest::newRow("lock answered 409") << kAcquire << QList<int>{409} << 1;
        QTest::newRow("lock answered 503") << kAcquire << QList<int>{503, 201} << 1;
        QTest::newRow("agent answered 500") << kAgents << QList<int>{500, 201} << 1;
        // A heartbeat, unlike the requests above, is sent a second time after a 503. The second
        // 503 then ends the call.
        QTest::newRow("heartbeat 503 twice") << kHeartbeat << QList<int>{503, 503} << 2;
    }
    void wrongStatusesAreServerErrors()
    {
        QFETCH(QByteArray, path);
        QFETCH(QList<int>, statuses);
        QFETCH(int, requests);
        Fixture f;
        // Every path gets the same share as its body. For a share answered with 200 the body is
        // readable, so it is the status alone that makes the call fail.
        for (int status : statuses)
            f.server.enqueue("POST", path, LocalHttpServer::Reply::json(status, "{\"data\":" + kOneShare + "}"));
        std::optional<PlatformFailure> failure;
        // The four calls return results with different value types, so a generic lambda keeps the
        // one thing they share, the failure.
        const auto take = [&](const auto& result) {
            if (!result)
                failure = result.error();
        };
        if (path == kShare)
            take(f.await(f.service->shareWorkspace(u"w1"_s, u"a@example.invalid"_s, {}, u"read"_s)));
        else if (path == kAcquire)
            take(f.await(f.service->acquireSoftLock(u"w1"_s, u"/Plan.md"_s, false)));
        else if (path == kAgents)
            take(f.await(f.service->createAgent(u"Bot"_s, {}, {})));
        else
            take(f.await(f.service->heartbeatSoftLock(u"tok"_s)));
        QVERIFY(failure);
        QCOMPARE(failureCode(*failure), u"SYNC_SERVER"_s);
        QCOMPARE(f.server.requestCount(), requests);
    }
    void locksAndHeartbeats()
    {
        Fixture f;
        f.server.setReply("POST", kAcquire, LocalHttpServer::Reply::json(201, kLock));
        const auto lock = f.await(f.service->acquireSoftLock(u"w1"_s, u"/Plan.md"_s, false));
        QVERIFY(lock);
        // The expiry is kept as the server's text; parseExpiry() turns it into a time separately.
        QCOMPARE(*lock, (WorkspaceLock{u"l1"_s, u"tok"_s, u"2026-01-02T03:04:05.250Z"_s, u"/Plan.md"_s}));
        // Here the bytes are compared, so the order counts, and "override" is written even when it
        // is false.
        QCOMPARE(f.server.requests().last().body,
                 QByteArray(R"({"repositoryId":"w1","documentPath":"/Plan.md","override":false})"));

        f.server.enqueue("POST", kHeartbeat,
                         LocalHttpServer::Reply::json(200, R"({"data":{"expires_at":"2026-01-02T03:09:05Z"}})"));
        // A heartbeat yields the new expiry, which replaces the one that came with the lock.
        const auto renewed = f.await(f.service->heartbeatSoftLock(u"tok"_s));
        QCOMPARE(renewed, PlatformResult<QString>(u"2026-01-02T03:09:05Z"_s));
        QCOMPARE(bodyOf(f.server.requests().last()), QJsonObject({{u"lockToken"_s, u"tok"_s}}));

        // The status is right but the expiry is missing, which is a decoding failure and not a
        // server error.
        f.server.enqueue("POST", kHeartbeat, LocalHttpServer::Reply::json(200, R"({"data":{}})"));
        QCOMPARE(failureCode(f.await(f.service->heartbeatSoftLock(u"tok"_s)).error()), u"DECODING"_s);
        // This queued reply goes ahead of the complete lock set for the same path at the start. It
        // has no lock_token, and a lock without one is refused.
        f.server.enqueue(
            "POST", kAcquire,
            LocalHttpServer::Reply::json(201, R"({"data":{"lock_id":"l1","expires_at":"x","document_path":"/p"}})"));
        QCOMPARE(failureCode(f.await(f.service->acquireSoftLock(u"w1"_s, u"/p"_s, true)).error()), u"DECODING"_s);

        // The key is looked up for each call, so emptying it now affects a service that is already
        // built.
        f.key = QString();
        QCOMPARE(failureCode(f.await(f.service->heartbeatSoftLock(u"tok"_s)).error()), u"AUTH_REQUIRED"_s);
    }

    void lockExpiry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("unixSeconds"); // < 0: does not read
        QTest::newRow("whole seconds") << u"2026-01-02T03:04:05Z"_s << 1767323045.0;
        QTest::newRow("milliseconds") << u"2026-01-02T03:04:05.250Z"_s << 1767323045.25;
        QTest::newRow("microseconds") << u"2026-01-02T03:04:05.000001Z"_s << 1767323045.000001;
        // 04:04:05 at one hour ahead of UTC is 03:04:05 UTC, the same moment as in the first row.
        QTest::newRow("offset") << u"2026-01-02T04:04:05+01:00"_s << 1767323045.0;
        // 01:04:05.5 at two hours behind UTC is 03:04:05.5 UTC.
        QTest::newRow("offset and fraction") << u"2026-01-02T01:04:05.5-02:00"_s << 1767323045.5;
        // Without a zone the text does not name one moment, so it is refused instead of being read
        // as local time.
        QTest::newRow("no zone") << u"2026-01-02T03:04:05"_s << -1.0;
        // A day past the end of the month is refused, not carried over into February.
        QTest::newRow("day 32") << u"2026-01-32T03:04:05Z"_s << -1.0;
        QTest::newRow("blank") << u" 2026-01-02T03:04:05Z"_s << -1.0;
        QTest::newRow("empty") << QString() << -1.0;
    }
    void lockExpiry()
    {
        QFETCH(QString, text);
        QFETCH(double, unixSeconds);
        const auto parsed = WorkspaceLock::parseExpiry(text);
        if (unixSeconds < 0) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        // A double of this size moves in steps of about 2.4e-7, so exact equality is not asked
        // for. The tolerance of 1e-5 tells a quarter second from none, but not one microsecond
        // from none.
        QVERIFY(qAbs(parsed->unixSeconds() - unixSeconds) < 1e-5);
    }

    void agentsAndTheirTokens()
    {
        QTemporaryDir state;
        // The log is pointed at the temporary folder and switched on before the reset, so that it
        // starts over with these settings.
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        qputenv("QUILLMERE_DEBUG_LOG", "1");
        PlatformDebugLog::resetForTesting();

        Fixture f;
        f.server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{"items":[
            {"id":"a1","name":"Bot","token_last4":"4618","status":"active"}]}})"));
        const auto agents = f.await(f.service->listAgents());
        QVERIFY(agents);
        QCOMPARE(agents->first().tokenLast4, std::optional(u"4618"_s));
        // A listing shows the last four characters; the full token arrives in the reply to a
        // creation, checked below.
        QVERIFY(!agents->first().token);

        f.server.setReply("POST", kAgents,
                          LocalHttpServer::Reply::json(201,
                                                       R"({"data":{"id":"a2","name":"Bot","token":")" + kSecretToken
                                                           + R"(","token_last4":"4618"}})"));
        const auto created = f.await(f.service->createAgent(u"Bot"_s, std::nullopt, std::nullopt));
        QVERIFY(created);
        QCOMPARE(created->token, std::optional(QString::fromLatin1(kSecretToken)));
        // A missing note or expiry is written as null, whereas a share request leaves its missing
        // members out.
        QCOMPARE(f.server.requests().last().body, QByteArray(R"({"name":"Bot","note":null,"expires_at":null})"));
        QVERIFY(f.await(f.service->createAgent(u"Bot"_s, u"n"_s, u"2027-01-01"_s)));
        QCOMPARE(f.server.requests().last().body, QByteArray(R"({"name":"Bot","note":"n","expires_at":"2027-01-01"})"));

        // The token is in no log and no file the client writes.
        PlatformDebugLog::write(u"marker"_s);
        QFile log(PlatformDebugLog::filePath());
        // The marker line makes sure there is a file to open and that the log was on. Without it,
        // a log that wrote nothing would also contain no token.
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains(kSecretToken));

        // A reply without "items" is a decoding failure, not an empty list of agents.
        f.server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{}})"));
        QCOMPARE(failureCode(f.await(f.service->listAgents()).error()), u"DECODING"_s);
        // The variable goes before the reset, so that the log does not stay on for later tests.
        qunsetenv("QUILLMERE_DEBUG_LOG");
        PlatformDebugLog::resetForTesting();
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformSharing)
} // namespace tst_platformsharing
#include "tst_platformsharing.moc"
