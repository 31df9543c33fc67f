/*
 * Checks the plain data of the updater without network or disk: its configuration, the request and
 * the answer of an update check, and the states and errors shown to the user. JSON texts pass
 * through decode, which joins parsing and a type's fromJson into one result, and encoded output is
 * compared byte for byte. The error texts are compared with lists kept in the same order as
 * fixedErrors. Language overrides set by a test apply to the whole process, so cleanup lifts them
 * after each test and data row.
 */
#include <QSysInfo>
#include <QTest>

#include "foundation/jsonreader.h"
#include "foundation/preferredlanguages.h"
#include "settings/l10n.h"
#include "settings/updateconfig.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "updater/updatecheckrequest.h"
#include "updater/updateresult.h"
#include "updater/updatestate.h"

namespace tst_updaterecords {

namespace {

// A text that is no JSON and a JSON value of the wrong shape both come back as an error in the
// same result type. Callers can therefore test has_value without knowing which step failed.
template <class T>
JsonResult<T> decode(const QByteArray& json)
{
    const auto parsed = Json::parse(json);
    if (!parsed)
        return std::unexpected(parsed.error());
    return T::fromJson(*parsed);
}

using UpdateError = UpdateState::UpdateError;

// The order is part of the contract: errorDescriptions pairs entry i with entry i of each language
// list below, so an error added or moved here has to be added or moved there too. The list is
// built on first use.
const QList<UpdateError>& fixedErrors()
{
    static const QList<UpdateError> errors = {UpdateError::networkError(),       UpdateError::serverError(),
                                              UpdateError::downloadFailed(),     UpdateError::verificationFailed(),
                                              UpdateError::installationFailed(), UpdateError::rateLimited()};
    return errors;
}

// Also serves as a counter-check: for languages without a list of their own, a text equal to the
// one here or in the English list counts as not translated.
const QStringList germanDescriptions = {
    u"Keine Internetverbindung. Bitte Netzwerk prüfen und erneut versuchen."_qs,
    u"Der Update-Server ist vorübergehend nicht erreichbar. Bitte später erneut versuchen."_qs,
    u"Das Update konnte nicht geladen werden."_qs,
    u"Die Prüfung des Updates ist fehlgeschlagen. Die geladene Datei ist möglicherweise beschädigt."_qs,
    u"Installation fehlgeschlagen. Bitte erneut versuchen oder manuell herunterladen."_qs,
    u"Bitte kurz warten, bevor du erneut nach Updates suchst."_qs,
};

const QStringList englishDescriptions = {
    u"No internet connection. Please check your network and try again."_qs,
    u"Update server is temporarily unavailable. Please try again later."_qs,
    u"The update could not be downloaded."_qs,
    u"Update verification failed. The downloaded file may be corrupted."_qs,
    u"Installation failed. Please try again or download manually."_qs,
    u"Please wait before checking for updates again."_qs,
};

const QStringList russianDescriptions = {
    u"Нет подключения к интернету. Проверьте сеть и повторите попытку."_qs,
    u"Сервер обновлений временно недоступен. Повторите попытку позже."_qs,
    u"Не удалось загрузить обновление."_qs,
    u"Обновление не прошло проверку. Возможно, загруженный файл повреждён."_qs,
    u"Не удалось установить обновление. Повторите попытку или загрузите его вручную."_qs,
    u"Подождите немного, прежде чем снова проверять обновления."_qs,
};

} // namespace

class TestUpdateRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void channelRawValues();
    void configJson();
    void configStrictness_data();
    void configStrictness();
    void checkRequest();
    void resultJson();
    void resultDecoding_data();
    void resultDecoding();
    void errorDescriptions_data();
    void errorDescriptions();
    void stateEquality_data();
    void stateEquality();
};

void TestUpdateRecords::initTestCase()
{
    TestEnvironment::isolate();
}

void TestUpdateRecords::cleanup()
{
    // Without these two resets, the language chosen by one row would decide the texts seen by the
    // next.
    L10n::setOverrideLanguage(AppLanguage::system);
    PreferredLanguages::overrideForTesting(std::nullopt);
}

void TestUpdateRecords::channelRawValues()
{
    QStringList raws;
    for (const UpdateChannel c : allCases<UpdateChannel>())
        raws << rawValue(c);
    // Pins the order of the cases along with their spelling.
    QCOMPARE(raws, (QStringList{u"stable"_qs, u"beta"_qs, u"alpha"_qs}));
    QCOMPARE(fromRawValue<UpdateChannel>(u"beta"_qs), UpdateChannel::beta);
    // Raw values match exactly. Neither a capital letter nor a blank in front is forgiven, which
    // is what makes the configuration below strict about its channel.
    QCOMPARE(fromRawValue<UpdateChannel>(u"Beta"_qs), std::nullopt);
    QCOMPARE(fromRawValue<UpdateChannel>(u" beta"_qs), std::nullopt);
}

