/*
 * Shows one or two editor columns with a handle between them. relayout reads the ratio callback
 * afresh, has columnWidths turn it into two widths, and places the children; showing or hiding the
 * split and resizing both end there. A new ratio alone starts no layout here, so relayout must be
 * called for it.
 */
#include "spliteditorpair.h"

#include "splitcolumnview.h"
#include "splitratiodivider.h"

#include <cmath>

SplitEditorPair::Widths SplitEditorPair::columnWidths(double totalWidth, double ratio)
{
    const double handle = SplitRatioDivider::handleWidth;
    // The minimum is applied last, so it beats the cap in a narrow area: at width 200 and ratio
    // 0.5 the cap is 74, both columns become 120, and the pair needs 246. At width 1000 the result
    // is 500 and 494.
    const double left =
        std::max(std::min(totalWidth * ratio, totalWidth - minimumColumnWidth - handle), minimumColumnWidth);
    return {left, std::max(totalWidth - left - handle, minimumColumnWidth)};
}

SplitEditorPair::SplitEditorPair(TextEditView* primary, std::function<double()> ratio, QWidget* parent)
    : QWidget(parent)
    , m_ratio(std::move(ratio))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_left = new SplitColumnView(this);
    m_left->setObjectName(QStringLiteral("leftColumn"));
    m_left->setEditor(primary);
    m_divider = new SplitRatioDivider(m_ratio, this);
    m_divider->hide();
    m_right = new SplitColumnView(this);
    m_right->setObjectName(QStringLiteral("rightColumn"));
    m_right->hide();
}

SplitColumnView* SplitEditorPair::column(SplitColumn column) const
{
    return column == SplitColumn::right ? m_right : m_left;
}

void SplitEditorPair::setSplitShown(bool shown)
{
    if (m_split == shown)
        return;
    m_split = shown;
    m_left->setSplit(shown);
    m_right->setSplit(shown);
    m_divider->setVisible(shown);
    m_right->setVisible(shown);
    relayout();
}

void SplitEditorPair::relayout()
{
    const int w = width();
    const int h = height();
    if (!m_split) {
        m_left->setGeometry(0, 0, w, h);
        return;
    }
    const Widths widths = columnWidths(w, m_ratio());
    const int left = int(std::lround(widths.left));
    const int right = int(std::lround(widths.right));
    // The divider divides pointer distance by this width, so it has to follow each resize.
    m_divider->setTotalWidth(w);
    m_left->setGeometry(0, 0, left, h);
    m_divider->setGeometry(left, 0, SplitRatioDivider::handleWidth, h);
    m_right->setGeometry(left + SplitRatioDivider::handleWidth, 0, right, h);
}

void SplitEditorPair::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}
