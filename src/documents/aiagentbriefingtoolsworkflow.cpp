/*
 * Turns the bullets of a briefing into rows by walking its lines once while remembering which
 * section the last heading opened. sectionForHeading() sorts a heading into tools, boundaries or
 * neither, and extract() gives each bullet the label, status and key of the section in force.
 */
#include "aiagentbriefingtoolsworkflow.h"

#include "foundation/textrules.h"
#include "workflowlines.h"

namespace {

enum class Section { none, tools, boundaries };

Section sectionForHeading(const QString& heading)
{
    // The lowered heading is searched for substrings, so "## MCP Server" counts as tools. Tools is
    // tested first, so "Tools and Boundaries" goes there.
    const QString lower = WorkflowLines::lowered(heading);
    if (lower.contains(u"tools") || lower.contains(u"mcp"))
        return Section::tools;
    if (lower.contains(u"boundaries") || lower.contains(u"grenzen"))
        return Section::boundaries;
    return Section::none;
}

} // namespace

QString AIAgentBriefingToolsWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.aiagent.tools");
}

QList<WorkflowItem> AIAgentBriefingToolsWorkflow::extract(const QString& text) const
{
    QList<WorkflowItem> rows;
    Section current = Section::none;
    for (const WorkflowLines::NumberedLine& numbered : WorkflowLines::splitNumbered(text)) {
        const QString line = TextRules::trimmedWhitespace(numbered.text);
        if (const auto heading = WorkflowLines::sectionHeading(line)) {
            // An unrelated heading sets none, so the bullets below it are left out instead of
            // being credited to the section above.
            current = sectionForHeading(*heading);
            continue;
        }
        if (current == Section::none)
            continue;
        const auto bullet = WorkflowLines::bulletText(line);
        if (!bullet)
            continue;
        const bool tools = current == Section::tools;
        rows.append(WorkflowItem::make(*bullet, tools ? QStringLiteral("Tools") : QStringLiteral("Boundaries"),
                                       numbered.lineNumber,
                                       tools ? WorkflowItemStatus::success : WorkflowItemStatus::warning)
                        .withShownKeys(std::nullopt,
                                       tools ? QStringLiteral("workflow.aiagent.tools_row")
                                             : QStringLiteral("workflow.aiagent.boundaries_row")));
    }
    return rows;
}
