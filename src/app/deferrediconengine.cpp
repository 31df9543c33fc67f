/*
 * Puts off running a maker function until the icon's content is needed. Painting, sizes, pixmaps,
 * name and the null test all go through icon(), which runs the maker once and keeps the result;
 * key() and clone() do not trigger it.
 */
#include "deferrediconengine.h"

#include <QPainter>

DeferredIconEngine::DeferredIconEngine(std::function<QIcon()> make)
    : m_make(std::move(make))
{
}

const QIcon& DeferredIconEngine::icon()
{
    if (!m_made) {
        // Set before the call, so a maker that comes back here gets the still null icon instead of
        // recursing, and a null result is not retried.
        m_made = true;
        if (m_make)
            m_icon = m_make();
    }
    return m_icon;
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, 1.0, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // The size is in device pixels here; the icon is asked in its own units.
    if (scale <= 0)
        scale = 1.0;
    // For example, 48x48 at scale 2 asks for 24x24 at ratio 2.
    return icon().pixmap(size / scale, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

QString DeferredIconEngine::iconName()
{
    return icon().name();
}

bool DeferredIconEngine::isNull()
{
    return icon().isNull();
}

QIconEngine* DeferredIconEngine::clone() const
{
    auto* copy = new DeferredIconEngine(m_make);
    // A copy of a made engine takes the icon over; otherwise the copy runs the maker itself on
    // first use.
    if (m_made) {
        copy->m_icon = m_icon;
        copy->m_made = true;
    }
    return copy;
}

QString DeferredIconEngine::key() const
{
    return QStringLiteral("DeferredIconEngine");
}
