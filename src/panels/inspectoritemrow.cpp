#include "inspectoritemrow.h"

#include "documents/workflowitem.h"
#include "elidinglabel.h"
#include "inspectorstyle.h"
#include "settings/templatecolors.h"
#include "statusdot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace {

// The width the detail gets, given the natural widths of the label and the detail and
// the room the two share.
int detailWidth(int label, int detail, int room)
{
    if (label + detail <= room)
        return detail;
    return std::clamp(std::max(room - label, room * 2 / 5), 0, detail);
}

} // namespace

InspectorItemRow::InspectorItemRow(const WorkflowItem& item, bool warningSign, const TemplateColors& colors,
                                   QWidget* parent)
    : ClickableRow(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_dot = new StatusDot(StatusDot::colorFor(item.status()), this);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = new ElidingLabel(item.shownLabel(), Qt::ElideRight, this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFont(InspectorStyle::systemFont(11));
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    if (const std::optional<QString> detail = item.shownDetail()) {
        // Cut at the tail where the row has no room for it, like the label: a whole long
        // detail would make the row, and the column with it, wider than the column.
        m_detail = new ElidingLabel(*detail, Qt::ElideRight, this);
        m_detail->setFont(InspectorStyle::systemFont(10));
        QPalette palette = m_detail->palette();
        palette.setColor(QPalette::WindowText, InspectorStyle::faint(colors, 0.55));
        m_detail->setPalette(palette);
        m_detail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_detail->setObjectName(QStringLiteral("detail"));
        layout->addWidget(m_detail, 0, Qt::AlignVCenter);
    }
    if (warningSign && item.status() == WorkflowItemStatus::warning) {
        m_warning = InspectorStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 8,
                                           StatusDot::colorFor(WorkflowItemStatus::warning), this);
        layout->addWidget(m_warning, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    // The row takes its section's width; the label and the detail share what is left
    // of it (shareTheWidth), so no text of the row widens the section.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void InspectorItemRow::shareTheWidth()
{
    if (!m_detail)
        return;
    // The dot and the sign keep their fixed widths, with the spacing between the parts.
    const int spacing = layout()->spacing();
    int room = contentsRect().width() - m_dot->minimumWidth() - 2 * spacing;
    if (m_warning)
        room -= m_warning->minimumWidth() + spacing;
    const int width = detailWidth(m_label->sizeHint().width(), m_detail->sizeHint().width(), std::max(room, 0));
    if (m_detail->minimumWidth() != width || m_detail->maximumWidth() != width)
        m_detail->setFixedWidth(width);
}

void InspectorItemRow::resizeEvent(QResizeEvent* event)
{
    shareTheWidth();
    ClickableRow::resizeEvent(event);
}
