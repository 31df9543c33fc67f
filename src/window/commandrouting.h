#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "windowidentity.h"

// How the windows decide which of them acts on a command notification.
//
// Every editor window's root hears every command; the rule below, a pure function of
// the command, its "targetWindowID" and the windows of the moment, tells each whether
// it is the one (or one of those) that act:
// - windowScoped (new, open, save, save as, exports, close window): the window named by
//   "targetWindowID". A root that does not know its window's identity yet takes it only
//   when the named window is the key window and its own window is key. Without a
//   target, the one window below acts.
// - keyWindowOnly (close tab, quick switcher, search, palettes, panel toggles, skill
//   browser, find bar): the key window, and only while it is key.
// - oneWindow (commands that create, open or change something once: new window, open
//   vault, open recent vault, new note or folder, mirror, pull, push, jump to line,
//   template and repository browsers, the format commands): the key window when it is
//   an editor window, else the editor window that was active last, else the only
//   editor window; never more than one.
// - everyWindow (opening the settings window, which is one window anyway): every editor
//   window.
// - files (files from the system, files dropped on an editor): window-scoped when they
//   carry "targetWindowID"; otherwise every window hears them and the shared
//   OpenFileDispatcher lets the first one handle each file.
namespace CommandRouting {

enum class Route { windowScoped, keyWindowOnly, oneWindow, everyWindow, files, unrouted };

// The windows of the moment.
struct State {
    // The active window of the application, whatever kind it is; none when the
    // application is not active.
    std::optional<WindowID> keyWindow;
    // The editor window that was active last (it may be the key window); none when it
    // has closed.
    std::optional<WindowID> lastActiveEditorWindow;
    // The open editor windows.
    QList<WindowID> editorWindows;
};

// The root that asks.
struct Receiver {
    // The identity the root recorded for its window; none until it learned it.
    std::optional<WindowID> knownID;
    // The window the root sits in.
    WindowID window = 0;
};

// The route of a command name; unrouted for names that are no window command.
Route routeOf(const QString& name);
// Every command name with its route, for the menus and the tests.
QList<QString> commandNames();

// The "targetWindowID" of a post: none when absent or not a window identity.
std::optional<WindowID> targetOf(const QVariantMap& userInfo);

// The one window that acts on a command meant for one window when no window is named.
std::optional<WindowID> oneWindow(const State& state);

bool shouldHandle(Route route, std::optional<WindowID> target, const Receiver& receiver, const State& state);
bool shouldHandle(const QString& name, const QVariantMap& userInfo, const Receiver& receiver, const State& state);

} // namespace CommandRouting
