#pragma once

#include <QString>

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
// The whole archive is refused, and false returned, for an entry with an absolute
// path, a ".." segment, a symbolic or hard link that leads out of the folder, a kind
// other than file, folder or link, or more entries or bytes than an update can hold.
// Set-id bits are dropped; owners are not restored. On failure what was unpacked stays
// for the caller to remove; why is logged.
bool extract(const QString& archivePath, const QString& destination);

// True when a link stored at entryPath (relative, plain) with this target stays inside
// the folder it is unpacked into.
bool linkStaysInside(const QString& entryPath, const QString& target);

} // namespace UpdateArchive
