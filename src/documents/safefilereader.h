#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "foundation/timestamp.h"

// Reads the bytes of regular files only. The path is examined before it is opened and
// the opened descriptor once more, so a FIFO, a device, a socket or a directory (also
// behind a symbolic link) is refused at once instead of blocking the caller or reading
// from hardware.
namespace SafeFileReader {

struct Contents {
    QByteArray bytes;
    Timestamp modificationTime; // of the file that was read
    qint64 fileSize = 0; // size of the whole file when it was opened
};

// The file's bytes, or at most maxBytes of them from its start. Errors carry errno
// values: ENOENT, EACCES, ENOTDIR, ELOOP... as the system gives them, EISDIR for a
// directory and EINVAL for anything else that is not a regular file.
std::expected<Contents, FileError> readRegularFile(const QString& path, std::optional<qint64> maxBytes = std::nullopt);

struct TextContents {
    QString text; // a leading byte order mark stays as U+FEFF
    Timestamp modificationTime; // of the file that was read
};

// The whole regular file decoded as strict UTF-8; bytes that are not valid UTF-8 give
// EILSEQ.
std::expected<TextContents, FileError> readUtf8File(const QString& path);

} // namespace SafeFileReader
