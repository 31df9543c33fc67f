/*
 * Turns moments and numbers into interface text by pairing the L10n string tables with a QLocale.
 * Ages and measures take their wording from the tables, while dates and grouped integers come from
 * the locale of the language override. Text dates pass through a strict parser first, then share
 * one date-and-time formatter with timestamps. Nothing here caches the language, so each call
 * follows the override as it stands; the one lasting object is the parser's compiled pattern.
 */
#include "localizedformatters.h"

#include "applanguage.h"
#include "l10n.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace LocalizedFormatters {

namespace {

enum class Unit { seconds, minutes, hours, days, weeks, months, years };

// These words are a segment of the string table keys that relativeString builds, so they must
// match the tables; a key no table holds is shown as it stands.
QString unitName(Unit unit)
{
    switch (unit) {
    case Unit::seconds: return QStringLiteral("seconds");
    case Unit::minutes: return QStringLiteral("minutes");
    case Unit::hours: return QStringLiteral("hours");
    case Unit::days: return QStringLiteral("days");
    case Unit::weeks: return QStringLiteral("weeks");
    case Unit::months: return QStringLiteral("months");
    case Unit::years: return QStringLiteral("years");
    }
    return {};
}

// The plural form a count takes in a language: "one", "few", "many" or "other".
// Every table holds all four forms of each relative-time text; languages that
// need fewer repeat themselves.
QString pluralCategory(const QString& languageCode, qint64 n)
{
    // Russian goes by the last digits, with the teens as exceptions: 21 is "one" and 22 "few", but
    // 11, 12 and 0 are "many". The remainders assume a count that is not negative, which
    // relativeString ensures by counting from the magnitude.
    if (languageCode == u"ru") {
        const qint64 mod10 = n % 10;
        const qint64 mod100 = n % 100;
        if (mod10 == 1 && mod100 != 11)
            return QStringLiteral("one");
        if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14))
            return QStringLiteral("few");
        return QStringLiteral("many");
    }
    // French uses the singular for zero as well as for one.
    if (languageCode == u"fr")
        return n <= 1 ? QStringLiteral("one") : QStringLiteral("other");
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

// Whole calendar months from earlier to later in local time, or nothing when either
// lies outside what the calendar can hold.
std::optional<qint64> wholeMonths(double earlierUnix, double laterUnix)
{
    constexpr double limit = 1e14; // seconds; about three million years
    // Within the limit the milliseconds reach at most 1e17, which a qint64 holds, so the casts
    // below stay defined.
    if (std::fabs(earlierUnix) > limit || std::fabs(laterUnix) > limit)
        return std::nullopt;
    const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(earlierUnix * 1000.0))).toLocalTime();
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(laterUnix * 1000.0))).toLocalTime();
    if (!earlier.isValid() || !later.isValid())
        return std::nullopt;
    qint64 months =
        qint64(later.date().year() - earlier.date().year()) * 12 + (later.date().month() - earlier.date().month());
    // The year and month difference ignores day and time, so it can be one too high: 31 January to
    // 1 March counts 2, but two months after 31 January is 31 March, past the later date, which
    // leaves 1.
    if (months > 0 && earlier.addMonths(int(months)) > later)
        --months;
    return qMax<qint64>(months, 0);
}

// Date patterns fixed per language; a language the switch does not name gets its locale's short
// format. Quoted text in a pattern is printed literally.
QString mediumDatePattern(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::English: return QStringLiteral("MMM d, yyyy");
    case QLocale::German: return QStringLiteral("dd.MM.yyyy");
    case QLocale::French:
    case QLocale::Spanish:
    case QLocale::Italian: return QStringLiteral("d MMM yyyy");
    case QLocale::Russian: return QStringLiteral("d MMM yyyy 'г.'");
    default: return locale.dateFormat(QLocale::ShortFormat);
    }
}

QString mediumDateShortTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    // Converted once, before either part is written, so that date and time belong to the same
    // local moment even when the conversion crosses midnight.
    const QDateTime local = dateTime.toLocalTime();
    const QLocale locale = overrideLocale();
    return locale.toString(local, mediumDatePattern(locale)) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

// Qt 6.4 leaves the leading group of a number unseparated in locales that want two
// digits before the first separator (Spanish "1200.000" for 1.200.000); such a
// leading group is split into groups of the size that follows it.
QString regroupLeadingDigits(const QString& text, const QString& separator)
{
    // An empty separator would be found at position 0 and must not be taken for a grouping.
    if (separator.isEmpty())
        return text;
    const qsizetype first = text.indexOf(separator);
    if (first < 0)
        return text;
    const qsizetype groupStart = first + separator.size();
    qsizetype groupEnd = text.indexOf(separator, groupStart);
    // With a single separator in the number, its following group ends where the digits end.
    if (groupEnd < 0) {
        groupEnd = groupStart;
        while (groupEnd < text.size() && text[groupEnd].isDigit())
            ++groupEnd;
    }
    const qsizetype groupSize = groupEnd - groupStart;
    // Walking back over digits only leaves a minus sign outside the leading group.
    qsizetype start = first;
    while (start > 0 && text[start - 1].isDigit())
        --start;
    const qsizetype leading = first - start;
    if (groupSize <= 0 || leading <= groupSize)
        return text;
    QString grouped;
    for (qsizetype k = 0; k < leading; ++k) {
        // A separator goes wherever the digits left in the leading group are a multiple of the
        // group size: for "1200.000" the size is 3 and the leading length 4, so one is put before
        // the second digit, giving "1.200.000".
        if (k > 0 && (leading - k) % groupSize == 0)
            grouped += separator;
        grouped += text[start + k];
    }
    return text.left(start) + grouped + text.mid(first);
}

} // namespace

