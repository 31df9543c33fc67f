#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "documents/vaultnoteref.h"
#include "vault/canceltoken.h"
#include "vault/vaultdescriptor.h"

// Finds the note a wikilink names among the files of a vault, for a window whose list
// of notes may not hold it: a lazy tree lists a folder only when it is opened, and an
// index may still be under way, stop at the file limit, or not yet show a file another
// program wrote. Following a link creates its note only when it is not found here
// either, so that no second note of the same name is made beside an existing one.
namespace LinkedNoteFinder {

// The note at a place a link's target names directly, where following the link would
// otherwise create it: for a name, the file of that name (".md" added unless it ends
// so) in the folder of the linking note (sourceRelativePath), then at the vault root;
// for a path ("Folder/Note"), the file at that path below the vault folder, with ".md"
// added unless it ends so (empty and "." steps of the path leading nowhere). Only a
// note file (".md") that is a regular file, or a link to one, strictly inside the vault
// (root, canonical) and in no hidden or skipped folder counts, as a scan of the vault
// lists it. A path with ".." or a leading "/" names no
// place. Reads no more than the note's head.
std::optional<VaultNoteRef> atNamedPlace(const QString& root, const QString& target,
                                         const std::optional<QString>& sourceRelativePath,
                                         const QSet<QString>& skipFolders);

// Scans the vault in the background (up to cap notes, as an index build lists them)
// and gives the note that the target, written in the note at sourceRelativePath, names
// by the rule of LinkResolver; nothing when none does or the token was cancelled.
QFuture<std::optional<VaultNoteRef>> inVault(const VaultDescriptor& vault, const QString& target,
                                             const std::optional<QString>& sourceRelativePath, qint64 cap,
                                             const QSet<QString>& skipFolders, std::shared_ptr<CancelToken> token);

} // namespace LinkedNoteFinder
