#pragma once

#include <QDateTime>
#include <QString>

// The names and stamps the built-in actions write into notes, all taken in the local
// time zone at the moment given.
namespace ActionText {

// "2026-03-09"
QString date(const QDateTime& at);
// The full German weekday, "Montag" to "Sonntag".
QString weekday(const QDateTime& at);
// The ISO 8601 week with its week-based year, "2026-W02".
QString isoWeek(const QDateTime& at);
// The instant in UTC without fractional seconds, "2026-03-09T08:15:00Z".
QString timestamp(const QDateTime& at);

// The file-name form of a text: lower-cased; blanks become "-"; letters, marks,
// digits, "-" and "_" stay; everything else is dropped. Nothing is collapsed or cut.
QString slugify(const QString& text);

} // namespace ActionText
