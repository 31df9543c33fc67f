#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "documents/markdowndocument.h"
#include "foundation/fileerror.h"

// The parts of a document save that touch the disk and grow with the text: the test
// whether the file still holds the text last read or written, and the encoding, the
// checksum and the atomic write. They read only what they are given, so they run as
// well on a pool thread as on the main thread.
namespace DocumentWriteJob {

struct Result {
    bool written = false;
    // Of the text written.
    QString checksum;
    // Why it was not written.
    FileError error;
};

// Whether the file at path no longer holds the text of knownChecksum: its bytes are
// read a stretch at a time and hashed (a file holds that text exactly when its bytes
// are the text's UTF-8). A missing file has not changed (it is simply written again);
// one that cannot be read (not a regular file, not readable, too large) has.
bool diskCopyDiffers(const QString& path, const QString& knownChecksum);

// Writes the text to path atomically as UTF-8, made and hashed a stretch at a time from
// the snapshot's parts: the text is not put together for it, nor held whole as bytes.
Result write(const QString& path, const MarkdownDocument::ContentSnapshot& content);

// Called with the path on the thread that writes, just before each write; none by
// default. For tests.
void setWriteHookForTesting(std::function<void(const QString& path)> hook);

} // namespace DocumentWriteJob
