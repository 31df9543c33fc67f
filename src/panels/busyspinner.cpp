/*
 * Draws an arc whose start angle a timer moves on; the timer runs from a show event to a hide
 * event, so a hidden spinner asks for no repaints.
 */
#include "busyspinner.h"

#include <QPainter>
#include <QTimer>

BusySpinner::BusySpinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_colour(palette().color(QPalette::PlaceholderText))
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter, diameter);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make a turn in about a second.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

QSize BusySpinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(1.5, m_diameter / 8.0);
    painter.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Angles count in sixteenths of a degree and grow counter-clockwise, so the minus turns the
    // arc clockwise.
    painter.drawArc(r, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
