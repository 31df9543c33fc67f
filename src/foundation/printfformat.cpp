/*
 * Formats text in one pass: run() copies the literal stretches, lets parseSpec() read each
 * conversion, checks it with argumentFits() and passes it to render(). The counter for unnumbered
 * arguments goes to parseSpec() by reference, so conversions must be parsed from left to right.
 * format() and fits() give up at the first misfit, while formatLenient() copies it and goes on.
 * conversions() uses the same parser without arguments, to report the kinds a format expects.
 */
#include "printfformat.h"

#include <cstdio>
#include <vector>

namespace {

// Widths, precisions and argument numbers above this are refused: no table needs
// them, and they would only serve to make one conversion produce megabytes.
constexpr int maxNumber = 9999;

// One parsed conversion. begin and end are set even when valid is false, so that run() can copy
// the refused text and resume behind it. A width or precision of -1 means none was given, which
// differs from a precision of 0.
struct Spec {
    qsizetype begin = 0; // offset of '%'
    qsizetype end = 0; // one past the conversion character
    int argIndex = -1; // zero-based
    QString flags;
    int width = -1;
    int precision = -1;
    char16_t conversion = 0;
    bool valid = false;
};

bool isFlag(QChar c)
{
    return c == u'-' || c == u'+' || c == u' ' || c == u'0' || c == u'#' || c == u'\'';
}

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit() would also accept the digits of other scripts, for which subtracting '0' in
    // readNumber() gives wrong values.
    return c >= u'0' && c <= u'9';
}

// Reads a run of ASCII digits at f[i]; false when the number is too large.
bool readNumber(QStringView f, qsizetype& i, int& value)
{
    value = 0;
    while (i < f.size() && isAsciiDigit(f[i])) {
        value = value * 10 + (f[i].unicode() - u'0');
        ++i;
        // Tested after every digit, so value stays at 99999 or below and cannot overflow, however
        // long the run is. On refusal i is just behind the last digit read.
        if (value > maxNumber)
            return false;
    }
    return true;
}

FormatArgKind kindOf(char16_t conversion)
{
    // Expects a conversion that parseSpec() accepted, other than '%': whatever is not listed
    // counts as floating point.
    switch (conversion) {
    case u'@': return FormatArgKind::Any;
    case u's': return FormatArgKind::Text;
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'c': return FormatArgKind::Integer;
    default: // f F e E g G
        return FormatArgKind::Floating;
    }
}

// Parses the conversion that starts at format[pos] == '%'. "%%" gives conversion '%'.
Spec parseSpec(QStringView f, qsizetype pos, int& nextSequential)
{
    Spec s;
    s.begin = pos;
    qsizetype i = pos + 1;
    const qsizetype n = f.size();
    s.end = qMin(i, n);
    if (i < n && f[i] == u'%') {
        s.end = i + 1;
        s.conversion = u'%';
        s.valid = true;
        return s;
    }
    // Positional "n$".
    {
        // Looks ahead with j, because digits without a '$' behind them are flags or a width and
        // must be read again from i. "%2$s" gives argIndex 1; "%12d" leaves i alone and gets width
        // 12 below.
        qsizetype j = i;
        int number = 0;
        const bool small = readNumber(f, j, number);
        if (j > i && j < n && f[j] == u'$') {
            if (!small || number == 0) {
                s.end = j + 1;
                return s;
            }
            s.argIndex = number - 1;
            i = j + 1;
        }
    }
    while (i < n && isFlag(f[i]))
        s.flags += f[i++];
    if (i < n && isAsciiDigit(f[i])) {
        if (!readNumber(f, i, s.width)) {
            s.end = i;
            return s;
        }
    }
    if (i < n && f[i] == u'.') {
        ++i;
        // A point without digits means precision 0, as in C: "%.f" prints no fraction.
        int p = 0;
        if (!readNumber(f, i, p)) {
            s.end = i;
            return s;
        }
        s.precision = p;
    }
    // Length modifiers change nothing here: integers are 64-bit, floating point double.
    while (i < n
           && (f[i] == u'h' || f[i] == u'l' || f[i] == u'q' || f[i] == u'z' || f[i] == u't' || f[i] == u'j'
               || f[i] == u'L'))
        ++i;
    if (i >= n) {
        s.end = n;
        return s;
    }
    s.conversion = f[i].unicode();
    s.end = i + 1;
    static const QString known = QStringLiteral("@sdiuxXofFeEgGc");
    s.valid = known.contains(QChar(s.conversion));
    // A numbered conversion leaves the counter alone: in "%2$@ %@" the first takes index 1 and the
    // second index 0.
    if (s.valid && s.argIndex < 0)
        s.argIndex = nextSequential++;
    return s;
}

