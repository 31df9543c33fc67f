#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "documents/vaultnoteref.h"
#include "searchindex.h"

// A note the walk collected, to be read on another thread.
struct PendingNote {
    VaultNoteRef ref;
    // Below the root as the file system spells it, or where a link leads; empty once the
    // note is settled (it is not read).
    QByteArray path;
    QByteArray linkPath; // of a link: the link's own path below the root
    qsizetype index = 0; // in the result's refs, set by the reader
    quint64 rawPathKey = 0; // of path below the root (of the link's own path for a link)
    SearchIndex::FileStamp stamp{0, -1}; // of the file as it was examined
    int readError = 0; // the errno value that kept the note from being read, 0 when none
    qint32 knownIndex = -1; // of the same relative path among the known notes
    bool linked = false; // path is the absolute path of a link's target
    // A known note whose file the listing found with the stamp the known notes hold: it
    // keeps what was read of it and is not read again.
    bool settled = false;
    bool dropped = false; // a link that leads nowhere: no note of the walk
    // Its title and relative path folded for the search, when the readers fold them.
    QByteArray foldedTitle;
    QByteArray foldedPath;
};

// Notes of one folder, from begin to end, handed to a reader; the first is the note of
// firstIndex in the result's refs.
struct NoteRun {
    std::shared_ptr<std::vector<PendingNote>> notes;
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype firstIndex = 0;
};
