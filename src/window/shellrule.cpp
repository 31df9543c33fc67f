/*
 * Paints a fixed 1-pixel strip in a faint tint of the text colour last set, black until then.
 */
#include "shellrule.h"

#include <QPainter>

ShellRule::ShellRule(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextColor(Qt::black);
}

void ShellRule::setTextColor(const QColor& text)
{
    m_color = text;
    // Replaces whatever alpha the given colour had.
    m_color.setAlphaF(0.12f);
    update();
}

void ShellRule::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_color);
}
