/*
 * Counts the bullets under each block of the canvas and grades the block by that count.
 * headingAliases() is the one table behind it all: blockForHeading() gives an index into it,
 * extract() keeps its counters under the same index, and the rows come out in its order. The text
 * is walked first and the rows are built afterwards, so a block the text never mentions gets a row
 * as well.
 */
#include "bmcblockstatusworkflow.h"

#include <optional>

#include "foundation/textrules.h"
#include "workflowlines.h"

QString BMCBlockStatusWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.bmc.blocks");
}

// Built on the first call and kept from then on, so the returned reference stays valid. The order
// of the entries decides both the order of the rows and which block wins when a heading fits
// several.
const QList<BMCBlockStatusWorkflow::Block>& BMCBlockStatusWorkflow::headingAliases()
{
    static const QList<Block> blocks = {
        {QStringLiteral("Customer Segments"),
         {QStringLiteral("Customer Segments"), QStringLiteral("Kundensegmente")},
         QStringLiteral("workflow.bmc.block.customer_segments")},
        {QStringLiteral("Value Propositions"),
         {QStringLiteral("Value Propositions"), QStringLiteral("Wertangebote"), QStringLiteral("Wertversprechen")},
         QStringLiteral("workflow.bmc.block.value_propositions")},
        {QStringLiteral("Channels"),
         {QStringLiteral("Channels"), QStringLiteral("Vertriebskanäle"), QStringLiteral("Kanäle")},
         QStringLiteral("workflow.bmc.block.channels")},
        {QStringLiteral("Customer Relationships"),
         {QStringLiteral("Customer Relationships"), QStringLiteral("Kundenbeziehungen")},
         QStringLiteral("workflow.bmc.block.customer_relationships")},
        {QStringLiteral("Revenue Streams"),
         {QStringLiteral("Revenue Streams"), QStringLiteral("Umsatzströme"), QStringLiteral("Einnahmequellen")},
         QStringLiteral("workflow.bmc.block.revenue_streams")},
        {QStringLiteral("Key Resources"),
         {QStringLiteral("Key Resources"), QStringLiteral("Schlüsselressourcen"), QStringLiteral("Kernressourcen")},
         QStringLiteral("workflow.bmc.block.key_resources")},
        {QStringLiteral("Key Activities"),
         {QStringLiteral("Key Activities"), QStringLiteral("Schlüsselaktivitäten"), QStringLiteral("Kernaktivitäten")},
         QStringLiteral("workflow.bmc.block.key_activities")},
        {QStringLiteral("Key Partnerships"),
         {QStringLiteral("Key Partnerships"), QStringLiteral("Schlüsselpartnerschaften"),
          QStringLiteral("Kernpartnerschaften"), QStringLiteral("Partner")},
         QStringLiteral("workflow.bmc.block.key_partnerships")},
        {QStringLiteral("Cost Structure"),
         {QStringLiteral("Cost Structure"), QStringLiteral("Kostenstruktur")},
         QStringLiteral("workflow.bmc.block.cost_structure")},
    };
    return blocks;
}

namespace {

// Takes the first block in table order that has an alias anywhere in the heading, ignoring case.
// "Partner Channels" holds aliases of two blocks and goes to Channels, which stands before Key
// Partnerships.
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
    // Empty until a heading names a block; bullets before that count for none.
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
        // A block without bullets gets the error status. Its value is a word, not a number, so it
        // carries a key of its own for display.
        if (count == 0) {
            rows.append(
                WorkflowItem::make(blocks[b].name, QStringLiteral("leer"), std::nullopt, WorkflowItemStatus::error)
                    .withShownKeys(blocks[b].key, QStringLiteral("workflow.bmc.empty")));
        } else {
            // One or two bullets give a warning, three or more a success: a count of 2 shows "2"
            // as a warning, 3 shows "3" as a success. A number has no key to look up, hence the
            // nullopt.
            rows.append(WorkflowItem::make(blocks[b].name, QString::number(count), std::nullopt,
                                           count >= 3 ? WorkflowItemStatus::success : WorkflowItemStatus::warning)
                            .withShownKeys(blocks[b].key, std::nullopt));
        }
    }
    return rows;
}
