/*
 * Runs the workspace calls of TessaramindService against a loopback HTTP server and checks both
 * ends: the request that arrived, and the result or cache that came of it. A test builds its own
 * Fixture, sets the server's replies, awaits the call and then reads the recorded requests and
 * retry delays. Replies from setReply stand until replaced, while those from enqueue are used once
 * and come first. Failures are compared by their code, which separates a wrong status from an
 * unreadable body and from a missing key.
 */
#include <QSignalSpy>
#include <QTest>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/platformpath.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformworkspaces {

using namespace Qt::StringLiterals;

namespace {
const QByteArray kTree = "/scrivlet/v1/repository/tree";
const QByteArray kCreate = "/scrivlet/v1/repository/create";
const QByteArray kDelete = "/scrivlet/v1/repository/delete";
// The two entries share the id "w1" and spell their keys differently, snake case in the first and
// camel case in the second. One listing therefore covers duplicates and both spellings.
const QByteArray kTwoWorkspaces = R"({"workspaces":[
    {"id":"w1","name":"Notes","path":"/notes","document_count":1,"sync_enabled":true,
     "documents":[{"remote_id":"r1","title":"Plan","revision_id":"v3"}]},
    {"id":"w1","name":"Duplicate","path":"/dup","documentCount":0,"syncEnabled":false}]})";
// A complete workspace object, so a create call that fails with this body can only have failed on
// the status.
const QByteArray kFolder = R"({"id":"w9","name":"New","path":"/new","document_count":0,"sync_enabled":true})";
} // namespace

// Listing, creating and deleting cloud workspaces.
class TestPlatformWorkspaces : public QObject {
    Q_OBJECT

    // The client against its loopback server, with the account key "k".
    using Fixture = PlatformServerKit;

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void listingFillsTheCache()
    {
        Fixture f;
        // The lookup is empty before any listing, which shows that the name found further down
        // came from the reply.
        QVERIFY(!f.service->cachedWorkspaceName(u"w1"_s));
        f.server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
        // The spy has to be attached before the call, since it counts only signals emitted after
        // it is built.
        QSignalSpy changed(f.service.get(), &TessaramindService::cachedWorkspacesChanged);
        const auto listed = f.await(f.service->listWorkspaceTree());
        QVERIFY(listed);
        QCOMPARE(listed->size(), 2);
        QCOMPARE(listed->at(0).documents->first().revisionId, std::optional<QString>(u"v3"_s));
        // The second entry gives its count as "documentCount", so this value shows that the
        // camel-case spelling is read too.
        QCOMPARE(listed->at(1).documentCount, 0);
        QCOMPARE(f.service->cachedWorkspaces(), *listed);
        QCOMPARE(changed.count(), 1);
        // Both entries have the id "w1" and both stay in the list, but the lookup returns the name
        // of the first, "Notes" and not "Duplicate".
        QCOMPARE(f.service->cachedWorkspaceName(u"w1"_s), std::optional<QString>(u"Notes"_s));
        // Identifiers are matched with their case, so "W1" finds nothing.
        QVERIFY(!f.service->cachedWorkspaceName(u"W1"_s));
        const auto request = f.server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.hasHeader("Content-Type"));

        // A listing that does not read leaves the cache as it was.
        f.server.setReply("GET", kTree,
                          LocalHttpServer::Reply::json(
                              200, R"({"workspaces":[{"id":"x","name":"N","path":"/","sync_enabled":true}]})"));
        // The entry has no document count in either spelling. One unreadable entry fails the whole
        // listing instead of being skipped.
        const auto broken = f.await(f.service->listWorkspaceTree());
        QVERIFY(!broken);
        QCOMPARE(failureCode(broken.error()), u"DECODING"_s);
        QCOMPARE(f.service->cachedWorkspaces(), *listed);

