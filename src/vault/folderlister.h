#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "directoryentry.h"
#include "pendingnote.h"
#include "vaultscanservice.h"

#include <sys/types.h>

// One entry of a folder's listing, as a lister thread classified it. The walk reads
// these in the order the listing met them, exactly as it would read the folder itself.
struct ListedEntry {
    QByteArray rawName; // as the file system spells it; only of a name that is not valid UTF-8
    std::optional<QString> name; // decoded; only of entries that give no note
    DirectoryEntry::Kind kind = DirectoryEntry::Kind::other;
    bool decodable = false; // the name is valid UTF-8
    bool fits = true; // whether the system opens the entry by its path
    bool noteExtension = false;
    qsizetype child = -1; // for a folder to be entered: its place among the folder's children
    // For a note file, or a link to a note inside the vault: its place among the folder's
    // notes, which the lister made ready for the walk to collect.
    qint32 note = -1;
    bool linked = false; // that note is a link's
};

// A folder of the vault, listed ahead of the walk on one of a few lister threads. The
// walk waits for each folder's listing as it reaches it.
struct ListedFolder {
    enum class State { pending, listed, gone, unopened, unlisted, cancelled };
    QByteArray rawRelative; // below the root as the file system spells it ("" for the root)
    QString relative; // the same, decoded
    dev_t device = 0; // the identity the parent's listing met (not for the root)
    ino_t inode = 0;
    // Set by the lister, read by the walk once ready.
    State state = State::pending;
    int error = 0; // why the folder could not be opened, or the listing broke off
    std::vector<ListedEntry> entries;
    std::shared_ptr<std::vector<PendingNote>> notes; // in listing order
    qsizetype settled = 0; // of the notes
    std::vector<std::shared_ptr<ListedFolder>> children; // the folders to enter, in listing order
    bool ready = false;
};

// Lists the folders of a vault on a few threads, each folder once, opened by its path
// below the root and checked against the identity its parent's listing met, so a link
// put in place of a folder is never followed. A folder is listed whole, with the same
// pruning the walk applies (hidden names, skipped or undecodable names, paths too long),
// so that the walk over the listings gives what a walk over the folders would.
class FolderLister {
public:
    FolderLister(int rootFd, const QString& root, const QString& base, qsizetype rawBaseLength,
                 const QSet<QString>& skipFolders, const VaultScanService::KnownNotes* known,
                 std::function<bool()> cancelled);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    const std::shared_ptr<ListedFolder>& root() const { return m_rootListing; }

    // Waits until the folder is listed (or passed over). A lister may hand the files of a
    // large folder to the global pool, so a walk running on the pool gives its place there
    // back while it waits (with one core the pool has one thread, which the walk holds).
    void waitFor(const ListedFolder& folder);

    // Has the listers end as soon as they are idle, without waiting for them: the walk
    // needs no more listings. Their threads are joined when this object goes.
    void stop();

private:
    void work();

    // Hands the folder's folders to the listers.
    void queueChildren(const ListedFolder& folder);

    // Lists the folder, hands its folders on to the listers and makes its notes ready.
    void list(ListedFolder& folder);

    // Makes ready the note of a note file (or a link, when note.linked) of the folder,
    // whose path below the root note.path holds (its name from nameOffset on); false for a
    // link that leads to no regular file inside the vault. A known note takes its known
    // reference, and when its file still has the known stamp it is settled here.
    bool prepareNote(const ListedFolder& folder, int dirFd, qsizetype nameOffset, PendingNote& note) const;

    const int m_rootFd;
    const QString& m_root; // resolved
    const QString& m_base; // the root as relative paths are appended to it ("" for "/")
    const qsizetype m_rawBaseLength;
    const QSet<QString>& m_skipFolders;
    const VaultScanService::KnownNotes* const m_known;
    const std::function<bool()> m_cancelled;
    const std::shared_ptr<ListedFolder> m_rootListing;
    std::mutex m_mutex;
    std::condition_variable m_queued; // listers wait for folders to list
    std::condition_variable m_listed; // the walk waits for the listing of m_awaited
    const ListedFolder* m_awaited = nullptr;
    std::vector<std::shared_ptr<ListedFolder>> m_queue;
    bool m_stopping = false;
    size_t m_threadCount = 0; // set before the threads start
    std::vector<std::thread> m_threads;
};