bool argumentFits(char16_t conversion, const FormatArg& arg)
{
    // Must pass before render(), whose std::get throws when the argument holds another type.
    switch (kindOf(conversion)) {
    case FormatArgKind::Any: return true;
    case FormatArgKind::Text: return std::holds_alternative<QString>(arg);
    case FormatArgKind::Integer: return std::holds_alternative<qint64>(arg);
    case FormatArgKind::Floating: return std::holds_alternative<double>(arg);
    }
    return false;
}

QString pad(const QString& text, const Spec& s)
{
    // Without a width, -1 is below every size and the text returns unchanged. Sizes count UTF-16
    // units.
    if (s.width <= text.size())
        return text;
    const QString fill(s.width - text.size(), u' ');
    return s.flags.contains(u'-') ? text + fill : fill + text;
}

QString groupDigits(const QString& digits, const QLocale& locale, bool localizePoint)
{
    // digits: optional sign then ASCII digits, possibly a fraction after '.'.
    qsizetype start = (!digits.isEmpty() && (digits[0] == u'-' || digits[0] == u'+' || digits[0] == u' ')) ? 1 : 0;
    qsizetype dot = digits.indexOf(u'.');
    if (dot < 0)
        dot = digits.size();
    QString out = digits.left(start);
    const QString intPart = digits.mid(start, dot - start);
    for (qsizetype k = 0; k < intPart.size(); ++k) {
        // A separator goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 is split before the 2 (six left) and the 5 (three left).
        if (k > 0 && (intPart.size() - k) % 3 == 0)
            out += locale.groupSeparator();
        out += intPart[k];
    }
    if (dot < digits.size())
        out += localizePoint ? locale.decimalPoint() + digits.mid(dot + 1) : digits.mid(dot);
    return out;
}

// snprintf into a buffer as large as the result needs.
template <class T>
QString cFormat(const QByteArray& cfmt, T value)
{
    char small[128];
    // snprintf returns the full length without the terminating null even when it had to cut the
    // text, so a result of 128 characters already needs the larger buffer.
    const int needed = std::snprintf(small, sizeof small, cfmt.constData(), value);
    if (needed < 0)
        return QString();
    if (needed < int(sizeof small))
        return QString::fromLatin1(small, needed);
    std::vector<char> buffer(std::size_t(needed) + 1);
    std::snprintf(buffer.data(), buffer.size(), cfmt.constData(), value);
    return QString::fromLatin1(buffer.data(), needed);
}

QString render(const Spec& s, const FormatArg& arg, const QLocale& locale)
{
    if (s.conversion == u'@' || s.conversion == u's') {
        QString text;
        if (const auto* str = std::get_if<QString>(&arg))
            text = *str;
        else if (const auto* i = std::get_if<qint64>(&arg))
            text = QString::number(*i);
        else
            text = QString::number(std::get<double>(arg), 'g', QLocale::FloatingPointShortest);
        // Precision cuts the text here, numbers shown through %@ included. "%.1@" with a character
        // made of a surrogate pair gives an empty text.
        if (s.precision >= 0 && s.precision < text.size()) {
            qsizetype cut = s.precision;
            if (cut > 0 && text[cut - 1].isHighSurrogate())
                --cut; // never leave half a character
            text.truncate(cut);
        }
        return pad(text, s);
    }
    if (s.conversion == u'c') {
        const qint64 code = std::get<qint64>(arg);
        // Surrogates and codes outside Unicode's range are not characters; U+FFFD is shown for
        // them.
        const bool scalar = code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        const char32_t c = scalar ? char32_t(code) : char32_t(0xFFFD);
        return pad(QString::fromUcs4(&c, 1), s);
    }

    // Numbers: let the C library lay out the digits in the C locale, then put in the
    // locale's decimal point and grouping.
    const bool isDouble = std::holds_alternative<double>(arg);
    const bool decimal = s.conversion == u'd' || s.conversion == u'i' || s.conversion == u'u' || s.conversion == u'f'
        || s.conversion == u'F' || s.conversion == u'g' || s.conversion == u'G';
    // Hexadecimal, octal and exponent conversions ignore the grouping flag.
    const bool grouped = decimal && s.flags.contains(u'\'');
    QByteArray cfmt("%");
    for (const QChar c : s.flags)
        if (c != u'\'')
            cfmt += char(c.unicode());
    // With grouping the width is applied by pad() afterwards, since separators lengthen the text.
    // "%'7d" with 12345 and a comma as separator becomes "12,345", then gets one space in front.
    if (s.width >= 0 && !grouped)
        cfmt += QByteArray::number(s.width);
    if (s.precision >= 0)
        cfmt += '.' + QByteArray::number(s.precision);
    QString text;
    if (!isDouble) {
        // Arguments are 64-bit whatever length modifier the format had, so the C format must say
        // so too.
        cfmt += "ll";
        cfmt += char(s.conversion == u'i' ? u'd' : s.conversion);
        const long long v = std::get<qint64>(arg);
        // These conversions read the bits as unsigned: -1 with %x gives sixteen f's.
        if (s.conversion == u'u' || s.conversion == u'x' || s.conversion == u'X' || s.conversion == u'o')
            text = cFormat(cfmt, static_cast<unsigned long long>(v));
        else
            text = cFormat(cfmt, v);
    } else {
        cfmt += char(s.conversion);
        text = cFormat(cfmt, std::get<double>(arg));
    }
    if (grouped)
        return pad(groupDigits(text, locale, isDouble), s);
    if (isDouble)
        text.replace(u'.', locale.decimalPoint());
    return text;
}

