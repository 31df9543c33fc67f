#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>
#include <variant>

// One argument of a printf-style format: text, integer or floating point.
using FormatArg = std::variant<QString, qint64, double>;

// What a conversion takes: %@ any argument, %s text, %d and kin an integer, %f and kin
// a floating-point value.
enum class FormatArgKind { Any, Text, Integer, Floating };

// A type-checked printf-style formatter for the formats of the string tables:
// %@ (any argument as text), %s, %d %i %u %x %X %o with the length modifiers
// h, l, ll, q, z, t, j, %f %F %e %E %g %G with flags, width and precision,
// positional arguments ("%2$@") and "%%". A format whose conversions do not fit the
// arguments (an unknown conversion, a missing argument, a number where text is
// expected or an integer where a floating-point value is expected) is refused, as is
// a width, precision or argument number above 9999.
class PrintfFormat {
public:
    // The formatted text, or nothing when the format does not fit the arguments.
    static std::optional<QString> format(QStringView format, const QList<FormatArg>& args,
                                         const QLocale& locale = QLocale::system());
    // Never fails: conversions that do not fit are written as they stand in the format.
    static QString formatLenient(QStringView format, const QList<FormatArg>& args,
                                 const QLocale& locale = QLocale::system());
    // Whether the format fits the arguments.
    static bool fits(QStringView format, const QList<FormatArg>& args);

    // The kind of argument each conversion of the format takes, by argument index
    // (an index no conversion uses is left empty), or nothing when a conversion is
    // malformed or one argument is taken as two different kinds. Two formats that give
    // the same list accept the same arguments.
    static std::optional<QList<std::optional<FormatArgKind>>> conversions(QStringView format);
};
