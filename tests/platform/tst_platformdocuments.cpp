/*
 * Checks what the service sends to the upload and autocomplete endpoints and how it turns the
 * replies into results, errors and fallbacks. A test prepares replies on the loopback server,
 * calls the service through the fixture's await(), then compares the result with the recorded
 * requests. Most cases are tables of statuses and bodies, so a new rule usually means a new row.
 * The autocomplete tests also depend on AppSettings::shared(), which outlives each fixture; they
 * therefore set the switch themselves before calling.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "documents/markdowndocument.h"
#include "foundation/commandbus.h"
#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformdocuments {

using namespace Qt::StringLiterals;

namespace {
const QByteArray kUpload = "/scrivlet/v1/sync/upload";
const QByteArray kAutocomplete = "/scrivlet/v1/autocomplete";
const QByteArray kStored =
    R"({"synced":true,"remote_id":"r1","conflict":false,"server_timestamp":"2026-01-02T03:04:05Z"})";
// The quota here has no top-up entry, which the quota test uses to see what happens to one that
// was already known.
const QByteArray kSuggestions = R"({"suggestions":[{"id":"s1","text":" world","confidence":0.87,"category":"text"},
    {"id":"s2","text":"## Next","confidence":0.5,"category":"heading"}],
    "quota":{"used":11,"limit":100,"remaining":89}})";

// The names of the headers the client sets itself, lower-cased, in order.
QList<QByteArray> clientHeaders(const LocalHttpServer::Request& request)
{
    QList<QByteArray> names;
    for (const QByteArray& name : request.headerNames())
        if (name.startsWith("x-") || name == "accept" || name == "content-type")
            names << name;
    return names;
}

// A body that is not a JSON object gives an empty object, so the value checks of the caller fail
// rather than crash. QJsonObject sorts its keys, so the order in which they were sent has to be
// checked on the raw bytes.
QJsonObject bodyOf(const LocalHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}
} // namespace

// The document upload and the autocomplete endpoint against the loopback server.
class TestPlatformDocuments : public QObject {
    Q_OBJECT

    // The client against its loopback server, with the account key "k".
    using Fixture = PlatformServerKit;

    // Builds the same document each time, apart from the binding. The id is written in lower case,
    // the text has non-ASCII letters and the time has a fraction of a second, so that the upload
    // test can see how each is sent.
    static std::shared_ptr<MarkdownDocument> document(const std::optional<CloudWorkspaceBinding>& binding = {})
    {
        auto doc = std::make_shared<MarkdownDocument>(QUuid(u"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"_s), u"Plan"_s,
                                                      u"# Plan\nGrüße"_s, Timestamp::fromUnixSeconds(1767323045.75),
                                                      std::nullopt, std::nullopt, binding);
        return doc;
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // ---- Upload ----

    void uploadSendsExactlyTheKeys_data()
    {
        QTest::addColumn<std::optional<CloudWorkspaceBinding>>("binding");
        QTest::addColumn<QStringList>("keys");
        const QStringList six{u"documentId"_s, u"title"_s, u"content"_s, u"checksum"_s, u"lastModified"_s, u"format"_s};
        QTest::newRow("no binding") << std::optional<CloudWorkspaceBinding>() << six;
        // Permission and soft lock are set here but add no keys to the expected list: they stay on
        // the client.
        CloudWorkspaceBinding partial;
        partial.repositoryID = u"w1"_s;
        partial.documentPath = u"/Plan.md"_s;
        partial.permission = u"write"_s;
        partial.softLockEnabled = true;
        QTest::newRow("repository and path")
            << std::optional(partial) << (six + QStringList{u"repositoryId"_s, u"documentPath"_s});
        // Adds the revision and the lock token, which are sent, and the lock's expiry, which is
        // not.
        CloudWorkspaceBinding full = partial;
        full.revisionID = u"v7"_s;
        full.lockToken = u"lt"_s;
        full.lockExpiresAt = Timestamp::now();
        QTest::newRow("full binding") << std::optional(
            full) << (six + QStringList{u"repositoryId"_s, u"documentPath"_s, u"revisionId"_s, u"lockToken"_s});
    }
    void uploadSendsExactlyTheKeys()
    {
        QFETCH(std::optional<CloudWorkspaceBinding>, binding);
        QFETCH(QStringList, keys);
        Fixture f;
        f.server.setReply("POST", kUpload, LocalHttpServer::Reply::json(200, kStored));
        auto doc = document(binding);
        // Puts the document in JSON mode to show that the format sent stays "markdown" all the
        // same.
        doc->setMode(DocumentMode::json);
        const auto result = f.await(f.service->uploadDocument(*doc));
        QVERIFY(result);
        // The reply's snake_case fields arrive in the result, and the last member, the server's
        // version, is empty because there was no conflict.
        QCOMPARE(*result, (SyncResult{true, u"r1"_s, false, u"2026-01-02T03:04:05Z"_s, std::nullopt}));

        const auto request = f.server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The list is compared as a whole, so an additional client header fails the test as much
        // as a missing one.
        QCOMPARE(clientHeaders(request), (QList<QByteArray>{"content-type", "x-scrivlet-key"}));
        // The body's keys, in order.
        QStringList sent;
        const QByteArray raw = request.body;
        const QJsonObject body = bodyOf(request);
        for (const QString& k : body.keys())
            sent << k;
        // The keys read back from QJsonObject are sorted, so the expected ones are sorted too.
        // This compares which keys are sent, not their order.
        QStringList expected = keys;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sent, expected);
        // Checks on the raw bytes that the id comes first, in upper case and without braces,
        // followed by the title.
        QVERIFY(raw.startsWith("{\"documentId\":\"1B4E28BA-2FA1-11D2-883F-0016D3CCA427\",\"title\":\"Plan\""));
        QCOMPARE(body.value(u"format"_s).toString(), u"markdown"_s);
        // 1767323045.75 is 03:04:05 and three quarters on 2 January 2026. The fraction is cut off,
        // not rounded, or the value would end in 06.
        QCOMPARE(body.value(u"lastModified"_s).toString(), u"2026-01-02T03:04:05Z"_s);
        QCOMPARE(body.value(u"checksum"_s).toString(), MarkdownDocument::checksum(doc->content()));
        QCOMPARE(body.value(u"content"_s).toString(), u"# Plan\nGrüße"_s);
    }

    // The body claims synced and no conflict, yet the result must say the opposite: the status 409
    // decides, not the flags in the body.
    void uploadConflictGivesThePlatformsVersion()
    {
        Fixture f;
        f.server.setReply("POST", kUpload, LocalHttpServer::Reply::json(409, R"({"synced":true,"conflict":false,
            "server_version":{"remote_id":"r1","title":"Plan","content":"theirs","last_modified":"t","checksum":"c"}})"));
        const auto result = f.await(f.service->uploadDocument(*document()));
        QVERIFY(result);
        QVERIFY(!result->synced);
        QVERIFY(result->conflict);
        // The remote id in the reply belongs to the server's version, so it appears there and not
        // in the result's own field.
        QVERIFY(!result->remoteId);
        QCOMPARE(result->serverVersion, std::optional(CloudDocument{u"r1"_s, u"Plan"_s, u"theirs"_s, u"t"_s, u"c"_s}));
        // 409 is not sent again.
        QCOMPARE(f.server.requestCount(), 1);
    }

    void uploadStatuses_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArray>("lastBody");
        QTest::addColumn<QString>("expected"); // a code, "DECODING" or "OK"
        QTest::addColumn<int>("requests");
        QTest::newRow("503 503 200") << QList<int>{503, 503, 200} << kStored << u"OK"_s << 3;
        // For an upload, 404 and 401 both end as the general server code after one request; the
        // connect tests give 401 an error of its own.
        QTest::newRow("404") << QList<int>{404} << QByteArray() << u"SYNC_SERVER"_s << 1;
        QTest::newRow("401") << QList<int>{401} << QByteArray() << u"SYNC_SERVER"_s << 1;
        // Three attempts are the limit, so the third 503 is the final answer.
        QTest::newRow("503 three times") << QList<int>{503, 503, 503} << QByteArray() << u"SYNC_SERVER"_s << 3;
        // The spaces around the message are there to be trimmed: the test expects "Plan limit".
        QTest::newRow("403 with message")
            << QList<int>{403} << QByteArray(R"({"message":"  Plan limit  "})") << u"UNKNOWN"_s << 1;
        // Without a message a 403 means that the feature is not available.
        QTest::newRow("403 without") << QList<int>{403} << QByteArray("{}") << u"FEATURE_UNAVAILABLE"_s << 1;
        // A success status is not enough: a reply that lacks a required field is a decoding error
        // and is not sent again.
        QTest::newRow("200 without timestamp")
            << QList<int>{200} << QByteArray(R"({"synced":true,"remoteId":"r","conflict":false})") << u"DECODING"_s
            << 1;
        // The server's version must be complete as well; without its checksum the conflict cannot
        // be reported as one.
        QTest::newRow("409 without checksum")
            << QList<int>{409}
            << QByteArray(
                   R"({"synced":false,"conflict":true,"serverVersion":{"remoteId":"r","title":"t","content":"c","lastModified":"l"}})")
            << u"DECODING"_s << 1;
    }
    // Queues one reply per status and lets the service work through them. The number of requests
    // is checked first, since a wrong count would mean that the result came from another reply
    // than the row intends.
    void uploadStatuses()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, lastBody);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        Fixture f;
        // The row's body goes with the last status; the replies before it get "{}". For 503, 503,
        // 200 the third request is thus the one that receives kStored.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            f.server.enqueue("POST", kUpload,
                             LocalHttpServer::Reply::json(statuses.at(i), i + 1 == statuses.size() ? lastBody : "{}"));
        // The temporary document lives until the end of this full expression, and so until await()
        // has returned.
        const auto result = f.await(f.service->uploadDocument(*document()));
        QCOMPARE(f.server.requestCount(), requests);
        if (expected == u"OK"_s) {
            QVERIFY(result);
            // The two retries waited 300 ms and then 600 ms, the same steps as for a failed
            // connect.
            QCOMPARE(f.scheduler.delays, (QList<int>{300, 600}));
            return;
        }
        QVERIFY(!result);
        QCOMPARE(failureCode(result.error()), expected);
        if (expected == u"UNKNOWN"_s)
            QCOMPARE(result.error().message(), u"Plan limit"_s);
    }

    void uploadWithoutKey()
    {
        Fixture f;
        // reset() leaves no key at all, which fails before anything is sent.
        f.key.reset();
        const auto result = f.await(f.service->uploadDocument(*document()));
        QVERIFY(!result);
        QCOMPARE(failureCode(result.error()), u"AUTH_REQUIRED"_s);
        QCOMPARE(f.server.requestCount(), 0);
        // An empty key is sent as it is.
        f.key = QString();
        f.server.setReply("POST", kUpload, LocalHttpServer::Reply::json(200, kStored));
        QVERIFY(f.await(f.service->uploadDocument(*document())));
        QCOMPARE(f.server.requests().first().header("X-Scrivlet-Key"), QByteArray());
    }

    // ---- Autocomplete ----

    void autocompleteNeedsTheSwitchAndAnAccount()
    {
        Fixture f;
        AppSettings::shared().setEnableAutocomplete(false);
        f.connection.setUser(TessaramindUser{});
        auto result = f.await(f.service->getAutocompleteSuggestions(u"a"_s, u"b"_s, u"auto"_s, u"neutral"_s));
        QCOMPARE(failureCode(result.error()), u"FEATURE_UNAVAILABLE"_s);
        AppSettings::shared().setEnableAutocomplete(true);
        f.connection.setUser(std::nullopt);
        result = f.await(f.service->getAutocompleteSuggestions(u"a"_s, u"b"_s, u"auto"_s, u"neutral"_s));
        QCOMPARE(failureCode(result.error()), u"FEATURE_UNAVAILABLE"_s);
        f.connection.setUser(TessaramindUser{});
        // The switch is on and a user is set again at this point, so the key is all that is
        // missing.
        f.key.reset();
        result = f.await(f.service->getAutocompleteSuggestions(u"a"_s, u"b"_s, u"auto"_s, u"neutral"_s));
        QCOMPARE(failureCode(result.error()), u"AUTH_REQUIRED"_s);
        QCOMPARE(f.server.requestCount(), 0);
    }

    void autocompleteCutsGraphemes_data()
    {
        QTest::addColumn<QString>("unit"); // one user-perceived character
        QTest::newRow("ascii") << u"a"_s;
        // Three emoji joined by two zero-width joiners: 8 UTF-16 units that a reader sees as one
        // character. A cut by units could split it.
        QTest::newRow("family emoji") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        // A letter and a combining accent, 2 units that must stay together.
        QTest::newRow("e with accent") << u"e\u0301"_s;
    }
    // Shows that the cursor position and both context limits count user-perceived characters, not
    // UTF-16 units. The same numbers must therefore come out for every unit in the table, whether
    // it is 1, 2 or 8 units long.
    void autocompleteCutsGraphemes()
    {
        QFETCH(QString, unit);
        Fixture f;
        AppSettings::shared().setEnableAutocomplete(true);
        f.connection.setUser(TessaramindUser{});
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, kSuggestions));
        // X plus 2499 units makes 2500 characters, of which the last 2000 are sent, so the X at
        // the far end is lost. On the other side the first 500 of 601 are sent, and the Y is lost.
        const QString before = u"X"_s + unit.repeated(2499);
        const QString after = unit.repeated(600) + u"Y"_s;
        const auto result = f.await(f.service->getAutocompleteSuggestions(before, after, u"auto"_s, u"neutral"_s));
        QVERIFY(result);
        const auto request = f.server.requests().first();
        const QJsonObject body = bodyOf(request);
        // The position is counted before the context is cut, so it is 2500 and not 2000.
        QCOMPARE(body.value(u"cursorPosition"_s).toInteger(), 2500);
        QCOMPARE(body.value(u"contextBefore"_s).toString(), unit.repeated(2000));
        QCOMPARE(body.value(u"contextAfter"_s).toString(), unit.repeated(500));
        QCOMPARE(body.value(u"language"_s).toString(), u"auto"_s);
        QCOMPARE(body.value(u"tone"_s).toString(), u"neutral"_s);
        // The five keys read above and documentId make six, so a key added to the request has to
        // be added here too.
        QCOMPARE(body.keys().size(), 6);
        QVERIFY(request.body.startsWith("{\"documentId\":\""));
        QCOMPARE(clientHeaders(request), (QList<QByteArray>{"content-type", "x-scrivlet-key"}));
    }

    void autocompleteSuggestionsAndQuota()
    {
        Fixture f;
        AppSettings::shared().setEnableAutocomplete(true);
        f.connection.setUser(TessaramindUser{});
        // A quota that is already known, with numbers unlike those of the reply and with a top-up
        // entry that the reply lacks.
        QuotaInfo previous;
        previous.used = 1;
        previous.limit = 50;
        previous.topUp = TokenTopUpInfo{true, u"https://example.invalid/top-up"_s, 0.05, u"EUR"_s, std::nullopt};
        f.connection.setQuota(previous);
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, kSuggestions));
        const auto result =
            f.await(f.service->getAutocompleteSuggestions(QString(), QString(), u"auto"_s, u"neutral"_s));
        QVERIFY(result);
        QVERIFY(!result->isFallback());
        QCOMPARE(result->suggestions.size(), 2);
        QCOMPARE(result->suggestions.at(1), (AutocompleteSuggestion{u"s2"_s, u"## Next"_s, 0.5, u"heading"_s}));
        // The reply replaces the numbers, 1 of 50 becoming 11 of 100, but the top-up entry it does
        // not mention is kept.
        QCOMPARE(f.connection.quota()->used, 11);
        QCOMPARE(f.connection.quota()->limit, 100);
        QCOMPARE(f.connection.quota()->topUp, previous.topUp);
        QCOMPARE(bodyOf(f.server.requests().first()).value(u"cursorPosition"_s).toInteger(), 0);

        // Each call has a document id of its own.
        QVERIFY(f.await(f.service->getAutocompleteSuggestions(QString(), QString(), u"auto"_s, u"neutral"_s)));
        QVERIFY(bodyOf(f.server.requests("POST", kAutocomplete).at(0)).value(u"documentId"_s)
                != bodyOf(f.server.requests("POST", kAutocomplete).at(1)).value(u"documentId"_s));
    }

    void autocompleteFallback_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("quota exhausted") << QByteArray(R"({"fallback":true,"reason":"quota_exhausted"})")
                                         << u"quota_exhausted"_s;
        // The reason is used even though the body has no fallback flag; it is the 503 status that
        // makes this a fallback.
        QTest::newRow("provider down") << QByteArray(R"({"reason":"provider_down"})") << u"provider_down"_s;
        // A body that cannot be read, like one without a reason, gives the reason "unavailable".
        QTest::newRow("not JSON") << QByteArray("Service Unavailable") << u"unavailable"_s;
        QTest::newRow("no reason") << QByteArray(R"({"fallback":true})") << u"unavailable"_s;
    }
    // When the service stays unavailable, the caller gets a successful result without suggestions
    // that carries a reason, and the same reason is posted on the command bus. Callers must look
    // at the reason to tell this from a plain empty answer.
    void autocompleteFallback()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        Fixture f;
        AppSettings::shared().setEnableAutocomplete(true);
        f.connection.setUser(TessaramindUser{});
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::make(503, body));
        QStringList posted;
        QObject context;
        CommandBus::shared().observe(u"scrivletAutocompleteFallback"_s, &context, [&](const CommandNotification& n) {
            posted << n.userInfo.value(u"reason"_s).toString();
        });
        const auto result = f.await(f.service->getAutocompleteSuggestions(u"a"_s, QString(), u"auto"_s, u"neutral"_s));
        QVERIFY(result);
        QVERIFY(result->suggestions.isEmpty());
        // Told apart from an empty answer, so that it is not kept as one.
        QCOMPARE(result->fallbackReason, std::optional(reason));
        // Waits for the notification, as it need not have been delivered by the time the result is
        // there.
        QVERIFY(waitUntil([&] { return !posted.isEmpty(); }));
        QCOMPARE(posted, QStringList{reason});
        // Autocomplete is tried twice, not three times as an upload is. The one reply set above
        // serves both requests.
        QCOMPARE(f.server.requests("POST", kAutocomplete).size(), 2);
    }

    void autocompleteOtherStatuses_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArray>("lastBody");
        QTest::addColumn<QString>("expected");
        // The second attempt succeeds, so the 503 before it leaves no trace: no fallback is posted
        // and the suggestions are returned.
        QTest::newRow("503 then 200") << QList<int>{503, 200} << kSuggestions << u"OK"_s;
        // A 429 is also tried a second time, but it ends as an error and not as a fallback.
        QTest::newRow("429 twice") << QList<int>{429, 429} << QByteArray() << u"QUOTA_RATE_LIMIT"_s;
        // The body gives a reason and no message, and the outcome is UNKNOWN, unlike an upload's
        // 403 without a message.
        QTest::newRow("403") << QList<int>{403} << QByteArray(R"({"reason":"plan"})") << u"UNKNOWN"_s;
        QTest::newRow("404") << QList<int>{404} << QByteArray() << u"SYNC_SERVER"_s;
        // The quota is a required part of a successful reply, even when the list of suggestions is
        // empty.
        QTest::newRow("200 without quota") << QList<int>{200} << QByteArray(R"({"suggestions":[]})") << u"DECODING"_s;
    }
    // Covers the outcomes that must not turn into a fallback. The observer counts notifications,
    // and that count has to stay at 0 in every row, including the one that succeeds on its second
    // attempt.
    void autocompleteOtherStatuses()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, lastBody);
        QFETCH(QString, expected);
        Fixture f;
        AppSettings::shared().setEnableAutocomplete(true);
        f.connection.setUser(TessaramindUser{});
        for (qsizetype i = 0; i < statuses.size(); ++i)
            f.server.enqueue("POST", kAutocomplete,
                             LocalHttpServer::Reply::json(statuses.at(i), i + 1 == statuses.size() ? lastBody : "{}"));
        QSignalSpy quota(&f.connection, &PlatformConnection::quotaChanged);
        int fallbacks = 0;
        QObject context;
        CommandBus::shared().observe(u"scrivletAutocompleteFallback"_s, &context,
                                     [&](const CommandNotification&) { ++fallbacks; });
        const auto result = f.await(f.service->getAutocompleteSuggestions(u"a"_s, QString(), u"auto"_s, u"neutral"_s));
        // As many requests as statuses: 503 and 429 were sent again once, 403, 404 and the
        // unreadable 200 were not.
        QCOMPARE(f.server.requests("POST", kAutocomplete).size(), statuses.size());
        // Gives a notification that is still under way time to arrive before the count is read.
        QTest::qWait(5);
        QCOMPARE(fallbacks, 0);
        if (expected == u"OK"_s) {
            QVERIFY(result);
            QCOMPARE(result->suggestions.size(), 2);
            return;
        }
        QVERIFY(!result);
        QCOMPARE(failureCode(result.error()), expected);
        // A failed call leaves the known quota alone, also when the status was 200 and the body
        // could not be decoded.
        QCOMPARE(quota.count(), 0);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformDocuments)
} // namespace tst_platformdocuments
#include "tst_platformdocuments.moc"
