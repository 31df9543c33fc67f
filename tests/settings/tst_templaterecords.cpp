/*
 * Checks how two settings records, the template metadata of a document and the template defaults,
 * are read from and written to JSON, and how the defaults are worked out. JSON text goes through
 * decode() into a record, and a record's toJson() is compared with exact bytes on the way back.
 * The computed defaults are kept for the life of the process, so initTestCase() must fix the user
 * name and the preferred languages before a test asks for them. The last test changes both inputs
 * and expects the first answer again.
 */
#include <QTest>

#include "foundation/jsonreader.h"
#include "foundation/preferredlanguages.h"
#include "settings/documenttemplatemetadata.h"
#include "settings/templatedefaults.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_templaterecords {

namespace {

// Parses the text and hands the value to T::fromJson(). Malformed text and a well-formed value of
// the wrong shape both come back as an error, so a caller that expects a refusal should pass valid
// JSON to be sure that fromJson() made it.
template <class T>
JsonResult<T> decode(const QByteArray& json)
{
    const auto parsed = Json::parse(json);
    if (!parsed)
        return std::unexpected(parsed.error());
    return T::fromJson(*parsed);
}

// Sets three fields and leaves the rest at their initial values. defaultsJson() spells those
// values out in its expected bytes, so a changed initialiser shows up there.
TemplateDefaults sampleDefaults()
{
    TemplateDefaults d;
    d.author = u"Jane Doe"_qs;
    d.language = u"de"_qs;
    d.aiHintStyle = TemplateAIHintStyle::creative;
    return d;
}

} // namespace

// Qt Test runs the slots in the order declared here and feeds a test the rows of the slot with its
// name plus _data. defaultsJson() therefore asks for the shared defaults before
// defaultValuesAreComputedOnce() does, and both see values computed under the setup of
// initTestCase().
class TestTemplateRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void enumerationRawValues();
    void hasBinding_data();
    void hasBinding();
    void metadataJson();
    void metadataStrictness_data();
    void metadataStrictness();
    void defaultsJson();
    void defaultsStrictness_data();
    void defaultsStrictness();
    void defaultAuthor();
    void fullNameFromPasswordEntry_data();
    void fullNameFromPasswordEntry();
    void defaultLanguage_data();
    void defaultLanguage();
    void defaultValuesAreComputedOnce();
};

void TestTemplateRecords::initTestCase()
{
    TestEnvironment::isolate();
    // What the defaults are computed from, whichever test asks for them first.
    qputenv("USER", "");
    // The region is there to be cut off: the last test expects the language "es" from "es-MX".
    PreferredLanguages::overrideForTesting(QStringList{u"es-MX"_qs});
}

// The raw values are what JSON holds, and they match by exact case: modes begin with a small
// letter, hint styles with a capital.
void TestTemplateRecords::enumerationRawValues()
{
    QCOMPARE(fromRawValue<TemplateDocumentMode>(u"template"_qs), TemplateDocumentMode::template_);
    QCOMPARE(fromRawValue<TemplateDocumentMode>(u"attached"_qs), TemplateDocumentMode::attached);
    QCOMPARE(fromRawValue<TemplateDocumentMode>(u"Template"_qs), std::nullopt);
    QCOMPARE(fromRawValue<TemplateAIHintStyle>(u"Guided"_qs), TemplateAIHintStyle::guided);
    QCOMPARE(fromRawValue<TemplateAIHintStyle>(u"guided"_qs), std::nullopt);
    QStringList styles;
    for (const TemplateAIHintStyle s : allCases<TemplateAIHintStyle>())
        styles << rawValue(s);
    // Pins the order of allCases() as well as the spelling. The parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    QCOMPARE(styles, (QStringList{u"Concise"_qs, u"Guided"_qs, u"Structured"_qs, u"Creative"_qs}));
}

// A document counts as bound when its template id, version or source holds something other than
// blanks. Mode and theme do not bind it, alone or together.
void TestTemplateRecords::hasBinding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("bound");
    QTest::newRow("nothing") << QByteArray("{}") << false;
    QTest::newRow("mode and theme only") << QByteArray(R"({"templateMode":"template","recommendedThemeID":"coder"})")
                                         << false;
    // In a raw string the backslashes reach the JSON parser, which turns them into a real tab and
    // line feed.
    QTest::newRow("blank id") << QByteArray(R"({"templateID":" \t\n "})") << false;
    QTest::newRow("empty fields") << QByteArray(R"({"templateID":"","templateVersion":"","templateSource":""})")
                                  << false;
    QTest::newRow("id") << QByteArray(R"({"templateID":"screenplay"})") << true;
    QTest::newRow("version alone") << QByteArray(R"({"templateVersion":"2"})") << true;
    QTest::newRow("letter in source between blanks") << QByteArray(R"({"templateSource":"  x  "})") << true;
    QTest::newRow("blank id, real source") << QByteArray(R"({"templateID":"\u2028","templateSource":"web"})") << true;
}

