#include "vaultscanreading.h"

#include "canonicalmatch.h"
#include "notenames.h"
#include "vaultscannaming.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>

#include "foundation/filedescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VaultScanNaming;

namespace VaultScanReading {

namespace {

// Reads on from the descriptor's position until bytes holds limit bytes or the file
// ends; the errno value of a read error, else 0. fileSize is the file's size when it was
// opened: a read that comes back short there has met the end, so a small file takes one
// read.
int readOn(int fd, QByteArray& bytes, qint64 limit, qint64 fileSize)
{
    constexpr qint64 chunk = 64 * 1024;
    while (bytes.size() < limit) {
        const qint64 have = bytes.size();
        const qint64 want = qMin(limit - have, have <= fileSize ? fileSize + 1 - have : chunk);
        // Reserved at the size asked for: growing by resizing would round the block up,
        // and the bytes of a note read whole are kept as they are.
        if (bytes.capacity() < qsizetype(have + want))
            bytes.reserve(qsizetype(have + want));
        bytes.resize(qsizetype(have + want));
        const ssize_t got = ::read(fd, bytes.data() + have, size_t(want));
        if (got < 0) {
            const int error = errno;
            bytes.resize(qsizetype(have));
            if (error == EINTR)
                continue;
            return error;
        }
        bytes.resize(qsizetype(have + got));
        if (got == 0 || (got < want && have + got >= fileSize))
            break;
    }
    return 0;
}

// What a reading thread reads a note into, kept from note to note (a text sink copies
// what it keeps). A reader gives back a buffer that grew past keptReadBuffer as soon as
// it is done with the note: three threads per two cores may each have read a large note.
thread_local QByteArray readBuffer;
constexpr qsizetype keptReadBuffer = 32 * 1024;

// A note read whole, to be handed to the text sink.
struct WholeNote {
    QByteArray bytes;
};

// Reads the head of the note, long enough to decide its frontmatter; nothing when it
// cannot be read or is not valid UTF-8. Only a regular file is read, and opening it
// neither follows a link nor waits (for a FIFO put in its place). With wholeNote, a note
// of at most wholeNoteBytes is read whole and its text goes there. A note that the system
// refuses to read leaves the errno value in readError; one that is gone meanwhile, or is
// no longer a regular file, is simply not read.
std::optional<QString> readHead(int rootFd, PendingNote& note, std::optional<WholeNote>* wholeNote, int& readError)
{
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int fd = -1;
    do {
        fd = note.linked ? ::open(note.path.constData(), flags) : ::openat(rootFd, note.path.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOENT && errno != ELOOP && errno != ENXIO)
            readError = errno;
        return std::nullopt;
    }
    const FileDescriptor descriptor(fd);
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        readError = errno;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    const qint64 fileSize = qint64(st.st_size);
    note.stamp = stampOf(st);

    QByteArray bytes;
    if (wholeNote && fileSize <= VaultScanService::wholeNoteBytes) {
        QByteArray& buffer = readBuffer;
        buffer.resize(0);
        if ((readError = readOn(fd, buffer, VaultScanService::wholeNoteBytes + 1, fileSize)) != 0)
            return std::nullopt;
        bytes = QByteArray::fromRawData(buffer.constData(), buffer.size());
        if (bytes.size() <= VaultScanService::wholeNoteBytes) {
            // Named by readNote once the sink has said whether the bytes are valid.
            *wholeNote = WholeNote{std::move(bytes)};
            return std::nullopt;
        }
        // It grew past what is read whole: only its head counts here.
    }
    return noteHead([&](qint64 limit) -> std::optional<FileStart> {
        if (bytes.size() < limit && (readError = readOn(fd, bytes, limit, fileSize)) != 0)
            return std::nullopt;
        return FileStart{QByteArrayView(bytes).first(qMin(qsizetype(limit), bytes.size())), fileSize};
    });
}

} // namespace

QThreadPool* readerPool()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 48));
        return created;
    }();
    return pool;
}

SearchIndex::FileStamp stampOf(const struct stat& st)
{
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec), qint64(st.st_size)};
}

void readNote(int rootFd, PendingNote& note, const VaultScanService::NoteTextSink& textSink, bool cancelled,
              const VaultScanService::KnownNotes* known)
{
    if (note.settled)
        return;
    if (cancelled)
        return nameNote(note.ref, std::nullopt, fileTitleOf(note.ref));
    if (known && note.knownIndex >= 0) {
        // A known note whose file has the same stamp keeps what was read of it.
        struct stat st { };
        const int status = note.linked ? ::stat(note.path.constData(), &st)
                                       : ::fstatat(rootFd, note.path.constData(), &st, AT_SYMLINK_NOFOLLOW);
        if (status == 0 && S_ISREG(st.st_mode) && stampOf(st) == known->stamps[size_t(note.knownIndex)]) {
            const VaultNoteRef& previous = known->refs[note.knownIndex];
            note.ref.noteId = previous.noteId;
            note.ref.title = previous.title;
            note.stamp = stampOf(st);
            return;
        }
        note.knownIndex = -1;
    }
    const auto releaseBuffer = qScopeGuard([] {
        if (readBuffer.capacity() > keptReadBuffer)
            readBuffer = QByteArray();
    });
    std::optional<WholeNote> wholeNote;
    std::optional<QString> head = readHead(rootFd, note, textSink ? &wholeNote : nullptr, note.readError);
    VaultNoteRef& ref = note.ref;
    if (wholeNote) {
        const QByteArray& bytes = wholeNote->bytes;
        if (textSink(note.index, ref, note.stamp, bytes)) {
            // The names of a valid text come from its bytes.
            const NoteNames names = NoteNames::of(bytes);
            ref.noteId = names.resolvedId(ref.relativePath);
            ref.title = names.resolvedTitle(fileTitleOf(ref));
            return;
        }
        // A text that is no valid UTF-8 as a whole may still have a readable head.
        head = noteHead([&bytes](qint64 limit) {
            return std::optional<FileStart>(
                FileStart{QByteArrayView(bytes).first(qMin(qsizetype(limit), bytes.size())), bytes.size()});
        });
    }
    nameNote(ref, head, fileTitleOf(ref));
}

void releaseThreadBuffers()
{
    readBuffer = QByteArray();
    CanonicalMatch::releaseScratch();
}

} // namespace VaultScanReading
