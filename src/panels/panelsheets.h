#pragma once

#include <QString>
#include <functional>

// The quick switcher, the global search and the command palette as the window's
// hosted sheets: each one's view is made over the window's workspace and the shared
// search index and command registry. Registered once; later calls do nothing.
namespace PanelSheets {
// The keys the menus show for a command of the registry (empty when it has none); the
// command palette shows the same.
using ShortcutText = std::function<QString(const QString& commandID)>;
void registerViews(ShortcutText shortcutText);
} // namespace PanelSheets
