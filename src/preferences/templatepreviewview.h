#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include "settings/editortemplate.h"

class QLabel;

// The fixed sample text styled by a theme: its heading, body and code fonts and the
// colours of a palette (the theme's palette for the appearance in effect, which need
// not be template.colors).
class TemplatePreviewView : public QScrollArea {
    Q_OBJECT
public:
    struct PreviewLine {
        enum class Kind { heading, body, code };
        QString text;
        Kind kind = Kind::body;
        bool operator==(const PreviewLine&) const = default;
    };

    TemplatePreviewView(const EditorTemplate& theme, const TemplateColors& colors, QWidget* parent = nullptr);
    void setTemplate(const EditorTemplate& theme, const TemplateColors& colors);

    // The sample text in lines: empty lines dropped; "# " makes a heading (without
    // those two characters); a backtick makes a code line; everything else is body
    // text, shown verbatim.
    static QList<PreviewLine> previewLines();
    // The font a line of the kind is drawn in for the theme's fonts.
    static QFont fontFor(const TemplateFonts& fonts, PreviewLine::Kind kind);
    QList<QLabel*> lineLabels() const { return m_labels; }

private:
    void rebuild();

    EditorTemplate m_template;
    TemplateColors m_colors;
    QList<QLabel*> m_labels;
};
