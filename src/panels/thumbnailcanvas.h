#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "thumbnaillines.h"

// Draws the lines of a miniature one under another (spacing 1, padding 8), each in the
// monospaced system font of its size and weight, in the text colour at its opacity,
// cut at the tail with an ellipsis. Its height is that of its lines.
class ThumbnailCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailCanvas(QWidget* parent = nullptr);

    void setLines(const QList<ThumbnailLine>& lines, const QColor& textColor);
    const QList<ThumbnailLine>& lines() const { return m_lines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont fontFor(const ThumbnailLine& line);

    QList<ThumbnailLine> m_lines;
    QColor m_textColor;
    int m_contentHeight = 0;
};
