#pragma once

#include "foundation/expected.h"

#include <QByteArray>
#include <QString>
#include <optional>

// How the desktop stores and resolves the default application of a content type: the
// XDG MIME-applications files (mimeapps.list) in their lookup order, and the installed
// desktop files. Only the user's own files in $XDG_CONFIG_HOME are written, line by
// line, so every other byte in them stays as it was. DefaultAppRegistration registers
// Quillmere through these. Main thread only.
namespace MimeAssociations {

// Where our desktop file is installed: $XDG_DATA_HOME/applications.
QString desktopFilePath();

// The bytes of a regular file; none when it is missing, not a regular file or unreadable.
std::optional<QByteArray> readRegularFile(const QString& path);
// Writes the file whole or not at all (its folder is made when missing).
std::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& bytes);
// The value of a key in a desktop file's [Desktop Entry] group.
std::optional<QString> desktopEntryValue(const QByteArray& bytes, const QByteArray& key);

// The default handler of a type and the list that names it.
struct Handler {
    QString id;
    QString listPath; // the mimeapps.list that names it
    bool listIsUsersDesktopSpecific = false;
};
// The type's default handler as the desktop resolves it: in the lookup order, the
// first id of a [Default Applications] entry that is installed and that no list of
// higher precedence removed through [Removed Associations].
std::optional<Handler> effectiveHandler(const QString& mime);

// Makes the id the type's default: the entry in the user's mimeapps.list (with any
// removal of the id there taken back), and in the user's desktop-specific lists that
// would otherwise win over it. Gives why when the id is not the default afterwards.
std::expected<void, QString> makeDefault(const QString& mime, const QString& id);
// In the user's mimeapps.list: names `previous` as the type's default, or, without
// one, takes our own id out of the type's defaults.
std::expected<void, QString> restoreUserDefault(const QString& mime, const std::optional<QString>& previous);
// Makes sure Quillmere is no longer the type's default once our own entry is gone from
// the user's mimeapps.list (or names `previous`): the user's desktop-specific lists
// that name us get `previous` or lose our id; when a system list still names us, the
// user's list names another installed application for the type, or, when there is
// none, removes our association with it. Gives why when Quillmere stays the default.
std::expected<void, QString> handOver(const QString& mime, const std::optional<QString>& previous);

} // namespace MimeAssociations
