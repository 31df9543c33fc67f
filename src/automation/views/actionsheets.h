#pragma once

// The action palette as the window's hosted sheet, over the shared skill store; its
// rows are tested against, and its actions run on, the window that presents it.
// Registered once; later calls do nothing.
namespace ActionSheets {
void registerViews();
}
