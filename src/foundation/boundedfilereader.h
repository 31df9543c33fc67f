#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

#include "expected.h"
#include "fileerror.h"
#include "timestamp.h"

// The one reader of files from outside the program (notes, templates, skills, settings
// and import files). It reads regular files only: the path is examined before it is
// opened and the opened descriptor once more, so a FIFO, a device, a socket or a
// directory (also behind a symbolic link) is refused at once instead of blocking the
// caller or reading from hardware. And it reads no more than a stated limit: a file
// can call itself regular and never end (/proc/self/pagemap says its size is 0), and
// reading one whole would take all the memory there is.
namespace BoundedFileReader {

// What a note or any other file the user opens may hold: 512 MiB. Far above any note
// written by hand (and above the 300 MB notes the program is measured with), and a
// fraction of what the machine holds, since the text takes up to three times its size
// in memory once decoded, styled and kept for undo.
inline constexpr qint64 documentLimit = qint64(512) * 1024 * 1024;
// What a settings, string-table, list or manifest file may hold: 16 MiB, thousands of
// times what such a file holds.
inline constexpr qint64 smallFileLimit = qint64(16) * 1024 * 1024;

struct Contents {
    QByteArray bytes;
    Timestamp modificationTime; // of the file that was read
    qint64 fileSize = 0; // size of the whole file when it was opened
};

// The whole file, when it holds at most limit bytes. Errors carry errno values: ENOENT,
// EACCES, ENOTDIR, ELOOP... as the system gives them, EISDIR for a directory, EINVAL for
// anything else that is not a regular file, and EFBIG (naming the file and the limit)
// for a file with more than limit bytes, found as soon as the limit is passed.
std::expected<Contents, FileError> read(const QString& path, qint64 limit = documentLimit);

// At most the first maxBytes of the file (more is no error); the same refusals.
std::expected<Contents, FileError> readHead(const QString& path, qint64 maxBytes);

// The whole file handed to take a stretch at a time, without holding it in memory; the
// same refusals as read(), EFBIG as soon as more than limit bytes came. take answers
// whether it wants more. The number of bytes handed over.
std::expected<qint64, FileError> readInStretches(const QString& path, const std::function<bool(QByteArrayView)>& take,
                                                qint64 limit = documentLimit);

// The limit as a text for messages: "512 MiB", "16 MiB", "300 KiB".
QString limitText(qint64 limit);

} // namespace BoundedFileReader
