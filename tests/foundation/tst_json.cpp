/*
 * Exercises the JSON layer in both directions: values built in code are serialised and compared
 * byte by byte, and parsed documents are read back through typed accessors. A reader remembers
 * failure instead of throwing, so the tests ask for their fields first and consult ok()
 * afterwards. Writer and decoder report failure by returning a result without a value. The date
 * and UUID checks at the end tie both sides to the same text and number forms. The tests share no
 * state.
 */
#include <QTest>
#include <QTimeZone>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/uuidtext.h"
#include "testregistry.h"

#include <cmath>
#include <limits>

namespace tst_json {

// Qt Test finds the private slots through the meta-object; a slot with a matching _data slot runs
// once for each row that slot adds.
class TestJson : public QObject {
    Q_OBJECT
private slots:
    void writerKeepsOrderAndEscapes();
    void writerNumbers_data();
    void writerNumbers();
    void writerRefusesNonFiniteNumbers();
    void readerRequiredAndOptional();
    void readerTypes_data();
    void readerTypes();
    void readerKeepsFirstFailure();
    void decodeArrayFailsWhole();
    void datesAndUuids();
};

void TestJson::writerKeepsOrderAndEscapes()
{
    OrderedJson o = OrderedJson::object();
    // The keys go in as z, a, text, so a writer that sorted them would fail the comparison below.
    // The text mixes characters that must be escaped (quote, backslash, newline, U+0001) with a
    // slash and é, which must not be.
    o.insert(u"z"_qs, true).insert(u"a"_qs, qint64(1)).insert(u"text"_qs, QStringLiteral("a\"b\\c/d\n\u00e9\x01"));
    OrderedJson list = OrderedJson::array();
    list.append(OrderedJson()).append(OrderedJson::object());
    o.insert(u"list"_qs, list);
    // An empty optional adds no key at all, not a null, so "absent" does not appear in the
    // expected text.
    o.insertIfPresent(u"absent"_qs, std::optional<QString>());
    o.insertIfPresent(u"present"_qs, std::optional<QString>(u"x"_qs));
    QCOMPARE(*o.toJson(),
             QByteArray("{\"z\":true,\"a\":1,\"text\":\"a\\\"b\\\\c/d\\n\xc3\xa9\\u0001\","
                        "\"list\":[null,{}],\"present\":\"x\"}"));
}

void TestJson::writerNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("whole") << 14.0 << QByteArray("14");
    QTest::newRow("fraction") << 1.5 << QByteArray("1.5");
    // 0.1 has no exact binary form; the writer must choose the shortest digits that still identify
    // the double.
    QTest::newRow("shortest round trip") << 0.1 << QByteArray("0.1");
    QTest::newRow("date") << 734567890.123456 << QByteArray("734567890.123456");
    QTest::newRow("negative") << -2.25 << QByteArray("-2.25");
}

void TestJson::writerNumbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(*OrderedJson(value).toJson(), text);
    // And it reads back to the same double.
    const auto parsed = Json::parse("[" + text + "]");
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->toArray().at(0).toDouble(), value);
}

void TestJson::writerRefusesNonFiniteNumbers()
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"ok"_qs, 1.0);
    OrderedJson inner = OrderedJson::array();
    // The NaN sits one level down, so the refusal has to travel from the inner array up to the
    // object, even though "ok" is writable.
    inner.append(std::numeric_limits<double>::quiet_NaN());
    o.insert(u"bad"_qs, inner);
    QVERIFY(!o.toJson().has_value());
    QVERIFY(!OrderedJson(std::numeric_limits<double>::infinity()).toJson().has_value());
}

void TestJson::readerRequiredAndOptional()
{
    const auto doc = Json::parse(R"({"name":"x","nothing":null,"extra":[1],"flag":false})");
    QVERIFY(doc.has_value());
    JsonReader r(*doc);
    QCOMPARE(r.string(u"name"_qs), u"x"_qs);
    QCOMPARE(r.optString(u"nothing"_qs), std::nullopt); // null reads as absent
    QCOMPARE(r.optString(u"missing"_qs), std::nullopt);
    QCOMPARE(r.optBoolean(u"flag"_qs), std::optional<bool>(false));
    // Neither the null nor the missing optional key has marked the reader as failed.
    QVERIFY(r.ok());
    r.string(u"nothing"_qs); // a required key that is null fails
    QVERIFY(!r.ok());
}

