/*
 * Tests how a request is built, sent, retried and limited, how quota headers change the
 * connection, and what reaches the debug log. Most tests send through a Fixture, which joins a
 * local server, a scheduler that records waits, a connection and the service; the retry table
 * swaps in a scripted transport. Requests come from makeQuillmereRequest(), go through
 * sendWithRetry(), and end as a reply of whatever status or as a failure. The log tests change
 * environment variables of the whole process, so they reset the log after each change and clear
 * the variables at the end.
 */
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/platformdebuglog.h"
#include "platform/tessaramindservice.h"
#include "platformtestsupport.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformtransport {

using namespace Qt::StringLiterals;

namespace {

// The accented letter makes the header test show that the key is sent as UTF-8.
const QString kKey = u"key-\u00e9-secret-0123456789"_s;

// Headers that Qt's network stack adds on its own.
const QList<QByteArray> kStackHeaders = {"host",       "connection",    "accept-encoding", "accept-language",
                                         "user-agent", "content-length"};

// Leaves the headers the client itself set, in the order they arrived. Names are lower-cased
// because HTTP ignores their case, and so the result can be compared with a fixed list.
QList<QPair<QByteArray, QByteArray>> clientHeaders(const LocalHttpServer::Request& request)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : request.headers)
        if (!kStackHeaders.contains(name.toLower()))
            headers.append(qMakePair(name.toLower(), value));
    return headers;
}

PlatformResponse response(int status, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return PlatformResponse{status, std::move(headers), {}};
}

// The flag says whether the server may have seen the request. It decides whether a request that
// must not run twice may be tried again.
TransportFailure failure(bool mayHaveBeenSent, TransportFailure::Kind kind = TransportFailure::Kind::failed)
{
    TransportFailure f;
    f.kind = kind;
    f.mayHaveBeenSent = mayHaveBeenSent;
    return f;
}

} // namespace

