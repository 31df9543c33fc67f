/*
 * Compares a theme's palette, stores it as JSON and picks a readable toolbar colour from it. The
 * colours stay hex text and are parsed only when the toolbar colour is worked out:
 * adaptiveToolbarTextColor() takes the relative luminance of text and background and falls back to
 * the application's palette if they lie too close. operator==, toJson() and fromJson() each list
 * the fields by hand, so a new colour must be added to all three.
 */
#include "templatecolors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "foundation/hexcolor.h"
#include "foundation/textrules.h"

using namespace Qt::StringLiterals;

namespace {

// Two missing colours are equal; a missing one differs from one that is present, even if that is
// empty.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || TextRules::canonicallyEqual(*a, *b);
}

double linearComponent(double c)
{
    // Undoes the sRGB gamma: dark values follow a straight line, the rest a power curve, so 0.5
    // gives about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

bool TemplateColors::operator==(const TemplateColors& o) const
{
    using TextRules::canonicallyEqual;
    return canonicallyEqual(background, o.background) && canonicallyEqual(text, o.text)
        && canonicallyEqual(accent, o.accent) && canonicallyEqual(heading1, o.heading1)
        && canonicallyEqual(heading2, o.heading2) && canonicallyEqual(heading3, o.heading3)
        && canonicallyEqual(heading4, o.heading4) && canonicallyEqual(code, o.code)
        && canonicallyEqual(codeBackground, o.codeBackground) && canonicallyEqual(link, o.link)
        && canonicallyEqual(comment, o.comment) && canonicallyEqual(blockquote, o.blockquote)
        && canonicallyEqual(blockquoteBorder, o.blockquoteBorder) && canonicallyEqual(selection, o.selection)
        && canonicallyEqual(cursor, o.cursor) && sameText(codeKeyword, o.codeKeyword)
        && sameText(codeString, o.codeString) && sameText(codeNumber, o.codeNumber)
        && sameText(codeFunction, o.codeFunction);
}

double TemplateColors::relativeLuminance(const QColor& color)
{
    if (!color.isValid())
        return 0.5;
    const QColor rgb = color.toRgb();
    // The weights below add up to 1, so with each component held to 0...1 the sum stays there too:
    // black gives 0 and white 1.
    const auto unit = [](float c) { return std::clamp(double(c), 0.0, 1.0); };
    return 0.2126 * linearComponent(unit(rgb.redF())) + 0.7152 * linearComponent(unit(rgb.greenF()))
        + 0.0722 * linearComponent(unit(rgb.blueF()));
}

QColor TemplateColors::adaptiveToolbarTextColor() const
{
    const double lt = relativeLuminance(nsColorFromHex(text));
    const double lb = relativeLuminance(nsColorFromHex(background));
    // Putting the lighter one on top keeps the ratio at 1 or more for dark and light themes alike,
    // and the 0.05 avoids a division by zero for black. Black on white gives 1.05 / 0.05 = 21; a
    // text luminance of 0.2 on white gives 1.05 / 0.25 = 4.2, which is below the limit.
    const double ratio = (std::max(lt, lb) + 0.05) / (std::min(lt, lb) + 0.05);
    if (ratio >= 4.5)
        return colorFromHex(text);
    // Read at each call, so the result can change with the application's palette even if the theme
    // does not.
    return QGuiApplication::palette().color(QPalette::WindowText);
}

OrderedJson TemplateColors::toJson() const
{
    OrderedJson j = OrderedJson::object();
    j.insert(u"background"_s, background)
        .insert(u"text"_s, text)
        .insert(u"accent"_s, accent)
        .insert(u"heading1"_s, heading1)
        .insert(u"heading2"_s, heading2)
        .insert(u"heading3"_s, heading3)
        .insert(u"heading4"_s, heading4)
        .insert(u"code"_s, code)
        .insert(u"codeBackground"_s, codeBackground)
        .insert(u"link"_s, link)
        .insert(u"comment"_s, comment)
        .insert(u"blockquote"_s, blockquote)
        .insert(u"blockquoteBorder"_s, blockquoteBorder)
        .insert(u"selection"_s, selection)
        .insert(u"cursor"_s, cursor)
        .insertIfPresent(u"codeKeyword"_s, codeKeyword)
        .insertIfPresent(u"codeString"_s, codeString)
        .insertIfPresent(u"codeNumber"_s, codeNumber)
        .insertIfPresent(u"codeFunction"_s, codeFunction);
    return j;
}

JsonResult<TemplateColors> TemplateColors::fromJson(const QJsonValue& value)
{
    JsonReader r(value, u"TemplateColors"_s);
    TemplateColors c;
    c.background = r.string(u"background"_s);
    c.text = r.string(u"text"_s);
    c.accent = r.string(u"accent"_s);
    c.heading1 = r.string(u"heading1"_s);
    c.heading2 = r.string(u"heading2"_s);
    c.heading3 = r.string(u"heading3"_s);
    c.heading4 = r.string(u"heading4"_s);
    c.code = r.string(u"code"_s);
    c.codeBackground = r.string(u"codeBackground"_s);
    c.link = r.string(u"link"_s);
    c.comment = r.string(u"comment"_s);
    c.blockquote = r.string(u"blockquote"_s);
    c.blockquoteBorder = r.string(u"blockquoteBorder"_s);
    c.selection = r.string(u"selection"_s);
    c.cursor = r.string(u"cursor"_s);
    c.codeKeyword = r.optString(u"codeKeyword"_s);
    c.codeString = r.optString(u"codeString"_s);
    c.codeNumber = r.optString(u"codeNumber"_s);
    c.codeFunction = r.optString(u"codeFunction"_s);
    if (!r.ok())
        return std::unexpected(r.error());
    return c;
}
