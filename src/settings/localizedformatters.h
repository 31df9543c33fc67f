#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

#include "foundation/printfformat.h"
#include "foundation/timestamp.h"

// Dates and numbers in the interface language. Every call reads the language
// override anew and builds its own formatting, so a change of language shows at once.
namespace LocalizedFormatters {

// The locale of the override language ("de" gives German), or the desktop's locale
// when the override is "system".
QLocale overrideLocale();

// How far date lies from reference, in the largest unit that fits (seconds, minutes,
// hours, days, weeks, months or years), in short words: "2 hr. ago", "in 3 days".
QString relativeString(Timestamp date, Timestamp reference);

// An internet date-time with fractional seconds ("2024-05-01T12:30:00.000Z",
// "2024-05-01T14:30:00.5+02:00") as a medium date and a short time in local time;
// any other text comes back unchanged.
QString formatDateTimeMedium(const QString& iso8601);

// A medium date and a short time in local time ("May 1, 2024, 12:30 PM"); empty for a
// time no calendar can show.
QString formatDateMedium(Timestamp date);

// Decimal digits with the locale's grouping ("1.200.000" in German).
QString formatInteger(qint64 value);

// The interface text of key (looked up as L10n::f does) formatted with the arguments
// in the override locale, not the desktop's: a measure shown with its unit ("2,0 s" in
// German, "24 ч" in Russian). Type-checked as L10n::f is; never fails.
QString formatMeasure(const QString& key, const QList<FormatArg>& args);

// The parser behind formatDateTimeMedium: nothing unless the text is a complete
// internet date-time with fractional seconds and a valid date and time.
std::optional<QDateTime> parseInternetDateTime(const QString& text);

} // namespace LocalizedFormatters
