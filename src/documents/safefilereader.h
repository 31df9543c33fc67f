#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/boundedfilereader.h"
#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "foundation/timestamp.h"

// Reads the bytes of regular files only, through BoundedFileReader: a FIFO, a device, a
// socket or a directory (also behind a symbolic link) is refused at once instead of
// blocking the caller or reading from hardware, and no file is read past its limit.
namespace SafeFileReader {

using Contents = BoundedFileReader::Contents;

// At most maxBytes of the file from its start; without maxBytes the whole file, which
// must hold at most BoundedFileReader::documentLimit bytes (else EFBIG). Errors carry
// errno values: ENOENT, EACCES, ENOTDIR, ELOOP... as the system gives them, EISDIR for a
// directory and EINVAL for anything else that is not a regular file.
std::expected<Contents, FileError> readRegularFile(const QString& path, std::optional<qint64> maxBytes = std::nullopt);

struct TextContents {
    QString text; // a leading byte order mark stays as U+FEFF
    Timestamp modificationTime; // of the file that was read
};

// The whole regular file (at most limit bytes, else EFBIG) decoded as strict UTF-8;
// bytes that are not valid UTF-8 give EILSEQ.
std::expected<TextContents, FileError> readUtf8File(const QString& path,
                                                    qint64 limit = BoundedFileReader::documentLimit);

} // namespace SafeFileReader
