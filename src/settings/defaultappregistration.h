#pragma once

#include <QPair>
#include <QString>
#include <optional>

// Makes Quillmere the desktop's default application for a file extension ("md",
// "txt") and gives the type back when the user withdraws that wish.
//
// The association lives in the XDG MIME-applications files. The default handler of a
// content type is found as the desktop finds it: in the lookup order of the
// mimeapps.list files (per folder the desktop-specific ones first), the first id of a
// [Default Applications] entry that is installed and that no file of higher
// precedence removed through [Removed Associations]. Only the user's own files in
// $XDG_CONFIG_HOME are ever written, line by line, so everything else in them stays as
// it was: the plain mimeapps.list, and a desktop-specific one only when it would
// otherwise decide against the user's wish. Every change is read back, and success is
// reported only when the desktop now resolves the type as wished. The handler found
// before registering is remembered in the key-value store under
// "QuillmerePreviousDefaultApp_" + extension.
//
// Outcomes and failures are reported as lines on standard output; nothing here holds
// state of its own. Main thread only.
namespace DefaultAppRegistration {

// Our own desktop-file id, installed in $XDG_DATA_HOME/applications when registering.
inline constexpr const char* applicationId = "quillmere.desktop";

// The key-value store key of the remembered handler is this prefix + extension.
inline constexpr const char* previousDefaultAppKeyPrefix = "QuillmerePreviousDefaultApp_";

// The MIME type the shared MIME database gives for the file name "dummy." + ext by
// its extension; none when it knows only the generic default type.
std::optional<QString> contentType(const QString& ext);

// The desktop-file id of the default handler of the extension's content type, as the
// desktop resolves it (see above); none when no file names an installed one or the
// extension has no content type.
std::optional<QString> currentHandler(const QString& ext);

// True when Quillmere is the current handler of the extension.
bool isRegistered(const QString& ext);

// Makes Quillmere the default handler of the extension's content type, remembering
// the current handler unless that is Quillmere itself. Installs our desktop file first
// when it is missing or starts another program. True when Quillmere is the handler
// afterwards; otherwise a line says why.
bool registerFor(const QString& ext);

// Gives the extension's content type back: to the remembered handler when there is a
// valid one (and forgets it), else by taking our own association out of the user's
// mimeapps.list. When a system-wide list still names Quillmere, the user's list names
// another installed application for the type, or, when there is none, removes our
// association with it. True when Quillmere is not the handler afterwards; otherwise a
// line says why.
bool unregister(const QString& ext);

// Makes the application with the desktop-file id the default handler of the
// extension's content type. True when it is the handler afterwards; writes a line
// only on failure.
bool setDefaultApp(const QString& desktopId, const QString& ext);

// Rewrites our desktop file when it is there but starts another program than this one
// (the program was moved). False, with a line, when that rewrite failed.
bool refreshDesktopFile();

// True for text usable as a desktop-file id in a mimeapps.list: a non-empty name
// ending in ".desktop", without "/", ";" or control characters.
bool isValidDesktopId(const QString& text);

// The value of our desktop file's Exec key for the program at programPath: the path,
// quoted and escaped as desktop entries require when it holds reserved characters,
// followed by " %F".
QString desktopExecValue(const QString& programPath);

// The program part of that value alone, for an Exec line that takes no files (the
// desktop action's).
QString desktopExecProgram(const QString& programPath);

// The program an Exec value starts: its first argument with the quoting and escapes
// undone; none when there is none or its quote is not closed.
std::optional<QString> programOfExecValue(const QString& value);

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
