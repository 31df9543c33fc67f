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

// Creates the held file of a replaceFileHolding in the folder of target, exclusively:
// named after the first of `names` that is free when they are given, else ".qm-", eight
// random hexadecimal digits, ".held". Its descriptor, open for writing, and its path in
// held, or -1 with errno set (EEXIST when every name is taken).
int createHeldBeside(const QByteArray& target, const QStringList& names, QByteArray& held)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray prefix = folder + (folder.endsWith('/') ? "" : "/");
    const qsizetype attempts = names.isEmpty() ? 100 : names.size();
    int fd = -1;
    for (qsizetype attempt = 0; fd < 0 && attempt < attempts; ++attempt) {
        held = prefix
            + (names.isEmpty()
                   ? ".qm-" + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0')
                       + ".held"
                   : QFile::encodeName(names[attempt]));
        do {
            fd = ::open(held.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        errno = EEXIST;
    return fd;
}

} // namespace

namespace {

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

std::mutex heldReplaceHookLock;
HeldReplaceHook& heldReplaceHook()
{
    static HeldReplaceHook hook;
    return hook;
}
std::atomic<bool> placeExchangeUnavailable{false};

void heldReplaceStep(HeldReplaceStep step, const QString& path)
{
    HeldReplaceHook hook;
    {
        const std::lock_guard guard(heldReplaceHookLock);
        hook = heldReplaceHook();
    }
    if (hook)
        hook(step, path);
}

int exchangeNames(const QByteArray& one, const QByteArray& other)
{
    if (placeExchangeUnavailable)
        return errno = EINVAL, -1;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
#else
    return int(::syscall(SYS_renameat2, AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE));
#endif
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityAt(const QByteArray& path)
{
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> identityOf(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// pread that goes on after a signal.
ssize_t readAt(int fd, char* data, size_t size, off_t offset)
{
    ssize_t got = 0;
    do {
        got = ::pread(fd, data, size, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Everything the open file holds now, read from its start; none when it cannot be read
// or holds more than limit bytes.
std::optional<QByteArray> contentOf(int fd, qint64 limit)
{
    QByteArray bytes;
    constexpr qint64 stretch = qint64(1) << 20;
    for (;;) {
        if (bytes.size() > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        const qsizetype at = bytes.size();
        bytes.resize(at + stretch);
        const ssize_t got = readAt(fd, bytes.data() + at, size_t(stretch), off_t(at));
        if (got < 0)
            return std::nullopt;
        bytes.resize(at + got);
        if (got == 0)
            return bytes;
    }
}

// The SHA-256 of everything the open file holds now, read a stretch at a time; none when
// it cannot be read or holds more than limit bytes.
std::optional<QByteArray> digestOf(int fd, qint64 limit)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const ssize_t got = readAt(fd, buffer.data(), size_t(buffer.size()), off_t(at));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return hash.result();
        at += got;
        if (at > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
}

// What the open file holds beyond bytes, when it begins with them; none when it does not
// (or cannot be read, or would hold more than limit bytes beyond them).
std::optional<QByteArray> beyond(int fd, const QByteArray& bytes, qint64 limit)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || info.st_size < bytes.size() || info.st_size - bytes.size() > limit)
        return std::nullopt;
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype want = std::min<qsizetype>(buffer.size(), bytes.size() - at);
        const ssize_t got = readAt(fd, buffer.data(), size_t(want), off_t(at));
        if (got <= 0 || QByteArrayView(buffer.constData(), got) != QByteArrayView(bytes).sliced(at, got))
            return std::nullopt;
        at += got;
    }
    QByteArray rest;
    for (qint64 at = bytes.size();;) {
        const ssize_t got = readAt(fd, buffer.data(), size_t(buffer.size()), off_t(at));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return rest;
        rest.append(buffer.constData(), got);
        at += got;
        if (rest.size() > limit)
            return std::nullopt;
    }
}

// Whether anyone has the open file open for writing: a read lease is granted only while
// no one does. Unknown where leases are not to be had (a file of another owner, a file
// system without them).
enum class Writers { none, some, unknown };
Writers writersOf(int fd)
{
    // A lease broken while it is held raises a signal, SIGIO by default, which would end
    // the program; the one asked for instead is ignored unless handled. Nothing should
    // break it: the file is no longer under the name others know it by.
    if (::fcntl(fd, F_SETSIG, SIGWINCH) != 0)
        return Writers::unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::none;
    }
    return errno == EAGAIN ? Writers::some : Writers::unknown;
}

// While held, no one opens the file for writing: such an open waits until the hold is let
// go (or the system's lease-break time has passed) and is a writer of the file from then
// on. Holds nothing where leases are not to be had.
class WriteHold {
public:
    explicit WriteHold(int fd)
        : m_fd(fd)
        , m_held(::fcntl(fd, F_SETSIG, SIGWINCH) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
    {
    }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
    ~WriteHold() { release(); }
    void release()
    {
        if (std::exchange(m_held, false))
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }

private:
    int m_fd;
    bool m_held;
};

// Waits while a writer has the file open (a write that began while the file was in its
// place ends in it), for at most two seconds; where that cannot be known, for a moment.
void waitForWriters(int fd)
{
    QElapsedTimer waited;
    waited.start();
    for (useconds_t pause = 50;; pause = std::min<useconds_t>(pause * 2, 5000)) {
        const Writers writers = writersOf(fd);
        if (writers == Writers::none)
            return;
        if (writers == Writers::unknown) {
            ::usleep(1000);
            return;
        }
        if (waited.hasExpired(2000)) {
            qCWarning(lcFoundation) << "A file replaced is still held open for writing by another program";
            return;
        }
        ::usleep(pause);
    }
}

// Appends bytes to the file at path while it is the file of identity.
bool appendTo(const QByteArray& path, const std::optional<FileIdentity>& identity, QByteArrayView bytes)
{
    const FileDescriptor fd(::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    return fd.get() >= 0 && identity && identityOf(fd.get()) == identity && writeAll(fd.get(), bytes)
        && (::fdatasync(fd.get()) == 0 || errno == EINVAL || errno == EROFS);
}

void removeIfStill(const QByteArray& path, const std::optional<FileIdentity>& identity)
{
    if (identity && identityAt(path) == identity)
        ::unlink(path.constData());
}

} // namespace

void setHeldReplaceHookForTesting(HeldReplaceHook hook)
{
    const std::lock_guard guard(heldReplaceHookLock);
    heldReplaceHook() = std::move(hook);
}

void setPlaceExchangeUnavailableForTesting(bool unavailable)
{
    placeExchangeUnavailable = unavailable;
}

std::expected<HeldReplace, FileError> replaceFileHolding(const QString& path, const QByteArray& bytes,
                                                         const QByteArray& expectedSha256, const ReplaceGate& gate,
                                                         const QStringList& heldNames, QString* keptAs)
{
    // Another program's text that cannot go back in place stays beside the file, under
    // a name nothing sweeps away; where even that move fails, under the held name.
    const auto keep = [&](const QByteArray& held, const char* what) {
        const QString from = QFile::decodeName(held);
        const auto kept = keepBeside(from, path);
        const QString name = kept ? *kept : from;
        qCWarning(lcFoundation).noquote() << what << path << "; it is kept beside it as" << name;
        if (keptAs)
            *keptAs = name;
    };
    if (path.isEmpty())
        return failure(ENOENT, path);
    const QByteArray target = QFile::encodeName(path);
    // The file checked is held open until it is known what became of it.
    const FileDescriptor old(::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (old.get() < 0)
        return failure(errno, path);
    struct stat oldInfo { };
    if (::fstat(old.get(), &oldInfo) != 0)
        return failure(errno, path);
    if (!S_ISREG(oldInfo.st_mode))
        return failure(EINVAL, path);
    const std::optional<FileIdentity> oldIdentity = FileIdentity{oldInfo.st_dev, oldInfo.st_ino};
    const qint64 limit = BoundedFileReader::documentLimit;
    {
        const std::optional<QByteArray> held = digestOf(old.get(), limit);
        if (!held)
            return failure(errno, path);
        if (*held != expectedSha256)
            return HeldReplace::changed;
    }
    if (::access(target.constData(), W_OK) != 0)
        return failure(errno, path);

    QByteArray temporary;
    std::optional<FileIdentity> ours;
    {
        const FileDescriptor fd(createHeldBeside(target, heldNames, temporary));
        if (fd.get() < 0)
            return failure(errno, path);
        (void)::fchmod(fd.get(), oldInfo.st_mode & 07777); // best effort, as the copy it replaces
        if (!writeAll(fd.get(), bytes) || (::fdatasync(fd.get()) != 0 && errno != EINVAL && errno != EROFS)) {
            const int code = errno;
            ::unlink(temporary.constData());
            return failure(code, path);
        }
        ours = identityOf(fd.get());
    }
    // Ours, to be looked at should it have to give way.
    const FileDescriptor oursHeld(::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (oursHeld.get() < 0 || !ours) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failure(code, path);
    }
    heldReplaceStep(HeldReplaceStep::checked, path);
    // Whoever opens ours for writing once it is in place waits until the file that came
    // out has been looked at: what it writes then comes after everything written into
    // that file, in the order written, wherever ours ends up.
    WriteHold oursHold(oursHeld.get());

    enum class Placed { no, exchanged, renamed };
    Placed placed = Placed::no;
    int code = 0;
    bool replacedMeanwhile = false;
    const auto place = [&] {
        if (exchangeNames(temporary, target) == 0) {
            placed = Placed::exchanged;
            return true;
        }
        code = errno;
        if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
            return false;
        // Files cannot change places here: ours is renamed over the file, while it is
        // still the one held open.
        if (identityAt(target) != oldIdentity) {
            replacedMeanwhile = true;
            return false;
        }
        if (::rename(temporary.constData(), target.constData()) != 0) {
            code = errno;
            return false;
        }
        placed = Placed::renamed;
        return true;
    };
    if (gate && !gate(place)) {
        ::unlink(temporary.constData());
        return HeldReplace::refused;
    }
    if (!gate)
        place();
    if (placed == Placed::no) {
        ::unlink(temporary.constData());
        if (replacedMeanwhile)
            return HeldReplace::changed;
        return failure(code, path);
    }
    heldReplaceStep(HeldReplaceStep::placed, path);

    // What another program appended to ours while it was in place goes with its text;
    // anything else it wrote into ours is its latest word and stays. Whether ours is
    // exactly as we wrote it (else its additions, when they are all there is).
    const auto additionsToOurs = [&]() -> std::optional<QByteArray> {
        oursHold.release();
        waitForWriters(oursHeld.get());
        return beyond(oursHeld.get(), bytes, limit);
    };

    // What came out of the file's place: the file checked, or one another program put
    // there meanwhile. (Should it have gone from beside ours already, it lives on only as
    // long as it is held open, as after a rename.)
    const std::optional<FileIdentity> out = placed == Placed::exchanged ? identityAt(temporary) : std::nullopt;
    if (placed == Placed::exchanged && out) {
        if (out == oldIdentity) {
            waitForWriters(old.get());
            if (digestOf(old.get(), limit) == expectedSha256) {
                removeIfStill(temporary, out);
                return HeldReplace::replaced;
            }
        }
        // It changed: it goes back in place.
        if (identityAt(target) != ours) {
            // Another program put a file of its own there after ours: its latest, which
            // replaced the one that came out as it would have without us.
            removeIfStill(temporary, out);
            return HeldReplace::changed;
        }
        if (exchangeNames(temporary, target) != 0) {
            const int failed = errno;
            keep(temporary, "Another program's text could not be put back in");
            return failure(failed, path);
        }
        const std::optional<FileIdentity> back = identityAt(temporary);
        if (back != ours) {
            // Replaced once more in between: that newest goes back, the one it replaced goes.
            if (exchangeNames(temporary, target) == 0)
                removeIfStill(temporary, out);
            return HeldReplace::changed;
        }
        const std::optional<QByteArray> added = additionsToOurs();
        if (added && !added->isEmpty() && !appendTo(target, out, *added)) {
            keep(temporary, "What another program appended to the rewritten text could not be added back to");
            return HeldReplace::changed;
        }
        if (!added) {
            // Ours was written over: that text is the other program's latest.
            if (exchangeNames(temporary, target) == 0)
                removeIfStill(temporary, out);
            return HeldReplace::changed;
        }
        removeIfStill(temporary, ours);
        return HeldReplace::changed;
    }

    // The old file lives on only as long as it is held open.
    waitForWriters(old.get());
    if (digestOf(old.get(), limit) == expectedSha256)
        return HeldReplace::replaced;
    const std::optional<QByteArray> now = contentOf(old.get(), limit);
    if (!now)
        return failure(EIO, path);
    if (identityAt(target) != ours)
        return HeldReplace::changed; // another program's own file stands there now
    const std::optional<QByteArray> added = additionsToOurs();
    if (!added)
        return HeldReplace::changed; // ours was written over: that is its latest
    // Its text goes back in place of ours, while ours is still there.
    heldReplaceStep(HeldReplaceStep::restoring, path);
    const auto restored = replaceFileIf(
        path, [&](const ByteSink& sink) { return sink(*now) && sink(*added); },
        [&] { return identityAt(target) == ours; });
    if (restored) {
        // A program that opened ours before it gave way may have written into it since, or
        // write into it still: that goes after the text put back (or beside the file, should
        // another program have put a file of its own in place by then).
        const std::optional<FileIdentity> putBack = identityAt(target);
        waitForWriters(oursHeld.get());
        const std::optional<QByteArray> late = beyond(oursHeld.get(), bytes + *added, limit);
        if (late && !late->isEmpty() && !appendTo(target, putBack, *late)) {
            QByteArray held;
            const FileDescriptor fd(createHeldBeside(target, {}, held));
            if (fd.get() >= 0 && writeAll(fd.get(), *late) && ::fdatasync(fd.get()) == 0)
                keep(held, "What another program appended to the rewritten text could not be added back to");
            else
                qCWarning(lcFoundation).noquote()
                    << "What another program appended to the rewritten text could not be added back to" << path;
        }
    }
    if (!restored && restored.error().code != ECANCELED) {
        // Held in memory only: it goes to a file of its own beside the note.
        QByteArray theirs = *now + *added;
        QByteArray held;
        const FileDescriptor fd(createHeldBeside(target, {}, held));
        if (fd.get() >= 0 && writeAll(fd.get(), theirs) && ::fdatasync(fd.get()) == 0)
            keep(held, "Another program's text could not be put back in");
        else
            qCWarning(lcFoundation).noquote() << "Another program's text could not be put back in" << path;
        return std::unexpected(restored.error());
    }
    return HeldReplace::changed;
}

} // namespace SafeFileOps
