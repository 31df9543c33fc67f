#pragma once

#include "repositories/gitcancellation.h"

class QObject;

// The repository browser in the window: its sheet, and the cancel switch of the git runs
// a window starts from the Repository menu.
namespace RepositorySheets {

// Registers the browser as the repository sheet's view (once per process) and loads the
// registered working copies, so that the Repository menu's pull and push act on the
// first of them until one is opened or cloned.
void registerViews();

// The window's cancel switch: its git runs end when the window closes.
GitCancelToken windowCancel(QObject& window);

} // namespace RepositorySheets
