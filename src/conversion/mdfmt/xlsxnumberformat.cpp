/*
 * Classifies a format code as date, time, date-time, percentage or plain number, and writes a
 * cell's value accordingly. fromCode scans the code once to collect its date and time letters and
 * its decimals, then decides the kind from the order of those letters; builtIn feeds fixed codes
 * through the same path. display splits a value into whole days and seconds and goes through the
 * calendar helpers, or hands a percentage to roundedDecimal, which rounds decimal digits instead
 * of the binary value.
 */
#include "xlsxnumberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace mdfmt {

namespace {

char lowerFormatLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithLower(std::string_view text, std::size_t at, std::string_view lowered)
{
    // Needs at <= text.size(), or the unsigned subtraction would wrap; the loop in fromCode keeps
    // its index below the size.
    if (text.size() - at < lowered.size())
        return false;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        if (lowerFormatLetter(text[at + i]) != lowered[i])
            return false;
    }
    return true;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its very end.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to make the era round
    // down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Leap days are taken out before the division by 365. Day 1460, the leap day closing the first
    // four years, gives (1460 - 1) / 365 = 3 and so stays in the fourth year.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February go back to the calendar year that follows the March-based one.
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

std::string twoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string isoDate(std::int64_t year, unsigned month, unsigned day)
{
    std::string text = std::to_string(year);
    // The min keeps the count from wrapping when the year has five digits; display recognises such
    // a year by the longer text.
    text.insert(0, 4 - std::min<std::size_t>(4, text.size()), '0');
    return text + "-" + twoDigits(month) + "-" + twoDigits(day);
}

} // namespace

XlsxNumberFormat XlsxNumberFormat::fromCode(std::string_view code)
{
    // The letters that make a date or a time, in order, runs of one letter counted once
    // ("yyyy" is one); 'm' is decided once its neighbours are known.
    std::vector<char> parts;
    const auto addPart = [&parts](char part) {
        if (parts.empty() || parts.back() != part)
            parts.push_back(part);
    };
    XlsxNumberFormat format;
    bool percent = false;
    bool afterPoint = false;
    int decimals = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';')
            break; // the first section is the one for positive numbers
        if (c == '"') {
            const std::size_t end = code.find('"', i + 1);
            // An unclosed quote ends the scan, and what was read before it still decides the kind.
            if (end == std::string_view::npos)
                break;
            i = end;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            ++i; // an escaped character, or the one whose width or fill is meant
            continue;
        }
        if (c == '[') {
            const std::size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos)
                break;
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            // "[h]", "[mm]", "[ss]": elapsed time. Colours, locales and conditions say
            // nothing about the kind.
            const char first = inside.empty() ? '\0' : lowerFormatLetter(inside.front());
            // The whole bracket must repeat one letter: "[Magenta]" starts with m but fails at its
            // second letter, so it is not taken for elapsed minutes.
            bool elapsed = first == 'h' || first == 'm' || first == 's';
            for (const char letter : inside)
                elapsed = elapsed && lowerFormatLetter(letter) == first;
            if (elapsed) {
                addPart(first == 'm' ? 'n' : first); // elapsed minutes are never a month
                format.m_elapsed = true;
            }
            i = end;
            continue;
        }
        // Has to come before the switch, which would otherwise take the m of "am/pm" for a month
        // or minutes. The loop's own increment skips the fifth character.
        if (startsWithLower(code, i, "am/pm")) {
            i += 4;
            continue;
        }
        if (startsWithLower(code, i, "a/p")) {
            i += 2;
            continue;
        }
        switch (lowerFormatLetter(c)) {
        case 'y':
        case 'd':
        case 'h':
        case 's':
        case 'm': addPart(lowerFormatLetter(c)); break;
        case '%': percent = true; break;
        case '.': afterPoint = true; break;
        case '0':
        case '#':
        case '?':
            // Digit places count between the point and the percent sign: "0.00%" gives 2. Only
            // percentages use the count.
            if (afterPoint && !percent)
                ++decimals;
            break;
        default: break;
        }
    }

    bool date = false;
    bool time = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        switch (parts[i]) {
        case 'y':
        case 'd': date = true; break;
        case 'h':
        case 's':
        case 'n': time = true; break;
        case 'm': {
            // "m/d/yyyy h:mm" leaves the parts m, d, y, h, m: the first m has no h before it or s
            // after it and is a month, the last follows h and is minutes. In "mm:ss" the s that
            // follows decides.
            const bool minutes = (i > 0 && parts[i - 1] == 'h') || (i + 1 < parts.size() && parts[i + 1] == 's');
            (minutes ? time : date) = true;
            break;
        }
        default: break;
        }
    }
    // A percent sign counts only when no date or time letter was found.
    if (date && time)
        format.m_kind = Kind::dateTime;
    else if (date)
        format.m_kind = Kind::date;
    else if (time)
        format.m_kind = Kind::time;
    else if (percent)
        format.m_kind = Kind::percent;
    // Enough places for any value a cell holds; more would only write zeros.
    format.m_decimals = std::min(decimals, 30);
    return format;
}

