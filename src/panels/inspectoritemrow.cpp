#include "inspectoritemrow.h"

#include "documents/workflowitem.h"
#include "elidinglabel.h"
#include "inspectorstyle.h"
#include "settings/templatecolors.h"
#include "statusdot.h"

#include <QHBoxLayout>
#include <QLabel>

InspectorItemRow::InspectorItemRow(const WorkflowItem& item, bool warningSign, const TemplateColors& colors,
                                   QWidget* parent)
    : ClickableRow(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new StatusDot(StatusDot::colorFor(item.status()), this), 0, Qt::AlignVCenter);
    m_label = new ElidingLabel(item.label(), Qt::ElideRight, this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFont(InspectorStyle::systemFont(11));
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    if (item.detail()) {
        m_detail = InspectorStyle::label(*item.detail(), InspectorStyle::systemFont(10),
                                         InspectorStyle::faint(colors, 0.55), this);
        m_detail->setObjectName(QStringLiteral("detail"));
        layout->addWidget(m_detail, 0, Qt::AlignVCenter);
    }
    if (warningSign && item.status() == WorkflowItemStatus::warning) {
        m_warning = InspectorStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 8,
                                           StatusDot::colorFor(WorkflowItemStatus::warning), this);
        layout->addWidget(m_warning, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
}
