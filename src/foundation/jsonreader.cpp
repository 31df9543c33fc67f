/*
 * Reads the fields of one JSON object as typed values, and parses bytes into a JSON value. The
 * typed getters go through required() or optional(), which look the key up in m_object and check
 * its type; the getter then converts the value or returns a default. They share one m_error: once
 * it is set, later reads return their defaults without looking at the object. A caller can
 * therefore read a whole record in a row, but must check ok() before using the results, since a
 * default looks like a real value. Integers, UUIDs, string lists and Base64 text get a second
 * check after the type, reported through the same fail().
 */
#include "jsonreader.h"

#include "uuidtext.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace {
// The article is part of the text because it completes messages such as "size" is not a number.
QString typeName(QJsonValue::Type t)
{
    switch (t) {
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    default: return QStringLiteral("a value");
    }
}
} // namespace

JsonReader::JsonReader(const QJsonValue& value, QString recordName)
    : m_recordName(std::move(recordName))
{
    // On a value of another kind m_object stays empty and the error is set, so every later getter
    // returns its default.
    if (!value.isObject())
        fail(QStringLiteral("expected an object"));
    else
        m_object = value.toObject();
}

void JsonReader::fail(const QString& message)
{
    // The first failure is kept, so the message names the cause and not something that followed
    // from it.
    if (m_error)
        return;
    // With the record name note, a message such as missing "id" becomes note: missing "id".
    m_error = JsonError{m_recordName.isEmpty() ? message : m_recordName + QStringLiteral(": ") + message};
}

// Looks only at m_object, so it still answers after a failed read.
bool JsonReader::has(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<QJsonValue> JsonReader::required(const QString& key, QJsonValue::Type type)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue v = m_object.value(key);
    // QJsonObject::value() gives undefined for an absent key, while a stored null is a value of
    // its own, hence the two tests.
    if (v.isUndefined() || v.isNull()) {
        fail(QStringLiteral("missing \"%1\"").arg(key));
        return std::nullopt;
    }
    if (v.type() != type) {
        fail(QStringLiteral("\"%1\" is not %2").arg(key, typeName(type)));
        return std::nullopt;
    }
    return v;
}

// An empty result can mean an absent key, a null, a wrong type or an earlier failure; ok() tells
// the failures from the rest.
std::optional<QJsonValue> JsonReader::optional(const QString& key, QJsonValue::Type type)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.type() != type) {
        fail(QStringLiteral("\"%1\" is not %2").arg(key, typeName(type)));
        return std::nullopt;
    }
    return v;
}

QString JsonReader::string(const QString& key)
{
    const auto v = required(key, QJsonValue::String);
    return v ? v->toString() : QString();
}