XlsxNumberFormat XlsxNumberFormat::builtIn(std::uint32_t id)
{
    // Only the kind, the elapsed flag and the decimals outlast the parsing, so the order and
    // separators in these codes have no effect on what display writes.
    switch (id) {
    case 9: return fromCode("0%");
    case 10: return fromCode("0.00%");
    case 14: return fromCode("m/d/yyyy");
    case 15: return fromCode("d-mmm-yy");
    case 16: return fromCode("d-mmm");
    case 17: return fromCode("mmm-yy");
    case 18: return fromCode("h:mm AM/PM");
    case 19: return fromCode("h:mm:ss AM/PM");
    case 20: return fromCode("h:mm");
    case 21: return fromCode("h:mm:ss");
    case 22: return fromCode("m/d/yyyy h:mm");
    case 45: return fromCode("mm:ss");
    case 46: return fromCode("[h]:mm:ss");
    case 47: return fromCode("mmss.0");
    // The East Asian date and time formats, which differ by the workbook's locale.
    case 32:
    case 33: return fromCode("h:mm:ss");
    default:
        if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
            return fromCode("yyyy-mm-dd");
        return {};
    }
}

std::optional<std::string> XlsxNumberFormat::display(double value, bool date1904) const
{
    if (m_kind == Kind::number || !std::isfinite(value))
        return std::nullopt;
    if (m_kind == Kind::percent) {
        // The product of a large finite value can overflow to infinity, which fails the test below
        // as well.
        const double hundredfold = value * 100;
        // Past the 15 digits a spreadsheet keeps, the digits written out would only be
        // noise, and many of them for a short number.
        if (!(std::fabs(hundredfold) < 1e15))
            return std::nullopt;
        return roundedDecimal(hundredfold, m_decimals) + "%";
    }

    // Past 9999-12-31 in either date system no date is shown; checked before the value
    // is turned into seconds, so that nothing overflows.
    if (value < 0 || value >= 2958466)
        return std::nullopt;
    // Rounding comes before the split, so that a carry reaches the day: 0.999999 is 86399.91
    // seconds, becomes 86400 and gives day 1 at 00:00:00, not 23:59:60. Likewise 44927.5 splits
    // into day 44927 and second 43200, which is 12:00:00.
    const auto seconds = static_cast<std::int64_t>(std::llround(value * 86400));
    const std::int64_t days = seconds / 86400;
    const std::int64_t secondOfDay = seconds % 86400;
    // Elapsed hours are taken from the full duration: 1.5 is 129600 seconds and shows as 36:00:00
    // under "[h]:mm:ss", but as 12:00:00 under "h:mm:ss".
    const std::int64_t hours = m_kind == Kind::time && m_elapsed ? seconds / 3600 : secondOfDay / 3600;
    const std::string clock =
        twoDigits(hours) + ":" + twoDigits(secondOfDay / 60 % 60) + ":" + twoDigits(secondOfDay % 60);
    if (m_kind == Kind::time)
        return clock;

    std::string date;
    if (date1904) {
        const CivilDate civil = civilFromDays(daysFromCivil(1904, 1, 1) + days);
        date = isoDate(civil.year, civil.month, civil.day);
    } else if (days == 0) {
        // Day 0 of the 1900 system is no date; a time on it is shown alone.
        if (m_kind == Kind::date)
            return std::nullopt;
        return clock;
    } else if (days == 60) {
        date = "1900-02-29"; // the day the 1900 system counts, which the calendar lacks
    } else {
        // The base moves by one day to make up for the counted 29 February: day 59 from 1899-12-31
        // is 1900-02-28, and day 61 from 1899-12-30 is 1900-03-01.
        const CivilDate civil = civilFromDays(daysFromCivil(1899, 12, days < 60 ? 31 : 30) + days);
        date = isoDate(civil.year, civil.month, civil.day);
    }
    // The range check on the value does not cover this: the 1904 system reaches the end of 9999 at
    // a lower day number, and rounding to a second can step past the last day.
    if (date.size() > 10)
        return std::nullopt; // past the year 9999
    if (m_kind == Kind::date)
        return date;
    return date + " " + clock;
}

