#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"

// The type of a frontmatter property. The raw values are the case names; building a
// type from a string accepts exactly those, case-sensitively (fromRawValue).
enum class DocumentPropertyType { text, list, number, checkbox, date, tags };

QString rawValue(DocumentPropertyType type);
template <>
const QList<DocumentPropertyType>& allCases<DocumentPropertyType>();

namespace DocumentPropertyTypes {

// The JSON form: the raw value as a JSON string; any other string fails to decode.
OrderedJson toJson(DocumentPropertyType type);
JsonResult<DocumentPropertyType> fromJson(const QJsonValue& value);

} // namespace DocumentPropertyTypes
