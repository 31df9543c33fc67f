/*
 * Drives the platform service against a loopback HTTP server and a scheduler whose clock the test
 * controls, and checks how the account connection moves between its states. Each test builds its
 * own Fixture, scripts the replies, calls connect(), disconnect() or scheduleQuotaRefresh(), and
 * reads the outcome from two sides: the PlatformConnection that the service writes to and the
 * requests that the server recorded. The order of steps matters, since many tests wait for a
 * request to reach the server before they change the key, the reply or the connection. The refresh
 * tests build the Fixture with false, so that delayed work waits for advance().
 */
#include <QSignalSpy>
#include <QTest>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platformtestsupport.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformaccount {

using namespace Qt::StringLiterals;

namespace {
const QByteArray kAccountPath = "/scrivlet/v1/account";
const QByteArray kTreePath = "/scrivlet/v1/repository/tree";
// With 10 of 1000 used, a connect that reads this record ends in connected(), not in
// quotaWarning(). The slashes in avatar_url are escaped, as JSON permits, and are expected back as
// plain slashes.
const QByteArray kAccount = R"({"username":"ada","display_name":"Ada L.","avatar_url":"https:\/\/img\/a.png",
    "tier":"pro","expires_at":"2027-01-01","quota":{"used":10,"limit":1000,"resets_at":"2026-12-31"}})";
} // namespace

// The account connection: connect, disconnect and the quota refresh.
class TestPlatformAccount : public QObject {
    Q_OBJECT

