#include "directoryentry.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace DirectoryEntry {

Kind kindOf(int folderFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_DIR: return Kind::folder;
    case DT_REG: return Kind::file;
    case DT_LNK: return Kind::link;
    case DT_UNKNOWN: break;
    default: return Kind::other;
    }
    // Some file systems leave the type open; ask without following a link.
    struct stat st { };
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::other;
    if (S_ISDIR(st.st_mode))
        return Kind::folder;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    if (S_ISLNK(st.st_mode))
        return Kind::link;
    return Kind::other;
}

} // namespace DirectoryEntry
