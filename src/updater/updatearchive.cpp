/*
 * Recognises update archives, unpacks them into a folder and checks that links do not lead out of
 * one. extract() takes the entries one by one: path, links and type are tested first, then the
 * entry is given an absolute path below the resolved destination and written to disk.
 * linkStaysInside() judges a link by its text alone, while resolveBeneath() follows what is on
 * disk; extract() uses both, and linksStayInside() walks a whole folder with the second.
 * libarchive is reached through ArchiveLibrary, which has to be available before a reader or
 * writer exists.
 */
#include "updatearchive.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "archivelibrary.h"
#include "foundation/safepath.h"
#include "updaterlog.h"

namespace {

constexpr qint64 maxEntries = 200'000;
constexpr int maxLinksOnAPath = 40; // as many as the kernel follows
constexpr qint64 maxTotalBytes = qint64(8) * 1024 * 1024 * 1024;

// get() is not null here: without a library extract() returns before it makes a reader or writer,
// and unique_ptr does not call its deleter for null.
struct ReaderDeleter {
    void operator()(archive* a) const { ArchiveLibrary::get()->read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { ArchiveLibrary::get()->write_free(a); }
};

QString entryText(const char* utf8, const char* raw)
{
    // libarchive gives null when it cannot turn a name into UTF-8; the raw bytes are then read in
    // the local encoding.
    if (utf8)
        return QString::fromUtf8(utf8);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// The target of the symbolic link at path, or nothing when path is no link.
std::optional<QString> readLink(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st { };
    // A path that does not exist gives nothing as well, so resolveBeneath() takes a missing name
    // for an ordinary one.
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(native.constData(), buffer, sizeof buffer);
    // A full buffer may hold a shortened target, so it counts as unreadable.
    if (length < 0 || size_t(length) >= sizeof buffer)
        return QString(); // unreadable: an empty target, which nothing accepts
    return QFile::decodeName(QByteArray(buffer, length));
}

} // namespace

// The name decides before the contents: a missing "x.zip" is still reported as zip, and only a
// name without a known ending has its first bytes read. A gzip header counts as tarGz with no look
// at what is compressed inside. extract() does not ask for this answer, as libarchive recognises
// the format itself.
UpdateArchive::Kind UpdateArchive::detect(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Kind::folder;
    const QString name = info.fileName().toLower();
    if (name.endsWith(u".zip"))
        return Kind::zip;
    if (name.endsWith(u".tar.gz") || name.endsWith(u".tgz"))
        return Kind::tarGz;
    if (name.endsWith(u".dmg"))
        return Kind::diskImage;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::unknown;
    const QByteArray head = file.read(4);
    if (head == QByteArrayLiteral("PK\x03\x04"))
        return Kind::zip;
    if (head.startsWith(QByteArrayLiteral("\x1f\x8b")))
        return Kind::tarGz;
    return Kind::unknown;
}

// entryPath has to be normalised already, as "." and ".." are interpreted only in the target. For
// the entry "app/lib/a" the walk starts with app and lib: "../../x" empties the list and ends at
// "x", inside, while "../../../x" needs a third step up and is refused.
bool UpdateArchive::linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/') || target.contains(QChar(0)))
        return false;
    QStringList parts = entryPath.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast(); // a link's target is relative to the folder holding it
    for (const QString& segment : target.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".")
            continue;
        if (segment == u"..") {
            // Tested at each step, so a target that climbs out and comes back in is refused too.
            if (parts.isEmpty())
                return false;
            parts.removeLast();
        } else {
            parts.append(segment);
        }
    }
    return true;
}

std::optional<QString> UpdateArchive::resolveBeneath(const QString& root, const QString& relativePath, bool followLast)
{
    QStringList done;
    QStringList todo = relativePath.split(u'/', Qt::SkipEmptyParts);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString segment = todo.takeFirst();
        if (segment == u".")
            continue;
        if (segment == u"..") {
            if (done.isEmpty())
                return std::nullopt;
            // The names in done are already resolved, so dropping the last one gives the real
            // parent folder.
            done.removeLast();
            continue;
        }
        done.append(segment);
        if (todo.isEmpty() && !followLast)
            break;
        const std::optional<QString> target = readLink(root + u'/' + done.join(u'/'));
        if (!target)
            continue;
        // The count ends links that lead round in a circle: the 41st one is refused.
        if (++links > maxLinksOnAPath || target->isEmpty() || target->startsWith(u'/') || target->contains(QChar(0)))
            return std::nullopt;
        done.removeLast(); // a link's target is read from the folder that holds it
        todo = target->split(u'/', Qt::SkipEmptyParts) + todo;
    }
    return done.join(u'/');
}