void TestJson::readerTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::newRow("integer") << QByteArray(R"({"n":3})") << true;
    QTest::newRow("integer written with fraction zero") << QByteArray(R"({"n":3.0})") << true;
    QTest::newRow("fraction is not an integer") << QByteArray(R"({"n":1.5})") << false;
    QTest::newRow("string is not an integer") << QByteArray(R"({"n":"3"})") << false;
    QTest::newRow("bool is not an integer") << QByteArray(R"({"n":true})") << false;
    QTest::newRow("absent required") << QByteArray(R"({})") << false;
    // This is 2^53 + 1, which a double cannot hold exactly. The row asks only that the read
    // succeeds; the value is not compared.
    QTest::newRow("large integer") << QByteArray(R"({"n":9007199254740993})") << true;
}

void TestJson::readerTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    JsonReader r(*Json::parse(json));
    r.integer(u"n"_qs);
    QCOMPARE(r.ok(), ok);
}

void TestJson::readerKeepsFirstFailure()
{
    JsonReader r(*Json::parse(R"({"a":1})"));
    r.string(u"a"_qs);
    // Both reads fail, the first on type and the second on a missing key, yet the message must
    // still name "a".
    r.boolean(u"b"_qs);
    QVERIFY(!r.ok());
    QVERIFY(r.error().message.contains(u"\"a\""));
    // A reader over something other than an object has failed before any field is asked for.
    JsonReader notObject{QJsonValue(QJsonArray())};
    QVERIFY(!notObject.ok());
}

void TestJson::decodeArrayFailsWhole()
{
    const std::function<JsonResult<QString>(const QJsonValue&)> decode =
        [](const QJsonValue& v) -> JsonResult<QString> {
        // A new reader per element keeps one element's failure apart from the next.
        JsonReader r(v);
        QString s = r.string(u"s"_qs);
        if (!r.ok())
            return std::unexpected(r.error());
        return s;
    };
    const auto good = Json::decodeArray(*Json::parse(R"([{"s":"a"},{"s":"b","x":1}])"), decode);
    QVERIFY(good.has_value());
    QCOMPARE(*good, (QList<QString>{u"a"_qs, u"b"_qs}));
    // The first element decodes, but the second lacks "s", so no partial list is returned.
    QVERIFY(!Json::decodeArray(*Json::parse(R"([{"s":"a"},{}])"), decode).has_value());
    QVERIFY(!Json::decodeArray(QJsonValue(QJsonObject()), decode).has_value());
}

void TestJson::datesAndUuids()
{
    // 2001-01-01T00:00:00Z is zero; one day later is 86400.
    QCOMPARE(
        Timestamp::fromDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())).secondsSinceReference(),
        0.0);
    QCOMPARE(Timestamp::fromSecondsSinceReference(86400.5).toDateTime(),
             QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc()));
    // From 1970 to 2001 there are 31 years with 8 leap days: 11323 days of 86400 seconds, counted
    // backwards from the reference date.
    QCOMPARE(Timestamp::fromUnixSeconds(0).secondsSinceReference(), -978307200.0);

    JsonReader r(*Json::parse(R"({"d":-1.25,"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})"));
    QCOMPARE(r.date(u"d"_qs).secondsSinceReference(), -1.25);
    const QUuid id = r.uuid(u"id"_qs);
    QVERIFY(r.ok());
    // The id was read in lower case; formatting turns it to upper case.
    QCOMPARE(UuidText::format(id), u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_qs);
    QCOMPARE(*OrderedJson::uuid(id).toJson(), QByteArray("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));

    const QString fresh = UuidText::format(UuidText::random());
    QCOMPARE(fresh.size(), 36);
    QCOMPARE(fresh, fresh.toUpper());
    // Parsing is strict about the form: braces, missing hyphens and the non-hex digit G are all
    // refused.
    for (const char* bad : {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "E621E1F8C36C495A93FC0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", ""})
        QVERIFY2(!UuidText::parse(QString::fromLatin1(bad)).has_value(), bad);
}

QUILLMERE_TEST_GUILESS_MAIN(TestJson)
} // namespace tst_json
#include "tst_json.moc"
