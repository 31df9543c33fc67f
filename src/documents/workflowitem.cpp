#include "workflowitem.h"

#include "foundation/uuidtext.h"

WorkflowItem::WorkflowItem(const QUuid& id, const QString& label, const std::optional<QString>& detail,
                           std::optional<int> lineNumber, WorkflowItemStatus status,
                           std::optional<MarkerKind> markerKind)
    : m_id(id)
    , m_label(label)
    , m_detail(detail)
    , m_lineNumber(lineNumber)
    , m_status(status)
    , m_markerKind(markerKind)
{
}

WorkflowItem WorkflowItem::make(const QString& label, const std::optional<QString>& detail,
                                std::optional<int> lineNumber, WorkflowItemStatus status,
                                std::optional<MarkerKind> markerKind)
{
    return WorkflowItem(UuidText::random(), label, detail, lineNumber, status, markerKind);
}
