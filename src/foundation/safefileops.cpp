#include "safefileops.h"
#include "safefileopsdetail.h"

#include "boundedfilereader.h"
#include "filedescriptor.h"
#include "foundationlog.h"
#include "heldtemporaries.h"
#include "staletemporaries.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace SafeFileOps {

namespace {

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
#else
    return int(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE));
#endif
}

// When this program started, as the clock stood: a temporary file last changed before
// it belongs to a run that has ended. Taken while the program loads.
const timespec programStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool isOurTemporaryName(const char* name)
{
    // ".qm-" + 8 lower-case hexadecimal digits + ".tmp", as replaceFile makes them.
    if (std::strncmp(name, ".qm-", 4) != 0 || std::strlen(name) != 16 || std::strcmp(name + 12, ".tmp") != 0)
        return false;
    for (int i = 4; i < 12; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool changedBeforeStart(const struct stat& st)
{
    if (st.st_mtim.tv_sec != programStart.tv_sec)
        return st.st_mtim.tv_sec < programStart.tv_sec;
    return st.st_mtim.tv_nsec < programStart.tv_nsec;
}

// The folders already cleared in this run: nothing stale can appear in them later. A
// caller that finds its folder being cleared waits until it is: a file that changed
// places with one of ours is old, and must not meet the clearing.
void removeStaleTemporariesOnce(const QByteArray& folder)
{
    static QMutex mutex;
    static QSet<QByteArray> cleared;
    QMutexLocker lock(&mutex);
    if (cleared.contains(folder))
        return;
    cleared.insert(folder);
    removeStaleTemporaries(QFile::decodeName(folder));
}

} // namespace

int removeStaleTemporaries(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOurTemporaryName(entry->d_name))
            continue;
        struct stat st { };
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me || !changedBeforeStart(st))
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++removed;
            qCInfo(lcFoundation).noquote() << "Removed a temporary file left by an interrupted save:"
                                           << folder + u'/' + QFile::decodeName(entry->d_name);
        } else {
            qCWarning(lcFoundation).noquote()
                << "Could not remove the stale temporary file" << folder + u'/' + QFile::decodeName(entry->d_name)
                << ":" << QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ::closedir(dir);
    return removed;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

std::expected<void, FileError> createFileExclusively(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return failure(ENOENT, path);
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        // O_EXCL also refuses a symbolic link of that name, dangling or not.
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(errno, path);

    // The file is ours from here on; one that did not receive all its bytes goes again.
    if (!writeAll(fd, bytes)) {
        const int code = errno;
        ::close(fd);
        ::unlink(native.constData());
        return failure(code, path);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        ::unlink(native.constData());
        return failure(code, path);
    }
    return {};
}

namespace {

// Creates our temporary file (".qm-" and eight hexadecimal digits) in the folder of
// target, exclusively; its descriptor, open for writing, and its name in temporary, or
// -1 with errno set. The folder's stale temporaries go first, once a run.
int createTemporaryBeside(const QByteArray& target, QByteArray& temporary)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder + (folder.endsWith('/') ? "" : "/") + ".qm-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') + ".tmp";
        do {
            fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0) {
        errno = EEXIST;
        return -1;
    }
    // Before anything of ours (such as a file that changed places with ours) can lie in the
    // folder under such a name: no later sweep of this run comes there.
    removeStaleTemporariesOnce(folder);
    return fd;
}


} // namespace

std::expected<void, FileError> replaceFileIf(const QString& path, const std::function<bool(const ByteSink&)>& produce,
                                             const std::function<bool()>& mayReplace)
{
    if (path.isEmpty())
        return failure(ENOENT, path);
    // Through symbolic links to the file they name; a chain that goes on and on is
    // replaced itself, as the system would refuse to follow it.
    QString finalPath = path;
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == 40) {
            finalPath = path;
            break;
        }
        finalPath = info.symLinkTarget();
        info.setFile(finalPath);
    }
    const QByteArray target = QFile::encodeName(finalPath);

    struct stat existing { };
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failure(EISDIR, path);
    if (exists && ::access(target.constData(), W_OK) != 0)
        return failure(errno, path);

    QByteArray temporary;
    const int fd = createTemporaryBeside(target, temporary);
    if (fd < 0)
        return failure(errno, path);

    if (exists)
        (void)::fchmod(fd, existing.st_mode & 07777); // best effort, as the copy it replaces
    const auto discard = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failure(code, path);
    };
    int writeError = 0;
    const bool produced = produce([fd, &writeError](QByteArrayView stretch) {
        if (writeAll(fd, stretch))
            return true;
        writeError = errno;
        return false;
    });
    if (!produced || writeError != 0)
        return discard(writeError != 0 ? writeError : EIO);
    // On disk before the rename, so that a crash leaves the old text or the new one.
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return discard(errno);
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failure(code, path);
    }
    if (mayReplace && !mayReplace()) {
        ::unlink(temporary.constData());
        return failure(ECANCELED, path);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failure(code, path);
    }
    return {};
}

std::expected<void, FileError> replaceFile(const QString& path, const QByteArray& bytes)
{
    return replaceFile(path, [&bytes](const ByteSink& sink) { return sink(bytes); });
}

std::expected<void, FileError> replaceFile(const QString& path, const std::function<bool(const ByteSink&)>& produce)
{
    return replaceFileIf(path, produce, {});
}

std::expected<void, FileError> replaceFile(const QString& path, const QByteArray& bytes,
                                           const std::function<bool()>& mayReplace)
{
    return replaceFileIf(
        path, [&bytes](const ByteSink& sink) { return sink(bytes); }, mayReplace);
}


std::expected<void, FileError> createFolderExclusively(const QString& path)
{
    if (path.isEmpty())
        return failure(ENOENT, path);
    if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0)
        return failure(errno, path);
    return {};
}

std::expected<void, FileError> moveWithoutOverwrite(const QString& from, const QString& to)
{
    if (from.isEmpty())
        return failure(ENOENT, from);
    if (to.isEmpty())
        return failure(ENOENT, to);
    if (renameNoReplace(QFile::encodeName(from), QFile::encodeName(to)) == 0)
        return {};
    const int code = errno;
    // Some file systems (and old kernels) refuse the flag itself.
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP)
        return moveWithoutOverwriteFallback(from, to);
    return failure(code, code == EEXIST ? to : from);
}

std::expected<void, FileError> moveWithoutOverwriteFallback(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat st { };
    if (::lstat(source.constData(), &st) != 0)
        return failure(errno, from);

    if (S_ISDIR(st.st_mode)) {
        // Reserve the name with an empty folder of our own. rename() replaces a folder
        // only while it is empty, so whatever someone puts there meanwhile survives.
        if (::mkdir(target.constData(), 0700) != 0)
            return failure(errno, to);
        if (::rename(source.constData(), target.constData()) != 0) {
            const int code = errno;
            ::rmdir(target.constData()); // fails harmlessly when no longer empty
            return failure(code, from);
        }
        return {};
    }

    // link() never replaces an existing name.
    if (::link(source.constData(), target.constData()) != 0) {
        const int code = errno;
        return failure(code, code == EEXIST ? to : from);
    }
    if (::unlink(source.constData()) != 0) {
        const int code = errno;
        ::unlink(target.constData());
        return failure(code, from);
    }
    return {};
}

} // namespace SafeFileOps