void TestUpdateRecords::configJson()
{
    // The byte comparison fixes the order of the keys and the absence of blanks as well as the
    // values. Together with the line that decodes it, it also pins the defaults: enabled, stable,
    // check on startup, every 24 hours.
    const QByteArray defaults = R"({"enabled":true,"channel":"stable","checkOnStartup":true,"checkIntervalHours":24})";
    QCOMPARE(*UpdateConfig().toJson().toJson(), defaults);
    QCOMPARE(*decode<UpdateConfig>(defaults), UpdateConfig());

    // Each field differs from its default, so a field that was dropped and quietly filled in again
    // would show after the round trip.
    const UpdateConfig custom{false, UpdateChannel::alpha, false, 168};
    QCOMPARE(*custom.toJson().toJson(),
             QByteArray(R"({"enabled":false,"channel":"alpha","checkOnStartup":false,"checkIntervalHours":168})"));
    QCOMPARE(*decode<UpdateConfig>(*custom.toJson().toJson()), custom);

    // A number the preferences do not offer is kept.
    const auto two =
        decode<UpdateConfig>(R"({"enabled":true,"channel":"beta","checkOnStartup":true,"checkIntervalHours":2,"x":0})");
    // The additional key "x" in the text does not get in the way: unknown keys are passed over,
    // while missing ones are refused by the rows of configStrictness.
    QVERIFY(two);
    QCOMPARE(two->checkIntervalHours, 2);
    QCOMPARE(two->channel, UpdateChannel::beta);
}

void TestUpdateRecords::configStrictness_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    // Marks a key to be taken out. An undefined value is distinct from JSON null, which a row
    // below uses for a key that is present but holds nothing.
    const QJsonValue removed(QJsonValue::Undefined);
    for (const QString& key : {u"enabled"_qs, u"channel"_qs, u"checkOnStartup"_qs, u"checkIntervalHours"_qs})
        QTest::addRow("no %s", qPrintable(key)) << key << removed;
    QTest::newRow("channel with capital B") << u"channel"_qs << QJsonValue(u"Beta"_qs);
    QTest::newRow("channel unknown") << u"channel"_qs << QJsonValue(u"nightly"_qs);
    QTest::newRow("null enabled") << u"enabled"_qs << QJsonValue();
    QTest::newRow("enabled as text") << u"enabled"_qs << QJsonValue(u"true"_qs);
    // The interval has to be a whole number; 24.5 is refused and not rounded.
    QTest::newRow("interval with fraction") << u"checkIntervalHours"_qs << QJsonValue(24.5);
    QTest::newRow("interval as text") << u"checkIntervalHours"_qs << QJsonValue(u"24"_qs);
}

void TestUpdateRecords::configStrictness()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    // Starts from a valid default configuration and changes one key, so a refusal can only be due
    // to that key.
    QJsonObject json = Json::parse(*UpdateConfig().toJson().toJson())->toObject();
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    QVERIFY(!UpdateConfig::fromJson(json).has_value());
}

void TestUpdateRecords::checkRequest()
{
    const UpdateCheckRequest request{u"1.4.0"_qs, u"linux"_qs, u"x86_64"_qs, u"beta"_qs};
    const QByteArray bytes =
        R"({"current_version":"1.4.0","platform":"linux","architecture":"x86_64","channel":"beta"})";
    QCOMPARE(*request.toJson().toJson(), bytes);
    const auto back = decode<UpdateCheckRequest>(bytes);
    QVERIFY(back);
    // Encoding the decoded request again shows that every field was read, since a lost one would
    // change the bytes.
    QCOMPARE(*back->toJson().toJson(), bytes);
    // Keys are snake-case only.
    QVERIFY(!decode<UpdateCheckRequest>(
        R"({"currentVersion":"1","platform":"linux","architecture":"x86_64","channel":"beta"})"));

    // Just the version and the channel are passed in; platform and architecture are filled in by
    // the function. The architecture is compared with what Qt reports, so the test holds on any
    // processor.
    const UpdateCheckRequest running = UpdateCheckRequest::forRunningProgram(u"0.1.0"_qs, UpdateChannel::stable);
    QCOMPARE(running.currentVersion, u"0.1.0"_qs);
    QCOMPARE(running.platform, u"linux"_qs);
    QCOMPARE(running.architecture, QSysInfo::currentCpuArchitecture());
    QVERIFY(!running.architecture.isEmpty());
    QCOMPARE(running.channel, u"stable"_qs);
}

