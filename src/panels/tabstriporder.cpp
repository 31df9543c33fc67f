/*
 * Moves the two tabs of a split to the front of the list, and gives the list back as it came
 * whenever that pair is not complete.
 */
#include "tabstriporder.h"

#include <algorithm>

namespace TabStripOrder {

QList<WorkspaceTab> ordered(const QList<WorkspaceTab>& tabs, const std::optional<QUuid>& activeTabID,
                            const std::optional<QUuid>& secondaryTabID, bool splitActive)
{
    if (!splitActive || !activeTabID || !secondaryTabID || *activeTabID == *secondaryTabID)
        return tabs;
    const auto find = [&](const QUuid& id) {
        return std::find_if(tabs.cbegin(), tabs.cend(), [&](const WorkspaceTab& tab) { return tab.id() == id; });
    };
    const auto primary = find(*activeTabID);
    const auto secondary = find(*secondaryTabID);
    if (primary == tabs.cend() || secondary == tabs.cend())
        return tabs;
    // Tabs A, B, C, D with C active and A secondary become C, A, B, D; the loop skips both by id
    // so that neither appears twice.
    QList<WorkspaceTab> order{*primary, *secondary};
    for (const WorkspaceTab& tab : tabs)
        if (tab.id() != *activeTabID && tab.id() != *secondaryTabID)
            order.append(tab);
    return order;
}

} // namespace TabStripOrder
