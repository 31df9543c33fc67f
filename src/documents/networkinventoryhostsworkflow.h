#pragma once

#include <QRegularExpression>

#include "templateworkflowextractor.h"

// The hosts of a network inventory: one row per line that holds an IPv4 address, named
// by the first cell when the line is a table row.
class NetworkInventoryHostsWorkflow final : public TemplateWorkflowExtractor {
public:
    QString sectionTitle() const override;
    QList<WorkflowItem> extract(const QString& text) const override;

    // Four groups of one to three digits joined by full stops; the values are not checked.
    static const QRegularExpression& ipRegex();
};
