#pragma once

#include <QStringView>
#include <QWidget>

#include "settings/templatecolors.h"
#include "thumbnaillines.h"

class QLabel;
class MiniatureBox;
class ThumbnailCanvas;

// The inspector's first section: the title "views.inspector.thumbnail" and a box 200
// points high that scrolls the miniature of the document's first 200 lines, or, for a
// text of nothing but white space, the "views.inspector.empty_document" line.
class ThumbnailSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 200;

    explicit ThumbnailSection(const TemplateColors& colors, QWidget* parent = nullptr);

    // Follows the document's text; cheap when the miniature stays the same.
    void setContent(QStringView content);
    // The same from the text's lines and blankness worked out elsewhere
    // (ThumbnailLines::build and isBlank).
    void setLines(bool blank, const QList<ThumbnailLine>& lines);

    ThumbnailCanvas* canvas() const { return m_canvas; }
    MiniatureBox* box() const { return m_box; }
    bool showsEmptyDocumentLine() const;

private:
    TemplateColors m_colors;
    MiniatureBox* m_box = nullptr;
    ThumbnailCanvas* m_canvas = nullptr;
    QLabel* m_empty = nullptr;
};