QLocale overrideLocale()
{
    if (const auto code = AppLanguages::bundleCode(L10n::overrideLanguage()))
        return QLocale(*code);
    return QLocale::system();
}

QString relativeString(Timestamp date, Timestamp reference)
{
    // Negative when date lies before reference. A difference that is not finite counts as zero and
    // reads as zero seconds.
    double difference = date.secondsSince(reference);
    if (!std::isfinite(difference))
        difference = 0;
    const double magnitude = std::fabs(difference);

    Unit unit = Unit::seconds;
    double count = std::floor(magnitude);
    // From one day on the calendar decides first: 1 to 31 January is no whole month and gives 4
    // weeks, while 1 January to 1 February gives 1 month. Counts are rounded down, so 13 days are
    // 1 week.
    if (magnitude >= 86400) {
        const double earlier = std::min(date.unixSeconds(), reference.unixSeconds());
        const double later = std::max(date.unixSeconds(), reference.unixSeconds());
        const auto calendarMonths = wholeMonths(earlier, later);
        // Outside the calendar's range a mean month stands in: a twelfth of 365.2425 days.
        const double months = calendarMonths ? double(*calendarMonths) : std::floor(magnitude / (86400 * 30.436875));
        if (months >= 12) {
            unit = Unit::years;
            count = std::floor(months / 12);
        } else if (months >= 1) {
            unit = Unit::months;
            count = months;
        } else if (magnitude >= 7 * 86400) {
            unit = Unit::weeks;
            count = std::floor(magnitude / (7 * 86400));
        } else {
            unit = Unit::days;
            count = std::floor(magnitude / 86400);
        }
    } else if (magnitude >= 3600) {
        unit = Unit::hours;
        count = std::floor(magnitude / 3600);
    } else if (magnitude >= 60) {
        unit = Unit::minutes;
        count = std::floor(magnitude / 60);
    }
    // Far beyond any real date; keeps the conversion to an integer defined.
    const qint64 n = count < 9e15 ? qint64(count) : qint64(9e15);

    // A date less than a second back has a count of 0 and takes the future wording.
    const bool past = difference < 0 && n > 0;
    // The plural form must follow the table that supplies the text, not the override or the
    // locale; English is the table L10n::f falls back to. Two hours back in English gives
    // "formatters.relative.hours.past.other".
    const QString language = L10n::localizedTableCode().value_or(QStringLiteral("en"));
    const QString key = QStringLiteral("formatters.relative.") + unitName(unit)
        + (past ? QStringLiteral(".past.") : QStringLiteral(".future.")) + pluralCategory(language, n);
    return L10n::f(key, {n});
}

// Repeats the lookup and fallback steps of L10n::f because that function always formats in the
// desktop's locale; a change to its lookup rule has to be made here too.
QString formatMeasure(const QString& key, const QList<FormatArg>& args)
{
    const QHash<QString, QString>* english = L10n::table(QStringLiteral("en"));
    const std::optional<QString> code = L10n::localizedTableCode();
    const QString localized = L10n::resolve(key, code ? L10n::table(*code) : nullptr, english);
    return L10n::formatWithFallback(localized, english ? english->value(key, key) : key, args, overrideLocale());
}

std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    // Groups 1 to 6 are the date and time fields, 7 the fraction, 8 the whole zone, 9 to 11 the
    // offset's sign, hours and minutes. The fraction is required, so a text without one is
    // rejected.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{1,9})"
                       "(Z|([+-])([0-9]{2}):([0-9]{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // The fraction is cut or padded to three digits: "5" becomes 500 and "123456789" becomes 123.
    const int milliseconds = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only digit counts; values such as month 13 or hour 25 are caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QTimeZone zone = QTimeZone::utc();
    if (m.captured(8) != u"Z") {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Seconds east of UTC: "+02:00" gives 7200, "-05:30" gives -19800.
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == u"-" ? -1 : 1);
        zone = QTimeZone(offset);
    }
    const QDateTime dateTime(date, time, zone);
    // Also catches an offset that passes the check above but exceeds what QTimeZone accepts, such
    // as 23 hours.
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime;
}

QString formatDateTimeMedium(const QString& iso8601)
{
    const auto dateTime = parseInternetDateTime(iso8601);
    if (!dateTime)
        return iso8601;
    return mediumDateShortTime(*dateTime);
}

QString formatDateMedium(Timestamp date)
{
    const double seconds = date.unixSeconds();
    // Beyond about ±285,000 years QDateTime holds no date.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9e12)
        return QString();
    return mediumDateShortTime(date.toDateTime());
}

QString formatInteger(qint64 value)
{
    const QLocale locale = overrideLocale();
    // The separator must come from the same locale that wrote the digits, or the regrouping would
    // not find it.
    const QString text = regroupLeadingDigits(locale.toString(qlonglong(value)), locale.groupSeparator());
    return text.isEmpty() ? QString::number(value) : text;
}

} // namespace LocalizedFormatters