        // An empty listing empties it.
        f.server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, R"({"workspaces":[]})"));
        QVERIFY(f.await(f.service->listWorkspaceTree())->isEmpty());
        QVERIFY(f.service->cachedWorkspaces().isEmpty());
    }

    void listingRetries()
    {
        Fixture f;
        // The queued replies are used in order: the first attempt gets the 503, the retry gets the
        // list, and one delay of 300 is recorded.
        f.server.enqueue("GET", kTree, LocalHttpServer::Reply::make(503));
        f.server.enqueue("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
        QCOMPARE(f.await(f.service->listWorkspaceTree())->size(), 2);
        QCOMPARE(f.scheduler.delays, QList<int>{300});

        // The first half left one delay and two requests behind. Both records are cleared so that
        // the counts below belong to the second call alone.
        f.scheduler.delays.clear();
        f.server.clearRequests();
        // This reply stands for each attempt, so the retries run out: three requests, with delays
        // of 300 and 600 between them.
        f.server.setReply("GET", kTree, LocalHttpServer::Reply::make(503));
        const auto failed = f.await(f.service->listWorkspaceTree());
        QCOMPARE(failureCode(failed.error()), u"SYNC_SERVER"_s);
        QCOMPARE(f.server.requestCount(), 3);
        QCOMPARE(f.scheduler.delays, (QList<int>{300, 600}));
        // The cache still holds the two workspaces of the successful listing, because a failed one
        // does not touch it.
        QCOMPARE(f.service->cachedWorkspaces().size(), 2);
    }

    void listingStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("403") << 403;
        // A success status other than 200 is refused like the error statuses.
        QTest::newRow("201") << 201;
        QTest::newRow("429") << 429;
    }
    void listingStatuses()
    {
        QFETCH(int, status);
        Fixture f;
        f.server.setReply("GET", kTree, LocalHttpServer::Reply::json(status, R"({"message":"no"})"));
        QCOMPARE(failureCode(f.await(f.service->listWorkspaceTree()).error()), u"SYNC_SERVER"_s);
    }

    void createSendsTwoHeadersAndItsBody()
    {
        Fixture f;
        f.server.setReply("POST", kCreate, LocalHttpServer::Reply::json(201, kFolder));
        // The quotation marks in the name make the body check below cover JSON escaping.
        const auto created = f.await(f.service->createRepository(u"New \"one\""_s, true));
        QVERIFY(created);
        QCOMPARE(created->id, u"w9"_s);
        const auto request = f.server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The bytes are compared exactly: compact JSON, "name" first, and the camel-case
        // "syncEnabled" although the reply uses snake case.
        QCOMPARE(request.body, QByteArray("{\"name\":\"New \\\"one\\\"\",\"syncEnabled\":true}"));
        QStringList names;
        // Only the headers under test are kept, so those the HTTP stack adds by itself do not
        // matter. An "accept" or a further "x-scrivlet" header would lengthen the list and fail
        // the comparison.
        for (const QByteArray& name : request.headerNames())
            if (name.startsWith("x-scrivlet") || name == "accept" || name == "content-type")
                names << QString::fromLatin1(name);
        QCOMPARE(names, (QStringList{u"content-type"_s, u"x-scrivlet-key"_s}));
        QCOMPARE(request.header("X-Scrivlet-Key"), QByteArray("k"));
        // Not added to the cache.
        QVERIFY(!f.service->cachedWorkspaceName(u"w9"_s));
    }

    void createStatuses()
    {
        Fixture f;
        // Creation must answer 201. A 200 fails even with a readable body, while a 201 with an
        // incomplete body fails as a decoding error.
        f.server.setReply("POST", kCreate, LocalHttpServer::Reply::json(200, kFolder));
        QCOMPARE(failureCode(f.await(f.service->createRepository(u"x"_s, true)).error()), u"SYNC_SERVER"_s);
        f.server.setReply("POST", kCreate, LocalHttpServer::Reply::json(201, R"({"id":"w9"})"));
        QCOMPARE(failureCode(f.await(f.service->createRepository(u"x"_s, true)).error()), u"DECODING"_s);
    }

    // Creating is not repeated once the request may have reached the platform: a 503
    // or a dropped connection ends it after one request.
    void createIsNotRepeated()
    {
        Fixture f;
        f.server.setReply("POST", kCreate, LocalHttpServer::Reply::make(503));
        QCOMPARE(failureCode(f.await(f.service->createRepository(u"x"_s, true)).error()), u"SYNC_SERVER"_s);
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(f.scheduler.delays.isEmpty());
    }

    void createWithoutKey()
    {
        Fixture f;
        // Resetting the optional means that there is no key at all, which is not the same as an
        // empty key. Both calls then fail before anything is sent.
        f.key.reset();
        QCOMPARE(failureCode(f.await(f.service->createRepository(u"x"_s, true)).error()), u"AUTH_REQUIRED"_s);
        QCOMPARE(failureCode(f.await(f.service->deleteRepository(u"x"_s)).error()), u"AUTH_REQUIRED"_s);
        QCOMPARE(f.server.requestCount(), 0);
        // An empty key is sent as it is for these two calls.
        f.key = QString();
        f.server.setReply("POST", kDelete, LocalHttpServer::Reply::make(204));
        QVERIFY(f.await(f.service->deleteRepository(u"x"_s)));
        QCOMPARE(f.server.requests().first().header("X-Scrivlet-Key"), QByteArray());
    }

    void deleteStatuses()
    {
        Fixture f;
        f.server.setReply("GET", kTree, LocalHttpServer::Reply::json(200, kTwoWorkspaces));
        QVERIFY(f.await(f.service->listWorkspaceTree()));
        f.server.setReply("POST", kDelete, LocalHttpServer::Reply::make(204, "ignored"));
        QVERIFY(f.await(f.service->deleteRepository(u"w/1"_s)));
        const auto request = f.server.requests().last();
        // The identifier travels in the JSON body and not in the path, so its slash is not
        // percent-encoded.
        QCOMPARE(request.body, QByteArray(R"({"id":"w/1"})"));
        QCOMPARE(f.service->cachedWorkspaces().size(), 2);
        // Deletion must answer 204, whose body is ignored above; a 200 counts as a server failure.
        f.server.setReply("POST", kDelete, LocalHttpServer::Reply::make(200));
        QCOMPARE(failureCode(f.await(f.service->deleteRepository(u"w1"_s)).error()), u"SYNC_SERVER"_s);
        // Deleting is safe to repeat.
        f.server.clearRequests();
        // The queued 503 is used before the standing 204, so the first attempt fails and the
        // second succeeds, which makes two requests.
        f.server.enqueue("POST", kDelete, LocalHttpServer::Reply::make(503));
        f.server.setReply("POST", kDelete, LocalHttpServer::Reply::make(204));
        QVERIFY(f.await(f.service->deleteRepository(u"w1"_s)));
        QCOMPARE(f.server.requestCount(), 2);
    }

    // An identifier from a reply stays one path segment on the wire.
    void identifiersStayOneSegment()
    {
        Fixture f;
        // The identifier holds characters that would change the address if sent raw: slashes, a
        // question mark, a hash, a space and a letter outside ASCII.
        const QString id = u"../a/b?c#d é"_s;
        const auto segment = PlatformPath::segment(id);
        QVERIFY(segment);
        auto request = f.service->makeQuillmereRequest(u"/workspaces/"_s + *segment + u"/notes"_s, "GET",
                                                       {{u"limit"_s, u"500"_s}});
        QVERIFY(request);
        // The handler answers whatever target arrives, so a wrongly encoded path shows up in the
        // comparison below and not as a missing reply.
        f.server.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(200, "{}"); });
        std::optional<PlatformResult<PlatformResponse>> result;
        // The callback writes to a local variable by reference, so the test has to wait for the
        // result before it leaves this scope.
        f.service->sendWithRetry(*request, 0, [&](PlatformResult<PlatformResponse> r) { result = r; });
        QVERIFY(waitUntil([&] { return result.has_value(); }));
        // "/" becomes %2F, "?" %3F, "#" %23, the space %20 and "é" its two UTF-8 bytes %C3%A9. The
        // only raw "?" is the one that starts the query.
        QCOMPARE(f.server.requests().first().target,
                 QByteArray("/scrivlet/v1/workspaces/..%2Fa%2Fb%3Fc%23d%20%C3%A9/notes?limit=500"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformWorkspaces)
} // namespace tst_platformworkspaces
#include "tst_platformworkspaces.moc"
