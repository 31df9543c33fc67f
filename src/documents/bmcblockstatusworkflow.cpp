#include "bmcblockstatusworkflow.h"

#include <optional>

#include "foundation/textrules.h"
#include "workflowlines.h"

QString BMCBlockStatusWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.bmc.blocks");
}

const QList<BMCBlockStatusWorkflow::Block>& BMCBlockStatusWorkflow::headingAliases()
{
    static const QList<Block> blocks = {
        {QStringLiteral("Customer Segments"), {QStringLiteral("Customer Segments"), QStringLiteral("Kundensegmente")}},
        {QStringLiteral("Value Propositions"),
         {QStringLiteral("Value Propositions"), QStringLiteral("Wertangebote"), QStringLiteral("Wertversprechen")}},
        {QStringLiteral("Channels"),
         {QStringLiteral("Channels"), QStringLiteral("Vertriebskanäle"), QStringLiteral("Kanäle")}},
        {QStringLiteral("Customer Relationships"),
         {QStringLiteral("Customer Relationships"), QStringLiteral("Kundenbeziehungen")}},
        {QStringLiteral("Revenue Streams"),
         {QStringLiteral("Revenue Streams"), QStringLiteral("Umsatzströme"), QStringLiteral("Einnahmequellen")}},
        {QStringLiteral("Key Resources"),
         {QStringLiteral("Key Resources"), QStringLiteral("Schlüsselressourcen"), QStringLiteral("Kernressourcen")}},
        {QStringLiteral("Key Activities"),
         {QStringLiteral("Key Activities"), QStringLiteral("Schlüsselaktivitäten"), QStringLiteral("Kernaktivitäten")}},
        {QStringLiteral("Key Partnerships"),
         {QStringLiteral("Key Partnerships"), QStringLiteral("Schlüsselpartnerschaften"),
          QStringLiteral("Kernpartnerschaften"), QStringLiteral("Partner")}},
        {QStringLiteral("Cost Structure"), {QStringLiteral("Cost Structure"), QStringLiteral("Kostenstruktur")}},
    };
    return blocks;
}

namespace {

std::optional<qsizetype> blockForHeading(const QString& heading)
{
    const QList<BMCBlockStatusWorkflow::Block>& blocks = BMCBlockStatusWorkflow::headingAliases();
    for (qsizetype b = 0; b < blocks.size(); ++b)
        for (const QString& alias : blocks[b].aliases)
            if (WorkflowLines::containsIgnoringCase(heading, alias))
                return b;
    return std::nullopt;
}

} // namespace

QList<WorkflowItem> BMCBlockStatusWorkflow::extract(const QString& text) const
{
    const QList<Block>& blocks = headingAliases();
    QList<qsizetype> counts(blocks.size(), 0);
    std::optional<qsizetype> current;

    for (const WorkflowLines::NumberedLine& numbered : WorkflowLines::splitNumbered(text)) {
        const QString line = TextRules::trimmedWhitespace(numbered.text);
        if (const auto heading = WorkflowLines::sectionHeading(line)) {
            // A heading that names no block keeps the bullets below it with the block above.
            if (const auto block = blockForHeading(*heading))
                current = block;
            continue;
        }
        if (current && WorkflowLines::bulletText(line))
            ++counts[*current];
    }

    QList<WorkflowItem> rows;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const qsizetype count = counts[b];
        if (count == 0) {
            rows.append(
                WorkflowItem::make(blocks[b].name, QStringLiteral("leer"), std::nullopt, WorkflowItemStatus::error));
        } else {
            rows.append(WorkflowItem::make(blocks[b].name, QString::number(count), std::nullopt,
                                           count >= 3 ? WorkflowItemStatus::success : WorkflowItemStatus::warning));
        }
    }
    return rows;
}
