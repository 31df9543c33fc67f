/*
 * Turns property types into their names and back, as text and as JSON strings. toJson() wraps what
 * rawValue() gives, fromJson() looks the string up with fromRawValue(), and input that fits no
 * type comes back as a JsonError value.
 */
#include "documentpropertytype.h"

QString rawValue(DocumentPropertyType type)
{
    switch (type) {
    case DocumentPropertyType::text: return QStringLiteral("text");
    case DocumentPropertyType::list: return QStringLiteral("list");
    case DocumentPropertyType::number: return QStringLiteral("number");
    case DocumentPropertyType::checkbox: return QStringLiteral("checkbox");
    case DocumentPropertyType::date: return QStringLiteral("date");
    case DocumentPropertyType::tags: return QStringLiteral("tags");
    }
    return {};
}

template <>
const QList<DocumentPropertyType>& allCases<DocumentPropertyType>()
{
    // A new type needs an entry here as well as a name in rawValue().
    static const QList<DocumentPropertyType> cases = {
        DocumentPropertyType::text,     DocumentPropertyType::list, DocumentPropertyType::number,
        DocumentPropertyType::checkbox, DocumentPropertyType::date, DocumentPropertyType::tags,
    };
    return cases;
}

namespace DocumentPropertyTypes {

OrderedJson toJson(DocumentPropertyType type)
{
    return OrderedJson(rawValue(type));
}

JsonResult<DocumentPropertyType> fromJson(const QJsonValue& value)
{
    // Tested first because toString() gives an empty string for other kinds of value, and a number
    // would then be reported as an unknown name.
    if (!value.isString())
        return std::unexpected(JsonError{QStringLiteral("DocumentPropertyType: expected a string")});
    if (const auto type = fromRawValue<DocumentPropertyType>(value.toString()))
        return *type;
    return std::unexpected(
        JsonError{QStringLiteral("DocumentPropertyType: unknown value \"%1\"").arg(value.toString())});
}

} // namespace DocumentPropertyTypes
