#pragma once

#include <QFont>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// A theme's fonts and text spacing. Font names are PostScript-style names such as
// "Menlo-Regular" or family names such as "Georgia"; sizes are in points, where one
// point is one device-independent pixel.
struct TemplateFonts {
    QString editorFont;
    double editorFontSize = 0;
    QString headingFont;
    QString codeFont;
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    // Families tried in order when a font name does not resolve. An absent list and
    // an empty one are different values.
    std::optional<QStringList> fallbackFamilies;

    // Field by field; texts compare by canonical equivalence.
    bool operator==(const TemplateFonts& other) const;

    // The installed font for `name` at `size`, else the first installed family of
    // `fallbackFamilies`, else `name` taken as a family; nothing when none of them is
    // installed. Never answers with a font the system substituted for a missing one.
    // Callers use the system font of the same size when nothing resolves. Needs a
    // QGuiApplication (the font database); GUI thread. The answers are kept until the
    // font database changes.
    static std::optional<QFont> resolveFont(const QString& name, double size, const QStringList& fallbackFamilies);

    // The code font at `size`: `codeFont`, else its family and the installed families
    // that stand in for it, else the fixed families "SF Mono", "Menlo", "Monaco",
    // "Courier" with their stand-ins (the theme's `fallbackFamilies` are not used:
    // they name text faces), else the desktop's fixed-pitch font, else the general
    // system font. Never empty.
    QFont resolvedCodeFont(double size) const;

    // Keys in field order; `fallbackFamilies` only when present.
    OrderedJson toJson() const;
    static JsonResult<TemplateFonts> fromJson(const QJsonValue& value);
};
