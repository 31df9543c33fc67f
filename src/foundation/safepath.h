#pragma once

#include <QString>
#include <QStringView>

#include "expected.h"
#include "fileerror.h"

// Confines paths that come from outside the program (note and folder names, link
// targets, replies of peers, archive entries...) to a root folder. A relative path
// is accepted only in its plain form: no absolute path, no "..", no NUL. A resolved
// path must lie strictly inside the root once every symbolic link is resolved, so a
// link inside the root never leads out of it.
//
// The containment test compares canonical paths against the canonical root followed
// by "/", never by a bare prefix: "/vault2/x" is not inside "/vault".
namespace SafePath {

// The plain form of a relative path: repeated "/" collapsed, "." segments and a
// trailing "/" dropped. "", "." and "./" give "", which names the root itself.
// Refused with EINVAL: a path that begins with "/", that holds a ".." segment or a
// NUL character.
std::expected<QString, FileError> normalise(QStringView relativePath);

// The absolute path of relativePath below root (root, "/", the plain form), after
// checking that its canonical form lies strictly inside the root's canonical path.
// A target that does not exist yet is judged by its deepest existing ancestor.
// Errors: EINVAL for a refused or empty relative path (the root itself is not
// inside the root), EPERM when the target resolves outside the root, ELOOP for a
// symbolic link that cannot be resolved, and the system's errno when the root or an
// ancestor cannot be examined.
std::expected<QString, FileError> resolve(const QString& root, QStringView relativePath);

// The relative path ("/"-separated, no leading or trailing "/") of an absolute path
// that lies strictly inside root, both taken in canonical form (a path that does not
// exist yet through its deepest existing ancestor). EPERM when it does not lie inside,
// EINVAL for a relative or NUL-holding path, the system's errno when the root or an
// ancestor cannot be examined.
std::expected<QString, FileError> relativePath(const QString& root, const QString& path);

// The canonical form of an absolute path: every symbolic link and "." or ".."
// resolved. A path that does not exist yet keeps its missing tail, appended to the
// canonical form of its deepest existing ancestor. ELOOP for a dangling link.
std::expected<QString, FileError> canonical(const QString& absolutePath);

// The canonical form of the entry at absolutePath itself: the canonical form of the
// folder that holds it (as canonical() gives it, so the entry need not exist), then the
// entry's own name. Unlike canonical(), a symbolic link names the link, not what it
// leads to, so two spellings of an entry's path (through a link to a folder above it,
// with "." segments) give the same text. A path that ends in "." or ".." is resolved
// whole. Errors as canonical().
std::expected<QString, FileError> canonicalEntry(const QString& absolutePath);

// Opens the folder at relativePath below root for reading (a descriptor opened with
// O_DIRECTORY and O_CLOEXEC, which the caller closes). The path is confined as by
// resolve(), except that an empty relative path opens the root itself; the opened
// folder is then checked once more through the descriptor, so a link put in place
// after the check cannot lead out either.
std::expected<int, FileError> openFolder(const QString& root, QStringView relativePath);

// Plain string test: path lies strictly below root, that is, path begins with root
// followed by "/" (or, for the root "/", is any other absolute path). Both are taken
// as given; trailing "/" of root is ignored.
bool isStrictlyInside(QStringView root, QStringView path);

// A single name for a new, renamed or deleted entry: not empty, not "." or "..", and
// without "/" or NUL.
bool isValidName(QStringView name);

} // namespace SafePath
