#include "miniaturebox.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

MiniatureBox::MiniatureBox(const QColor& fill, const QColor& border, QWidget* parent)
    : QScrollArea(parent)
    , m_fill(fill)
    , m_border(border)
{
    // The border takes one pixel on each side, as a frame of that width does.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    viewport()->setAutoFillBackground(false);
    // The scroll bar is drawn on the box's background.
    QPalette palette = this->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        palette.setColor(role, m_fill);
    setPalette(palette);
}

void MiniatureBox::styleScrollBar()
{
    if (m_scrollBarStyled)
        return;
    m_scrollBarStyled = true;
    verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { background: transparent; }"));
}

bool MiniatureBox::event(QEvent* event)
{
    // The box's own paint (the viewport's goes to paintEvent): the frame is drawn here.
    if (event->type() != QEvent::Paint)
        return QScrollArea::event(event);
    paintBox();
    return true;
}

void MiniatureBox::paintBox()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const qreal x = box.x();
    const qreal y = box.y();
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal width = 1; // of the border
    const qreal half = width / 2;
    const qreal diameter = 2 * radius - width;

    // The fill reaches the middle of the border line.
    QPainterPath outline;
    outline.moveTo(x + radius, y + half);
    outline.lineTo(box.right() - radius, y + half);
    qreal edgeX = box.right() - half;
    outline.arcTo(edgeX - 2 * radius + width, y + half, diameter, diameter, 90, -90);
    outline.lineTo(edgeX, box.bottom() - radius);
    const qreal edgeY = box.bottom() - half;
    outline.arcTo(edgeX - 2 * radius + width, edgeY - 2 * radius + width, diameter, diameter, 0, -90);
    outline.lineTo(x + radius, edgeY);
    edgeX = x + half;
    outline.arcTo(edgeX, box.bottom() - 2 * radius + half, diameter, diameter, 270, -90);
    outline.lineTo(edgeX, y + radius);
    outline.arcTo(edgeX, y + half, diameter, diameter, 180, -90);
    outline.closeSubpath();
    painter.fillPath(outline, m_fill);

    // The border: each side's straight part, then its corners' arcs (bottom, right, left,
    // top; the translucent colour is laid on where they meet, as drawn in that order).
    const auto side = [&painter, this](qreal x1, qreal y1, qreal x2, qreal y2) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_border);
        painter.drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
    };
    const QPen pen(QBrush(m_border), width, Qt::SolidLine, Qt::SquareCap);
    const auto corner = [&painter, &pen](const QRectF& bounds, int start, int span) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        painter.drawArc(bounds, start * 16, span * 16);
    };
    {
        const qreal x1 = x + radius, y1 = y + h - width, x2 = x + w - radius, y2 = y + h;
        side(x1, y1, x2, y2);
        corner(QRectF(x1 - radius + half, y2 - 2 * radius + half, diameter, diameter), -90, -45);
        corner(QRectF(x2 - radius + half, y2 - 2 * radius + half, diameter, diameter), -90, 45);
    }
    {
        const qreal x1 = x + w - width, y1 = y + radius, x2 = x + w, y2 = y + h - radius;
        side(x1, y1, x2, y2);
        corner(QRectF(x2 - 2 * radius + half, y1 - radius + half, diameter, diameter), 45, -45);
        corner(QRectF(x2 - 2 * radius + half, y2 - radius + half, diameter, diameter), 315, 45);
    }
    {
        const qreal x1 = x, y1 = y + radius, x2 = x + width, y2 = y + h - radius;
        side(x1, y1, x2, y2);
        corner(QRectF(x1 + half, y1 - radius + half, diameter, diameter), 135, 45);
        corner(QRectF(x1 + half, y2 - radius + half, diameter, diameter), 180, 45);
    }
    {
        const qreal x1 = x + radius, y1 = y, x2 = x + w - radius, y2 = y + width;
        side(x1, y1, x2, y2);
        corner(QRectF(x1 - radius + half, y1 + half, diameter, diameter), 135, -45);
        corner(QRectF(x2 - radius + half, y1 + half, diameter, diameter), 45, 45);
    }
}
