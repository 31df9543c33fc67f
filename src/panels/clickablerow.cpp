/*
 * Joins a left press and the release after it into one call of onClick, with m_pressed remembering
 * the press.
 */
#include "clickablerow.h"

#include <QMouseEvent>

ClickableRow::ClickableRow(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableRow::click()
{
    // A copy: the action may replace this row's own.
    const std::function<void()> action = onClick;
    if (action)
        action();
}

void ClickableRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs; a release outside the row also ends the press, without a
    // click.
    m_pressed = false;
    event->accept();
    if (clicked)
        click();
}
