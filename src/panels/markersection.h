#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "documents/markergroup.h"
#include "settings/templatecolors.h"

class InspectorItemRow;

// The marker lines of one kind found in the document: a header (the kind's symbol, its
// title and, for the kinds with their own action, the "(Klick = Aktion)" hint) and one
// row per item, each with the tooltip of its line; a warning item shows an orange
// warning sign. A click on a row hands the group's kind and the item to onItemClick.
class MarkerSection : public QWidget {
    Q_OBJECT
public:
    MarkerSection(const MarkerGroup& group, const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void(MarkerKind kind, const WorkflowItem& item)> onItemClick;

    MarkerKind kind() const { return m_kind; }
    const QList<InspectorItemRow*>& rows() const { return m_rows; }
    bool showsActionHint() const { return m_hint; }

    // "Springen zu Zeile " and the line number; empty without a line number.
    static QString tooltipFor(const WorkflowItem& item);

private:
    MarkerKind m_kind;
    QList<InspectorItemRow*> m_rows;
    bool m_hint = false;
};
