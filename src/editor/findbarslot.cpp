/*
 * Slides one bar at a time in and out by animating a single value, the shown fraction m_reveal.
 * Each tick sets the opacity and, through updateHeight(), the slot's size hint and the bar's
 * place. present() puts a bar in m_bar and dismiss() moves it to m_leaving, so at most one of the
 * two is set. At the end finishAnimation() either drops the effect or removes the bar and hides
 * the slot.
 */
#include "findbarslot.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <cmath>

FindBarSlot::FindBarSlot(QWidget* parent)
    : QWidget(parent)
{
    // Squeezed rather than making the window taller: the bar's height is no minimum.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hide();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_reveal = value.toReal();
        if (m_opacity)
            m_opacity->setOpacity(m_reveal);
        updateHeight();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &FindBarSlot::finishAnimation);
}

FindBarSlot::~FindBarSlot() = default;

void FindBarSlot::present(QWidget* bar)
{
    if (!bar || bar == m_bar)
        return;
    // Stopping part-way does not emit finished(), so the clean-up of the old run is done here. A
    // bar still in place is deleted at once, without moving out, so none of its own code may be
    // running.
    m_animation->stop();
    removeLeavingBar();
    if (m_bar)
        delete m_bar.data();
    m_bar = bar;
    bar->setParent(this);
    m_reveal = 0;
    show();
    updateHeight();
    bar->show();
    animate(true);
}

void FindBarSlot::dismiss()
{
    if (!m_bar)
        return;
    // m_reveal keeps its value: a bar dismissed at 0.4 on its way in leaves from 0.4 down to 0,
    // without a jump.
    m_animation->stop();
    removeLeavingBar();
    m_leaving = m_bar;
    m_bar = nullptr;
    // Nothing in a leaving bar takes input any more.
    m_leaving->setEnabled(false);
    animate(false);
}

bool FindBarSlot::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void FindBarSlot::animate(bool in)
{
    QWidget* moving = in ? m_bar.data() : m_leaving.data();
    m_comingIn = in;
    // A bar turned round half-way keeps the effect it has; another bar needs its own.
    if (!m_opacity || m_opacity->parent() != moving) {
        m_opacity = new QGraphicsOpacityEffect(moving);
        moving->setGraphicsEffect(m_opacity);
    }
    m_opacity->setOpacity(m_reveal);
    m_animation->setStartValue(m_reveal);
    m_animation->setEndValue(in ? 1.0 : 0.0);
    m_animation->start();
}

void FindBarSlot::finishAnimation()
{
    if (m_comingIn) {
        // Drawn directly again once it is in.
        if (m_bar)
            m_bar->setGraphicsEffect(nullptr);
        m_opacity = nullptr;
        return;
    }
    removeLeavingBar();
    if (!m_bar)
        hide();
}

void FindBarSlot::removeLeavingBar()
{
    if (!m_leaving)
        return;
    m_leaving->hide();
    m_leaving->deleteLater();
    m_leaving = nullptr;
    m_opacity = nullptr;
    m_reveal = m_bar ? m_reveal : 0;
    updateHeight();
}

int FindBarSlot::barHeight() const
{
    const QWidget* shown = m_bar ? m_bar.data() : m_leaving.data();
    return shown ? shown->sizeHint().height() : 0;
}

int FindBarSlot::shownHeight() const
{
    return int(std::lround(barHeight() * m_reveal));
}

QSize FindBarSlot::sizeHint() const
{
    const QWidget* shown = m_bar ? m_bar.data() : m_leaving.data();
    return {shown ? shown->sizeHint().width() : 0, shownHeight()};
}

void FindBarSlot::updateHeight()
{
    // The parent's layout may leave the height as it is, and then no resizeEvent() comes, so the
    // bar is also placed here.
    updateGeometry();
    placeBar();
}

void FindBarSlot::placeBar()
{
    // With a bar 40 high and m_reveal at 0.25 the slot asks for 10; at that height the bar lies at
    // y = -30 and its lowest 10 pixels show.
    const int full = barHeight();
    for (QWidget* shown : {m_bar.data(), m_leaving.data()})
        if (shown)
            shown->setGeometry(0, height() - full, width(), full);
}

bool FindBarSlot::event(QEvent* event)
{
    // The bar's height changes with its replace row.
    if (event->type() == QEvent::LayoutRequest)
        updateHeight();
    return QWidget::event(event);
}

void FindBarSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBar();
}
