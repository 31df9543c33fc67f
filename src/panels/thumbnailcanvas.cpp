/*
 * Draws a stack of small text lines in a widget whose height follows from them. setLines()
 * measures the lines and fixes the height, and painting walks them again with the same fonts. Both
 * must advance by font height plus spacing, or the last lines would be cut off or leave a gap.
 */
#include "thumbnailcanvas.h"

#include "inspectorstyle.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int padding = 8;
constexpr int spacing = 1;

} // namespace

ThumbnailCanvas::ThumbnailCanvas(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont ThumbnailCanvas::fontFor(const ThumbnailLine& line)
{
    return InspectorStyle::systemFont(line.fontSize, line.weight, true);
}

void ThumbnailCanvas::setLines(const QList<ThumbnailLine>& lines, const QColor& textColor)
{
    if (lines == m_lines && textColor == m_textColor)
        return;
    m_lines = lines;
    m_textColor = textColor;
    qreal height = 2 * padding;
    for (const ThumbnailLine& line : m_lines)
        height += QFontMetricsF(fontFor(line)).height() + spacing;
    // Rounded up so that the last line is not clipped: line heights of 5.2 and 4.1 give 16 + 6.2 +
    // 5.1 = 27.3, hence 28.
    m_contentHeight = qCeil(height);
    setFixedHeight(m_contentHeight);
    updateGeometry();
    update();
}

QSize ThumbnailCanvas::sizeHint() const
{
    return {0, m_contentHeight};
}

QSize ThumbnailCanvas::minimumSizeHint() const
{
    return {0, m_contentHeight};
}

void ThumbnailCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Stays at 0 when the widget is narrower than both paddings together.
    const qreal width = qMax(0, this->width() - 2 * padding);
    qreal y = padding;
    for (const ThumbnailLine& line : m_lines) {
        const QFont font = fontFor(line);
        const QFontMetricsF metrics(font);
        const qreal height = metrics.height();
        // Lines only go downwards, so the first one below the exposed area ends the work; those
        // above it are not drawn but still advance y.
        if (y > event->rect().bottom())
            break;
        if (y + height >= event->rect().top()) {
            painter.setFont(font);
            painter.setPen(InspectorStyle::withOpacity(m_textColor, line.opacity));
            painter.drawText(QRectF(padding, y, width, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             metrics.elidedText(line.text, Qt::ElideRight, width));
        }
        y += height + spacing;
    }
}
