#pragma once

class QWidget;
class QuillmereApp;

// Connects the updater to the application shell, and nothing else: the quit that an
// installation needs (every main window's own close guard, then a normal quit), the
// failed-installation note of a previous relaunch, the start-up check, and an update
// sheet on every main window.
namespace UpdaterWiring {

// Once, after the first main window has been shown.
void start(QuillmereApp& app);

// For every new main window.
void attachToWindow(QWidget* window);

} // namespace UpdaterWiring
