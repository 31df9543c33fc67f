#pragma once

// The quick switcher, the global search and the command palette as the window's
// hosted sheets: each one's view is made over the window's workspace and the shared
// search index and command registry. Registered once; later calls do nothing.
namespace PanelSheets {
void registerViews();
}
