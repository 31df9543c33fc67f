/*
 * Paints a filled circle in one stored colour and maps an item's status to a colour for it.
 */
#include "statusdot.h"

#include "inspectorstyle.h"

#include <QApplication>
#include <QPainter>

StatusDot::StatusDot(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(diameter, diameter);
}

void StatusDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QColor StatusDot::colorFor(WorkflowItemStatus status)
{
    switch (status) {
    case WorkflowItemStatus::success: return QColor(0x34, 0xC7, 0x59);
    case WorkflowItemStatus::warning: return QColor(0xFF, 0x95, 0x00);
    case WorkflowItemStatus::error: return QColor(0xFF, 0x3B, 0x30);
    // Falls to the window text below, read from the application palette at each call; a dot keeps
    // the colour it was given until setColor() is called.
    case WorkflowItemStatus::neutral: break;
    }
    return InspectorStyle::withOpacity(QApplication::palette().color(QPalette::WindowText), 0.3);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(rect());
}
