/*
 * Runs the update checker against a local HTTPS server and compares the state it ends in, the
 * requests the server saw and the recorded check date. Most tests script a reply, point a fresh
 * checker at the server and go through check(), which waits for the end of the run. Version
 * comparison and the endpoint text are also tested directly, without a server. The server and the
 * application settings are shared by the tests, so init() puts both back to a known start each
 * time.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "updater/updatechecker.h"
#include "updater/updatenetwork.h"
#include "updater/versioncompare.h"
#include "updatertestkit.h"

namespace tst_updatechecker {

namespace {

using UpdateError = UpdateState::UpdateError;
using Reply = LocalHttpServer::Reply;

const QByteArray checkPath = "/api/v1/updates/check";

// An available update with a version, an address and a digest of 64 hex digits, the length of a
// SHA-256 in hex. The .invalid domain is reserved and never resolves.
UpdateResult offer(const QString& version)
{
    UpdateResult r;
    r.updateAvailable = true;
    r.version = version;
    r.downloadUrl = QStringLiteral("https://example.invalid/q.tar.gz");
    r.checksumSha256 = QString(64, u'a');
    return r;
}

} // namespace

// The update check against a local HTTPS server: what each answer does to the state,
// how versions compare, and when a check is refused for the interval.
class TestUpdateChecker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void requestCarriesThisProgram();
    void answers_data();
    void answers();
    void failuresReadInTheInterfaceLanguage_data();
    void failuresReadInTheInterfaceLanguage();
    void untrustedCertificateIsANetworkError();
    void versionCompare_data();
    void versionCompare();
    void interval_data();
    void interval();
    void firstCheckAndDisabledUpdates();
    void failedCheckStillCountsForTheInterval();
    void endpointText();

private:
    // Runs one check and waits for its end.
    bool check(UpdateChecker& checker, bool force, bool silent);
    void setConfig(bool enabled, qint64 hours);

    // Listens once for the whole run. Replies and recorded requests would carry over from test to
    // test, and the tests compare exact request counts, so init() clears both.
    LocalHttpServer m_server;
};

void TestUpdateChecker::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(UpdaterTestKit::listen(m_server));
}

// Qt Test calls this before each test function and again for each data row, so a language, an
// emptied certificate list or an interval set by one test does not reach the next.
void TestUpdateChecker::init()
{
    // The checker's own failure texts read in English unless a test sets a language.
    L10n::setOverrideLanguage(AppLanguage::en);
    m_server.clearReplies();
    m_server.clearRequests();
    UpdateNetwork::setAdditionalCaCertificatesForTesting({UpdaterTestKit::certificate().toPem()});
    setConfig(true, 24);
}

// Starts from a default UpdateConfig instead of the stored one, so a channel chosen by an earlier
// test is not carried along.
void TestUpdateChecker::setConfig(bool enabled, qint64 hours)
{
    UpdateConfig config;
    config.enabled = enabled;
    config.checkIntervalHours = hours;
    AppSettings::shared().setUpdateConfig(config);
}

bool TestUpdateChecker::check(UpdateChecker& checker, bool force, bool silent)
{
    // The spy has to exist before the check starts: a check that ends inside checkForUpdates() has
    // already emitted its signal, and wait() alone would then sit out the 15 seconds and report
    // failure.
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.checkForUpdates(force, silent);
    return !finished.isEmpty() || finished.wait(15000);
}

void TestUpdateChecker::requestCarriesThisProgram()
{
    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    checker.setCurrentVersionForTesting(QStringLiteral("1.4.2"));
    // Only the channel differs from the defaults, so this test relies on updates being enabled in
    // a default config; a disabled checker sends nothing.
    UpdateConfig config;
    config.channel = UpdateChannel::beta;
    AppSettings::shared().setUpdateConfig(config);
    m_server.setReply("POST", checkPath, Reply::json(200, R"({"update_available":false})"));

    QVERIFY(check(checker, true, false));
    const QList<LocalHttpServer::Request> requests = m_server.requests("POST", checkPath);
    QCOMPARE(requests.size(), 1);
    const LocalHttpServer::Request& request = requests.first();
    QVERIFY(request.tls);
    QCOMPARE(request.query, "locale=" + L10n::preferredPrefix().toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // Compact JSON, members in this order.
    const QByteArray expected = R"({"current_version":"1.4.2","platform":"linux","architecture":")"
        + QSysInfo::currentCpuArchitecture().toUtf8() + R"(","channel":"beta"})";
    // The bytes are compared, not the parsed object. QJsonObject keeps its keys sorted and would
    // put architecture first, so a body serialized from one would not match.
    QCOMPARE(request.body, expected);
    QVERIFY(checker.lastCheckDate().has_value());
}

// Each row gives one reply and the state it must lead to twice, for a loud and for a silent check.
// Only a real update shows in both; after a silent check, "no update" and every failure end as
// idle. The running version is 1.9, set in answers().
void TestUpdateChecker::answers_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<UpdateState>("loud");
    QTest::addColumn<UpdateState>("silent");

    const UpdateState idle = UpdateState::idle();
    const auto unknown = [](const char* m) { return UpdateState::error(UpdateError::unknown(QString::fromUtf8(m))); };
    const auto parseFailure = unknown("Failed to parse server response");

    // Compared as text, 1.10 would sort before 1.9; by number, 10 is above 9 and the update is
    // offered.
    UpdateResult newer = offer(QStringLiteral("1.10"));
    newer.releaseNotes = QStringLiteral("- faster");
    // The reply is written by toJson() and must be read back into an equal result, release notes
    // included.
    QTest::newRow("newer version") << Reply::json(200, newer.toJson().toJson().value())
                                   << UpdateState::updateAvailable(newer) << UpdateState::updateAvailable(newer);
    // The server's update_available alone is not enough: the checker compares versions itself, so
    // an offer of 1.9 to a running 1.9 is no update.
    QTest::newRow("same version") << Reply::json(200, R"({"update_available":true,"version":"1.9"})")
                                  << UpdateState::noUpdate() << idle;
    QTest::newRow("older version") << Reply::json(200, R"({"update_available":true,"version":"1.8.9"})")
                                   << UpdateState::noUpdate() << idle;
    QTest::newRow("available without version")
        << Reply::json(200, R"({"update_available":true})") << UpdateState::noUpdate() << idle;
    // The flag also works the other way: when it is false, even version 9.0 is not offered.
    QTest::newRow("not available, higher version")
        << Reply::json(200, R"({"update_available":false,"version":"9.0"})") << UpdateState::noUpdate() << idle;
    QTest::newRow("nulls count as absent")
        << Reply::json(200, R"({"update_available":false,"version":null,"file_size":null,"extra":1})")
        << UpdateState::noUpdate() << idle;
    // A missing flag is a malformed answer, not a "no". The same goes for the text "true" in the
    // next row, which is not converted to a boolean.
    QTest::newRow("missing update_available") << Reply::json(200, R"({"version":"2.0"})") << parseFailure << idle;
    QTest::newRow("update_available as text")
        << Reply::json(200, R"({"update_available":"true"})") << parseFailure << idle;
    // One bad optional field rejects the whole answer, although 2.0 would be newer than 1.9.
    QTest::newRow("file_size with a fraction")
        << Reply::json(200, R"({"update_available":true,"version":"2.0","file_size":1.5})") << parseFailure << idle;
    QTest::newRow("not JSON") << Reply::make(200, "<html>") << parseFailure << idle;
    // A success status is not enough either: 204 is reported like 404, with its number in the
    // message. The 500 and 503 rows below share one server error without the number.
    QTest::newRow("204") << Reply::make(204) << unknown("Unexpected response: 204") << idle;
    QTest::newRow("404") << Reply::make(404, "nope") << unknown("Unexpected response: 404") << idle;
    QTest::newRow("500") << Reply::make(500) << UpdateState::error(UpdateError::serverError()) << idle;
    QTest::newRow("503") << Reply::make(503) << UpdateState::error(UpdateError::serverError()) << idle;
    QTest::newRow("dropped connection") << Reply::drop() << UpdateState::error(UpdateError::networkError()) << idle;
}

void TestUpdateChecker::answers()
{
    QFETCH(Reply, reply);
    QFETCH(UpdateState, loud);
    QFETCH(UpdateState, silent);
    m_server.setReply("POST", checkPath, reply);

    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    checker.setCurrentVersionForTesting(QStringLiteral("1.9"));
    QList<UpdateState> seen;
    connect(&checker, &UpdateChecker::stateChanged, this, [&](const UpdateState& s) { seen << s; });

    // Both runs are forced. They follow each other at once, so the 24 hour interval from init()
    // would otherwise refuse the second.
    QVERIFY(check(checker, true, false));
    QCOMPARE(checker.state(), loud);
    QVERIFY(!seen.isEmpty() && seen.first() == UpdateState::checking());

    // Clears the loud result, so the state compared below cannot be one left over from the first
    // run.
    checker.setState(UpdateState::idle());
    QVERIFY(check(checker, true, true));
    QCOMPARE(checker.state(), silent);
}

void TestUpdateChecker::failuresReadInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("404, Russian") << AppLanguage::ru << Reply::make(404, "nope") << u"Неожиданный ответ: 404"_qs;
    QTest::newRow("404, German") << AppLanguage::de << Reply::make(404, "nope") << u"Unerwartete Antwort: 404"_qs;
    QTest::newRow("not JSON, French") << AppLanguage::fr << Reply::make(200, "<html>")
                                      << u"Impossible de lire la réponse du serveur"_qs;
    QTest::newRow("503, German") << AppLanguage::de << Reply::make(503)
                                 << u"Der Update-Server ist vorübergehend nicht erreichbar. Bitte später erneut "
                                    u"versuchen."_qs;
    QTest::newRow("503, Italian") << AppLanguage::it << Reply::make(503)
                                  << u"Il server degli aggiornamenti è momentaneamente irraggiungibile. Riprova più "
                                     u"tardi."_qs;
}

// What the user reads of a failed check is in the interface language.
void TestUpdateChecker::failuresReadInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(Reply, reply);
    QFETCH(QString, shown);
    m_server.setReply("POST", checkPath, reply);
    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    checker.setCurrentVersionForTesting(QStringLiteral("1.9"));
    // Replaces the English set in init(). The language is changed after the checker is built, so
    // the checker must not fix its language at construction.
    L10n::setOverrideLanguage(language);
    QVERIFY(check(checker, true, false));
    // The server is asked in the same language that the message is shown in.
    QCOMPARE(m_server.requests("POST", checkPath).constLast().query, "locale=" + rawValue(language).toUtf8());
    QVERIFY(checker.state().updateError());
    QCOMPARE(checker.state().updateError()->errorDescription(), shown);
}

void TestUpdateChecker::untrustedCertificateIsANetworkError()
{
    // Without the test certificate the local server is a stranger: nothing is accepted.
    UpdateNetwork::setAdditionalCaCertificatesForTesting({});
    // A well-formed answer with a very high version: if the connection were accepted, the check
    // would end in something other than a network error.
    m_server.setReply("POST", checkPath, Reply::json(200, R"({"update_available":true,"version":"99"})"));
    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    QVERIFY(check(checker, true, false));
    QCOMPARE(checker.state(), UpdateState::error(UpdateError::networkError()));
}

// Versions are compared part by part. When all shared parts are equal, the one with more parts is
// newer, so 2.0.0 beats 2.0 and 1.2.0-beta beats 1.2.0. Leading zeros do not count, so 1.02 equals
// 1.2.
void TestUpdateChecker::versionCompare_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.10 > 1.9") << "1.10"
                                << "1.9" << true;
    QTest::newRow("1.9 < 1.10") << "1.9"
                                << "1.10" << false;
    QTest::newRow("2.0.1 > 2.0") << "2.0.1"
                                 << "2.0" << true;
    QTest::newRow("2.0.0 > 2.0") << "2.0.0"
                                 << "2.0" << true;
    QTest::newRow("1.2.0-beta > 1.2.0") << "1.2.0-beta"
                                        << "1.2.0" << true;
    QTest::newRow("1.2 == 1.2") << "1.2"
                                << "1.2" << false;
    QTest::newRow("1.2 < 1.2.0") << "1.2"
                                 << "1.2.0" << false;
    QTest::newRow("10 > 9") << "10"
                            << "9" << true;
    QTest::newRow("leading zeros equal") << "1.02"
                                         << "1.2" << false;
    QTest::newRow("letters by value") << "1.b"
                                      << "1.a" << true;
    // The second part has 30 digits, more than a 64-bit integer holds. Comparing digits as text
    // would also fail here, since "1" sorts before "99".
    QTest::newRow("digits beyond 64 bits") << "1.123456789012345678901234567890"
                                           << "1.99" << true;
    // An empty version is never newer, which agrees with the answer above that has the flag but no
    // version and ends as no update.
    QTest::newRow("empty offered") << ""
                                   << "0.5.0" << false;
}

void TestUpdateChecker::versionCompare()
{
    QFETCH(QString, offered);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(VersionCompare::isNewer(offered, current), newer);
    // The reversed comparison must agree in sign. The other rows are skipped because they mix
    // equal and older versions.
    if (newer)
        QVERIFY(VersionCompare::compare(current, offered) < 0);
}

void TestUpdateChecker::interval_data()
{
    QTest::addColumn<qint64>("hours");
    QTest::addColumn<qint64>("laterSeconds"); // clock of the second check against the first
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("refused");
    QTest::newRow("within the interval") << qint64(24) << qint64(3600) << false << false << true;
    QTest::newRow("within, silent") << qint64(24) << qint64(3600) << false << true << true;
    // The limit is 24 * 3600 = 86400 seconds: 86399 is refused, and the next row shows that
    // exactly 86400 is allowed.
    QTest::newRow("just short") << qint64(24) << qint64(24 * 3600 - 1) << false << false << true;
    QTest::newRow("exactly the interval") << qint64(24) << qint64(24 * 3600) << false << false << false;
    QTest::newRow("past the interval") << qint64(24) << qint64(25 * 3600) << false << true << false;
    QTest::newRow("forced within") << qint64(24) << qint64(10) << true << false << false;
    QTest::newRow("zero hours") << qint64(0) << qint64(0) << false << false << false;
    QTest::newRow("negative hours") << qint64(-5) << qint64(0) << false << false << false;
    // Even with an interval of zero, an elapsed time of -60 seconds is below the limit, so the
    // check is refused.
    QTest::newRow("clock set back") << qint64(0) << qint64(-60) << false << false << true;
    QTest::newRow("clock set back, 24 h") << qint64(24) << qint64(-3600) << false << false << true;
    // The largest qint64 times 3600 does not fit. Wrapped to 64 bits it would be -3600 seconds,
    // and a billion elapsed seconds would pass; the row demands a refusal.
    QTest::newRow("product beyond 64 bits")
        << std::numeric_limits<qint64>::max() << qint64(1'000'000'000) << false << false << true;
}

void TestUpdateChecker::interval()
{
    QFETCH(qint64, hours);
    QFETCH(qint64, laterSeconds);
    QFETCH(bool, force);
    QFETCH(bool, silent);
    QFETCH(bool, refused);
    setConfig(true, hours);
    m_server.setReply("POST", checkPath, Reply::json(200, R"({"update_available":false})"));

    const QDateTime start = QDateTime::currentDateTimeUtc();
    QDateTime clock = start;
    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    // The lambda reads the local variable by reference, so assigning clock later moves the
    // checker's time. The variable is declared before the checker and therefore outlives it.
    checker.setClockForTesting([&clock] { return clock; });
    QVERIFY(check(checker, false, false));
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(checker.lastCheckDate(), start);

    clock = start.addSecs(laterSeconds);
    // Starts the second check from a state that is neither idle nor an error, so whichever a
    // refusal must show has to come from the refusal itself.
    checker.setState(UpdateState::noUpdate());
    QVERIFY(check(checker, force, silent));
    // The request count tells a refusal from a check that ran: a refused one never reaches the
    // server.
    QCOMPARE(m_server.requestCount(), refused ? 1 : 2);
    if (refused) {
        QCOMPARE(checker.state(), silent ? UpdateState::idle() : UpdateState::error(UpdateError::rateLimited()));
        QCOMPARE(checker.lastCheckDate(), start); // a refused check does not count
    } else {
        QCOMPARE(checker.lastCheckDate(), clock);
    }
}

void TestUpdateChecker::firstCheckAndDisabledUpdates()
{
    m_server.setReply("POST", checkPath, Reply::json(200, R"({"update_available":false})"));
    // 100000 hours is over eleven years, so only the missing last check date can let the first
    // check through.
    setConfig(true, 100000);
    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    QVERIFY(!checker.lastCheckDate());
    QVERIFY(check(checker, false, false)); // never refused: no check yet
    QCOMPARE(checker.state(), UpdateState::noUpdate());

    setConfig(false, 24);
    // An error is put in place first, so the idle state below shows that a check with updates
    // disabled resets the state.
    checker.setState(UpdateState::error(UpdateError::serverError()));
    QVERIFY(check(checker, true, false)); // not even forced
    QCOMPARE(checker.state(), UpdateState::idle());
    QCOMPARE(m_server.requestCount(), 1);

    // The start-up check does nothing while updates are off...
    checker.setStartupDelayForTesting(0);
    checker.checkOnStartup();
    // The wait runs the event loop, giving a start-up check with zero delay the chance to fire if
    // it wrongly would.
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 1);
    // ...and runs silently, past the interval of nothing, when they are on.
    setConfig(true, 0);
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.checkOnStartup();
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_server.requestCount(), 2);
    // A loud check with this reply would have ended in noUpdate; idle shows that the start-up
    // check was silent.
    QCOMPARE(checker.state(), UpdateState::idle());
}

// The 503 sets the start of the 24 hour interval just as a good answer does. The second check
// follows at once without force and is refused, so the server still has one request; being silent,
// it ends idle and not rate limited.
void TestUpdateChecker::failedCheckStillCountsForTheInterval()
{
    m_server.setReply("POST", checkPath, Reply::make(503));
    UpdateChecker checker;
    checker.setHostForTesting(UpdaterTestKit::host(m_server));
    QVERIFY(check(checker, false, false));
    QCOMPARE(checker.state(), UpdateState::error(UpdateError::serverError()));
    QVERIFY(check(checker, false, true));
    QCOMPARE(checker.state(), UpdateState::idle());
    QCOMPARE(m_server.requestCount(), 1);
}

void TestUpdateChecker::endpointText()
{
    QCOMPARE(UpdateChecker::endpointText(u"tessaramind.com"_qs, u"de"_qs),
             u"https://tessaramind.com/api/v1/updates/check?locale=de"_qs);
    // The host text already holds a question mark, so the locale is joined with & instead of a
    // second ?.
    QCOMPARE(UpdateChecker::endpointText(u"h.example/x?y=1"_qs, u"en"_qs),
             u"https://h.example/x?y=1/api/v1/updates/check&locale=en"_qs);

    // A host text that makes no address fails before anything is sent.
    UpdateChecker checker;
    checker.setHostForTesting(QStringLiteral("bad host name with spaces"));
    // checkFinished must come for this early failure too, or check() would time out.
    QVERIFY(check(checker, true, false));
    QCOMPARE(checker.state(), UpdateState::error(UpdateError::unknown(QStringLiteral("Invalid update endpoint"))));
}

QUILLMERE_TEST_GUILESS_MAIN(TestUpdateChecker)
} // namespace tst_updatechecker
#include "tst_updatechecker.moc"
