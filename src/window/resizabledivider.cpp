/*
 * Turns pointer travel into a clamped panel width and announces it through liveChange. The width
 * is read once, at a drag's first move, so later translations are measured from a fixed start.
 */
#include "resizabledivider.h"

#include <algorithm>

ResizableDivider::ResizableDivider(std::function<double()> width, Edge edge, double minWidth, double maxWidth,
                                   QWidget* parent)
    : DividerHandle(parent)
    , m_width(std::move(width))
    , m_edge(edge)
    , m_minWidth(minWidth)
    , m_maxWidth(maxWidth)
{
    setFixedWidth(handleWidth);
}

double ResizableDivider::proposedWidth(double start, double translation) const
{
    const double proposed = m_edge == Edge::leading ? start + translation : start - translation;
    // The maximum is applied last, so it wins should the two limits cross.
    return std::min(std::max(proposed, m_minWidth), m_maxWidth);
}

void ResizableDivider::dragMoved(double translation)
{
    if (!m_dragStartWidth)
        m_dragStartWidth = m_width();
    emit liveChange(proposedWidth(*m_dragStartWidth, translation));
}

void ResizableDivider::dragEnded()
{
    emit liveChange(std::nullopt);
    m_dragStartWidth.reset();
}
