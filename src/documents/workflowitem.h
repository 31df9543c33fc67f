#pragma once

#include <QString>
#include <QUuid>
#include <optional>

#include "markerkind.h"
#include "workflowitemstatus.h"

// One row of the inspector's workflow or marker panel. All fields are fixed at
// creation; the identity is the id, and rows have no equality.
class WorkflowItem {
public:
    WorkflowItem(const QUuid& id, const QString& label, const std::optional<QString>& detail,
                 std::optional<int> lineNumber, WorkflowItemStatus status, std::optional<MarkerKind> markerKind);

    // A row with a fresh random id, as every extraction run makes them.
    static WorkflowItem make(const QString& label, const std::optional<QString>& detail, std::optional<int> lineNumber,
                             WorkflowItemStatus status, std::optional<MarkerKind> markerKind = std::nullopt);

    const QUuid& id() const { return m_id; }
    const QString& label() const { return m_label; }
    // Secondary text: a count, a quantity, a metric, a section name.
    const std::optional<QString>& detail() const { return m_detail; }
    // 1-based line of the document in its extractor's line list; absent for summary rows.
    std::optional<int> lineNumber() const { return m_lineNumber; }
    WorkflowItemStatus status() const { return m_status; }
    // Set by the marker extraction only.
    std::optional<MarkerKind> markerKind() const { return m_markerKind; }

    // A fixed name of the extractor (a section, a block, "empty") is shown in the
    // interface's language: the table keys of the label and the detail, where they are
    // such names and not text of the note. The same row with them.
    WorkflowItem withShownKeys(const std::optional<QString>& labelKey, const std::optional<QString>& detailKey) const;
    // The label and the detail as the inspector shows them.
    QString shownLabel() const;
    std::optional<QString> shownDetail() const;

private:
    QUuid m_id;
    QString m_label;
    std::optional<QString> m_detail;
    std::optional<int> m_lineNumber;
    WorkflowItemStatus m_status = WorkflowItemStatus::neutral;
    std::optional<MarkerKind> m_markerKind;
    std::optional<QString> m_labelKey;
    std::optional<QString> m_detailKey;
};
