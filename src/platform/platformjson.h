#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"

// Reading the platform's JSON replies.
namespace PlatformJson {

// A member name as the platform's snake-case convention maps it onto a field name: a
// name without underscores stays; otherwise the first word is lower-cased, every later
// word capitalised (first letter upper, the rest lower) and the underscores between
// words dropped; underscores at the very start or end stay. "document_count" gives
// "documentCount".
QString camelCaseName(const QString& name);

// The value with every object member name, at every depth, converted as above.
QJsonValue convertKeys(const QJsonValue& value);

// Parses a reply body and converts its member names; an error when it is not JSON.
JsonResult<QJsonValue> parseConverted(const QByteArray& body);

// A header value that is a whole decimal integer: an optional "+" or "-", then only
// digits, within 64 bits, no blanks. Nothing otherwise.
std::optional<qint64> headerInteger(const QByteArray& value);

} // namespace PlatformJson
