#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

// UUIDs as stored files keep them: 36 characters, hyphenated, upper-case hex digits.
namespace UuidText {

QUuid random();
QString format(const QUuid& uuid);
// Accepts the 36-character hyphenated form in either case; anything else gives nothing.
std::optional<QUuid> parse(QStringView text);

} // namespace UuidText
