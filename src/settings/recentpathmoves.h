#pragma once

#include <QString>
#include <optional>

class AppSettings;

// Open Recent after a file or folder was renamed or moved.
namespace RecentPathMoves {

// A file or folder was renamed or moved from oldPath to newPath (absolute paths): the
// recent documents and vaults at it or inside it follow it, keeping their places in the
// lists (an entry that now names the same place as one before it goes). An entry is
// found by its path as stored, or in canonical form (its folders resolved, the entry
// itself not), so that a vault opened through a link to its folder follows a rename
// that names the folder's real path. A document at oldPath takes newTitle when one is
// given; a vault at oldPath whose name was its folder's takes the new folder's name.
// The lists are stored only when they changed.
void follow(AppSettings& settings, const QString& oldPath, const QString& newPath,
            const std::optional<QString>& newTitle = std::nullopt);

} // namespace RecentPathMoves
