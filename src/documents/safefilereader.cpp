#include "safefilereader.h"

#include <QFile>

#include "utf8text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFileReader {

namespace {

std::expected<void, FileError> requireRegular(const struct stat& st, const QString& path)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return std::unexpected(FileError::fromCode(EISDIR, path));
    return std::unexpected(FileError::withMessage(EINVAL, path, QStringLiteral("Not a regular file")));
}

Timestamp modificationTime(const struct stat& st)
{
    return Timestamp::fromUnixSeconds(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::expected<Contents, FileError> readRegularFile(const QString& path, std::optional<qint64> maxBytes)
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
    const Descriptor descriptor(fd);

    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return std::unexpected(FileError::fromCode(errno, path));
    if (auto regular = requireRegular(st, path); !regular)
        return std::unexpected(regular.error());

    Contents contents;
    contents.modificationTime = modificationTime(st);
    contents.fileSize = qint64(st.st_size);

    const qint64 limit = maxBytes ? qMax<qint64>(0, *maxBytes) : -1;
    qint64 expected = contents.fileSize;
    if (limit >= 0)
        expected = qMin(expected, limit);
    contents.bytes.reserve(qsizetype(expected));

    // The size is only a hint: the file may grow or shrink while it is read. The bytes
    // the size promises are read straight into the reserved buffer; past them, a small
    // probe tells the end of the file from growth without growing the buffer (a file
    // that ends where its size said is then read with one allocation and no copy).
    constexpr qint64 chunk = 64 * 1024;
    QByteArray& bytes = contents.bytes;
    char probe[16 * 1024];
    while (limit < 0 || bytes.size() < limit) {
        const qint64 room = qint64(bytes.capacity()) - bytes.size();
        qint64 want = room > 0 ? room : chunk;
        if (limit >= 0)
            want = qMin(want, limit - bytes.size());
        const bool probing = room <= 0;
        if (probing)
            want = qMin<qint64>(want, qint64(sizeof probe));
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
    return contents;
}

std::expected<TextContents, FileError> readUtf8File(const QString& path)
{
    auto contents = readRegularFile(path);
    if (!contents)
        return std::unexpected(contents.error());
    auto text = Utf8Text::decode(contents->bytes);
    if (!text)
        return std::unexpected(FileError::withMessage(EILSEQ, path, QStringLiteral("Not valid UTF-8 text")));
    return TextContents{std::move(*text), contents->modificationTime};
}

} // namespace SafeFileReader
