/*
 * Reads and stores a tab's scroll offset by searching the model's open tabs for its id.
 */
#include "scrollmemory.h"

#include "workspace/workspaceviewmodel.h"

namespace ScrollMemory {

double scrollY(const WorkspaceViewModel& model, const std::optional<QUuid>& tab)
{
    if (!tab)
        return 0;
    for (const WorkspaceTab& open : model.openTabs())
        if (open.id() == *tab)
            return open.scrollY();
    return 0;
}

void updateScrollY(WorkspaceViewModel& model, double offset, const std::optional<QUuid>& tab)
{
    if (!tab)
        return;
    for (const WorkspaceTab& open : model.openTabs()) {
        if (open.id() != *tab)
            continue;
        // An unchanged offset stops here, so the model is not touched for a scroll report that
        // brings nothing new.
        if (open.scrollY() == offset)
            return;
        WorkspaceTab updated = open;
        updated.setScrollY(offset);
        model.setActiveTab(updated);
        return;
    }
}

} // namespace ScrollMemory
