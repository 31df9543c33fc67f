#pragma once

#include <QUuid>
#include <optional>

class WorkspaceViewModel;

// Every open tab remembers the last vertical scroll offset of its editor (in the
// editor's own unit, as it reports it), so that its editor starts there when the tab is
// shown again. The offset lives in the tab and goes with it when it closes.
namespace ScrollMemory {

// The remembered offset of the open tab with this id; 0 for none or a tab not open.
double scrollY(const WorkspaceViewModel& model, const std::optional<QUuid>& tab);
// Stores the offset for the open tab with this id (published with the tab list);
// nothing for none or a tab that is no longer open.
void updateScrollY(WorkspaceViewModel& model, double offset, const std::optional<QUuid>& tab);

} // namespace ScrollMemory