// A filled record has to survive the round trip, and an empty one has to shrink to its single
// required key: fields without a value are left out and not written as null.
void TestUpdateRecords::resultJson()
{
    UpdateResult full;
    full.updateAvailable = true;
    full.version = u"2.0.1"_qs;
    // Set to false and yet expected in the text, because a false that was given is not the same as
    // no value.
    full.mandatory = false;
    full.releaseNotes = u"Faster search\nFixes"_qs;
    full.releaseNotesUrl = u"https://example.com/notes"_qs;
    full.downloadUrl = u"https://example.com/q.tar.gz"_qs;
    // More than 32 bits can hold, where the limit is 4,294,967,295, so a size cut down to 32 bits
    // on the way would show.
    full.fileSize = 5'000'000'123;
    full.checksumSha256 = u"ab12"_qs;
    full.publishedAt = u"2024-05-01T10:00:00Z"_qs;
    const QByteArray bytes =
        R"({"update_available":true,"version":"2.0.1","mandatory":false,)"
        R"("release_notes":"Faster search\nFixes","release_notes_url":"https://example.com/notes",)"
        R"("download_url":"https://example.com/q.tar.gz","file_size":5000000123,)"
        R"("checksum_sha256":"ab12","published_at":"2024-05-01T10:00:00Z"})";
    QCOMPARE(*full.toJson().toJson(), bytes);
    QCOMPARE(*decode<UpdateResult>(bytes), full);

    UpdateResult bare;
    QCOMPARE(*bare.toJson().toJson(), QByteArray(R"({"update_available":false})"));
}

// update_available is the one required key. An optional key may be missing or null, but a value of
// the wrong type makes the whole answer fail and is not dropped in silence.
void TestUpdateRecords::resultDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("only update_available") << QByteArray(R"({"update_available":false})") << true;
    QTest::newRow("nulls are absent") << QByteArray(
        R"({"update_available":false,"version":null,"mandatory":null,"release_notes":null,)"
        R"("release_notes_url":null,"download_url":null,"file_size":null,"checksum_sha256":null,)"
        R"("published_at":null,"unknown":[1]})")
                                      << true;
    QTest::newRow("version without update_available") << QByteArray(R"({"version":"2.0"})") << false;
    QTest::newRow("null update_available") << QByteArray(R"({"update_available":null})") << false;
    QTest::newRow("camel-case key") << QByteArray(R"({"updateAvailable":false})") << false;
    // A size is a whole number of bytes, so 1.5 is refused and not cut to 1.
    QTest::newRow("file_size with fraction") << QByteArray(R"({"update_available":true,"file_size":1.5})") << false;
    QTest::newRow("file_size as text") << QByteArray(R"({"update_available":true,"file_size":"15"})") << false;
    QTest::newRow("mandatory as text") << QByteArray(R"({"update_available":true,"mandatory":"true"})") << false;
    QTest::newRow("version as number") << QByteArray(R"({"update_available":true,"version":2})") << false;
    QTest::newRow("not an object") << QByteArray(R"([true])") << false;
}

void TestUpdateRecords::resultDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const auto result = decode<UpdateResult>(json);
    QCOMPARE(result.has_value(), decodes);
    // Both rows that decode carry no real values, so the result has to equal a fresh record: null
    // leaves a field unset and the unknown key leaves no trace.
    if (decodes)
        QCOMPARE(*result, UpdateResult());
}

// In the rows with a chosen language and a desktop language, the two differ, so a text in the
// desktop's language would show that the choice was ignored. With "system", the desktop's list
// decides: de-AT counts as German, Dutch is skipped in favour of the German that follows it, and
// Dutch alone ends in English.
void TestUpdateRecords::errorDescriptions_data()
{
    QTest::addColumn<QString>("language"); // override raw value
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QStringList>("descriptions"); // empty: none reads as English or German
    QTest::newRow("German") << u"de"_qs << QStringList{u"en-US"_qs} << germanDescriptions;
    QTest::newRow("English") << u"en"_qs << QStringList{u"de-DE"_qs} << englishDescriptions;
    QTest::newRow("Russian") << u"ru"_qs << QStringList{u"de-DE"_qs} << russianDescriptions;
    QTest::newRow("French") << u"fr"_qs << QStringList{u"de-DE"_qs} << QStringList();
    QTest::newRow("Spanish") << u"es"_qs << QStringList{} << QStringList();
    QTest::newRow("Italian") << u"it"_qs << QStringList{} << QStringList();
    QTest::newRow("system, desktop in German") << u"system"_qs << QStringList{u"de-AT"_qs} << germanDescriptions;
    QTest::newRow("system, desktop in Russian") << u"system"_qs << QStringList{u"ru-RU"_qs} << russianDescriptions;
    QTest::newRow("system, desktop in Dutch, then German")
        << u"system"_qs << QStringList{u"nl-NL"_qs, u"de"_qs} << germanDescriptions;
    QTest::newRow("system, desktop in Dutch") << u"system"_qs << QStringList{u"nl-NL"_qs} << englishDescriptions;
}

