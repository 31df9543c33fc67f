/*
 * Groups the metric lines of a funnel text under its stages. A single pass remembers the stage set
 * by the latest heading that names one and files each matching line under it. A second loop then
 * writes the stages in their fixed order, each as a title row followed by its metric rows.
 */
#include "marketingfunnelmetricsworkflow.h"

#include <optional>

#include "foundation/textrules.h"
#include "workflowlines.h"

QString MarketingFunnelMetricsWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.funnel.metrics");
}

const QStringList& MarketingFunnelMetricsWorkflow::stages()
{
    static const QStringList names = {QStringLiteral("TOFU"), QStringLiteral("MOFU"), QStringLiteral("BOFU"),
                                      QStringLiteral("Retention")};
    return names;
}

const QRegularExpression& MarketingFunnelMetricsWorkflow::metricRegex()
{
    // No word boundaries: the abbreviations also match inside longer words.
    static const QRegularExpression regex(
        QStringLiteral(
            "(CTR|CR|CAC|LTV|ROAS|CPA|CPC|CPM|ROI|NPS| churn |\\d+(?:[,.]\\d+)?\\s*%|\\d+(?:[,.]\\d+)?\\s*[€$£])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

QList<WorkflowItem> MarketingFunnelMetricsWorkflow::extract(const QString& text) const
{
    const QRegularExpression& regex = metricRegex();
    if (!regex.isValid())
        return {};

    const QStringList& names = stages();
    QList<QList<WorkflowItem>> rowsPerStage(names.size());
    std::optional<qsizetype> current;

    for (const WorkflowLines::NumberedLine& numbered : WorkflowLines::splitNumbered(text)) {
        const QString line = TextRules::trimmedWhitespace(numbered.text);
        if (const auto heading = WorkflowLines::sectionHeading(line)) {
            for (qsizetype s = 0; s < names.size(); ++s) {
                // The first name found wins, so a heading "TOFU to MOFU" opens TOFU. A heading
                // that names no stage leaves the current one in force.
                if (WorkflowLines::containsIgnoringCase(*heading, names[s])) {
                    current = s;
                    break;
                }
            }
            continue;
        }
        // Metric lines above the first stage heading belong to no stage and are dropped.
        if (!current)
            continue;
        // Only the first match in the line becomes the row's detail: "Conversion 3,5 %" gives "3,5
        // %", while the label keeps the whole text.
        const QRegularExpressionMatch match = regex.match(line);
        if (!match.hasMatch())
            continue;
        const QString label = WorkflowLines::bulletText(line).value_or(line);
        rowsPerStage[*current].append(
            WorkflowItem::make(label, match.captured(0), numbered.lineNumber, WorkflowItemStatus::neutral));
    }

    QList<WorkflowItem> rows;
    // Follows the order of names, not of the text, so separate sections of one stage are merged; a
    // stage without metric lines gets no title row.
    for (qsizetype s = 0; s < names.size(); ++s) {
        if (rowsPerStage[s].isEmpty())
            continue;
        // The stage abbreviations are shown as they are; "Retention" is a word.
        WorkflowItem stage = WorkflowItem::make(names[s], std::nullopt, std::nullopt, WorkflowItemStatus::neutral);
        if (names[s] == u"Retention")
            stage = stage.withShownKeys(QStringLiteral("workflow.funnel.stage.retention"), std::nullopt);
        rows.append(stage);
        rows.append(rowsPerStage[s]);
    }
    return rows;
}
