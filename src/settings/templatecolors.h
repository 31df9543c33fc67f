#pragma once

#include <QColor>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// A theme's palette: colours as hex text (see hexcolor.h). The four code-token
// colours are optional; where one is missing the code highlighter substitutes a
// colour of the same palette.
struct TemplateColors {
    QString background;
    QString text;
    QString accent;
    QString heading1;
    QString heading2;
    QString heading3;
    QString heading4;
    QString code;
    QString codeBackground;
    QString link;
    QString comment;
    QString blockquote;
    QString blockquoteBorder;
    QString selection;
    QString cursor;
    std::optional<QString> codeKeyword;
    std::optional<QString> codeString;
    std::optional<QString> codeNumber;
    std::optional<QString> codeFunction;

    // Field by field; texts compare by canonical equivalence.
    bool operator==(const TemplateColors& other) const;

    // Colour for text and icons drawn on `background`: `text` when its contrast ratio
    // with the background is at least 4.5, else the palette's window text colour.
    QColor adaptiveToolbarTextColor() const;

    // Relative luminance in 0...1 of an sRGB colour (alpha ignored); 0.5 for a colour
    // that cannot be converted to sRGB.
    static double relativeLuminance(const QColor& color);

    // Keys in field order; the code-token colours only when present.
    OrderedJson toJson() const;
    static JsonResult<TemplateColors> fromJson(const QJsonValue& value);
};
