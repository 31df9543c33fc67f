/*
 * Counts the bullets that stand under each known section of a concept and grades the section by
 * that count. sections() is the table behind it all: sectionForHeading() turns a heading into an
 * index into it, extract() keeps one count per index while it walks the lines, and the rows are
 * then made in the same order. Sections that share no heading with the note still get a row, with
 * a count of zero.
 */
#include "saasconceptcompletenessworkflow.h"

#include <optional>

#include "foundation/textrules.h"
#include "workflowlines.h"

QString SaaSConceptCompletenessWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.saas.completeness");
}

const QList<SaaSConceptCompletenessWorkflow::Section>& SaaSConceptCompletenessWorkflow::sections()
{
    // The order matters twice: it is the order of the rows, and the first entry with a matching
    // keyword takes the heading. "Problem scope" counts for Problem, though "scope" belongs to MVP
    // Scope further down. Keywords must be written in lower case, since they are compared with the
    // lowered heading.
    static const QList<Section> table = {
        {QStringLiteral("Problem"), {QStringLiteral("problem")}, QStringLiteral("workflow.saas.section.problem")},
        {QStringLiteral("Solution"),
         {QStringLiteral("solution"), QStringLiteral("lösung")},
         QStringLiteral("workflow.saas.section.solution")},
        {QStringLiteral("ICP"), {QStringLiteral("icp"), QStringLiteral("ideal customer")}},
        {QStringLiteral("Competition"),
         {QStringLiteral("competition"), QStringLiteral("wettbewerb"), QStringLiteral("konkurrenz")},
         QStringLiteral("workflow.saas.section.competition")},
        {QStringLiteral("Pricing"), {QStringLiteral("pricing")}, QStringLiteral("workflow.saas.section.pricing")},
        {QStringLiteral("GTM"), {QStringLiteral("gtm"), QStringLiteral("go-to-market")}},
        {QStringLiteral("Tech Stack"),
         {QStringLiteral("tech stack"), QStringLiteral("tech-stack")},
         QStringLiteral("workflow.saas.section.tech_stack")},
        {QStringLiteral("MVP Scope"),
         {QStringLiteral("mvp"), QStringLiteral("scope")},
         QStringLiteral("workflow.saas.section.mvp_scope")},
        {QStringLiteral("KPIs"), {QStringLiteral("kpis")}},
    };
    return table;
}

namespace {

std::optional<qsizetype> sectionForHeading(const QString& heading)
{
    const QString lower = WorkflowLines::lowered(heading);
    const QList<SaaSConceptCompletenessWorkflow::Section>& table = SaaSConceptCompletenessWorkflow::sections();
    // A keyword matches anywhere in the heading, even inside a longer word.
    for (qsizetype s = 0; s < table.size(); ++s)
        for (const QString& keyword : table[s].keywords)
            if (lower.contains(keyword))
                return s;
    return std::nullopt;
}

} // namespace

QList<WorkflowItem> SaaSConceptCompletenessWorkflow::extract(const QString& text) const
{
    const QList<Section>& table = sections();
    QList<qsizetype> counts(table.size(), 0);
    // Empty until the first heading with a keyword, so bullets above it count for no section.
    std::optional<qsizetype> current;

    for (const WorkflowLines::NumberedLine& numbered : WorkflowLines::splitNumbered(text)) {
        const QString line = TextRules::trimmedWhitespace(numbered.text);
        if (const auto heading = WorkflowLines::sectionHeading(line)) {
            // A heading without a keyword keeps counting for the section above.
            if (const auto section = sectionForHeading(*heading))
                current = section;
            continue;
        }
        // A section whose heading appears more than once adds up the bullets of all its places.
        if (current && WorkflowLines::bulletText(line))
            ++counts[*current];
    }

    QList<WorkflowItem> rows;
    for (qsizetype s = 0; s < table.size(); ++s) {
        const qsizetype count = counts[s];
        // No bullet is an error, one or two are a warning, and three or more a success.
        const WorkflowItemStatus status = count == 0 ? WorkflowItemStatus::error
            : count < 3                              ? WorkflowItemStatus::warning
                                                     : WorkflowItemStatus::success;
        // The count can come from several places in the note, so the row carries no line number.
        rows.append(WorkflowItem::make(table[s].name, QString::number(count), std::nullopt, status)
                        .withShownKeys(table[s].key, std::nullopt));
    }
    return rows;
}