std::string XlsxNumberFormat::roundedDecimal(double value, int decimals)
{
    // The 15 significant digits and the exponent of the value.
    char buffer[64];
    // One digit before the point and 14 after it make 15 significant digits: 0.285 becomes
    // "2.85000000000000e-01". The sign is left out here and put back at the end. This form stays
    // well under 64 characters.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t mark = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, mark)) {
        if (c != '.')
            digits.push_back(c);
    }
    std::string_view exponentText = text.substr(mark + 1);
    const bool negativeExponent = !exponentText.empty() && exponentText.front() == '-';
    // std::from_chars takes no leading plus sign, so the sign is removed here and applied by hand.
    if (!exponentText.empty() && (exponentText.front() == '-' || exponentText.front() == '+'))
        exponentText.remove_prefix(1);
    long exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent)
        exponent = -exponent;

    // For 0.285 the exponent is -1 and point is 0. It goes negative for smaller values: 0.001 has
    // exponent -3 and point -2.
    long point = exponent + 1; // digits before the decimal point
    // The number of leading digits that survive. For 0.285 with two decimals it is 0 + 2 = 2, so
    // the third digit, 5, decides and "28" becomes "29".
    const long keep = point + decimals;
    // Even the first digit lies beyond the place after the last one shown, so the value rounds to
    // zero, as 0.001 does with one decimal.
    if (keep < 0) {
        digits = "0";
        point = 1;
    } else if (keep < static_cast<long>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            long at = keep - 1;
            while (at >= 0 && digits[static_cast<std::size_t>(at)] == '9')
                digits[static_cast<std::size_t>(at--)] = '0';
            if (at >= 0) {
                ++digits[static_cast<std::size_t>(at)];
            } else {
                // The carry ran through every kept digit, or none was kept. With one decimal, 9.99
                // keeps "99", which turns into "00" and then "100" with point 2, giving 10.0; 0.06
                // keeps nothing and gives 0.1.
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
    }
    // Positions outside the stored digits read as '0', which supplies both the zeros after the
    // last digit and, at negative positions, those between the decimal point and the first digit.
    const auto digitAt = [&digits](long at) {
        return at >= 0 && at < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(at)] : '0';
    };
    std::string integer;
    for (long at = 0; at < point; ++at)
        integer.push_back(digitAt(at));
    if (integer.empty())
        integer = "0";
    std::string fraction;
    for (long at = point; at < point + decimals; ++at)
        fraction.push_back(digitAt(at));
    // Tested on the rounded digits, so that -0.001 with two decimals is written as 0.00 and not as
    // -0.00.
    const bool zero =
        integer.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string result = value < 0 && !zero ? "-" : "";
    result += integer;
    if (decimals > 0)
        result += "." + fraction;
    return result;
}

} // namespace mdfmt
