/*
 * Runs a hover tooltip in two stages: the pointer entering the control starts a single-shot timer,
 * and its timeout shows a label above the control. One event filter is installed on the control
 * for good and on the whole application from that entry until dismiss(), which stops the timer,
 * hides the label and ends the wider watch. The object is a child of its control, which is how
 * of() finds it again and why it is destroyed with it.
 */
#include "delayedtooltip.h"

#include <QCoreApplication>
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
    // Comes last because an empty text runs dismiss(), which needs the timer to exist.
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
    // Direct children only: a deeper search on a container could return the tooltip of a control
    // inside it.
    return widget ? widget->findChild<DelayedTooltip*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void DelayedTooltip::setText(const QString& text)
{
    m_text = text;
    m_widget->setAccessibleDescription(text);
    if (m_popup)
        m_popup->setText(text);
    if (text.isEmpty())
        dismiss();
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
    const QEvent::Type type = event->type();
    if (watched == m_widget && type == QEvent::Enter) {
        m_pending->stop();
        hide();
        if (!m_text.isEmpty()) {
            m_pending->start();
            watchApplication(true);
        }
    } else if (endsTooltip(watched, event)) {
        dismiss();
    }
    // The base filter returns false, so the click or key that ends a tooltip still reaches its
    // target.
    return QObject::eventFilter(watched, event);
}

bool DelayedTooltip::endsTooltip(QObject* watched, QEvent* event) const
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        return true;
    // The application-wide filter sees Leave for other widgets too; only the control's own counts.
    case QEvent::Leave:
        return watched == m_widget;
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::Move:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
        return watched == m_widget || watched == m_widget->window();
    case QEvent::Show:
        // A menu, a combo box's list or another popup opened.
        return watched != m_popup && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->windowType() == Qt::Popup;
    default:
        return false;
    }
}

void DelayedTooltip::dismiss()
{
    m_pending->stop();
    hide();
    watchApplication(false);
}

void DelayedTooltip::watchApplication(bool on)
{
    // m_watching mirrors the installed state, so repeated calls change nothing; the application
    // object can be gone during shutdown.
    if (on == m_watching || !QCoreApplication::instance())
        return;
    m_watching = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

void DelayedTooltip::show()
{
    // Checked again at the timeout, since the control may have been hidden during the delay.
    if (m_text.isEmpty() || !m_widget->isVisible()) {
        dismiss();
        return;
    }
    if (!m_popup) {
        m_popup = new QLabel(m_widget, Qt::ToolTip | Qt::FramelessWindowHint);
        m_popup->setAttribute(Qt::WA_DeleteOnClose, false);
        m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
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
    // Sized before the move, which uses the label's width and height. A control 30 wide at global
    // (100, 200) has its top centre at (115, 200); an 80 by 24 label then goes to (75, 172),
    // leaving a gap of 4.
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
