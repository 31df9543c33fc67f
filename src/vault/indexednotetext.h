#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

#include "foundation/expected.h"
#include "foundation/fileerror.h"

// The part of a note that the vault's index reads and keeps: its text up to maxBytes
// bytes. A larger note is still listed and opens whole in the editor, but search and
// backlinks see only its head, so that one huge file cannot make indexing the vault
// read, decode and hold hundreds of megabytes. Used alike by the index build, the
// search index's own reads and the backlinks read from the files.
struct IndexedNoteText {
    static constexpr qint64 maxBytes = qint64(4) * 1024 * 1024;

    std::optional<QString> text; // the part read, decoded; nothing when it is not UTF-8
    qint64 fileSize = 0; // of the whole file when it was opened
    bool cut = false; // the file is longer than the part read

    // Reads the regular file at path (never a FIFO or a device) up to maxBytes. A cut
    // that falls inside a character leaves that character out. Errors are the system's.
    static std::expected<IndexedNoteText, FileError> read(const QString& path);

    // How many of the last bytes belong to a UTF-8 sequence that a cut left incomplete.
    static qsizetype incompleteTail(QByteArrayView bytes);
};
