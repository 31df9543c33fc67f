#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "canceltoken.h"
#include "documents/vaultnoteref.h"
#include "searchindex.h"
#include "vaultdescriptor.h"
#include "vaultscanresult.h"

// Walks a vault folder away from the main thread and collects its notes (files with
// the extension "md" in any letter case), each with its note id and title, and the
// relative paths of its folders. Holds no state; every call is a fresh walk.
//
// The walk never follows a symbolic link: a linked folder is not entered, and a link
// counts as a note only when it leads to a regular note file inside the vault. Hidden
// entries (names beginning with ".") and folders whose name is one of skipFolders
// (exact match) are pruned with everything below them; entries that are neither
// folders nor regular files (FIFOs, devices, sockets) are counted as files but never
// read. Names that the file-system encoding (UTF-8) cannot carry are passed over and
// counted in the result; an entry whose absolute path is longer than the system opens
// (PATH_MAX) is passed over with everything below it. The log says once per scan how
// many entries of each kind were passed over, and which came first.
//
// The folders are listed ahead of the walk on a few threads of their own, each folder
// open only while it is listed; the walk goes through the listings depth first, in the
// order each folder was listed, so what it collects and in which order is the same as
// if it listed every folder itself. Its memory follows the number of folders and of
// their entries; the notes it collects are read on other threads while it goes on,
// each file once.
class VaultScanService {
public:
    // Called on the scanning thread with (notes collected so far, 0): after every note
    // the walk meets, on every fiftieth file and once when the scan ends. Must return
    // quickly.
    using Progress = std::function<void(qint64 notes, qint64 total)>;

    // Notes of at most this many bytes are read whole when the scan is given a text sink.
    static constexpr qint64 wholeNoteBytes = qint64(1024) * 1024;

    // Receives, on one of the reading threads, each note that the scan read whole: its
    // place in the result's refs, its reference with its paths (it is named once the sink
    // returns), the stamp of the file that was read and its bytes; answers whether the
    // bytes are valid UTF-8 (CanonicalMatch::isValidUtf8), which it finds out anyway
    // while it goes through them. Called at most once per note, never for a note met once
    // the token is set, one larger than wholeNoteBytes, one that could not be read or one
    // kept from known notes. Must be thread-safe. The bytes may lie in a buffer that the
    // reading thread reuses once the call returns (they are then not detached): a sink
    // copies what it keeps.
    using NoteTextSink = std::function<bool(qsizetype index, const VaultNoteRef& ref,
                                            const SearchIndex::FileStamp& stamp, QByteArray bytes)>;

    // The notes of an earlier scan of the same vault: a note whose file has the same
    // modification time and size now is neither opened nor read again, and keeps its
    // reference.
    struct KnownNotes {
        QList<VaultNoteRef> refs;
        std::vector<SearchIndex::FileStamp> stamps; // of refs, as they were read
        // Place in refs by rawPathKey() of the relative path as the file system spells
        // it (UTF-8). A key names a note only when the note's relative path is that
        // path: keys of two paths may agree.
        QHash<quint64, qsizetype> byRawPath;

        static quint64 rawPathKey(QByteArrayView rawPath) { return quint64(qHash(rawPath, 0)); }
        // The place in refs of the note of that relative path, else -1.
        qsizetype find(QByteArrayView rawPath) const;
    };

    // The process-wide instance.
    static const VaultScanService& shared();

    // Scans the folder at descriptor.path in a background task (the global thread
    // pool) and gives its result; never fails. The walk collects notes until their
    // number reaches cap (at least one note is always collected) and tests the token
    // before each entry, folders included, and again before reading each note. A folder
    // that cannot be opened gives the empty result without any progress call. With a
    // textSink, the notes are read whole where they are small enough and their texts
    // handed to it, so that whoever needs them does not read the files again.
    QFuture<VaultScanResult> scan(const VaultDescriptor& descriptor, qint64 cap, const QSet<QString>& skipFolders,
                                  Progress progress, std::shared_ptr<CancelToken> cancelToken,
                                  NoteTextSink textSink = {}, std::shared_ptr<const KnownNotes> known = {}) const;

    // The same scan on the calling thread, for a caller that would only wait for it: no
    // task of its own waits for a thread of the pool to take it up (on a busy machine a
    // millisecond or more). It may run on a thread of the global pool: wherever it waits
    // for its own work there, it gives that thread's place back meanwhile.
    VaultScanResult scanHere(const VaultDescriptor& descriptor, qint64 cap, const QSet<QString>& skipFolders,
                             const Progress& progress, const std::shared_ptr<CancelToken>& cancelToken,
                             const NoteTextSink& textSink = {}, const KnownNotes* known = nullptr) const;

    // The reference of the note file at absolutePath whose path below the vault is
    // relativePath. The id is the one the document model gives the note's text; the
    // title is the frontmatter "title" without surrounding quotes and spaces when that
    // is not empty, else the file name without its extension. Only regular files are
    // read (through a link as well), and only as far as the frontmatter block reaches:
    // a file that cannot be read, or whose head is not valid UTF-8, gets "path:"
    // followed by relativePath and the file-name title.
    static VaultNoteRef noteRef(const QString& absolutePath, const QString& relativePath);

    // The order of relative paths in the standard order of notes: scalar values of the
    // composed (NFC) forms, letter case kept; stable. pathAt(i) gives the path of the
    // i-th of count notes.
    static std::vector<qsizetype> relativePathOrder(qsizetype count,
                                                    const std::function<const QString&(qsizetype)>& pathAt);

private:
    static VaultScanResult performScan(const QString& rootPath, qint64 cap, const QSet<QString>& skipFolders,
                                       const Progress& progress, const std::shared_ptr<CancelToken>& cancelToken,
                                       const NoteTextSink& textSink, const KnownNotes* known);
};