    struct Fixture {
        LocalHttpServer server;
        ManualScheduler scheduler;
        // A connection of the fixture's own, not PlatformConnection::shared(), so no state is
        // carried from one test to the next.
        PlatformConnection connection;
        // The accountKey callback reads this member whenever it is called, so a test can change or
        // reset the key between two connects without building a new service.
        std::optional<QString> key = u"account-key"_s;
        // Declared last and therefore destroyed first: the service holds pointers to the scheduler
        // and the connection above, and its key callback reads the fixture.
        std::unique_ptr<TessaramindService> service;
        explicit Fixture(bool autoRun = true)
            : scheduler(autoRun)
        {
            server.listen();
            server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(200, kAccount));
            server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, R"({"workspaces":[]})"));
            TessaramindService::Options options;
            options.scheduler = &scheduler;
            options.connection = &connection;
            options.accountKey = [this] { return key; };
            options.siteRoot = server.url();
            service = std::make_unique<TessaramindService>(options);
        }
        // Counts by path, so the repository tree request that follows a successful connect does
        // not disturb the totals.
        int accountRequests() const { return int(server.requests("GET", kAccountPath).size()); }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void connectEndsConnectedWithUserTierAndQuota()
    {
        Fixture f;
        // The spy has to exist before connect() is called, or the change to connecting would be
        // missed and the count below would be 1.
        QSignalSpy states(&f.connection, &PlatformConnection::connectionStateChanged);
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::connected());
        QCOMPARE(states.count(), 2); // connecting, connected
        const auto user = f.connection.user();
        QVERIFY(user);
        QCOMPARE(user->username, std::optional<QString>(u"ada"_s));
        QCOMPARE(user->displayName, std::optional<QString>(u"Ada L."_s));
        QCOMPARE(user->avatarUrl, std::optional<QString>(u"https://img/a.png"_s));
        QCOMPARE(user->tier, PlanTier::pro);
        QCOMPARE(user->expiresAt, std::optional<QString>(u"2027-01-01"_s));
        const auto quota = f.connection.quota();
        QVERIFY(quota);
        QCOMPARE(quota->used, 10);
        QCOMPARE(quota->limit, 1000);
        // The same resets_at value of the record is also reachable through the monthly AI token
        // entry of the quota.
        QCOMPARE(quota->aiTokensMonthly->resetsAt, std::optional<QString>(u"2026-12-31"_s));
        // The workspace cache is filled afterwards.
        QVERIFY(f.server.waitForRequests(2));
        // The order is part of the check: the account request comes first, at index 0, and the
        // tree request follows it at index 1.
        QCOMPARE(f.server.requests().at(1).path, kTreePath);
        QCOMPARE(f.server.requests().first().header("X-Scrivlet-Key"), QByteArray("account-key"));
    }

    // The body has no quota object, so the warning comes from the headers alone: 5 remaining of
    // 100 gives the fraction 0.05. Headers do not fill quota(), which stays empty.
    void connectWithLowQuotaEndsInQuotaWarning()
    {
        Fixture f;
        f.server.setReply("GET", kAccountPath,
                          LocalHttpServer::Reply::json(200, R"({"tier":"plus"})",
                                                       {{"X-Quota-Limit", "100"}, {"X-Quota-Remaining", "5"}}));
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::quotaWarning(0.05));
        QCOMPARE(f.connection.user()->tier, PlanTier::plus);
        QVERIFY(!f.connection.quota());
    }

    // Three connects in a row: the first fills user and quota, the second leaves an error behind,
    // and the third runs without a key. The first two exist so that the final checks can tell what
    // is cleared from what is kept.
    void connectWithoutKeySendsNothing()
    {
        Fixture f;
        QVERIFY(waitFor(f.service->connect()));
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::make(500));
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.connection.lastError(), std::optional(TessaramindError::serverError()));
        // Forgets the traffic of the two earlier connects, so that the count of 0 below speaks for
        // the attempt without a key.
        f.server.clearRequests();
        f.key.reset();
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.server.requestCount(), 0);
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::disconnected());
        QVERIFY(!f.connection.user());
        QVERIFY(!f.connection.quota());
        // Going to disconnected for want of a key clears the account but keeps the last error of
        // the earlier attempt.
        QCOMPARE(f.connection.lastError(), std::optional(TessaramindError::serverError()));
    }

    void connectFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TessaramindError>("error");
        QTest::addColumn<int>("requests");
        // A 500 is tried three times in all before the connect fails; the other rows fail on their
        // first reply.
        QTest::newRow("server error, retried") << 500 << QByteArray() << TessaramindError::serverError() << 3;
        // A refused key says so, not that an account should be connected.
        QTest::newRow("unauthorised") << 401 << QByteArray() << TessaramindError::keyRefused() << 1;
        // A readable message in a 403 body becomes the error itself; the next row has no such
        // message and falls back to featureNotAvailable().
        QTest::newRow("forbidden with message")
            << 403 << QByteArray(R"({"message":"Plan expired"})") << TessaramindError::unknown(u"Plan expired"_s) << 1;
        QTest::newRow("forbidden") << 403 << QByteArray("<html/>") << TessaramindError::featureNotAvailable() << 1;
        // The body is valid JSON but an array, not an object, so a reply with status 200 still
        // counts as a failure.
        QTest::newRow("unreadable record") << 200 << QByteArray("[1]") << TessaramindError::networkError() << 1;
    }
    // Connects once with success, then again with the failing reply of the row. The first connect
    // gives the fixture a user, without which the check that the previous account survives a
    // failure would compare two empty values.
    void connectFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(TessaramindError, error);
        QFETCH(int, requests);
        Fixture f;
        QVERIFY(waitFor(f.service->connect()));
        // Lets the traffic of the first connect finish before the reply is replaced and the record
        // of requests is cleared.
        QVERIFY(f.server.waitForRequests(2)); // account and tree
        const auto user = f.connection.user();
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(status, body));
        f.server.clearRequests();
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.accountRequests(), requests);
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::failed(error));
        QCOMPARE(f.connection.lastError(), std::optional(error));
        QCOMPARE(f.connection.user(), user); // the previous account stays visible
        if (status == 401)
            QVERIFY(f.connection.lastError()->userMessage().startsWith(u"Tessaramind refused this account key"_s));
    }

    void unreachablePlatformIsNetworkError()
    {
        Fixture f;
        f.server.close();
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::failed(TessaramindError::networkError()));
        // Two waits mean three attempts: one at once, one after 300 ms and one after a further 600
        // ms. The scheduler records the delays, so the test need not measure real time.
        QCOMPARE(f.scheduler.delays, (QList<int>{300, 600}));
    }

    void disconnectClearsTheAccountOnly()
    {
        Fixture f;
        // Supplies the limit twice, as 1000 in the body and 100 in the header, so the check below
        // shows which of the two outlives the disconnect.
        f.server.setReply(
            "GET", kAccountPath,
            LocalHttpServer::Reply::json(200, kAccount, {{"X-Quota-Limit", "100"}, {"X-Quota-Remaining", "50"}}));
        QVERIFY(waitFor(f.service->connect()));
        QVERIFY(f.server.waitForRequests(2));
        f.service->disconnect();
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::disconnected());
        QVERIFY(!f.connection.user());
        QVERIFY(!f.connection.quota());
        // quota() came from the account record and is gone, while quotaLimit() still holds the 100
        // from the header.
        QCOMPARE(f.connection.quotaLimit(), std::optional<qint64>(100));
        QCOMPARE(f.server.requestCount(), 2); // nothing sent
    }

    void concurrentConnectsShareOneRequest()
    {
        Fixture f;
        auto slow = LocalHttpServer::Reply::json(200, kAccount);
        // The delay keeps the first request open while the other two calls are made; with an
        // instant reply they might start after it had ended.
        slow.delayMs = 100;
        f.server.setReply("GET", kAccountPath, slow);
        auto first = f.service->connect();
        auto second = f.service->connect();
        auto third = f.service->connect();
        // The three futures all finish, although one request served them.
        QVERIFY(waitFor(first) && waitFor(second) && waitFor(third));
        QCOMPARE(f.accountRequests(), 1);
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::connected());
    }

    // A reply that arrives after an explicit disconnect does not connect again.
    void disconnectWinsOverAnAttemptUnderWay()
    {
        Fixture f;
        auto slow = LocalHttpServer::Reply::json(200, kAccount);
        slow.delayMs = 150;
        f.server.setReply("GET", kAccountPath, slow);
        auto attempt = f.service->connect();
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::connecting());
        // Makes sure the request is really on its way. A disconnect before that point would test a
        // connect that was never sent.
        QVERIFY(f.server.waitForRequests(1));
        f.service->disconnect();
        // The attempt's future must finish even though its result is dropped, or callers waiting
        // on it would hang.
        QVERIFY(waitFor(attempt));
        QTest::qWait(300); // the delayed reply arrives and is dropped
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::disconnected());
        QVERIFY(!f.connection.user());
        // The tree request follows a successful connect, so its absence shows that the late reply
        // was not treated as one.
        QCOMPARE(f.server.requests("GET", kTreePath).size(), 0);
    }

    // A newer key supersedes an attempt under way: the older reply counts for nothing.
    void changedKeySupersedesTheAttemptUnderWay()
    {
        Fixture f;
        // Drops the fixture's fixed account reply so that the handler can answer according to the
        // key; the tree reply is then set again.
        f.server.clearReplies();
        f.server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, R"({"workspaces":[]})"));
        f.server.setHandler([](const LocalHttpServer::Request& request) -> std::optional<LocalHttpServer::Reply> {
            const bool old = request.header("X-Scrivlet-Key") == "old";
            auto reply = LocalHttpServer::Reply::json(200, old ? R"({"tier":"plus"})" : R"({"tier":"pro"})");
            // The old key's reply takes 200 ms and the new one's 10 ms, so the replies arrive in
            // reverse order. If the older one still counted, it would overwrite pro with plus.
            reply.delayMs = old ? 200 : 10;
            return reply;
        });
        f.key = u"old"_s;
        auto older = f.service->connect();
        // The first request must have left with the old key before the key changes.
        QVERIFY(f.server.waitForRequests(1));
        f.key = u"new"_s;
        auto newer = f.service->connect();
        QVERIFY(waitFor(newer) && waitFor(older));
        QCOMPARE(f.connection.user()->tier, PlanTier::pro);
        // Waits beyond the 200 ms of the older reply, then checks once more that the tier has not
        // changed.
        QTest::qWait(300);
        QCOMPARE(f.connection.user()->tier, PlanTier::pro);
    }

    // Three refreshes half a second apart cause one connect, 1.5 s after the third; a
    // call within 2.5 s after that refresh is dropped.
    void quotaRefreshCoalesces()
    {
        Fixture f(false);
        // Sets the state by hand, so the test starts connected without an account request that
        // would spoil the counts.
        f.connection.setConnectionState(PlatformConnectionState::connected());
        f.service->scheduleQuotaRefresh();
        f.scheduler.advance(500);
        f.service->scheduleQuotaRefresh();
        f.scheduler.advance(500);
        f.service->scheduleQuotaRefresh();
        QCOMPARE(f.scheduler.pending(), 1);
        // The third call came at 1000 ms, so the refresh is due at 2500 ms. This step ends at 2499
        // ms, and the advance by 1 below reaches the due time.
        f.scheduler.advance(1499);
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount(), 0);
        f.scheduler.advance(1);
        QVERIFY(f.server.waitForRequests(1));
        QVERIFY(waitUntil([&] { return f.connection.connectionState() == PlatformConnectionState::connected(); }));
        QVERIFY(f.connection.user());
        // Only 1000 ms have passed since the refresh, so the call is dropped and nothing is left
        // pending.
        f.scheduler.advance(1000);
        f.service->scheduleQuotaRefresh();
        QCOMPARE(f.scheduler.pending(), 0);
        // Later than 2.5 s after it, a refresh is scheduled again.
        f.scheduler.advance(1600);
        // The clock now stands 1000 + 1600 = 2600 ms after the refresh, just past the 2.5 s. The
        // refresh becomes pending but does not run, which is why the account count stays at 1.
        f.service->scheduleQuotaRefresh();
        QCOMPARE(f.scheduler.pending(), 1);
        QCOMPARE(f.accountRequests(), 1);
    }

    // An explicit disconnect is not undone by a refresh that was pending, nor by one
    // asked for later; connecting again lets refreshes run.
    void disconnectStopsQuotaRefreshes()
    {
        Fixture f(false);
        QVERIFY(waitFor(f.service->connect()));
        QVERIFY(f.server.waitForRequests(2));
        f.service->scheduleQuotaRefresh();
        f.service->disconnect();
        // Goes well past both the 1.5 s delay and the 2.5 s pause, so neither can be the reason
        // that no request is sent.
        f.scheduler.advance(5000);
        f.service->scheduleQuotaRefresh();
        f.scheduler.advance(5000);
        QTest::qWait(50);
        QCOMPARE(f.accountRequests(), 1);
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::disconnected());

        // The explicit connect makes the second account request, and the refresh after it makes
        // the third.
        QVERIFY(waitFor(f.service->connect()));
        QCOMPARE(f.accountRequests(), 2);
        f.service->scheduleQuotaRefresh();
        f.scheduler.advance(1500);
        QVERIFY(waitUntil([&] { return f.accountRequests() == 3; }));
    }

    void refreshOfADestroyedClientDoesNothing()
    {
        Fixture f(false);
        f.service->scheduleQuotaRefresh();
        // Destroys the service while the scheduler lives on. Advancing by 2000 ms passes the 1.5 s
        // at which a refresh would run, and nothing may reach the destroyed service or the server.
        f.service.reset();
        f.scheduler.advance(2000);
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount(), 0);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformAccount)
} // namespace tst_platformaccount
#include "tst_platformaccount.moc"