std::optional<QString> run(QStringView f, const QList<FormatArg>& args, const QLocale& locale, bool lenient)
{
    QString out;
    out.reserve(f.size() + 16);
    int nextSequential = 0;
    qsizetype i = 0;
    while (i < f.size()) {
        const qsizetype percent = f.indexOf(u'%', i);
        if (percent < 0) {
            out += f.mid(i);
            break;
        }
        out += f.mid(i, percent - i);
        const Spec s = parseSpec(f, percent, nextSequential);
        i = s.end;
        // Comes before the argument check because "%%" has no argument index and would fail it.
        if (s.valid && s.conversion == u'%') {
            out += u'%';
            continue;
        }
        const bool fits =
            s.valid && s.argIndex >= 0 && s.argIndex < args.size() && argumentFits(s.conversion, args[s.argIndex]);
        if (!fits) {
            if (!lenient)
                return std::nullopt;
            // A known conversion that does not fit has still used up its argument: "%d %@" with
            // the texts a and b gives "%d b".
            out += f.mid(s.begin, s.end - s.begin);
            continue;
        }
        out += render(s, args[s.argIndex], locale);
    }
    return out;
}

} // namespace

std::optional<QString> PrintfFormat::format(QStringView format, const QList<FormatArg>& args, const QLocale& locale)
{
    return run(format, args, locale, false);
}

QString PrintfFormat::formatLenient(QStringView format, const QList<FormatArg>& args, const QLocale& locale)
{
    // In lenient mode run() has no path that returns nothing, so the result is dereferenced
    // unchecked.
    return *run(format, args, locale, true);
}

bool PrintfFormat::fits(QStringView format, const QList<FormatArg>& args)
{
    // Does the whole formatting and drops the text; the locale has no influence on whether
    // arguments fit.
    return run(format, args, QLocale::c(), false).has_value();
}

std::optional<QList<std::optional<FormatArgKind>>> PrintfFormat::conversions(QStringView format)
{
    QList<std::optional<FormatArgKind>> kinds;
    int nextSequential = 0;
    qsizetype i = 0;
    while (true) {
        const qsizetype percent = format.indexOf(u'%', i);
        if (percent < 0)
            break;
        const Spec s = parseSpec(format, percent, nextSequential);
        i = s.end;
        if (!s.valid)
            return std::nullopt;
        if (s.conversion == u'%')
            continue;
        // Numbers may skip arguments: "%3$@" alone gives three entries, the first two empty.
        if (s.argIndex >= kinds.size())
            kinds.resize(s.argIndex + 1);
        const FormatArgKind kind = kindOf(s.conversion);
        // Any counts as a kind of its own, so "%1$@ %1$d" is refused although an integer would
        // suit both.
        if (kinds[s.argIndex] && *kinds[s.argIndex] != kind)
            return std::nullopt;
        kinds[s.argIndex] = kind;
    }
    return kinds;
}
