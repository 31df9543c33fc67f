/*
 * One integer animation drives the slot's width, and the opacity is derived from that width at
 * each step. setShown() starts it, and settle() puts the end state in place, reading m_shown and
 * the width callback afresh, so a width that changed during the slide still ends right.
 */
#include "panelslide.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

PanelSlide::PanelSlide(QWidget* slot, QWidget* handle, std::function<int()> width, QObject* parent)
    : QObject(parent)
    , m_slot(slot)
    , m_handle(handle)
    , m_width(std::move(width))
{
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_slot)
            return;
        // At least 1, because the opacity divides by it. The clamp covers a panel that shrinks
        // mid-slide: a value of 300 with 240 left gives 240 and opacity 1.
        const int full = std::max(1, m_width());
        const int current = std::clamp(value.toInt(), 0, full);
        m_slot->setFixedWidth(current);
        if (m_fade)
            m_fade->setOpacity(double(current) / full);
    });
    connect(m_animation, &QVariantAnimation::finished, this, &PanelSlide::settle);
}

bool PanelSlide::isSliding() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PanelSlide::setShown(bool shown, bool animated)
{
    if (!m_slot)
        return;
    // A slide under way is taken over from the width it has reached.
    const int from = isSliding() ? m_slot->maximumWidth() : (m_slot->isHidden() ? 0 : m_width());
    // The starting width must be read before this: once stopped, isSliding() is false and the
    // reached width would be passed over.
    m_animation->stop();
    m_shown = shown;
    const int to = shown ? m_width() : 0;
    if (!animated || from == to) {
        settle();
        return;
    }
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(m_slot);
        m_slot->setGraphicsEffect(m_fade);
    }
    // With a full width of 250, hiding from 100 starts at opacity 0.4 and lasts 200 * 100 / 250 =
    // 80 ms.
    const int full = std::max(1, m_width());
    m_fade->setOpacity(double(from) / full);
    m_slot->setFixedWidth(from);
    m_slot->setVisible(true);
    if (m_handle)
        m_handle->setVisible(true);
    // A partial slide takes its share of the time.
    m_animation->setDuration(std::max(1, durationMilliseconds * std::abs(to - from) / full));
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

void PanelSlide::finish()
{
    if (!isSliding())
        return;
    // An animation stopped before its end does not emit finished, so settle() has to be called
    // here.
    m_animation->stop();
    settle();
}

void PanelSlide::refresh()
{
    if (!isSliding())
        settle();
}

void PanelSlide::settle()
{
    if (!m_slot)
        return;
    // Removing the effect deletes it; the slot paints directly again.
    if (m_fade)
        m_slot->setGraphicsEffect(nullptr);
    const int width = m_width();
    const bool visible = m_shown && width > 0;
    m_slot->setFixedWidth(width);
    m_slot->setVisible(visible);
    if (m_handle)
        m_handle->setVisible(visible);
}
