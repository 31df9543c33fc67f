#pragma once

#include <dirent.h>

// What a folder entry is, from readdir's type where the file system gives it, else
// from a stat that does not follow a link. An entry that cannot be examined is "other".
namespace DirectoryEntry {

enum class Kind { folder, file, link, other };

Kind kindOf(int folderFd, const dirent* entry);

} // namespace DirectoryEntry
