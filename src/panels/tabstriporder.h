#pragma once

#include <QList>
#include <QUuid>
#include <optional>

#include "documents/workspacetab.h"

// The order in which the tab strip shows a window's tabs.
namespace TabStripOrder {

// With the split shown, the primary tab (the active one) and the secondary tab (the
// right column's) come first, then every other tab in the window's order. Without the
// split, or when either tab is not open or both are the same tab, the window's order.
QList<WorkspaceTab> ordered(const QList<WorkspaceTab>& tabs, const std::optional<QUuid>& activeTabID,
                            const std::optional<QUuid>& secondaryTabID, bool splitActive);

} // namespace TabStripOrder
