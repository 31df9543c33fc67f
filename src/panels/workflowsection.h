#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "documents/workflowitem.h"
#include "settings/templatecolors.h"

class InspectorItemRow;

// The items the workflow extractor of the document's template found, under the
// workflow's title: one row per item (dot, label, detail), or the empty-state line.
// A click on a row with a line number asks to jump there; rows have no tooltip.
class WorkflowSection : public QWidget {
    Q_OBJECT
public:
    WorkflowSection(const QString& titleKey, const QList<WorkflowItem>& items, const TemplateColors& colors,
                    QWidget* parent = nullptr);

    std::function<void(int line)> onJumpToLine;

    const QList<InspectorItemRow*>& rows() const { return m_rows; }

private:
    QList<InspectorItemRow*> m_rows;
};
