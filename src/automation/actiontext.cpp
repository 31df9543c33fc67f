/*
 * Formats moments and titles for file names and frontmatter. The functions share no state and take
 * the moment as an argument, so one caller can derive several matching stamps from it.
 */
#include "actiontext.h"

#include <QLocale>
#include <QTimeZone>

namespace ActionText {

QString date(const QDateTime& at)
{
    return QLocale::c().toString(at.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

// dayOfWeek counts from 1 for Monday to 7 for Sunday. An invalid date gives 0, which the clamp
// turns into the first entry instead of an index of -1.
QString weekday(const QDateTime& at)
{
    static const char* const names[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                        "Freitag", "Samstag",  "Sonntag"};
    const int day = at.toLocalTime().date().dayOfWeek();
    return QString::fromUtf8(names[std::clamp(day, 1, 7) - 1]);
}

QString isoWeek(const QDateTime& at)
{
    // The week's year can differ from the calendar year: 1 January 2027 is a Friday and gives
    // "2026-W53".
    int year = 0;
    const int week = at.toLocalTime().date().weekNumber(&year);
    return QStringLiteral("%1-W%2").arg(year, 4, 10, QLatin1Char('0')).arg(week, 2, 10, QLatin1Char('0'));
}

QString timestamp(const QDateTime& at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString slugify(const QString& text)
{
    const QString lower = text.toLower();
    QString slug;
    slug.reserve(lower.size());
    // Going by code points keeps letters outside the 16-bit range whole. "Q3: Plan/B" becomes
    // "q3-planb".
    for (const char32_t c : lower.toUcs4()) {
        if (c == U' ') {
            slug += u'-';
            continue;
        }
        const QChar::Category category = QChar::category(c);
        const bool keep = c == U'-' || c == U'_'
            || (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (keep)
            slug += QString::fromUcs4(&c, 1);
    }
    return slug;
}

} // namespace ActionText