void TestTemplateRecords::hasBinding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, bound);
    const auto m = decode<DocumentTemplateMetadata>(json);
    // Leaves the test on a failed decode, before m is dereferenced below.
    QVERIFY(m);
    QCOMPARE(m->hasBinding(), bound);
}

// Absent fields are left out and the keys keep a fixed order. That order is not alphabetical, so
// writing the record through a QJsonObject, which sorts its keys, would fail the byte comparisons.
void TestTemplateRecords::metadataJson()
{
    const DocumentTemplateMetadata empty;
    QCOMPARE(*empty.toJson().toJson(), QByteArray("{}"));
    QCOMPARE(*decode<DocumentTemplateMetadata>("{}"), empty);

    DocumentTemplateMetadata full;
    full.templateID = u"screenplay"_qs;
    full.templateVersion = u"1.2"_qs;
    full.templateSource = u"builtin"_qs;
    full.templateMode = TemplateDocumentMode::template_;
    full.recommendedThemeID = u"coder"_qs;
    const QByteArray bytes = R"({"templateID":"screenplay","templateVersion":"1.2","templateSource":"builtin",)"
                             R"("templateMode":"template","recommendedThemeID":"coder"})";
    QCOMPARE(*full.toJson().toJson(), bytes);
    QCOMPARE(*decode<DocumentTemplateMetadata>(bytes), full);

    DocumentTemplateMetadata partial;
    partial.templateSource = QString(); // present but empty is written
    partial.templateMode = TemplateDocumentMode::attached;
    QCOMPARE(*partial.toJson().toJson(), QByteArray(R"({"templateSource":"","templateMode":"attached"})"));
    // The source may come back as an empty string rather than a null one; QString compares the two
    // as equal. What must survive is that the optional holds a value.
    QCOMPARE(*decode<DocumentTemplateMetadata>(*partial.toJson().toJson()), partial);
}

// Leniency ends at keys that are unknown and at a null mode. A known key with a wrong type or an
// unknown mode refuses the whole record instead of dropping the field.
void TestTemplateRecords::metadataStrictness_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("null mode is no mode") << QByteArray(R"({"templateMode":null,"templateID":"a"})") << true;
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"other":1})") << true;
    QTest::newRow("capitalised mode") << QByteArray(R"({"templateMode":"Template"})") << false;
    QTest::newRow("unknown mode") << QByteArray(R"({"templateMode":"bound"})") << false;
    QTest::newRow("id as number") << QByteArray(R"({"templateID":7})") << false;
    QTest::newRow("theme as array") << QByteArray(R"({"recommendedThemeID":["coder"]})") << false;
    QTest::newRow("not an object") << QByteArray(R"(["screenplay"])") << false;
}

void TestTemplateRecords::metadataStrictness()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const auto m = decode<DocumentTemplateMetadata>(json);
    QCOMPARE(m.has_value(), decodes);
    // None of the rows that decode carries a mode, so each must leave it unset. A new decoding row
    // with a real mode would need its own expected value here.
    if (decodes)
        QCOMPARE(m->templateMode, std::nullopt);
}

void TestTemplateRecords::defaultsJson()
{
    const QByteArray bytes = R"({"author":"Jane Doe","rightsNotice":"All rights reserved.","license":"Proprietary",)"
                             R"("language":"de","unit":"Writing & Media","category":"Screenplay",)"
                             R"("recommendedTheme":"coder","aiHintStyle":"Creative",)"
                             R"("storageLocation":"~/Documents/Quillmere/Templates"})";
    QCOMPARE(*sampleDefaults().toJson().toJson(), bytes);
    QCOMPARE(*decode<TemplateDefaults>(bytes), sampleDefaults());

    // Here the values come from the user name and languages set in initTestCase(), so the round
    // trip also covers an empty author.
    const TemplateDefaults& defaults = TemplateDefaults::defaultValues();
    QCOMPARE(*decode<TemplateDefaults>(*defaults.toJson().toJson()), defaults);
}

// Unlike the metadata, the defaults have no optional keys: taking away a single one of the nine
// must make decoding fail.
void TestTemplateRecords::defaultsStrictness_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    // Undefined marks a key to remove. It differs from QJsonValue(), which is null and stays in
    // the object as a value, as in the "null author" row.
    const QJsonValue removed(QJsonValue::Undefined);
    for (const QString& key : {u"author"_qs, u"rightsNotice"_qs, u"license"_qs, u"language"_qs, u"unit"_qs,
                               u"category"_qs, u"recommendedTheme"_qs, u"aiHintStyle"_qs, u"storageLocation"_qs})
        QTest::addRow("no %s", qPrintable(key)) << key << removed;
    QTest::newRow("null author") << u"author"_qs << QJsonValue();
    QTest::newRow("style in lower case") << u"aiHintStyle"_qs << QJsonValue(u"guided"_qs);
    QTest::newRow("style unknown") << u"aiHintStyle"_qs << QJsonValue(u"Verbose"_qs);
    QTest::newRow("unit as number") << u"unit"_qs << QJsonValue(1);
    QTest::newRow("location as object") << u"storageLocation"_qs << QJsonValue(QJsonObject());
}

