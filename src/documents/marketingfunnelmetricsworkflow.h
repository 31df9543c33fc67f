#pragma once

#include <QRegularExpression>
#include <QStringList>

#include "templateworkflowextractor.h"

// The metric lines of a marketing funnel, grouped under the stage heading they stand
// below (TOFU, MOFU, BOFU, Retention): a stage row, then one row per metric line.
class MarketingFunnelMetricsWorkflow final : public TemplateWorkflowExtractor {
public:
    QString sectionTitle() const override;
    QList<WorkflowItem> extract(const QString& text) const override;

    // The stage names, in order.
    static const QStringList& stages();
    // A metric abbreviation, " churn ", a percentage or an amount of money.
    static const QRegularExpression& metricRegex();
};
