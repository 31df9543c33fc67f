/*
 * Writes a theme's margins and line height factor as a JSON object and reads them back under the
 * same five keys, so renaming a key means changing both directions.
 */
#include "templatespacing.h"

using namespace Qt::StringLiterals;

OrderedJson TemplateSpacing::toJson() const
{
    OrderedJson j = OrderedJson::object();
    j.insert(u"topMargin"_s, topMargin)
        .insert(u"bottomMargin"_s, bottomMargin)
        .insert(u"leftMargin"_s, leftMargin)
        .insert(u"rightMargin"_s, rightMargin)
        .insert(u"lineHeight"_s, lineHeight);
    return j;
}

JsonResult<TemplateSpacing> TemplateSpacing::fromJson(const QJsonValue& value)
{
    JsonReader r(value, u"TemplateSpacing"_s);
    TemplateSpacing s;
    s.topMargin = r.number(u"topMargin"_s);
    s.bottomMargin = r.number(u"bottomMargin"_s);
    s.leftMargin = r.number(u"leftMargin"_s);
    s.rightMargin = r.number(u"rightMargin"_s);
    s.lineHeight = r.number(u"lineHeight"_s);
    // No read above is checked on its own; this test decides between s and the reader's error.
    if (!r.ok())
        return std::unexpected(r.error());
    return s;
}
