/*
 * Checks SkillCatalog from the reply bytes up to the typed result: the skill list, manifest
 * downloads and remote runs. Most tests go through a Fixture, which joins the loopback server, the
 * service and the catalogue under a chosen connection state; one case scripts the transport
 * directly to produce failures a server reply cannot. The data tables vary one thing at a time in
 * an otherwise good reply, status or state. The interface language is shared between tests and is
 * set again before each of them.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/platformdebuglog.h"
#include "platform/skillcatalog.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_skillcatalog {

using namespace Qt::StringLiterals;

namespace {
const QByteArray kSkills = "/scrivlet/v1/skills";
// The tests cut and replace pieces of this text byte for byte, so a change in its spacing or key
// order must be repeated in the patterns of listDecoding_data.
const QByteArray kItem = R"({"id":"s1","slug":"summary","title":"Summary","tags":["write"],"version":2,
    "runner_version":"1","description":null,"manifest":{"type":"prompt","permissions":["clipboard","file_read"]}})";
// This body fills the optional members too, and manifestDecoding checks their values only when it
// is served unchanged.
const QByteArray kManifest = R"({"format_version":"1","skill":{"id":"s1","slug":"summary","title":"Summary",
    "version":2,"body_md":"Body"},"manifest":{"type":"chain","inputs":[{"name":"text","type":"string",
    "required":true,"default":"x"}],"outputs":[{"name":"out","type":"markdown"}],"variables":{"tone":"dry"},
    "prompt_template":"P","system_prompt":"S"},"downloaded_at":null})";
// Stands in when an error holds no platform error, so that a comparison fails with a readable
// mismatch instead of reading an empty optional.
const TessaramindError kNone = TessaramindError::unknown(u"(not a platform error)"_s);

// QByteArray::replace changes the array in place, hence the copy. It replaces each occurrence, and
// a pattern that does not occur leaves the body unchanged.
QByteArray replaced(const QByteArray& json, const QByteArray& from, const QByteArray& to)
{
    QByteArray copy = json;
    return copy.replace(from, to);
}
} // namespace

// The skill list, manifest downloads and remote runs: strict reading, the connection
// rules and the single, unrepeated run request.
class TestSkillCatalog : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        // The catalogue is built from the service in the base class. As a member of the derived
        // struct it is destroyed before the base, so the service outlives it.
        std::unique_ptr<SkillCatalog> skills;
        explicit Fixture(PlatformConnectionState state = PlatformConnectionState::connected())
            : PlatformServerKit(u"secret-key"_s)
        {
            // The state is in place before a test can make a call, because the catalogue decides
            // by it whether to send anything.
            connection.setConnectionState(state);
            skills = std::make_unique<SkillCatalog>(*service);
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // Runs before each test function and each data row. Some tests switch the language and do not
    // switch it back, so this is what keeps them apart.
    void init() { L10n::setOverrideLanguage(AppLanguage::en); }

    void listDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        const QByteArray list = "{\"skills\":[" + kItem + "],\"total\":1}";
        QTest::newRow("complete") << list << true;
        // The pattern starts at the comma before "manifest", which keeps the remaining JSON valid.
        // The manifest is optional, so the item still reads.
        QTest::newRow("no manifest") << replaced(
            list, ",\"manifest\":{\"type\":\"prompt\",\"permissions\":[\"clipboard\",\"file_read\"]}", "")
                                     << true;
        QTest::newRow("empty list") << QByteArray(R"({"skills":[],"total":0})") << true;
        QTest::newRow("missing tags") << replaced(list, "\"tags\":[\"write\"],", "") << false;
        // A null list of tags is refused just like a missing one, whereas the null "description"
        // in the same item is accepted.
        QTest::newRow("null tags") << replaced(list, "[\"write\"]", "null") << false;
        QTest::newRow("tag that is no string") << replaced(list, "[\"write\"]", "[1]") << false;
        // An unknown type or permission fails the whole list; the value is neither dropped nor
        // replaced by a default.
        QTest::newRow("unknown runner type") << replaced(list, "\"prompt\"", "\"script\"") << false;
        QTest::newRow("unknown permission") << replaced(list, "\"file_read\"", "\"camera\"") << false;
        QTest::newRow("camel-case key is not matched") << replaced(list, "runner_version", "runnerVersion") << false;
        // "total" is required even though the items themselves are complete.
        QTest::newRow("missing total") << replaced(list, ",\"total\":1", "") << false;
        // The version has to be a whole number; 2.5 is not rounded.
        QTest::newRow("fractional version") << replaced(list, "\"version\":2", "\"version\":2.5") << false;
        QTest::newRow("bare array") << "[" + kItem + "]" << false;
    }
    void listDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        Fixture f;
        f.server.setReply("GET", kSkills, LocalHttpServer::Reply::json(200, body));
        const auto listed = f.await(f.skills->fetchSkillList());
        QCOMPARE(bool(listed), reads);
        if (!reads) {
            // An unreadable body is reported as a reading failure and not as a platform error,
            // which tells it apart from a bad status.
            QVERIFY(!listed.error().isPlatformError());
            return;
        }
        // The "empty list" row reads successfully but has no first item to inspect.
        if (listed->isEmpty())
            return;
        const RemoteSkillListItem& item = listed->first();
        QCOMPARE(item.slug, u"summary"_s);
        QCOMPARE(item.tags, QStringList{u"write"_s});
        QCOMPARE(item.version, 2);
        QCOMPARE(item.runnerVersion, u"1"_s);
        QVERIFY(!item.description);
        // One row removes the manifest, so its permissions are compared only where it is present.
        // They keep the order of the reply.
        if (item.manifest)
            QCOMPARE(*item.manifest->permissions,
                     (QList<SkillPermission>{SkillPermission::clipboard, SkillPermission::fileRead}));
    }

    void manifestDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::newRow("complete") << kManifest << true;
        QTest::newRow("script runner") << replaced(kManifest, "\"chain\"", "\"script\"") << false;
        QTest::newRow("variable that is no string") << replaced(kManifest, "\"dry\"", "3") << false;
        QTest::newRow("input without required") << replaced(kManifest, "\"required\":true,", "") << false;
        QTest::newRow("missing skill") << QByteArray(R"({"format_version":"1","manifest":{"type":"tool"}})") << false;
        // Leaves out "body_md", "downloaded_at" and the manifest members other than "type", which
        // shows that all of these are optional.
        QTest::newRow("minimal") << QByteArray(
            R"({"format_version":"1","skill":{"id":"a","slug":"b","title":"c","version":1},
                             "manifest":{"type":"tool"}})")
                                 << true;
    }
    void manifestDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        Fixture f;
        f.server.setReply("GET", "/scrivlet/v1/skills/s1/manifest", LocalHttpServer::Reply::json(200, body));
        const auto manifest = f.await(f.skills->downloadSkillManifest(u"s1"_s));
        QCOMPARE(bool(manifest), reads);
        // The "minimal" row reads as well but has no inputs or variables, so the optionals below
        // may be dereferenced only for the full body.
        if (manifest && body == kManifest) {
            QCOMPARE(manifest->skill.bodyMd, std::optional<QString>(u"Body"_s));
            QCOMPARE(manifest->manifest.type, SkillType::chain);
            QCOMPARE(manifest->manifest.inputs->first().defaultValue, std::optional<QString>(u"x"_s));
            QCOMPARE(manifest->manifest.variables->value(u"tone"_s), u"dry"_s);
            QCOMPARE(manifest->manifest.systemPrompt, std::optional<QString>(u"S"_s));
            // A null "downloaded_at" reads as absent.
            QVERIFY(!manifest->downloadedAt);
        }
    }

    void listAndManifestStatuses()
    {
        Fixture f;
        // Two replies are queued because the call makes two attempts. With both used up, the
        // standing reply set below answers the next call.
        f.server.enqueue("GET", kSkills, LocalHttpServer::Reply::make(503));
        f.server.enqueue("GET", kSkills, LocalHttpServer::Reply::make(503));
        QCOMPARE(f.await(f.skills->fetchSkillList()).error().platformError().value_or(kNone),
                 TessaramindError::serverError());
        QCOMPARE(f.server.requestCount(), 2); // one retry
        // A 403 means that the feature is not available, whatever message its body carries.
        f.server.setReply("GET", kSkills, LocalHttpServer::Reply::json(403, R"({"message":"not read"})"));
        QCOMPARE(f.await(f.skills->fetchSkillList()).error().platformError().value_or(kNone),
                 TessaramindError::featureNotAvailable());

        // The identifier "a/../b" must arrive as a single encoded segment. Sent raw, it would
        // address a different path.
        const QByteArray manifest = "/scrivlet/v1/skills/a%2F..%2Fb/manifest";
        f.server.setReply("GET", manifest, LocalHttpServer::Reply::make(404));
        QCOMPARE(f.await(f.skills->downloadSkillManifest(u"a/../b"_s)).error().platformError().value_or(kNone),
                 TessaramindError::documentNotFound());
        QCOMPARE(f.server.requests().last().path, manifest);
        f.server.setReply("GET", manifest, LocalHttpServer::Reply::make(403));
        QCOMPARE(f.await(f.skills->downloadSkillManifest(u"a/../b"_s)).error().platformError().value_or(kNone),
                 TessaramindError::featureNotAvailable());
        // Only the status differs from the cases above: a 201 is no success here but a server
        // error.
        f.server.setReply("GET", manifest, LocalHttpServer::Reply::make(201));
        QCOMPARE(f.await(f.skills->downloadSkillManifest(u"a/../b"_s)).error().platformError().value_or(kNone),
                 TessaramindError::serverError());
    }

    // The list and manifests need connected or quota warning; a run needs connected.
    void connectionRules_data()
    {
        QTest::addColumn<PlatformConnectionState>("state");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("runs");
        QTest::newRow("connected") << PlatformConnectionState::connected() << true << true;
        // The row that separates the two rules: the list and manifests are still fetched, but a
        // run is refused.
        QTest::newRow("quota warning") << PlatformConnectionState::quotaWarning(0.05) << true << false;
        QTest::newRow("connecting") << PlatformConnectionState::connecting() << false << false;
        QTest::newRow("disconnected") << PlatformConnectionState::disconnected() << false << false;
        QTest::newRow("error") << PlatformConnectionState::failed(TessaramindError::networkError()) << false << false;
    }
    void connectionRules()
    {
        QFETCH(PlatformConnectionState, state);
        QFETCH(bool, listed);
        QFETCH(bool, runs);
        Fixture f(state);
        f.server.setReply("GET", kSkills, LocalHttpServer::Reply::json(200, R"({"skills":[],"total":0})"));
        // Each call has a good reply waiting, so a refusal can come only from the connection state
        // and not from the server.
        f.server.setReply("GET", "/scrivlet/v1/skills/s1/manifest", LocalHttpServer::Reply::json(200, kManifest));
        f.server.setReply("POST", "/scrivlet/v1/skills/summary/run",
                          LocalHttpServer::Reply::json(200, R"({"markdown":"## Done"})"));

        const auto list = f.await(f.skills->fetchSkillList());
        const auto manifest = f.await(f.skills->downloadSkillManifest(u"s1"_s));
        QCOMPARE(bool(list), listed);
        QCOMPARE(bool(manifest), listed);
        if (!listed) {
            // The refused list and manifest calls give the fixed "not authenticated" error, while
            // a refused run gives an unknown error with a translated text.
            QCOMPARE(list.error().platformError().value_or(kNone), TessaramindError::notAuthenticated());
            QCOMPARE(manifest.error().platformError().value_or(kNone), TessaramindError::notAuthenticated());
        }
        // The refusal is worded in German in the German interface.
        L10n::setOverrideLanguage(AppLanguage::de);
        const auto run = f.await(f.skills->runSkill(u"summary"_s, {}));
        QCOMPARE(bool(run), runs);
        if (runs)
            QCOMPARE(*run, u"## Done"_s);
        else
            QCOMPARE(run.error().platformError().value_or(kNone),
                     TessaramindError::unknown(u"Nicht mit Tessaramind verbunden."_s));
        QCOMPARE(f.server.requests("POST", "/scrivlet/v1/skills/summary/run").size(), runs ? 1 : 0);
        // Refused calls never reach the server. Connected makes 2 + 1 = 3 requests, the quota
        // warning 2 + 0 = 2, and the other states none.
        QCOMPARE(f.server.requestCount(), (listed ? 2 : 0) + (runs ? 1 : 0));
    }

    void runRequest()
    {
        Fixture f;
        // The space in the slug must arrive as %20 for this reply to match. The quota headers are
        // there so that the check at the end of the request part has something to ignore.
        f.server.setReply("POST", "/scrivlet/v1/skills/my%20skill/run",
                          LocalHttpServer::Reply::json(200, R"({"markdown":"text"})",
                                                       {{"X-Quota-Limit", "100"}, {"X-Quota-Remaining", "1"}}));
        const QMap<QString, QString> context{{u"template_id"_s, u"recipe"_s}, {u"body"_s, u"Soup"_s}};
        QCOMPARE(*f.await(f.skills->runSkill(u"my skill"_s, context)), u"text"_s);

        const auto request = f.server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // A run carries the account key in "X-License-Key"; the loop below makes sure that
        // "X-Scrivlet-Key" is not sent as well.
        QCOMPARE(request.header("X-License-Key"), QByteArray("secret-key"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        for (const char* absent :
             {"X-Scrivlet-Key", "X-Scrivlet-Version", "X-Scrivlet-Platform", "X-Scrivlet-Arch", "Accept"})
            QVERIFY2(!request.hasHeader(QByteArray(absent)), absent);
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject returns its keys sorted, so this shows which members exist and not the order
        // they were sent in.
        QCOMPARE(body.keys(), (QStringList{u"context"_s, u"marker_map"_s, u"template_id"_s}));
        // The template identifier is taken from the context entry of the same name and sent as a
        // member of its own.
        QCOMPARE(body.value(u"template_id"_s).toString(), u"recipe"_s);
        // toString() also gives an empty string for a missing member, so the key list above is
        // what proves that "marker_map" was sent.
        QCOMPARE(body.value(u"marker_map"_s).toString(), QString());
        QCOMPARE(body.value(u"context"_s).toObject().value(u"body"_s).toString(), u"Soup"_s);
        // The body is compact JSON; an indented one would contain line breaks.
        QVERIFY(!request.body.contains('\n'));
        // The run's reply does not move the quota.
        QVERIFY(!f.connection.quotaRemaining());
        // With 1 of 100 left in the reply headers, the state still stays connected and does not
        // turn into a quota warning.
        QCOMPARE(f.connection.connectionState(), PlatformConnectionState::connected());

        // An empty context still sends both members, as empty strings.
        QCOMPARE(SkillCatalog::runRequestBody({}), QByteArray(R"({"context":{},"marker_map":"","template_id":""})"));
    }

    void runIsNeverRepeated_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("503") << 503;
        QTest::newRow("429") << 429;
        QTest::newRow("404") << 404;
        // A 201 fails like the error statuses, because a run accepts only 200.
        QTest::newRow("201") << 201;
    }
    void runIsNeverRepeated()
    {
        QFETCH(int, status);
        Fixture f;
        // The reply stands for any number of requests, so a repeated run would be answered and
        // would show in the request count.
        f.server.setReply("POST", "/scrivlet/v1/skills/s/run", LocalHttpServer::Reply::make(status));
        const auto run = f.await(f.skills->runSkill(u"s"_s, {}));
        // The error text carries the status itself, for example "Skill-Endpunkt returned 429". No
        // status in the table gets an error of its own, not even 404.
        QCOMPARE(run.error().platformError().value_or(kNone),
                 TessaramindError::unknown(u"Skill-Endpunkt returned %1"_s.arg(status)));
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(f.scheduler.delays.isEmpty());
    }

    // A run's failure reads in the interface language; the status stays in it.
    void runFailureTexts_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("text");
        QTest::newRow("en: status") << AppLanguage::en << true << u"Skill-Endpunkt returned 503"_s;
        QTest::newRow("ru: status") << AppLanguage::ru << true << u"Адрес навыка вернул код 503"_s;
        // The rows without a connection never reach the server, so their text holds no status.
        QTest::newRow("de: not connected") << AppLanguage::de << false << u"Nicht mit Tessaramind verbunden."_s;
        QTest::newRow("fr: not connected") << AppLanguage::fr << false << u"Pas de connexion à Tessaramind."_s;
        QTest::newRow("it: not connected") << AppLanguage::it << false << u"Non connesso a Tessaramind."_s;
    }
    void runFailureTexts()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, connected);
        QFETCH(QString, text);
        Fixture f(connected ? PlatformConnectionState::connected() : PlatformConnectionState::disconnected());
        f.server.setReply("POST", "/scrivlet/v1/skills/s/run", LocalHttpServer::Reply::make(503));
        // The language is set before the run starts, so the error is already made under it.
        L10n::setOverrideLanguage(language);
        const auto run = f.await(f.skills->runSkill(u"s"_s, {}));
        QVERIFY(!run);
        QCOMPARE(run.error().message(), text);
        // The code stays "UNKNOWN" in each language and for both causes; only the message changes.
        QCOMPARE(run.error().platformError().value_or(kNone).code(), u"UNKNOWN"_s);
    }

    void runFailures()
    {
        {
            // The client never sends a run again, not even after a failure before sending.
            ScriptedTransport transport;
            // Transport, scheduler and connection are declared before the service, which gets
            // pointers to them. Locals are destroyed in reverse order, so they outlive it.
            ManualScheduler scheduler{true};
            PlatformConnection connection;
            connection.setConnectionState(PlatformConnectionState::connected());
            TessaramindService::Options options;
            options.transport = &transport;
            options.scheduler = &scheduler;
            options.connection = &connection;
            options.accountKey = [] { return std::optional<QString>(u"k"_s); };
            TessaramindService service(options);
            SkillCatalog skills(service);
            // The second outcome is a trap: if the run were sent again, it would succeed with
            // "late" and the expected network error would not appear.
            transport.outcomes = {TransportFailure{TransportFailure::Kind::failed, false, u"refused"_s},
                                  PlatformResponse{200, {}, R"({"markdown":"late"})"}};
            auto future = skills.runSkill(u"s"_s, {});
            QVERIFY(waitFor(future));
            QCOMPARE(future.result().error().platformError().value_or(kNone), TessaramindError::networkError());
            // Replaces the outcomes, including the success that was left unused. A reply that is
            // not HTTP has no status, so the text ends in 0.
            transport.outcomes = {TransportFailure{TransportFailure::Kind::notHttp, true, u"garbage"_s}};
            future = skills.runSkill(u"s"_s, {});
            QVERIFY(waitFor(future));
            QCOMPARE(future.result().error().platformError().value_or(kNone),
                     TessaramindError::unknown(u"Skill-Endpunkt returned 0"_s));
            // Two runs were started and two requests were made, one for each, with no delay
            // scheduled.
            QCOMPARE(transport.requests.size(), 2);
            QVERIFY(scheduler.delays.isEmpty());
        }
        Fixture f;
        // A 200 reply without a string "markdown" is the reader's failure.
        f.server.setReply("POST", "/scrivlet/v1/skills/s/run", LocalHttpServer::Reply::json(200, R"({"md":"x"})"));
        // The status is right and only the body is wrong, so this is a reading failure, as it is
        // for the skill list.
        QVERIFY(!f.await(f.skills->runSkill(u"s"_s, {})).error().isPlatformError());
        // A slug that is no path segment sends nothing.
        f.server.clearRequests();
        // Neither ".." nor an empty slug can stand as one path segment, so the run fails before a
        // request is built.
        QVERIFY(!f.await(f.skills->runSkill(u".."_s, {})));
        QVERIFY(!f.await(f.skills->runSkill(QString(), {})));
        QCOMPARE(f.server.requestCount(), 0);
        // Without an account key the run is sent without "X-License-Key"; an empty key is sent.
        f.key.reset();
        f.server.setReply("POST", "/scrivlet/v1/skills/s/run", LocalHttpServer::Reply::json(200, R"({"markdown":""})"));
        // Unlike creating or deleting a workspace, a run goes ahead without an account key.
        QVERIFY(f.await(f.skills->runSkill(u"s"_s, {})));
        QVERIFY(!f.server.requests().last().hasHeader("X-License-Key"));
        f.key = QString();
        QVERIFY(f.await(f.skills->runSkill(u"s"_s, {})));
        QVERIFY(f.server.requests().last().hasHeader("X-License-Key"));
    }

    void runWritesItsDebugLine()
    {
        QTemporaryDir state;
        // Both variables are set before the log is reset, so that it starts afresh with the
        // temporary folder and with logging turned on.
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        qputenv("QUILLMERE_DEBUG_LOG", "1");
        PlatformDebugLog::resetForTesting();
        {
            // The fixture is disconnected, so the line is written even for a run that is refused
            // and never sent.
            Fixture f(PlatformConnectionState::disconnected());
            f.await(f.skills->runSkill(u"recipe-helper"_s, {{u"template_id"_s, u"t"_s}, {u"body"_s, u"b"_s}}));
        }
        QFile file(PlatformDebugLog::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(u"]  runSkill: slug=recipe-helper contextKeys="_s), qPrintable(text));
        // Takes everything after the first "contextKeys=" to the end of the file, so the run's
        // line has to be the last one. trimmed() drops its line break.
        const QString keys = text.section(u"contextKeys="_s, 1).trimmed();
        const QStringList parts = keys.split(u',');
        // The names are compared as a set because their order in the line is not fixed here. An
        // exact match also shows that no context values follow them.
        QCOMPARE(QSet<QString>(parts.begin(), parts.end()), (QSet<QString>{u"template_id"_s, u"body"_s}));
        // "secret-key" is the account key the fixture uses; it must not appear anywhere in the
        // log.
        QVERIFY(!text.contains(u"secret-key"_s));
        // Logging is turned off and the log reset before the temporary folder is removed at the
        // end of the test, so later tests do not write there.
        qunsetenv("QUILLMERE_DEBUG_LOG");
        PlatformDebugLog::resetForTesting();
        qunsetenv("XDG_STATE_HOME");
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSkillCatalog)
} // namespace tst_skillcatalog
#include "tst_skillcatalog.moc"