std::optional<QString> JsonReader::optString(const QString& key)
{
    const auto v = optional(key, QJsonValue::String);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

bool JsonReader::boolean(const QString& key)
{
    const auto v = required(key, QJsonValue::Bool);
    return v && v->toBool();
}

std::optional<bool> JsonReader::optBoolean(const QString& key)
{
    const auto v = optional(key, QJsonValue::Bool);
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

double JsonReader::number(const QString& key)
{
    const auto v = required(key, QJsonValue::Double);
    return v ? v->toDouble() : 0.0;
}

std::optional<double> JsonReader::optNumber(const QString& key)
{
    const auto v = optional(key, QJsonValue::Double);
    return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}

qint64 JsonReader::integer(const QString& key)
{
    // JSON has a single number type, so whole numbers arrive as Double too and are told apart in
    // the next step.
    const auto v = required(key, QJsonValue::Double);
    if (!v)
        return 0;
    const auto i = Json::integerValue(*v);
    if (!i) {
        fail(QStringLiteral("\"%1\" is not an integer").arg(key));
        return 0;
    }
    return *i;
}

std::optional<qint64> JsonReader::optInteger(const QString& key)
{
    const auto v = optional(key, QJsonValue::Double);
    if (!v)
        return std::nullopt;
    const auto i = Json::integerValue(*v);
    if (!i)
        fail(QStringLiteral("\"%1\" is not an integer").arg(key));
    // Empty after the failure above, so a fraction is never passed on rounded.
    return i;
}

Timestamp JsonReader::date(const QString& key)
{
    // A failed read gives 0.0 here, so the result is the reference moment itself, not an invalid
    // date.
    return Timestamp::fromSecondsSinceReference(number(key));
}

std::optional<Timestamp> JsonReader::optDate(const QString& key)
{
    const auto n = optNumber(key);
    return n ? std::optional<Timestamp>(Timestamp::fromSecondsSinceReference(*n)) : std::nullopt;
}

QUuid JsonReader::uuid(const QString& key)
{
    const QString text = string(key);
    // After a failure the text is just the empty default, and the error is already recorded.
    if (!ok())
        return {};
    const auto id = UuidText::parse(text);
    if (!id) {
        fail(QStringLiteral("\"%1\" is not a UUID").arg(key));
        return {};
    }
    return *id;
}

QJsonArray JsonReader::array(const QString& key)
{
    const auto v = required(key, QJsonValue::Array);
    return v ? v->toArray() : QJsonArray();
}

std::optional<QJsonArray> JsonReader::optArray(const QString& key)
{
    const auto v = optional(key, QJsonValue::Array);
    return v ? std::optional<QJsonArray>(v->toArray()) : std::nullopt;
}

QJsonObject JsonReader::object(const QString& key)
{
    const auto v = required(key, QJsonValue::Object);
    return v ? v->toObject() : QJsonObject();
}

std::optional<QJsonObject> JsonReader::optObject(const QString& key)
{
    const auto v = optional(key, QJsonValue::Object);
    return v ? std::optional<QJsonObject>(v->toObject()) : std::nullopt;
}

// All or nothing: one element that is not a string, null included, rejects the list, while an
// empty array gives an empty list.
static std::optional<QStringList> stringsOf(const QJsonArray& array)
{
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& e : array) {
        if (!e.isString())
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

QStringList JsonReader::stringArray(const QString& key)
{
    const auto v = required(key, QJsonValue::Array);
    if (!v)
        return {};
    auto list = stringsOf(v->toArray());
    if (!list) {
        fail(QStringLiteral("\"%1\" holds a non-string element").arg(key));
        return {};
    }
    return *list;
}

std::optional<QStringList> JsonReader::optStringArray(const QString& key)
{
    const auto v = optional(key, QJsonValue::Array);
    if (!v)
        return std::nullopt;
    auto list = stringsOf(v->toArray());
    if (!list)
        fail(QStringLiteral("\"%1\" holds a non-string element").arg(key));
    return list;
}

std::optional<QByteArray> JsonReader::optBase64(const QString& key)
{
    const auto text = optString(key);
    if (!text)
        return std::nullopt;
    // Without the abort option Qt skips invalid characters and returns the bytes it could make
    // out, so damaged text would pass as data.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(QStringLiteral("\"%1\" is not Base64").arg(key));
        return std::nullopt;
    }
    return *decoded;
}

namespace Json {

JsonResult<QJsonValue> parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{error.errorString() + QStringLiteral(" at offset %1").arg(error.offset)});
    if (doc.isObject())
        return QJsonValue(doc.object());
    if (doc.isArray())
        return QJsonValue(doc.array());
    return std::unexpected(JsonError{QStringLiteral("not an object or array")});
}

std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range test keeps the cast below defined: -2^63 is the smallest qint64 and is allowed,
    // 2^63 is one past the largest and is not. 1e3 passes as 1000; 2.5 truncates to 2, differs,
    // and is refused.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    // Qt keeps integers that fit 64 bits exactly; toInteger gives them without rounding.
    return value.toInteger(qint64(d));
}

} // namespace Json
