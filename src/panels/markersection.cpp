/*
 * Builds the widgets of one marker group in the constructor: the header, then either the
 * empty-state line or a clickable row per item. The section does not carry out a click itself; it
 * passes the kind and the item on to onItemClick.
 */
#include "markersection.h"

#include "inspectoritemrow.h"
#include "inspectorstyle.h"
#include "markerclickaction.h"
#include "settings/l10n.h"

#include <QLabel>
#include <QVBoxLayout>

MarkerSection::MarkerSection(const MarkerGroup& group, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_kind(group.kind)
    , m_hint(MarkerClickActions::showsActionHint(group.kind))
{
    setObjectName(QStringLiteral("marker:") + rawValue(group.kind));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Stays null for kinds without a hint, and headerRow() then adds nothing beside the title.
    QLabel* hint = nullptr;
    if (m_hint) {
        // Made without a parent, because headerRow() reparents it to the row it builds.
        hint = InspectorStyle::elidingLabel(L10n::f(QStringLiteral("(Klick = Aktion)")), InspectorStyle::systemFont(9),
                                            InspectorStyle::faint(colors, 0.55));
        hint->setObjectName(QStringLiteral("hint"));
    }
    layout->addWidget(InspectorStyle::headerRow(MarkerKinds::systemImage(group.kind),
                                                InspectorStyle::color(colors.text), L10n::f(group.title), colors, hint,
                                                this));
    if (group.items.isEmpty()) {
        layout->addWidget(InspectorStyle::emptyStateLine(colors, this));
        // rows() stays empty in this case; the empty-state line is not counted as a row.
        return;
    }
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    for (const WorkflowItem& item : group.items) {
        auto* row = new InspectorItemRow(item, true, colors, this);
        row->setToolTip(tooltipFor(item));
        // The item is captured by value, since group is only a reference to the caller's data.
        // onItemClick is read at the click, so it can be set after construction, and a click
        // without it does nothing.
        row->onClick = [this, item] {
            if (onItemClick)
                onItemClick(m_kind, item);
        };
        list->addWidget(row);
        m_rows.append(row);
    }
    layout->addLayout(list);
}

QString MarkerSection::tooltipFor(const WorkflowItem& item)
{
    if (!item.lineNumber())
        return QString();
    return L10n::f(QStringLiteral("Springen zu Zeile %lld"), {qint64(*item.lineNumber())});
}
