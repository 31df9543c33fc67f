#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "lazyfoldernode.h"
#include "vaultdescriptor.h"

// Lists one folder level of a vault for the lazy tree. Holds no state; any number of
// instances may exist and each call stands alone, on any thread.
class VaultListingService {
public:
    // The direct entries of the folder at relativePath below the vault's folder (the
    // vault's folder itself when absent or empty): the sub-folders as unlisted folder
    // nodes, then the note files (extension "md" in any letter case) as leaves, each
    // group sorted by name with the current locale's case-insensitive order, stably.
    // Left out: hidden entries (names beginning with "."), folders named in
    // skipFolders (exact match), other files, entries that are neither folders nor
    // regular files, and symbolic links except those to a regular note file inside the
    // vault; a link is never entered as a folder. A relative path that leads outside
    // the vault, a folder that cannot be read and a folder that is gone all give an
    // empty list. Reads no file contents. Blocks until done.
    QList<LazyFolderNode> listChildren(const std::optional<QString>& relativePath, const VaultDescriptor& vault,
                                       const QSet<QString>& skipFolders) const;
};
