#include "boundedfilereader.h"
#include "filedescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFileReader {

namespace {

std::expected<void, FileError> requireRegular(const struct stat& st, const QString& path)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return std::unexpected(FileError::fromCode(EISDIR, path));
    return std::unexpected(
        FileError::withMessage(EINVAL, path, QStringLiteral("Not a regular file"), FileError::Reason::notRegularFile));
}

Timestamp modificationTime(const struct stat& st)
{
    return Timestamp::fromUnixSeconds(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
}

FileError tooLarge(const QString& path, qint64 limit)
{
    return FileError::withMessage(EFBIG, path,
                                  QStringLiteral("\"%1\" is larger than the %2 a file may hold here")
                                      .arg(QFileInfo(path).fileName(), limitText(limit)));
}

// Opens a regular file for reading and examines it: st describes the opened file.
std::expected<int, FileError> openRegular(const QString& path, struct stat& st)
{
    if (path.isEmpty())
        return std::unexpected(FileError::fromCode(ENOENT, path));
    const QByteArray native = QFile::encodeName(path);

    // Refuse anything but a regular file before opening it: opening a device alone
    // can have effects, and opening a FIFO for reading waits for a writer.
    struct stat before { };
    if (::stat(native.constData(), &before) != 0)
        return std::unexpected(FileError::fromCode(errno, path));
    if (auto regular = requireRegular(before, path); !regular)
        return std::unexpected(regular.error());

    // The path may have been replaced since; O_NONBLOCK keeps the open itself from
    // waiting, and the descriptor is examined again before anything is read.
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(FileError::fromCode(errno, path));
    FileDescriptor descriptor(fd);
    if (::fstat(fd, &st) != 0)
        return std::unexpected(FileError::fromCode(errno, path));
    if (auto regular = requireRegular(st, path); !regular)
        return std::unexpected(regular.error());
    return descriptor.release();
}

// Reads at most cap bytes. With a whole limit, a file whose size says it holds more is
// refused before it is read, and beyond tells whether the file went on past the cap.
std::expected<Contents, FileError> readUpTo(const QString& path, qint64 cap, std::optional<qint64> wholeLimit,
                                            bool* beyond = nullptr)
{
    struct stat st { };
    const auto opened = openRegular(path, st);
    if (!opened)
        return std::unexpected(opened.error());
    const FileDescriptor descriptor(*opened);
    const int fd = descriptor.get();

    if (wholeLimit && qint64(st.st_size) > *wholeLimit)
        return std::unexpected(tooLarge(path, *wholeLimit));

    Contents contents;
    contents.modificationTime = modificationTime(st);
    contents.fileSize = qint64(st.st_size);

    const qint64 limit = qMax<qint64>(0, cap);
    contents.bytes.reserve(qsizetype(qMin(contents.fileSize, limit)));

    // The size is only a hint: the file may grow or shrink while it is read, and some
    // files (/proc) say 0 and go on. The bytes the size promises are read straight into
    // the reserved buffer; at that point a small probe tells the end of the file from
    // growth without growing the buffer (a file that ends where its size said is then
    // read with one allocation and no copy). Past it the buffer grows by doubling, never
    // beyond the cap, and is filled by large reads.
    constexpr qint64 chunk = 64 * 1024;
    QByteArray& bytes = contents.bytes;
    char probe[16 * 1024];
    while (bytes.size() < limit) {
        qint64 room = qint64(bytes.capacity()) - bytes.size();
        const bool probing = room <= 0 && bytes.size() == contents.fileSize;
        if (room <= 0 && !probing) {
            bytes.reserve(qsizetype(qMin(limit, qMax(bytes.size() * 2, bytes.size() + chunk))));
            room = qint64(bytes.capacity()) - bytes.size();
        }
        qint64 want = qMin(room, limit - bytes.size());
        // Whole pages at a time where there is room (/proc/self/pagemap, for one,
        // refuses reads that are not a multiple of its eight-byte entries).
        if (want > 4096)
            want &= ~qint64(4095);
        if (probing)
            want = qMin<qint64>(limit - bytes.size(), qint64(sizeof probe));
        const qsizetype old = bytes.size();
        if (!probing)
            bytes.resize(old + qsizetype(want));
        const ssize_t got = ::read(fd, probing ? probe : bytes.data() + old, size_t(want));
        if (got < 0) {
            const int error = errno;
            bytes.resize(old);
            if (error == EINTR)
                continue;
            return std::unexpected(FileError::fromCode(error, path));
        }
        if (probing)
            bytes.append(probe, qsizetype(got));
        else
            bytes.resize(old + qsizetype(got));
        if (got == 0)
            break;
    }
    // Full up to the cap: one more read tells whether the file goes on. It reads a
    // whole probe, since some files (/proc/self/pagemap) refuse reads of a few bytes.
    if (beyond && bytes.size() >= limit) {
        ssize_t got = -1;
        do {
            got = ::read(fd, probe, sizeof probe);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return std::unexpected(FileError::fromCode(errno, path));
        *beyond = got > 0;
    }
    return contents;
}

} // namespace

QString limitText(qint64 limit)
{
    if (limit >= 1024 * 1024 && limit % (1024 * 1024) == 0)
        return QString::number(limit / (1024 * 1024)) + QStringLiteral(" MiB");
    if (limit >= 1024 && limit % 1024 == 0)
        return QString::number(limit / 1024) + QStringLiteral(" KiB");
    return QString::number(limit) + QStringLiteral(" bytes");
}

std::expected<Contents, FileError> read(const QString& path, qint64 limit)
{
    limit = qMax<qint64>(0, limit);
    bool beyond = false;
    auto contents = readUpTo(path, limit, limit, &beyond);
    if (!contents)
        return contents;
    if (beyond)
        return std::unexpected(tooLarge(path, limit));
    return contents;
}

std::expected<qint64, FileError> readInStretches(const QString& path, const std::function<bool(QByteArrayView)>& take,
                                                qint64 limit)
{
    limit = qMax<qint64>(0, limit);
    struct stat st { };
    const auto opened = openRegular(path, st);
    if (!opened)
        return std::unexpected(opened.error());
    const FileDescriptor descriptor(*opened);
    if (qint64(st.st_size) > limit)
        return std::unexpected(tooLarge(path, limit));
    QByteArray stretch(qsizetype(1) << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(descriptor.get(), stretch.data(), size_t(stretch.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(FileError::fromCode(errno, path));
        }
        if (got == 0)
            return total;
        total += got;
        if (total > limit)
            return std::unexpected(tooLarge(path, limit));
        if (!take(QByteArrayView(stretch.constData(), qsizetype(got))))
            return total;
    }
}

std::expected<Contents, FileError> readHead(const QString& path, qint64 maxBytes)
{
    return readUpTo(path, maxBytes, std::nullopt);
}

} // namespace BoundedFileReader
