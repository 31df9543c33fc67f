#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "templatecolors.h"
#include "templatefonts.h"
#include "templatespacing.h"

// An editor theme: palettes, fonts and page spacing. The eight built-in themes are
// constants made once, on first use; the settings persist only a theme's `id`.
struct EditorTemplate {
    QString id;
    QString name;
    QString description;
    TemplateColors colors;
    // Palette for dark appearance; a theme without one uses `colors` throughout.
    std::optional<TemplateColors> darkColors;
    TemplateFonts fonts;
    TemplateSpacing spacing;

    // Field by field; texts compare by canonical equivalence.
    bool operator==(const EditorTemplate& other) const;

    // The built-in themes in menu order: neutral, terminal, book, coder, diary,
    // storybook, amigo, c3p64.
    static const QList<EditorTemplate>& all();

    static const EditorTemplate& neutral();
    static const EditorTemplate& terminal();
    static const EditorTemplate& book();
    static const EditorTemplate& coder();
    static const EditorTemplate& diary();
    static const EditorTemplate& storybook();
    static const EditorTemplate& amigo();
    static const EditorTemplate& c3p64();

    // The default theme: coder.
    static const EditorTemplate& defaultTemplate();

    // The first built-in theme whose id equals `id` (case-sensitive), else the
    // default theme. Never fails.
    static const EditorTemplate& byId(const QString& id);

    // The sample Markdown text of the theme preview.
    static const QString& previewText();

    // Keys in field order; `darkColors` only when present.
    OrderedJson toJson() const;
    static JsonResult<EditorTemplate> fromJson(const QJsonValue& value);
};