bool UpdateArchive::linksStayInside(const QString& folder)
{
    namespace fs = std::filesystem;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) {
        qCWarning(lcUpdater) << "cannot examine" << folder;
        return false;
    }
    const fs::path base(QFile::encodeName(root).toStdString());
    // Names of files with several names that have not been met below the folder yet.
    std::map<std::pair<dev_t, ino_t>, nlink_t> unmetNames;
    std::error_code error;
    // The default options do not descend into linked folders. A failure ends the loop just as the
    // last entry does, so error has to be tested afterwards, or a folder walked only in part would
    // pass.
    for (fs::recursive_directory_iterator it(base, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& path = it->path();
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0) {
            qCWarning(lcUpdater) << "cannot examine" << path.c_str() << strerror(errno);
            return false;
        }
        // A folder's link count can include its subfolders, so it says nothing about further
        // names.
        if (S_ISDIR(st.st_mode))
            continue;
        const QString relative = QFile::decodeName(QByteArray::fromStdString(path.lexically_relative(base).string()));
        if (S_ISLNK(st.st_mode) && !resolveBeneath(root, relative, true)) {
            qCWarning(lcUpdater) << "refusing" << folder << ": link" << relative << "->"
                                 << readLink(QFile::decodeName(path.c_str())).value_or(QString()) << "leads out of it";
            return false;
        }
        if (st.st_nlink > 1) {
            // The count is stored at the first meeting only. A file with 3 names goes from 3 to 2,
            // 1 and 0 as they are met; with one name outside the folder it stops at 1 and is
            // refused below.
            auto [names, added] = unmetNames.try_emplace({st.st_dev, st.st_ino}, st.st_nlink);
            --names->second;
        }
    }
    if (error) {
        qCWarning(lcUpdater) << "cannot examine" << folder << error.message().c_str();
        return false;
    }
    // The counts are final only after the whole walk, since the names of one file may lie in
    // different subfolders.
    for (const auto& [file, unmet] : unmetNames) {
        if (unmet != 0) {
            qCWarning(lcUpdater) << "refusing" << folder << ": a file in it has a further name outside it";
            return false;
        }
    }
    return true;
}