// The request frame, the retrying send, the quota headers and the debug log.
class TestPlatformTransport : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are destroyed in reverse order, so the server, scheduler and connection outlive
        // the service that holds pointers to them.
        LocalHttpServer server;
        ManualScheduler scheduler{true};
        PlatformConnection connection;
        // Read through the callback below, so a test can change it after the service is built.
        std::optional<QString> key = kKey;
        std::unique_ptr<TessaramindService> service;
        // Without a transport the service uses its real network one and talks to the local server.
        explicit Fixture(TessaramindTransport* transport = nullptr)
        {
            // The server has to be listening before its address is handed to the service.
            server.listen();
            TessaramindService::Options options;
            options.transport = transport;
            options.scheduler = &scheduler;
            options.connection = &connection;
            // The callback keeps the fixture's own address, so a fixture must stay where it was
            // built.
            options.accountKey = [this] { return key; };
            options.siteRoot = server.url();
            service = std::make_unique<TessaramindService>(options);
        }
        PlatformResult<PlatformResponse> send(const PlatformRequest& request, int retries)
        {
            std::optional<PlatformResult<PlatformResponse>> result;
            service->sendWithRetry(request, retries, [&](PlatformResult<PlatformResponse> r) { result = r; });
            waitUntil([&] { return result.has_value(); });
            // If no result comes in time, the caller gets an unknown failure with the text "timed
            // out", so the test fails on its own checks instead of reading an empty optional.
            return result.value_or(std::unexpected(PlatformFailure(TessaramindError::unknown(u"timed out"_s))));
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // The client's own failure texts are read in English.
    void init() { L10n::setOverrideLanguage(AppLanguage::en); }

    void headerSets_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("contentType");
        QTest::newRow("GET") << QByteArray("GET") << false;
        QTest::newRow("POST") << QByteArray("POST") << true;
        QTest::newRow("DELETE") << QByteArray("DELETE") << true;
        // Methods are compared with their case, so "get" is not taken for GET and gets the content
        // type. It is also sent as written.
        QTest::newRow("lower-case get") << QByteArray("get") << true;
    }
    void headerSets()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, contentType);
        Fixture f;
        f.server.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(200, "{}"); });
        auto request = f.service->makeQuillmereRequest(u"/probe"_s, method);
        QVERIFY(request);
        const auto result = f.send(*request, 0);
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(f.server.requestCount(), 1);
        const auto sent = f.server.requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, QByteArray("/scrivlet/v1/probe"));
        // The order is part of the check, and a header the client adds beyond these makes the
        // comparison fail.
        QList<QPair<QByteArray, QByteArray>> expected = {
            {"x-scrivlet-key", kKey.toUtf8()}, {"x-scrivlet-version", TessaramindService::appVersion().toUtf8()},
            {"x-scrivlet-platform", "linux"},  {"x-scrivlet-arch", QSysInfo::currentCpuArchitecture().toUtf8()},
            {"accept", "application/json"},
        };
        if (contentType)
            expected.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        QCOMPARE(clientHeaders(sent), expected);
        // The version is fixed here, so raising it means changing this line too.
        QCOMPARE(TessaramindService::appVersion(), u"0.1.0"_s);
    }

    void queryItems()
    {
        Fixture f;
        // An item with an empty value is dropped, so "a" disappears. In "b" the characters & and =
        // are encoded, or they would split the value into more items.
        auto request =
            f.service->makeQuillmereRequest(u"/list"_s, "GET", {{u"a"_s, QString()}, {u"b"_s, u"x&y=z é"_s}});
        QVERIFY(request);
        QCOMPARE(request->url.toString(QUrl::FullyEncoded),
                 f.service->scrivletBaseURL() + u"/list?b=x%26y%3Dz%20%C3%A9"_s);
        request = f.service->makeQuillmereRequest(u"/list"_s, "GET", {{u"a"_s, QString()}, {u"c"_s, QString()}});
        QVERIFY(request);
        // When every item is dropped, the question mark goes as well.
        QVERIFY(!request->url.toString().contains(u'?'));
        QCOMPARE(request->timeoutMs, 60000);
    }

    void noAccountKeySendsNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void noAccountKeySendsNothing()
    {
        QFETCH(std::optional<QString>, key);
        Fixture f;
        f.key = key;
        const auto request = f.service->makeQuillmereRequest(u"/x"_s, "GET");
        // The request is already refused while it is being built, so there is nothing to send.
        QVERIFY(!request);
        QCOMPARE(request.error(), PlatformFailure(TessaramindError::notAuthenticated()));
        // A call that returns its result later has to report the same failure through that result.
        auto listing = f.service->listWorkspaceTree();
        QVERIFY(waitFor(listing));
        QCOMPARE(listing.result().error().platformError()->code(), u"AUTH_REQUIRED"_s);
        QCOMPARE(f.server.requestCount(), 0);
    }

    // The retry rule, on a scripted transport so every send and wait is counted exactly.
    void retryPolicy_data()
    {
        QTest::addColumn<bool>("idempotent");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QList<TransportOutcome>>("outcomes");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QList<int>>("waits");
        QTest::addColumn<QString>("outcome"); // a status, or an error code

        using L = QList<TransportOutcome>;
        // Retries are counted on top of the first send, so 2 allows three sends. The wait starts
        // at 300 and doubles each time: 300, 600, 1200.
        QTest::newRow("503 then 200") << true << 2 << L{response(503), response(200)} << 2 << QList<int>{300}
                                      << u"200"_s;
        // When the retries run out, the last reply is returned with its status 500. It is a
        // result, not a failure.
        QTest::newRow("three 500s") << true << 2 << L{response(500), response(500), response(500)} << 3
                                    << QList<int>{300, 600} << u"500"_s;
        // Three retries allow four sends, and 429, 502 and 504 are all worth a retry, like 500 and
        // 503.
        QTest::newRow("429 502 504 200") << true << 3 << L{response(429), response(502), response(504), response(200)}
                                         << 4 << QList<int>{300, 600, 1200} << u"200"_s;
        QTest::newRow("three transport failures") << true << 2 << L{failure(true), failure(true), failure(true)} << 3
                                                  << QList<int>{300, 600} << u"SYNC_NETWORK"_s;
        // An answer that is not HTTP is tried again like a lost connection, but ends with its own
        // text instead of the network error.
        QTest::newRow("not HTTP twice") << true << 1
                                        << L{failure(true, TransportFailure::Kind::notHttp),
                                             failure(true, TransportFailure::Kind::notHttp)}
                                        << 2 << QList<int>{300} << u"UNKNOWN:Invalid response"_s;
        QTest::newRow("404 is final") << true << 2 << L{response(404)} << 1 << QList<int>{} << u"404"_s;
        // With -1 retries not even the first send happens; the prepared 200 is left unused.
        QTest::newRow("negative retries") << true << -1 << L{response(200)} << 0 << QList<int>{} << u"SYNC_NETWORK"_s;
        // The server has answered, so the request may have taken effect, and the 201 waiting
        // behind it must not be fetched.
        QTest::newRow("not idempotent: 503 is final")
            << false << 1 << L{response(503), response(201)} << 1 << QList<int>{} << u"503"_s;
        // The connection failed after the request may have gone out, so a second send could do the
        // work twice.
        QTest::newRow("not idempotent: failure after sending")
            << false << 1 << L{failure(true), response(201)} << 1 << QList<int>{} << u"SYNC_NETWORK"_s;
        // Nothing had left yet, so a second send cannot repeat an effect, and the request is tried
        // again after the usual wait.
        QTest::newRow("not idempotent: failure before sending")
            << false << 1 << L{failure(false), response(201)} << 2 << QList<int>{300} << u"201"_s;
    }
    void retryPolicy()
    {
        QFETCH(bool, idempotent);
        QFETCH(int, retries);
        QFETCH(QList<TransportOutcome>, outcomes);
        QFETCH(int, sends);
        QFETCH(QList<int>, waits);
        QFETCH(QString, outcome);
        // Declared before the fixture, which holds a pointer to it.
        ScriptedTransport transport;
        transport.outcomes = outcomes;
        Fixture f(&transport);
        auto request = f.service->makeQuillmereRequest(u"/x"_s, idempotent ? "GET" : "POST");
        QVERIFY(request);
        // The flag follows from the method: a GET may be repeated and a POST may not.
        QCOMPARE(request->idempotent, idempotent);
        const auto result = f.send(*request, retries);
        QCOMPARE(transport.requests.size(), sends);
        QCOMPARE(f.scheduler.delays, waits);
        // One text stands for each kind of ending. An unknown failure adds its message, because
        // the fixture's own timeout has the same code and would otherwise pass for an invalid
        // response.
        QString got;
        if (result)
            got = QString::number(result->status);
        else if (result.error().platformError()->kind() == TessaramindError::Kind::unknown)
            got = u"UNKNOWN:"_s + result.error().message();
        else
            got = result.error().platformError()->code();
        QCOMPARE(got, outcome);
    }

    // Against the loopback server: a 503 then a 200 returns the 200, and only the final
    // reply's quota headers count.
    void serviceUnavailableThenOk()
    {
        Fixture f;
        f.server.enqueue(
            "GET", "/scrivlet/v1/x",
            LocalHttpServer::Reply::make(503, "busy", {{"X-Quota-Limit", "100"}, {"X-Quota-Remaining", "1"}}));
        f.server.enqueue("GET", "/scrivlet/v1/x", LocalHttpServer::Reply::json(200, "{\"ok\":true}"));
        const auto result = f.send(*f.service->makeQuillmereRequest(u"/x"_s, "GET"), 2);
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->body, QByteArray("{\"ok\":true}"));
        QCOMPARE(f.server.requestCount(), 2);
        QCOMPARE(f.scheduler.delays, QList<int>{300});
        // The 503 carried a limit of 100 and 1 remaining. Both stay unset because that reply was
        // replaced by the 200, which had no quota headers.
        QVERIFY(!f.connection.quotaLimit());
        QVERIFY(!f.connection.quotaRemaining());

        // Three 500s: the last is returned and its headers are absorbed.
        f.server.clearRequests();
        // The scheduler keeps adding to its list, so it is emptied before the waits of the second
        // part are counted.
        f.scheduler.delays.clear();
        // The replies carry 0, 1 and 2 as the used quota, so the 2 expected below can just come
        // from the last one.
        for (int i = 0; i < 3; ++i)
            f.server.enqueue("GET", "/scrivlet/v1/y",
                             LocalHttpServer::Reply::make(500, {}, {{"X-Quota-Used", QByteArray::number(i)}}));
        const auto last = f.send(*f.service->makeQuillmereRequest(u"/y"_s, "GET"), 2);
        QVERIFY(last);
        QCOMPARE(last->status, 500);
        QCOMPARE(f.server.requestCount(), 3);
        QCOMPARE(f.scheduler.delays, (QList<int>{300, 600}));
        QCOMPARE(f.connection.quotaUsed(), std::optional<qint64>(2));
    }

    // A refused connection happens before anything is sent, so even a request that must
    // not be sent twice is tried again; the real network transport says so.
    void refusedConnectionIsRetriedForAnyRequest()
    {
        Fixture f;
        // The service keeps the address, but nobody listens there any more, so the connection is
        // refused.
        f.server.close();
        auto created = f.service->createRepository(u"Notes"_s, true);
        QVERIFY(waitFor(created));
        QCOMPARE(created.result().error().platformError()->code(), u"SYNC_NETWORK"_s);
        // The closed server cannot count requests, so the recorded waits do: one wait means one
        // further try.
        QCOMPARE(f.scheduler.delays, QList<int>{300});
    }

    // A reply body past the request's limit is dropped, not read into memory, and is not
    // asked for again; a reply within the limit comes through whole.
    void oversizedRepliesAreRefused_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("accepted");
        // The limit itself is still allowed: 4096 bytes pass and 4097 do not.
        QTest::newRow("within") << qint64(4096) << 4096 << true;
        QTest::newRow("one byte over") << qint64(4096) << 4097 << false;
        // The body is 65536 bytes larger than the default limit.
        QTest::newRow("default limit passed") << PlatformRequest::defaultMaxResponseBytes
                                              << int(PlatformRequest::defaultMaxResponseBytes + 65536) << false;
    }

    void oversizedRepliesAreRefused()
    {
        QFETCH(qint64, limit);
        QFETCH(int, bodySize);
        QFETCH(bool, accepted);
        Fixture f;
        f.server.setReply("GET", "/scrivlet/v1/big", LocalHttpServer::Reply::json(200, QByteArray(bodySize, 'x')));
        PlatformRequest request = *f.service->makeQuillmereRequest(u"/big"_s, "GET");
        request.maxResponseBytes = limit;
        // Two retries are allowed, so the single request counted below shows that the client chose
        // to stop.
        const auto result = f.send(request, 2);
        QCOMPARE(result.has_value(), accepted);
        if (accepted) {
            QCOMPARE(result->body.size(), bodySize);
            return;
        }
        QCOMPARE(result.error().message(), u"Response too large"_s);
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(f.scheduler.delays.isEmpty());
    }

    // A reply whose connection breaks off before its body is complete is a failure,
    // never a success with part of the body; a request that may be sent again is.
    void aBodyCutShortIsAFailure_data()
    {
        QTest::addColumn<bool>("idempotent");
        QTest::addColumn<int>("requests");
        QTest::newRow("idempotent: asked again") << true << 2;
        QTest::newRow("not idempotent: final") << false << 1;
    }

    void aBodyCutShortIsAFailure()
    {
        QFETCH(bool, idempotent);
        QFETCH(int, requests);
        Fixture f;
        // The header promises 4000 bytes, the body has 10, and the connection is then closed. That
        // gap is how the client can tell that the reply is incomplete.
        LocalHttpServer::Reply cut = LocalHttpServer::Reply::json(200, R"({"notes":[)", {{"Content-Length", "4000"}});
        cut.closeAfter = true;
        // The reply stays in place, so a second request is cut short as well and the call still
        // fails.
        f.server.setReply("GET", "/scrivlet/v1/cut", cut);
        PlatformRequest request = *f.service->makeQuillmereRequest(u"/cut"_s, "GET");
        // Overrides the flag a GET starts with, so both rows use the same path and differ in
        // nothing else.
        request.idempotent = idempotent;
        const auto result = f.send(request, 1);
        QVERIFY2(!result, result ? result->body.constData() : "");
        QCOMPARE(result.error().platformError()->code(), u"SYNC_NETWORK"_s);
        QCOMPARE(f.server.requestCount(), requests);
    }

    void quotaHeadersMoveTheState()
    {
        Fixture f;
        // Quota headers act on a connected client; the next test shows that they leave other
        // states alone.
        f.connection.setConnectionState(PlatformConnectionState::connected());
        const auto reply = [&](QList<QPair<QByteArray, QByteArray>> headers) {
            f.server.enqueue("GET", "/scrivlet/v1/q", LocalHttpServer::Reply::json(200, "{}", headers));
            QVERIFY(f.send(*f.service->makeQuillmereRequest(u"/q"_s, "GET"), 0));
        };
        // The two names are spelled in different case and both count. 5 of 100 is 0.05, which is
        // low enough for a warning.
        reply({{"X-Quota-Limit", "100"}, {"x-quota-remaining", "5"}});
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::quotaWarning(0.05));
        // The limit of 100 is remembered from the reply before, so the ratio is now 0.08. The
        // state is still expected to equal the warning entered at 0.05.
        reply({{"X-Quota-Remaining", "8"}});
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::quotaWarning(0.05));
        // 10 of 100 is 0.1, which is enough to end the warning.
        reply({{"X-Quota-Remaining", "10"}});
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::connected());
        // A number followed by letters is not read, so the used quota stays unset.
        reply({{"X-Quota-Used", "12abc"}});
        QVERIFY(!f.connection.quotaUsed());
        reply({{"X-Quota-Used", "+7"}});
        QCOMPARE(f.connection.quotaUsed(), std::optional<qint64>(7));
        // With a limit of 0 there is no ratio to compute, and so no warning, although nothing
        // remains.
        reply({{"X-Quota-Limit", "0"}, {"X-Quota-Remaining", "0"}});
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::connected());
        QCOMPARE(f.connection.quotaRemainingRatio(), std::nullopt);
    }

    void quotaHeadersLeaveOtherStatesAlone_data()
    {
        QTest::addColumn<PlatformConnectionState>("state");
        QTest::newRow("disconnected") << PlatformConnectionState::disconnected();
        QTest::newRow("connecting") << PlatformConnectionState::connecting();
        QTest::newRow("error") << PlatformConnectionState::failed(TessaramindError::serverError());
    }
    void quotaHeadersLeaveOtherStatesAlone()
    {
        QFETCH(PlatformConnectionState, state);
        PlatformConnection connection;
        connection.setConnectionState(state);
        connection.absorbQuotaHeaders(
            PlatformResponse{200, {{"X-Quota-Limit", "100"}, {"X-Quota-Remaining", "1"}}, {}});
        QCOMPARE(connection.connectionState(), state);
        // The numbers are taken in even though the state stays put: 1 of 100 is 0.01, which would
        // be a warning on a connected client.
        QCOMPARE(connection.quotaRemainingRatio(), std::optional<double>(0.01));
        // A blank before the number is not a number.
        connection.absorbQuotaHeaders(PlatformResponse{200, {{"X-Quota-Used", " 7"}}, {}});
        QVERIFY(!connection.quotaUsed());
    }

    void debugLogSwitch_data()
    {
        QTest::addColumn<QString>("quillmere");
        QTest::addColumn<QString>("scrivlet");
        QTest::addColumn<bool>("on");
        // The value has to be exactly "1"; "true" and a 1 followed by a blank do not switch the
        // log on.
        QTest::newRow("quillmere 1") << u"1"_s << QString() << true;
        QTest::newRow("quillmere true") << u"true"_s << QString() << false;
        QTest::newRow("scrivlet 1") << QString() << u"1"_s << true;
        // One variable is enough, and a 0 in the other does not overrule it.
        QTest::newRow("quillmere 0, scrivlet 1") << u"0"_s << u"1"_s << true;
        QTest::newRow("neither") << QString() << QString() << false;
        QTest::newRow("1 with blank") << u"1 "_s << QString() << false;
    }
    void debugLogSwitch()
    {
        QFETCH(QString, quillmere);
        QFETCH(QString, scrivlet);
        QFETCH(bool, on);
        QProcessEnvironment environment;
        // A null string stands for a variable that is not set at all, which differs from one set
        // to an empty text.
        if (!quillmere.isNull())
            environment.insert(u"QUILLMERE_DEBUG_LOG"_s, quillmere);
        if (!scrivlet.isNull())
            environment.insert(u"SCRIVLET_DEBUG_LOG"_s, scrivlet);
        QCOMPARE(PlatformDebugLog::switchFromEnvironment(environment), on);
    }

    void debugLogOnAndOff()
    {
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        const QString path = PlatformDebugLog::filePath();
        // The path follows XDG_STATE_HOME, which keeps the log of this test inside the temporary
        // folder.
        QCOMPARE(path, state.path() + u"/quillmere/QuillmereDebug.log"_s);

        // Off: nothing is written.
        qputenv("QUILLMERE_DEBUG_LOG", "true");
        qunsetenv("SCRIVLET_DEBUG_LOG");
        PlatformDebugLog::resetForTesting();
        {
            // The inner block ends the fixture before the file is looked for, so lines written
            // while the service closes would count too.
            Fixture f;
            f.server.setReply("GET", "/scrivlet/v1/account", LocalHttpServer::Reply::json(200, "{\"tier\":\"pro\"}"));
            QVERIFY(waitFor(f.service->connect()));
        }
        QVERIFY(!QFile::exists(path));

        // On: lines are appended, the file is private, and no key or header is in it.
        qunsetenv("QUILLMERE_DEBUG_LOG");
        qputenv("SCRIVLET_DEBUG_LOG", "1");
        PlatformDebugLog::resetForTesting();
        {
            Fixture f;
            f.server.setReply("GET", "/scrivlet/v1/account", LocalHttpServer::Reply::json(200, "{\"tier\":\"pro\"}"));
            QVERIFY(waitFor(f.service->connect()));
            f.service->disconnect();
        }
        // The placeholders are filled in order, the number first and then the text, which gives
        // "count 3 of tree".
        PlatformDebugLog::write(u"count %d of %@"_s, {qint64(3), u"tree"_s});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        // Connecting and disconnecting have to leave at least two lines besides the one written
        // here.
        QVERIFY2(lines.size() >= 3, qPrintable(text));
        // A line is a time in UTC within brackets, a blank, and then some text. Every line must
        // match, so an entry broken over two lines would fail.
        static const QRegularExpression shape(u"^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\] \\S"_s);
        for (const QString& line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.last().endsWith(u"] count 3 of tree"_s));
        QVERIFY(!text.contains(kKey));
        // Searches for the beginning shared by the client's own header names, in any case.
        QVERIFY(!text.contains(u"X-Scrivlet"_s, Qt::CaseInsensitive));
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the bits for the file type and leaves the permissions: reading and
        // writing for the owner, nothing for others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
        // The folder also needs the execute bit for its owner, without which the file in it could
        // not be opened.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        qunsetenv("SCRIVLET_DEBUG_LOG");
        PlatformDebugLog::resetForTesting();
        qunsetenv("XDG_STATE_HOME");
    }

    void debugLogTightensAnOpenFile()
    {
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        qputenv("QUILLMERE_DEBUG_LOG", "1");
        PlatformDebugLog::resetForTesting();
        const QString path = PlatformDebugLog::filePath();
        // The test creates the folder and the file itself, so that the log finds a file it did not
        // make.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old line\n");
        old.close();
        // This gives 0604: others can read the file, which the log has to undo.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        // A single write must both tighten the permissions and add its line.
        PlatformDebugLog::write(u"next"_s);
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The old line is still first and a bracketed time follows it, so the log appended to the
        // file and did not replace it.
        QVERIFY(bytes.startsWith("old line\n["));
        qunsetenv("QUILLMERE_DEBUG_LOG");
        PlatformDebugLog::resetForTesting();
        qunsetenv("XDG_STATE_HOME");
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformTransport)
} // namespace tst_platformtransport
#include "tst_platformtransport.moc"
