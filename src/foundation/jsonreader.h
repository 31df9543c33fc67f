#pragma once

#include "expected.h"
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

#include "rawvalue.h"
#include "timestamp.h"

struct JsonError {
    QString message;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// A strict, typed reader of one JSON object. Required reads record the first failure
// (missing key, null, wrong type); optional reads treat an absent key and null alike
// and fail only on a wrong type. Unknown keys are ignored. After reading, ok() tells
// whether the record decodes; a record that fails is used as a whole or not at all.
class JsonReader {
public:
    explicit JsonReader(const QJsonValue& value, QString recordName = {});

    bool ok() const { return !m_error.has_value(); }
    JsonError error() const { return m_error.value_or(JsonError{}); }
    void fail(const QString& message);

    bool has(const QString& key) const; // present and not null

    QString string(const QString& key);
    std::optional<QString> optString(const QString& key);
    bool boolean(const QString& key);
    std::optional<bool> optBoolean(const QString& key);
    double number(const QString& key);
    std::optional<double> optNumber(const QString& key);
    qint64 integer(const QString& key);
    std::optional<qint64> optInteger(const QString& key);
    Timestamp date(const QString& key);
    std::optional<Timestamp> optDate(const QString& key);
    QUuid uuid(const QString& key);
    QJsonArray array(const QString& key);
    std::optional<QJsonArray> optArray(const QString& key);
    QJsonObject object(const QString& key);
    std::optional<QJsonObject> optObject(const QString& key);
    QStringList stringArray(const QString& key);
    std::optional<QStringList> optStringArray(const QString& key);
    // Base64 text (standard alphabet, padded).
    std::optional<QByteArray> optBase64(const QString& key);

    // An enumeration stored as its raw value, matched exactly by parse.
    template <class E>
    E enumeration(const QString& key, const std::function<std::optional<E>(const QString&)>& parse)
    {
        const QString raw = string(key);
        if (!ok())
            return E{};
        if (auto e = parse(raw))
            return *e;
        fail(QStringLiteral("unknown value \"%1\" for \"%2\"").arg(raw, key));
        return E{};
    }
    template <class E>
    std::optional<E> optEnumeration(const QString& key, const std::function<std::optional<E>(const QString&)>& parse)
    {
        const auto raw = optString(key);
        if (!raw)
            return std::nullopt;
        if (auto e = parse(*raw))
            return e;
        fail(QStringLiteral("unknown value \"%1\" for \"%2\"").arg(*raw, key));
        return std::nullopt;
    }

    // The same, for enumerations that follow the raw-value convention (rawvalue.h).
    template <class E>
    E enumeration(const QString& key)
    {
        return enumeration<E>(key, [](const QString& raw) { return fromRawValue<E>(raw); });
    }
    template <class E>
    std::optional<E> optEnumeration(const QString& key)
    {
        return optEnumeration<E>(key, [](const QString& raw) { return fromRawValue<E>(raw); });
    }

    // A nested record that must be present.
    template <class T>
    T record(const QString& key, const std::function<JsonResult<T>(const QJsonValue&)>& decode)
    {
        if (!ok())
            return T{};
        if (!has(key)) {
            fail(QStringLiteral("missing \"%1\"").arg(key));
            return T{};
        }
        auto r = decode(m_object.value(key));
        if (!r) {
            fail(QStringLiteral("\"%1\": %2").arg(key, r.error().message));
            return T{};
        }
        return *r;
    }
    template <class T>
    std::optional<T> optRecord(const QString& key, const std::function<JsonResult<T>(const QJsonValue&)>& decode)
    {
        if (!ok() || !has(key))
            return std::nullopt;
        auto r = decode(m_object.value(key));
        if (!r) {
            fail(QStringLiteral("\"%1\": %2").arg(key, r.error().message));
            return std::nullopt;
        }
        return *r;
    }

    const QJsonObject& raw() const { return m_object; }

private:
    std::optional<QJsonValue> required(const QString& key, QJsonValue::Type type);
    std::optional<QJsonValue> optional(const QString& key, QJsonValue::Type type);

    QJsonObject m_object;
    QString m_recordName;
    std::optional<JsonError> m_error;
};

namespace Json {

// Parses a JSON document whose top level is an object or an array.
JsonResult<QJsonValue> parse(const QByteArray& bytes);

// Integral value of a JSON number (no fraction, within 64 bits), else nothing.
std::optional<qint64> integerValue(const QJsonValue& value);

// Decodes every element of an array with decode; one failing element fails the whole list.
template <class T>
JsonResult<QList<T>> decodeArray(const QJsonValue& value, const std::function<JsonResult<T>(const QJsonValue&)>& decode)
{
    if (!value.isArray())
        return std::unexpected(JsonError{QStringLiteral("expected an array")});
    QList<T> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto r = decode(array.at(i));
        if (!r)
            return std::unexpected(JsonError{QStringLiteral("element %1: %2").arg(i).arg(r.error().message)});
        out.append(std::move(*r));
    }
    return out;
}

} // namespace Json
