/*
 * Scans the text line by line and turns the first address of each matching line into a neutral row
 * with its label and line number.
 */
#include "networkinventoryhostsworkflow.h"

#include "foundation/textrules.h"
#include "workflowlines.h"

QString NetworkInventoryHostsWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.network.hosts");
}

const QRegularExpression& NetworkInventoryHostsWorkflow::ipRegex()
{
    // The pattern has no anchors, so in "1234.5.6.7" it finds 234.5.6.7. Unicode properties let \d
    // match digits beyond ASCII too.
    static const QRegularExpression regex(QStringLiteral("(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

QList<WorkflowItem> NetworkInventoryHostsWorkflow::extract(const QString& text) const
{
    const QRegularExpression& regex = ipRegex();
    if (!regex.isValid())
        return {};

    QList<WorkflowItem> rows;
    const QStringList lines = TextRules::enumerateLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QRegularExpressionMatch match = regex.match(line);
        if (!match.hasMatch())
            continue;
        const QString address = match.captured(0);
        // A table row "| name | address | ..." is named by its first cell, even an empty one.
        QString label = address;
        const QStringList cells = line.split(u'|', Qt::KeepEmptyParts);
        if (cells.size() >= 2)
            label = TextRules::trimmedWhitespace(cells[1]);
        rows.append(WorkflowItem::make(label, address, WorkflowLines::lineNumber(i), WorkflowItemStatus::neutral));
    }
    return rows;
}
