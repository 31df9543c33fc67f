/*
 * Builds the whole section once, in the constructor: the title, then either the empty-state line
 * or one row per item. Nothing updates it later, so other items need a new section.
 */
#include "workflowsection.h"

#include "inspectoritemrow.h"
#include "inspectorstyle.h"
#include "settings/l10n.h"

#include <QLabel>

#include <QVBoxLayout>

WorkflowSection::WorkflowSection(const QString& titleKey, const QList<WorkflowItem>& items,
                                 const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workflow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(InspectorStyle::sectionTitle(L10n::f(titleKey), colors, this));
    if (items.isEmpty()) {
        layout->addWidget(InspectorStyle::emptyStateLine(colors, this));
        return;
    }
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    for (const WorkflowItem& item : items) {
        auto* row = new InspectorItemRow(item, false, colors, this);
        // An item without a line number gets no click handler. The handler reads onJumpToLine at
        // the click, so the owner may set it after construction.
        if (const std::optional<int> line = item.lineNumber())
            row->onClick = [this, line = *line] {
                if (onJumpToLine)
                    onJumpToLine(line);
            };
        list->addWidget(row);
        m_rows.append(row);
    }
    layout->addLayout(list);
}
