/*
 * Turns hex text into colours and colours into style sheet text. Parsing trims the text to its
 * alphanumeric core, reads that as one number and lets its length in visible characters choose the
 * channel layout. Both public parsers share this path and differ only in their fallback. The
 * trimming steps by code point, so a surrogate pair is never split.
 */
#include "hexcolor.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Letters, marks and numbers of any script.
bool isAlphanumeric(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other: return true;
    default: return false;
    }
}

// The code point that starts at `i`, with its length in UTF-16 units. A lone
// surrogate stands for itself (and is not alphanumeric).
std::pair<char32_t, qsizetype> codePointAt(QStringView s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, s.at(i + 1)), 2};
    return {c.unicode(), 1};
}

// The counterpart of codePointAt for walking backwards: the code point that ends just before
// `end`, which must be at least 1.
std::pair<char32_t, qsizetype> codePointBefore(QStringView s, qsizetype end)
{
    const QChar c = s.at(end - 1);
    if (c.isLowSurrogate() && end >= 2 && s.at(end - 2).isHighSurrogate())
        return {QChar::surrogateToUcs4(s.at(end - 2), c), 2};
    return {c.unicode(), 1};
}

// Returns a view into the caller's text, which must outlive it. The second loop stops at `start`,
// so text without any alphanumeric character gives an empty view.
QStringView trimmedToAlphanumerics(QStringView s)
{
    qsizetype start = 0;
    while (start < s.size()) {
        const auto [c, len] = codePointAt(s, start);
        if (isAlphanumeric(c))
            break;
        start += len;
    }
    qsizetype end = s.size();
    while (end > start) {
        const auto [c, len] = codePointBefore(s, end);
        if (isAlphanumeric(c))
            break;
        end -= len;
    }
    return s.sliced(start, end - start);
}

// User-perceived characters (grapheme clusters).
qsizetype characterCount(QStringView s)
{
    if (s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.data(), s.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// One unsigned 64-bit hexadecimal number: an optional "0x"/"0X" prefix, then digits up
// to the first non-digit; no digit reads as 0, a value too large saturates.
std::uint64_t scanHex(QStringView s)
{
    qsizetype i = 0;
    if (s.size() >= 2 && s.at(0) == u'0' && (s.at(1) == u'x' || s.at(1) == u'X'))
        i = 2;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = hexDigitValue(s.at(i));
        if (digit < 0)
            break;
        // Above max >> 4 the shift would push the top digit out. Once saturated, the value stays
        // at max, since max is itself above that bound.
        value = value > (max >> 4) ? max : (value << 4) | std::uint64_t(digit);
    }
    return value;
}

// The colour of the text, or nothing when its length fits none of the forms.
std::optional<QColor> parseHex(const QString& hex)
{
    const QStringView text = trimmedToAlphanumerics(hex);
    const std::uint64_t v = scanHex(text);
    // The length counts characters that are not hex digits as well: "12G" has three characters but
    // reads as 0x12, giving red 0, green 17, blue 34.
    switch (characterCount(text)) {
    // Alpha comes first in the text but last in QColor: "80FF0000" is pure red with alpha 128.
    case 8: return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
    case 6: return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), 255);
    // Multiplying by 17 (0x11) repeats the digit, so F becomes 255 and 8 becomes 136.
    case 3: return QColor(int((v >> 8) & 0xF) * 17, int((v >> 4) & 0xF) * 17, int(v & 0xF) * 17, 255);
    default: return std::nullopt;
    }
}

} // namespace

QColor colorFromHex(const QString& hex)
{
    return parseHex(hex).value_or(QColor(1, 1, 0, 1));
}

QColor nsColorFromHex(const QString& hex)
{
    return parseHex(hex).value_or(QColor(0, 0, 0, 255));
}

QColor appSurfaceColor()
{
    // Read anew on each call; a caller that stores the colour must ask again after a palette
    // change.
    return QGuiApplication::palette().color(QPalette::Base);
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha already there: about 0.5 at opacity 0.5 becomes about 0.25.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QString cssRgba(const QColor& color, double opacity)
{
    // The alpha written is the `opacity` argument alone, not the colour's own alpha. It has two
    // decimals and a point as separator in every locale, as style sheets need.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(opacity, 0, 'f', 2);
}
