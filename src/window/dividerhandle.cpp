#include "dividerhandle.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

DividerHandle::DividerHandle(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QColor DividerHandle::lineColor() const
{
    QColor color = m_hovering ? palette().color(QPalette::Highlight) : QColor(Qt::gray);
    color.setAlphaF(m_hovering ? 0.45f : 0.22f);
    return color;
}

namespace {

constexpr int fillBandRows = 64;

} // namespace

void DividerHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double x = width() / 2.0 - 1.0;
    // In bands of rows: the raster engine hands a translucent fill of more than about a
    // hundred rows to its pool of threads, and the first such fill starts those threads
    // (several milliseconds before the window's first paint is done). The pixels are the same.
    const QColor color = lineColor();
    for (int top = 0; top < height(); top += fillBandRows)
        painter.fillRect(QRectF(x, top, 2, std::min(fillBandRows, height() - top)), color);
}

void DividerHandle::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void DividerHandle::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void DividerHandle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void DividerHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_dragging = true;
    m_pressX = event->globalPosition().x();
    dragMoved(0);
}

void DividerHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    dragMoved(event->globalPosition().x() - m_pressX);
}

void DividerHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_dragging = false;
    dragEnded();
}
