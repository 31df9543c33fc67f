#pragma once

#include <QString>
#include <optional>

// The kinds of update file the installer knows, and unpacking the archives with
// libarchive into a folder that nothing in them may leave.
namespace UpdateArchive {

enum class Kind {
    folder, // an unpacked program folder
    zip,
    tarGz,
    diskImage, // a macOS disk image: refused on Linux
    unknown,
};

// By the name's extension (".zip", ".tar.gz", ".tgz", ".dmg", letter case aside), else
// by the first bytes: "PK\3\4" is zip, 1F 8B gzip; a folder is a folder.
Kind detect(const QString& path);

// Unpacks a zip or gzip-compressed tar archive into destination, which must exist.
// Entries are written below destination's resolved path, so links above it (a home or
// cache folder reached through a symbolic link) play no part; no link inside it is
// ever written through. The whole archive is refused, and false returned, for an entry
// with an absolute path, a ".." segment, a symbolic link that leads out of the folder,
// a hard link whose target (or, for a hard link to a symbolic link, whose link read
// from the hard link's own place) leads out of it, a kind other than file, folder or
// link, or more entries or bytes than an update can hold. Set-id bits are dropped;
// owners are not restored. On failure what was unpacked stays for the caller to
// remove; why is logged.
bool extract(const QString& archivePath, const QString& destination);

// True when a link stored at entryPath (relative, plain) with this target stays inside
// the folder it is unpacked into, read as text (links on the way are not looked at).
bool linkStaysInside(const QString& entryPath, const QString& target);

// The plain relative path that relativePath names below root once every symbolic link
// on the way has been followed on disk (the last one only when followLast), or nothing
// when any step leaves root: a ".." above it, an absolute link, or more links than a
// path may pass. Entries that do not exist are taken as written.
std::optional<QString> resolveBeneath(const QString& root, const QString& relativePath, bool followLast);

// True when folder can be installed elsewhere as it is: every symbolic link below it,
// followed step by step on disk, stays inside it, and no file below it has a further
// name (hard link) outside it. False, logged, otherwise or when it cannot be read.
bool linksStayInside(const QString& folder);

} // namespace UpdateArchive
