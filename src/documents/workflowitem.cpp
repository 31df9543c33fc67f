/*
 * Builds panel rows and picks the text they show. A row keeps its stored label and detail beside
 * optional table keys, and the shown texts are looked up from the keys at each call, so the row
 * itself holds no looked-up text.
 */
#include "workflowitem.h"

#include "foundation/uuidtext.h"
#include "settings/l10n.h"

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

WorkflowItem WorkflowItem::withShownKeys(const std::optional<QString>& labelKey,
                                         const std::optional<QString>& detailKey) const
{
    // The copy keeps the id, so it stands for the same row; an absent argument clears a key set
    // before.
    WorkflowItem item = *this;
    item.m_labelKey = labelKey;
    item.m_detailKey = detailKey;
    return item;
}

QString WorkflowItem::shownLabel() const
{
    return m_labelKey ? L10n::f(*m_labelKey) : m_label;
}

std::optional<QString> WorkflowItem::shownDetail() const
{
    // A key alone makes no detail: without a stored one the result stays absent.
    if (m_detailKey && m_detail)
        return L10n::f(*m_detailKey);
    return m_detail;
}
