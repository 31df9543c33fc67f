#pragma once

#include <QPair>
#include <QString>
#include <optional>

// Makes Quillmere the desktop's default application for a file extension ("md",
// "txt") and gives the type back when the user withdraws that wish.
//
// The association lives in the XDG MIME-applications files: the default handler of
// a content type is the desktop-file id named for it in the [Default Applications]
// group of the first mimeapps.list (in XDG order) that names it. Only the user's own
// $XDG_CONFIG_HOME/mimeapps.list is ever written, line by line, so everything else
// in it stays as it was. The handler found before registering is remembered in the
// key-value store under "QuillmerePreviousDefaultApp_" + extension.
//
// Outcomes and failures are reported as lines on standard output; nothing here holds
// state of its own. Main thread only.
namespace DefaultAppRegistration {

// Our own desktop-file id, installed in $XDG_DATA_HOME/applications when missing.
inline constexpr const char* applicationId = "quillmere.desktop";

// The key-value store key of the remembered handler is this prefix + extension.
inline constexpr const char* previousDefaultAppKeyPrefix = "QuillmerePreviousDefaultApp_";

// The MIME type the shared MIME database gives for the file name "dummy." + ext by
// its extension; none when it knows only the generic default type.
std::optional<QString> contentType(const QString& ext);

// The desktop-file id of the default handler of the extension's content type, looked
// up in the XDG order (desktop-specific files first within each folder); none when
// no file names one or the extension has no content type.
std::optional<QString> currentHandler(const QString& ext);

// True when Quillmere is the current handler of the extension.
bool isRegistered(const QString& ext);

// Makes Quillmere the default handler of the extension's content type, remembering
// the current handler unless that is Quillmere itself, and installs our desktop
// file first when it is missing.
void registerFor(const QString& ext);

// Gives the extension's content type back: to the remembered handler when there is a
// valid one (and forgets it), else by removing our own association from the user's
// mimeapps.list so the desktop's own default applies.
void unregister(const QString& ext);

// Makes the application with the desktop-file id the default handler of the
// extension's content type. Writes a line only on failure.
void setDefaultApp(const QString& desktopId, const QString& ext);

// True for text usable as a desktop-file id in a mimeapps.list: a non-empty name
// ending in ".desktop", without "/", ";" or control characters.
bool isValidDesktopId(const QString& text);

// The value of our desktop file's Exec key for the program at programPath: the path,
// quoted and escaped as desktop entries require when it holds reserved characters,
// followed by " %F".
QString desktopExecValue(const QString& programPath);

// What the start-up check does for one extension, from the user's wish and whether
// Quillmere is the handler now. It never takes a type away: a wish without the
// registration registers again; a registration without the wish turns the wish on.
struct StartupAction {
    bool registerAgain = false;
    bool turnSettingOn = false;

    bool operator==(const StartupAction&) const = default;
};

StartupAction startupAction(bool wish, bool registered);

// isRegistered for "md" (first) and "txt" (second).
QPair<bool, bool> currentRegistrations();

} // namespace DefaultAppRegistration
