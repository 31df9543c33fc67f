#include "delayedtooltip.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

DelayedTooltip::DelayedTooltip(QWidget* widget, const QString& text)
    : QObject(widget)
    , m_widget(widget)
{
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    m_pending->setInterval(delayMs);
    connect(m_pending, &QTimer::timeout, this, &DelayedTooltip::show);
    widget->installEventFilter(this);
    setText(text);
}

QWidget* DelayedTooltip::tip(QWidget* widget, const QString& text)
{
    if (DelayedTooltip* existing = of(widget))
        existing->setText(text);
    else
        new DelayedTooltip(widget, text);
    return widget;
}

DelayedTooltip* DelayedTooltip::of(QWidget* widget)
{
    return widget ? widget->findChild<DelayedTooltip*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void DelayedTooltip::setText(const QString& text)
{
    m_text = text;
    m_widget->setAccessibleDescription(text);
    if (m_popup)
        m_popup->setText(text);
    if (text.isEmpty()) {
        m_pending->stop();
        hide();
    }
}

bool DelayedTooltip::isVisible() const
{
    return m_popup && m_popup->isVisible();
}

bool DelayedTooltip::isPending() const
{
    return m_pending->isActive();
}

bool DelayedTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave) {
            m_pending->stop();
            if (type == QEvent::Enter && !m_text.isEmpty())
                m_pending->start();
            hide();
        } else if (type == QEvent::Hide) {
            m_pending->stop();
            hide();
        }
    }
    return QObject::eventFilter(watched, event);
}

void DelayedTooltip::show()
{
    if (m_text.isEmpty() || !m_widget->isVisible())
        return;
    if (!m_popup) {
        m_popup = new QLabel(m_widget, Qt::ToolTip | Qt::FramelessWindowHint);
        m_popup->setAttribute(Qt::WA_DeleteOnClose, false);
        m_popup->setContentsMargins(8, 4, 8, 4);
        QFont font = m_popup->font();
        font.setPixelSize(11);
        font.setWeight(QFont::Normal);
        m_popup->setFont(font);
        m_popup->setForegroundRole(QPalette::ToolTipText);
        m_popup->setBackgroundRole(QPalette::ToolTipBase);
        m_popup->setAutoFillBackground(true);
    }
    m_popup->setText(m_text);
    m_popup->adjustSize();
    // The arrow sits at the bottom edge: the popover stands above the control.
    const QPoint topCentre = m_widget->mapToGlobal(QPoint(m_widget->width() / 2, 0));
    m_popup->move(topCentre.x() - m_popup->width() / 2, topCentre.y() - m_popup->height() - 4);
    m_popup->show();
}

void DelayedTooltip::hide()
{
    if (m_popup)
        m_popup->hide();
}
