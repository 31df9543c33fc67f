/*
 * Reads one directory of a vault through a descriptor opened by SafePath and turns its entries
 * into tree nodes. The relative path is normalised first, and both the opened folder and the node
 * ids use that form. An entry must pass the name checks before its kind sends it to the folder
 * list, the note list or neither. The two lists are sorted separately and joined at the end,
 * folders first.
 */
#include "vaultlistingservice.h"

#include "directoryentry.h"
#include "vaultlog.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>

#include "foundation/safepath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool hasNoteExtension(const QString& name)
{
    // For "a.MD" the dot is at 1 and "MD" is compared; ".md" gives 0 and a name without a dot
    // gives -1, so both fail before the slice.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && QStringView(name).sliced(dot + 1).compare(u"md", Qt::CaseInsensitive) == 0;
}

using EntryKind = DirectoryEntry::Kind;
using DirectoryEntry::kindOf;

// A link is listed as a note only when it leads to a regular file inside the vault.
bool isNoteLinkInside(const QString& vaultPath, const QString& id)
{
    const auto target = SafePath::resolve(vaultPath, id);
    if (!target)
        return false;
    // stat() follows links, so the type tested is that of the file at the resolved path.
    struct stat st { };
    return ::stat(QFile::encodeName(*target).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void sortByName(QList<LazyFolderNode>& nodes, const QCollator& collator)
{
    std::stable_sort(nodes.begin(), nodes.end(), [&collator](const LazyFolderNode& a, const LazyFolderNode& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

} // namespace

QList<LazyFolderNode> VaultListingService::listChildren(const std::optional<QString>& relativePath,
                                                        const VaultDescriptor& vault,
                                                        const QSet<QString>& skipFolders) const
{
    // A folder that cannot be listed shows as empty; the log says why. One that is gone
    // meanwhile is no failure.
    const auto unlisted = [&vault, &relativePath](const QString& reason) {
        qCWarning(lcVault).noquote() << "Could not list" << relativePath.value_or(QString()) << "in the vault"
                                     << vault.path + u':' << reason;
    };
    const auto plain = SafePath::normalise(relativePath.value_or(QString()));
    if (!plain) {
        unlisted(plain.error().message);
        return {};
    }
    const auto folderFd = SafePath::openFolder(vault.path, *plain);
    if (!folderFd) {
        if (folderFd.error().code != ENOENT)
            unlisted(folderFd.error().message);
        return {};
    }
    // On success the stream owns the descriptor and closedir() closes both; on failure it is still
    // ours to close, after errno has been turned into text.
    DIR* folder = ::fdopendir(*folderFd);
    if (!folder) {
        unlisted(qt_error_string(errno));
        ::close(*folderFd);
        return {};
    }

    QString vaultPath = vault.path;
    while (vaultPath.size() > 1 && vaultPath.endsWith(u'/'))
        vaultPath.chop(1);
    // Vault "/v/" and path "a" give "/v/a"; a vault at "/" gives "/a", as its slash is dropped
    // before the join to avoid "//a".
    const QString basePath = plain->isEmpty() ? vaultPath : (vaultPath == u"/" ? QString() : vaultPath) + u'/' + *plain;
    const QString idPrefix = plain->isEmpty() ? QString() : *plain + u'/';

    QList<LazyFolderNode> folders;
    QList<LazyFolderNode> notes;
    while (true) {
        // readdir() returns null both at the end and on an error, and leaves errno alone at the
        // end, so it must be cleared before each call. After an error the entries read so far are
        // still returned.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                unlisted(qt_error_string(errno));
            break;
        }
        const QByteArray rawName(entry->d_name);
        // Hidden entries, "." and ".." among them.
        if (rawName.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(rawName);
        // A name that the file-system encoding cannot carry would name another file.
        if (QFile::encodeName(name) != rawName)
            continue;

        const QString id = idPrefix + name;
        const QString absolutePath = (basePath == u"/" ? QString() : basePath) + u'/' + name;
        switch (kindOf(::dirfd(folder), entry)) {
        case EntryKind::folder:
            if (!skipFolders.contains(name))
                folders.append(LazyFolderNode::folder(id, name, absolutePath));
            break;
        case EntryKind::file:
            if (hasNoteExtension(name))
                notes.append(LazyFolderNode::note(id, name, absolutePath));
            break;
        case EntryKind::link:
            // The cheap name test comes first, so only links named like notes have their target
            // resolved.
            if (hasNoteExtension(name) && isNoteLinkInside(vaultPath, id))
                notes.append(LazyFolderNode::note(id, name, absolutePath));
            break;
        case EntryKind::other: break;
        }
    }
    ::closedir(folder);

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    sortByName(folders, collator);
    sortByName(notes, collator);
    return folders + notes;
}