void TestUpdateRecords::errorDescriptions()
{
    QFETCH(QString, language);
    QFETCH(QStringList, preferred);
    QFETCH(QStringList, descriptions);
    PreferredLanguages::overrideForTesting(preferred);
    // Dereferenced without a check, so each language in the table has to be a valid raw value.
    L10n::setOverrideLanguage(*fromRawValue<AppLanguage>(language));

    for (qsizetype i = 0; i < fixedErrors().size(); ++i) {
        const QString description = fixedErrors().at(i).errorDescription();
        if (!descriptions.isEmpty()) {
            QCOMPARE(description, descriptions.at(i));
        } else {
            // The language's own text: neither the English nor the German one.
            QVERIFY(!description.isEmpty());
            // Comparing with both lists catches a missing translation whether it falls back to
            // English or to German; the text is printed on failure.
            QVERIFY2(description != englishDescriptions.at(i) && description != germanDescriptions.at(i),
                     qPrintable(description));
        }
    }
    // The reason of a failed installation follows the fixed text after a blank.
    const QString reason = u"<reason>"_qs;
    // Built from the fixed text in the current language, so this also holds in rows that have no
    // list to compare with.
    QCOMPARE(UpdateError::installationFailed(reason).errorDescription(),
             UpdateError::installationFailed().errorDescription() + u' ' + reason);
    // An unknown error shows its message as it is, untranslated and with nothing added; an empty
    // message stays empty.
    QCOMPARE(UpdateError::unknown(u"HTTP 418"_qs).errorDescription(), u"HTTP 418"_qs);
    QCOMPARE(UpdateError::unknown(QString()).errorDescription(), QString());
}

void TestUpdateRecords::stateEquality_data()
{
    QTest::addColumn<UpdateState>("a");
    QTest::addColumn<UpdateState>("b");
    QTest::addColumn<bool>("equal");
    UpdateResult offer;
    offer.updateAvailable = true;
    offer.version = u"2.0"_qs;
    UpdateResult otherOffer = offer;
    // The offers differ in this one field and share their version, so equality has to look at the
    // whole record and not just at the version.
    otherOffer.fileSize = 10;

    QTest::newRow("default is idle") << UpdateState() << UpdateState::idle() << true;
    QTest::newRow("idle vs checking") << UpdateState::idle() << UpdateState::checking() << false;
    QTest::newRow("verifying vs installing") << UpdateState::verifying() << UpdateState::installing() << false;
    QTest::newRow("no update") << UpdateState::noUpdate() << UpdateState::noUpdate() << true;
    QTest::newRow("same offer") << UpdateState::updateAvailable(offer) << UpdateState::updateAvailable(offer) << true;
    QTest::newRow("different offers") << UpdateState::updateAvailable(offer) << UpdateState::updateAvailable(otherOffer)
                                      << false;
    QTest::newRow("same progress") << UpdateState::downloading({10, 100}) << UpdateState::downloading({10, 100})
                                   << true;
    // Received bytes and total are varied one at a time, here 10 against 11 of 100, so that each
    // number is shown to count.
    QTest::newRow("bytes differ") << UpdateState::downloading({10, 100}) << UpdateState::downloading({11, 100})
                                  << false;
    QTest::newRow("totals differ") << UpdateState::downloading({10, 100}) << UpdateState::downloading({10, 101})
                                   << false;
    QTest::newRow("unknown, same message") << UpdateState::error(UpdateError::unknown(u"bad answer"_qs))
                                           << UpdateState::error(UpdateError::unknown(u"bad answer"_qs)) << true;
    QTest::newRow("unknown, other message") << UpdateState::error(UpdateError::unknown(u"bad answer"_qs))
                                            << UpdateState::error(UpdateError::unknown(u"timeout"_qs)) << false;
    QTest::newRow("network vs server") << UpdateState::error(UpdateError::networkError())
                                       << UpdateState::error(UpdateError::serverError()) << false;
    QTest::newRow("same fixed error") << UpdateState::error(UpdateError::rateLimited())
                                      << UpdateState::error(UpdateError::rateLimited()) << true;
    // An unknown error stays distinct from the fixed ones even when it has no message to tell it
    // apart.
    QTest::newRow("unknown with empty message vs fixed") << UpdateState::error(UpdateError::unknown(QString()))
                                                         << UpdateState::error(UpdateError::networkError()) << false;
}

void TestUpdateRecords::stateEquality()
{
    QFETCH(UpdateState, a);
    QFETCH(UpdateState, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Compared the other way round as well, since equality has to give the same answer whichever
    // side comes first.
    QCOMPARE(b == a, equal);
}

QUILLMERE_TEST_GUILESS_MAIN(TestUpdateRecords)
} // namespace tst_updaterecords
#include "tst_updaterecords.moc"
