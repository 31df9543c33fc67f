#include "printfformat.h"

#include <cstdio>

namespace {

struct Spec {
    qsizetype begin = 0;  // offset of '%'
    qsizetype end = 0;    // one past the conversion character
    int argIndex = -1;    // zero-based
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

// Parses the conversion that starts at format[pos] == '%'. "%%" gives conversion '%'.
Spec parseSpec(QStringView f, qsizetype pos, int& nextSequential)
{
    Spec s;
    s.begin = pos;
    qsizetype i = pos + 1;
    const qsizetype n = f.size();
    if (i < n && f[i] == u'%') {
        s.end = i + 1;
        s.conversion = u'%';
        s.valid = true;
        return s;
    }
    // Positional "n$".
    qsizetype j = i;
    int number = 0;
    while (j < n && f[j].isDigit() && number < 10000) {
        number = number * 10 + f[j].digitValue();
        ++j;
    }
    if (j > i && j < n && f[j] == u'$' && number > 0) {
        s.argIndex = number - 1;
        i = j + 1;
    }
    while (i < n && isFlag(f[i]))
        s.flags += f[i++];
    if (i < n && f[i].isDigit()) {
        int w = 0;
        while (i < n && f[i].isDigit() && w < 10000)
            w = w * 10 + f[i++].digitValue();
        s.width = w;
    }
    if (i < n && f[i] == u'.') {
        ++i;
        int p = 0;
        while (i < n && f[i].isDigit() && p < 10000)
            p = p * 10 + f[i++].digitValue();
        s.precision = p;
    }
    // Length modifiers change nothing here: integers are 64-bit, floating point double.
    while (i < n && (f[i] == u'h' || f[i] == u'l' || f[i] == u'q' || f[i] == u'z' || f[i] == u't'
                     || f[i] == u'j' || f[i] == u'L'))
        ++i;
    if (i >= n) {
        s.end = n;
        return s;
    }
    s.conversion = f[i].unicode();
    s.end = i + 1;
    static const QString known = QStringLiteral("@sdiuxXofFeEgGc");
    s.valid = known.contains(QChar(s.conversion));
    if (s.valid && s.argIndex < 0)
        s.argIndex = nextSequential++;
    return s;
}

bool argumentFits(char16_t conversion, const FormatArg& arg)
{
    switch (conversion) {
    case u'@':
        return true;
    case u's':
        return std::holds_alternative<QString>(arg);
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'c':
        return std::holds_alternative<qint64>(arg);
    default: // f F e E g G
        return std::holds_alternative<double>(arg);
    }
}

QString pad(const QString& text, const Spec& s)
{
    if (s.width <= text.size())
        return text;
    const QString fill(s.width - text.size(), u' ');
    return s.flags.contains(u'-') ? text + fill : fill + text;
}

QString groupDigits(const QString& digits, const QLocale& locale, bool localizePoint)
{
    // digits: optional sign then ASCII digits, possibly a fraction after '.'.
    qsizetype start = (!digits.isEmpty() && (digits[0] == u'-' || digits[0] == u'+')) ? 1 : 0;
    qsizetype dot = digits.indexOf(u'.');
    if (dot < 0)
        dot = digits.size();
    QString out = digits.left(start);
    const QString intPart = digits.mid(start, dot - start);
    for (qsizetype k = 0; k < intPart.size(); ++k) {
        if (k > 0 && (intPart.size() - k) % 3 == 0)
            out += locale.groupSeparator();
        out += intPart[k];
    }
    if (dot < digits.size())
        out += localizePoint ? locale.decimalPoint() + digits.mid(dot + 1) : digits.mid(dot);
    return out;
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
        if (s.precision >= 0)
            text.truncate(s.precision);
        return pad(text, s);
    }
    if (s.conversion == u'c') {
        const char32_t code = char32_t(std::get<qint64>(arg));
        return pad(QString::fromUcs4(&code, 1), s);
    }

    // Numbers: let the C library lay out the digits in the C locale, then put in the
    // locale's decimal point and grouping.
    QByteArray cfmt("%");
    for (const QChar c : s.flags)
        if (c != u'\'')
            cfmt += char(c.unicode());
    if (s.width >= 0)
        cfmt += QByteArray::number(s.width);
    if (s.precision >= 0)
        cfmt += '.' + QByteArray::number(s.precision);
    char buffer[512];
    int written = 0;
    if (std::holds_alternative<qint64>(arg)) {
        cfmt += "ll";
        cfmt += char(s.conversion == u'i' ? u'd' : s.conversion);
        const long long v = std::get<qint64>(arg);
        if (s.conversion == u'u' || s.conversion == u'x' || s.conversion == u'X' || s.conversion == u'o')
            written = std::snprintf(buffer, sizeof buffer, cfmt.constData(), static_cast<unsigned long long>(v));
        else
            written = std::snprintf(buffer, sizeof buffer, cfmt.constData(), v);
    } else {
        cfmt += char(s.conversion);
        written = std::snprintf(buffer, sizeof buffer, cfmt.constData(), std::get<double>(arg));
    }
    if (written < 0)
        return QString();
    QString text = QString::fromLatin1(buffer, qMin<int>(written, int(sizeof buffer) - 1));
    const bool isDouble = std::holds_alternative<double>(arg);
    if (s.flags.contains(u'\''))
        text = pad(groupDigits(text.trimmed(), locale, isDouble), s);
    else if (isDouble)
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
        if (s.valid && s.conversion == u'%') {
            out += u'%';
            continue;
        }
        const bool fits = s.valid && s.argIndex >= 0 && s.argIndex < args.size()
                          && argumentFits(s.conversion, args[s.argIndex]);
        if (!fits) {
            if (!lenient)
                return std::nullopt;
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
    return *run(format, args, locale, true);
}

bool PrintfFormat::fits(QStringView format, const QList<FormatArg>& args)
{
    return run(format, args, QLocale::c(), false).has_value();
}
