/*
 * Turns a drag's pointer distance into split ratios, keeping the ratio read at the first move as
 * the base until the drag ends.
 */
#include "splitratiodivider.h"

#include <algorithm>

SplitRatioDivider::SplitRatioDivider(std::function<double()> ratio, QWidget* parent)
    : DividerHandle(parent)
    , m_ratio(std::move(ratio))
{
}

double SplitRatioDivider::proposedRatio(double start, double translation, double totalWidth)
{
    const double width = totalWidth > 1 ? totalWidth : 1;
    // From 0.5, 100 pixels over 1000 give 0.6; 400 pixels would give 0.9 and are held to 0.8.
    return std::min(std::max(start + translation / width, minimumRatio), maximumRatio);
}

void SplitRatioDivider::dragMoved(double translation)
{
    if (!m_dragStartRatio)
        m_dragStartRatio = m_ratio();
    emit liveChange(proposedRatio(*m_dragStartRatio, translation, m_totalWidth));
}

void SplitRatioDivider::dragEnded()
{
    m_dragStartRatio.reset();
    emit liveChange(std::nullopt);
}
