#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// What a spreadsheet number format says about how a number cell is shown, as far as the
// import follows it: dates, times and date-times (written in ISO form, whatever the
// format's own pattern), and percentages (with the format's decimals). Every other
// format leaves the number as stored.
class XlsxNumberFormat {
public:
    enum class Kind { number, date, time, dateTime, percent };

    // The format of a code such as "yyyy-mm-dd h:mm" or "0.00%": its first section is
    // read, skipping quoted text, escaped characters, fill and spacing characters and
    // bracketed colours and locales. "m" counts as minutes right after an hour or right
    // before seconds, else as a month.
    static XlsxNumberFormat fromCode(std::string_view code);
    // One of the numbered formats every workbook knows without writing them out (14 is a
    // date, 20 a time, 22 a date and time, 9 a percentage, ...); a number for the others.
    static XlsxNumberFormat builtIn(std::uint32_t id);

    Kind kind() const { return m_kind; }

    // The value as this format shows it; nothing when the format leaves it as stored or
    // the value lies outside what it can show (a date before the first day of the date
    // system or after the year 9999, a negative time, a percentage of 16 digits or more). `date1904` chooses the date system
    // whose day 0 is 1904-01-01; otherwise day 1 is 1900-01-01 and day 60 the 29 February
    // 1900 that the spreadsheet programs count. Times are rounded to the nearest second.
    std::optional<std::string> display(double value, bool date1904) const;

    // The value rounded half away from zero to `decimals` places, after rounding it to
    // the 15 significant digits a spreadsheet keeps (so that 0.285 rounds up as shown).
    static std::string roundedDecimal(double value, int decimals);

private:
    Kind m_kind = Kind::number;
    int m_decimals = 0; // of a percentage
    bool m_elapsed = false; // "[h]", "[mm]", "[ss]": a duration, whose hours go past a day
};

} // namespace mdfmt