void TestTemplateRecords::defaultsStrictness()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    // Starts from a complete, valid object and changes one key, so that a refusal can only come
    // from that key. The check on the next line proves the starting point.
    QJsonObject json = Json::parse(*sampleDefaults().toJson().toJson())->toObject();
    QVERIFY(TemplateDefaults::fromJson(json).has_value());
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    QVERIFY(!TemplateDefaults::fromJson(json).has_value());
}

// The user name wins whenever it is set, even to nothing; the full name is used only when there is
// no user name at all. QString() makes an optional that holds an empty string, while std::nullopt
// makes one without a value.
void TestTemplateRecords::defaultAuthor()
{
    QCOMPARE(TemplateDefaults::defaultAuthor(u"jdoe"_qs, u"Jane Doe"_qs), u"jdoe"_qs);
    QCOMPARE(TemplateDefaults::defaultAuthor(QString(), u"Jane Doe"_qs), QString()); // set but empty
    QCOMPARE(TemplateDefaults::defaultAuthor(std::nullopt, u"Jane Doe"_qs), u"Jane Doe"_qs);
}

// The full name is the text before the first comma, so "Jane Doe,Room 4,555-0100,," gives "Jane
// Doe". When nothing stands there, the login name passed by the test, "jdoe", takes its place.
void TestTemplateRecords::fullNameFromPasswordEntry_data()
{
    QTest::addColumn<QString>("gecos");
    QTest::addColumn<QString>("fullName");
    QTest::newRow("name only") << u"Jane Doe"_qs << u"Jane Doe"_qs;
    QTest::newRow("name and office fields") << u"Jane Doe,Room 4,555-0100,,"_qs << u"Jane Doe"_qs;
    QTest::newRow("empty") << QString() << u"jdoe"_qs;
    QTest::newRow("only commas") << u",,,"_qs << u"jdoe"_qs;
}

void TestTemplateRecords::fullNameFromPasswordEntry()
{
    QFETCH(QString, gecos);
    QFETCH(QString, fullName);
    QCOMPARE(TemplateDefaults::fullNameFromPasswordEntry(gecos, u"jdoe"_qs), fullName);
}

// Only the first tag is looked at, so "fr-CA" before "de" gives "fr". Leading hyphens are skipped
// and the tag is cut at the next hyphen, with its case kept; an underscore does not cut. If
// nothing is left, the answer is "en".
void TestTemplateRecords::defaultLanguage_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");
    QTest::newRow("language-region") << QStringList{u"fr-CA"_qs, u"de"_qs} << u"fr"_qs;
    QTest::newRow("language-script-region") << QStringList{u"zh-Hans-CN"_qs} << u"zh"_qs;
    QTest::newRow("bare language") << QStringList{u"it"_qs} << u"it"_qs;
    QTest::newRow("underscore stays whole") << QStringList{u"en_GB"_qs} << u"en_GB"_qs;
    QTest::newRow("no lower-casing") << QStringList{u"DE-de"_qs} << u"DE"_qs;
    QTest::newRow("leading hyphens dropped") << QStringList{u"--pt-BR"_qs} << u"pt"_qs;
    QTest::newRow("only hyphens") << QStringList{u"--"_qs} << u"en"_qs;
    // A list with one empty tag, as against the row below, where the list itself is empty. Both
    // fall back to "en".
    QTest::newRow("empty tag") << QStringList{QString()} << u"en"_qs;
    QTest::newRow("no languages") << QStringList{} << u"en"_qs;
}

void TestTemplateRecords::defaultLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QCOMPARE(TemplateDefaults::defaultLanguage(preferred), language);
}

void TestTemplateRecords::defaultValuesAreComputedOnce()
{
    // Must be a copy. A reference to the shared defaults would later be compared with itself, and
    // the check would pass even if they had been computed anew.
    const TemplateDefaults first = TemplateDefaults::defaultValues();
    QCOMPARE(first.author, QString()); // USER present but empty
    QCOMPARE(first.language, u"es"_qs);
    QCOMPARE(first.rightsNotice, u"All rights reserved."_qs);
    QCOMPARE(first.license, u"Proprietary"_qs);
    QCOMPARE(first.unit, u"Writing & Media"_qs);
    QCOMPARE(first.category, u"Screenplay"_qs);
    QCOMPARE(first.recommendedTheme, u"coder"_qs);
    QCOMPARE(first.aiHintStyle, TemplateAIHintStyle::guided);
    QCOMPARE(first.storageLocation, u"~/Documents/Quillmere/Templates"_qs);

    qputenv("USER", "someone-else");
    PreferredLanguages::overrideForTesting(QStringList{u"ru-RU"_qs});
    // A second computation would give the author "someone-else" and the language "ru", so equality
    // shows that the first result was kept.
    QCOMPARE(TemplateDefaults::defaultValues(), first);
    // Ends the override, which is process-wide and would otherwise outlast this test.
    PreferredLanguages::overrideForTesting(std::nullopt);
}

QUILLMERE_TEST_GUILESS_MAIN(TestTemplateRecords)
} // namespace tst_templaterecords
#include "tst_templaterecords.moc"