// destination has to be an existing folder. After a failure part way the entries already written
// stay there, as nothing is removed here.
bool UpdateArchive::extract(const QString& archivePath, const QString& destination)
{
    // Below the resolved folder, so that the link check that follows sees links inside
    // the archive only, not a home or cache folder reached through a link.
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        qCWarning(lcUpdater) << "cannot unpack into" << destination;
        return false;
    }

    const ArchiveLibrary* lib = ArchiveLibrary::get();
    if (!lib)
        return false;
    std::unique_ptr<archive, ReaderDeleter> reader(lib->read_new());
    std::unique_ptr<archive, WriterDeleter> writer(lib->write_disk_new());
    if (!reader || !writer)
        return false;
    // Only these formats are enabled; with the gzip filter a tar may come compressed or plain.
    lib->read_support_format_zip(reader.get());
    lib->read_support_format_tar(reader.get());
    lib->read_support_filter_gzip(reader.get());
    // Entries are checked here and then written below root by absolute path, so
    // libarchive's own absolute-path refusal cannot be used; links on disk are still
    // never followed and ".." is refused twice.
    lib->write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);

    if (lib->read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK) {
        qCWarning(lcUpdater) << "cannot open the archive" << archivePath << lib->error_string(reader.get());
        return false;
    }

    qint64 entries = 0;
    qint64 totalBytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = lib->read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            qCWarning(lcUpdater) << "cannot read the archive" << archivePath << lib->error_string(reader.get());
            return false;
        }
        // Entry 200,000 still passes, the next one is refused.
        if (++entries > maxEntries) {
            qCWarning(lcUpdater) << "refusing" << archivePath << ": too many entries";
            return false;
        }

        const QString rawPath = entryText(lib->entry_pathname_utf8(entry), lib->entry_pathname(entry));
        const auto path = SafePath::normalise(rawPath);
        if (!path || path->isEmpty()) {
            if (path && path->isEmpty() && lib->entry_filetype(entry) == AE_IFDIR)
                continue; // "./" names the folder itself
            qCWarning(lcUpdater) << "refusing" << archivePath << ": entry" << rawPath << "leaves its folder";
            return false;
        }

        const char* hardlink = lib->entry_hardlink(entry);
        QByteArray hardlinkTarget;
        if (hardlink) {
            // Unlike a symbolic link's target, this one is read from the top of the archive, not
            // from the folder holding the entry.
            const auto target = SafePath::normalise(entryText(lib->entry_hardlink_utf8(entry), hardlink));
            // Looked up the way the link is made: through links on the way, not the last.
            const auto onDisk = target && !target->isEmpty() ? resolveBeneath(root, *target, false) : std::nullopt;
            if (!onDisk || onDisk->isEmpty()) {
                qCWarning(lcUpdater) << "refusing" << archivePath << ": hard link" << rawPath << "leaves its folder";
                return false;
            }
            // A hard link to a symbolic link is that link again, read from the new place.
            const std::optional<QString> linked = readLink(root + u'/' + *onDisk);
            // With "a/b/l" a link to "../x", its text read at "a/b" gives "a/x"; hard-linked as
            // "m" at the top, the same text would lead out.
            if (linked && !linkStaysInside(*path, *linked)) {
                qCWarning(lcUpdater) << "refusing" << archivePath << ": hard link" << rawPath << "to the link"
                                     << *onDisk << "->" << *linked << "leaves its folder";
                return false;
            }
            hardlinkTarget = QFile::encodeName(root + u'/' + *onDisk);
        }

        // Devices, pipes and sockets end in the last branch. A hard link passes it whatever its
        // type, as its target has been tested above.
        const auto type = lib->entry_filetype(entry);
        if (type == AE_IFLNK) {
            const QString target = entryText(lib->entry_symlink_utf8(entry), lib->entry_symlink(entry));
            if (!linkStaysInside(*path, target)) {
                qCWarning(lcUpdater) << "refusing" << archivePath << ": link" << rawPath << "->" << target
                                     << "leaves its folder";
                return false;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR && !hardlink) {
            qCWarning(lcUpdater) << "refusing" << archivePath << ": entry" << rawPath
                                 << "is not a file, folder or link";
            return false;
        }

        const la_int64_t size = lib->entry_size_is_set(entry) ? lib->entry_size(entry) : 0;
        totalBytes += qMax<la_int64_t>(0, size);
        if (totalBytes > maxTotalBytes) {
            qCWarning(lcUpdater) << "refusing" << archivePath << ": too large once unpacked";
            return false;
        }

        // From here on the entry carries absolute paths, so the tests on its relative path have to
        // come first.
        const QByteArray target = QFile::encodeName(root + u'/' + *path);
        lib->entry_set_pathname(entry, target.constData());
        if (hardlink)
            lib->entry_set_hardlink(entry, hardlinkTarget.constData());
        // Drops the set-user-id, set-group-id and sticky bits: 04755 becomes 0755.
        lib->entry_set_perm(entry, lib->entry_perm(entry) & 0777);

        // A warning is tolerated when reading a header, but here it counts as failure.
        if (lib->write_header(writer.get(), entry) != ARCHIVE_OK) {
            qCWarning(lcUpdater) << "cannot unpack" << rawPath << lib->error_string(writer.get());
            return false;
        }
        // Folders and links have no contents to copy; reading the next header skips whatever was
        // left unread.
        if (type == AE_IFREG && !hardlink) {
            const void* block = nullptr;
            size_t blockSize = 0;
            la_int64_t offset = 0;
            qint64 written = 0;
            for (;;) {
                // Each block comes with its own offset, so the holes of a sparse file need no
                // data.
                const int d = lib->read_data_block(reader.get(), &block, &blockSize, &offset);
                if (d == ARCHIVE_EOF)
                    break;
                if (d != ARCHIVE_OK) {
                    qCWarning(lcUpdater) << "cannot read" << rawPath << lib->error_string(reader.get());
                    return false;
                }
                written += qint64(blockSize);
                if (totalBytes - qMax<la_int64_t>(0, size) + written > maxTotalBytes
                    || lib->write_data_block(writer.get(), block, blockSize, offset) != ARCHIVE_OK) {
                    qCWarning(lcUpdater) << "cannot unpack" << rawPath << lib->error_string(writer.get());
                    return false;
                }
            }
        }
        if (lib->write_finish_entry(writer.get()) != ARCHIVE_OK) {
            qCWarning(lcUpdater) << "cannot unpack" << rawPath << lib->error_string(writer.get());
            return false;
        }
    }
    // libarchive puts off some folder times and permissions until closing, so its result is part
    // of success.
    return lib->write_close(writer.get()) == ARCHIVE_OK;
}
