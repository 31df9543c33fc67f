#include "folderlister.h"

#include "allocatorarenas.h"
#include "vaultscannaming.h"
#include "vaultscanreading.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>

#include "foundation/poolwait.h"
#include "foundation/safepath.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VaultScanNaming;
using VaultScanReading::stampOf;

namespace {

using EntryKind = DirectoryEntry::Kind;
using DirectoryEntry::kindOf;

// Where a linked note leads, when that is a regular file inside the vault.
std::optional<QString> linkedNoteInside(const QString& root, const QString& relativePath)
{
    const auto target = SafePath::resolve(root, relativePath);
    if (!target)
        return std::nullopt;
    const auto canonicalTarget = SafePath::canonical(*target);
    if (!canonicalTarget || !SafePath::isStrictlyInside(root, *canonicalTarget))
        return std::nullopt;
    struct stat st { };
    if (::lstat(QFile::encodeName(*canonicalTarget).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return *canonicalTarget;
}

// The longest path, in bytes, that the system opens. Entries whose absolute paths are
// longer exist (made by opening folder after folder), but nothing in the program could
// open them by their paths, so the walk passes them over.
constexpr qsizetype longestPath = PATH_MAX - 1;

// The notes a lister makes from which it takes huge pages for its heap.
constexpr size_t hugePageNotes = 512;

// The entries of an open folder, read from the system a bufferful at a time.
class FolderEntries {
public:
    explicit FolderEntries(int fd)
        : m_fd(fd)
    {
    }

    // Reads the next bufferful; false when the system refuses (see error()).
    bool read()
    {
        ssize_t got = -1;
        do {
            got = ::getdents64(m_fd, m_buffer, sizeof m_buffer);
        } while (got < 0 && errno == EINTR);
        m_error = got < 0 ? errno : 0;
        m_at = 0;
        m_filled = got > 0 ? size_t(got) : 0;
        return got >= 0;
    }

    // The next entry; nothing at the end or when the system refuses to read on.
    const dirent* next()
    {
        static_assert(offsetof(dirent, d_ino) == 0 && offsetof(dirent, d_reclen) == 16 && offsetof(dirent, d_type) == 18
                          && offsetof(dirent, d_name) == 19,
                      "the system's folder entries are read as the C library's");
        if (m_at >= m_filled && (!read() || m_filled == 0))
            return nullptr;
        // The system's entries have the layout of the C library's.
        const auto* const entry = reinterpret_cast<const dirent*>(m_buffer + m_at);
        m_at += entry->d_reclen;
        return entry;
    }

    // What the last read failed with; 0 after the end.
    int error() const { return m_error; }

private:
    int m_fd;
    alignas(dirent) char m_buffer[32 * 1024];
    size_t m_at = 0;
    size_t m_filled = 0;
    int m_error = 0;
};

} // namespace

FolderLister::FolderLister(int rootFd, const QString& root, const QString& base, qsizetype rawBaseLength,
                           const QSet<QString>& skipFolders, const VaultScanService::KnownNotes* known,
                           std::function<bool()> cancelled)
    : m_rootFd(rootFd)
    , m_root(root)
    , m_base(base)
    , m_rawBaseLength(rawBaseLength)
    , m_skipFolders(skipFolders)
    , m_known(known)
    , m_cancelled(std::move(cancelled))
    , m_rootListing(std::make_shared<ListedFolder>())
{
    m_queue.push_back(m_rootListing);
    // A rescan examines every known note's file on these threads; a first open only
    // lists, while the readers on the pool do the heavy work.
    const int threads =
        known ? std::clamp(QThread::idealThreadCount(), 1, 8) : std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    m_threadCount = size_t(threads);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

FolderLister::~FolderLister()
{
    stop();
    for (std::thread& thread : m_threads)
        thread.join();
}

void FolderLister::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
    }
    m_queued.notify_all();
}

// Waits until the folder is listed (or passed over). A lister may hand the files of a
// large folder to the global pool, so a walk running on the pool gives its place there
// back while it waits (with one core the pool has one thread, which the walk holds).
void FolderLister::waitFor(const ListedFolder& folder)
{
    std::unique_lock lock(m_mutex);
    if (folder.ready)
        return;
    lock.unlock();
    waitingForPool([&] {
        std::unique_lock relock(m_mutex);
        m_awaited = &folder;
        m_listed.wait(relock, [&folder] { return folder.ready; });
        m_awaited = nullptr;
    });
}

void FolderLister::work()
{
    while (true) {
        std::shared_ptr<ListedFolder> folder;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            // Last in, first out: the walk goes depth first, and so do the listers.
            folder = std::move(m_queue.back());
            m_queue.pop_back();
        }
        list(*folder);
        bool awaited = false;
        {
            const std::lock_guard lock(m_mutex);
            folder->ready = true;
            awaited = m_awaited == folder.get();
        }
        // Only the walk waits for listings, and only for one at a time.
        if (awaited)
            m_listed.notify_one();
    }
}

// Hands the folder's folders to the listers.
void FolderLister::queueChildren(const ListedFolder& folder)
{
    if (folder.children.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // The first child is taken first.
        for (auto child = folder.children.rbegin(); child != folder.children.rend(); ++child)
            m_queue.push_back(*child);
    }
    // As many listers as there are folders to take (this one has the folder's notes
    // to make ready first).
    for (size_t woken = 0; woken < folder.children.size() && woken < m_threadCount; ++woken)
        m_queued.notify_one();
}

void FolderLister::list(ListedFolder& folder)
{
    // The root is always listed; the walk tests the token before each of its entries.
    if (!folder.rawRelative.isEmpty() && m_cancelled()) {
        folder.state = ListedFolder::State::cancelled;
        return;
    }
    int fd = -1;
    if (folder.rawRelative.isEmpty()) {
        fd = ::fcntl(m_rootFd, F_DUPFD_CLOEXEC, 0);
    } else {
        constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        do {
            fd = ::openat(m_rootFd, folder.rawRelative.constData(), folderFlags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            folder.error = errno;
            folder.state = ListedFolder::State::unopened;
            return;
        }
        struct stat opened { };
        if (::fstat(fd, &opened) != 0 || opened.st_dev != folder.device || opened.st_ino != folder.inode) {
            ::close(fd); // not the folder that was listed
            folder.state = ListedFolder::State::gone;
            return;
        }
    }
    if (fd < 0) {
        folder.error = errno;
        folder.state = ListedFolder::State::unopened;
        return;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // The entries are read straight from the system into this buffer: a stream of the
    // C library's would examine the folder again and take memory of its own, thousands
    // of times in a large vault.
    FolderEntries dir(fd);
    if (!dir.read()) {
        folder.error = dir.error();
        folder.state = folder.rawRelative.isEmpty() ? ListedFolder::State::unopened : ListedFolder::State::unlisted;
        return;
    }
    folder.state = ListedFolder::State::listed;
    const qsizetype rawRelativeLength = folder.rawRelative.size();
    // The notes' paths below the root, until the folder's notes are made at once: a
    // list of notes grown note by note would be copied over and over into fresh memory,
    // which a fresh process pays for page by page.
    std::vector<QByteArray> notePaths;
    while (true) {
        const dirent* entry = dir.next();
        if (!entry) {
            folder.error = dir.error();
            break;
        }
        const QByteArrayView rawName(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (rawName.startsWith('.'))
            continue;
        ListedEntry listed;
        listed.kind = kindOf(fd, entry);
        listed.fits =
            m_rawBaseLength + 1 + rawRelativeLength + (rawRelativeLength == 0 ? 0 : 1) + rawName.size() <= longestPath;
        listed.noteExtension = hasNoteExtension(rawName);
        if ((listed.kind == EntryKind::file || listed.kind == EntryKind::link) && listed.fits && listed.noteExtension
            && isDecodable(rawName)) {
            // Made ready once the folder's folders are handed on (below).
            listed.decodable = true;
            listed.note = qint32(notePaths.size());
            notePaths.push_back(childPath(folder.rawRelative, rawName));
            // The notes' paths and names that a lister makes live on in the notes, and
            // a fresh process pays for each small page of them when first touched. A
            // lister that has made this many notes, in one folder or in thousands of
            // small ones, is likely to fill huge pages: its heap takes them from here on
            // where it has yet to write (once per heap). A small vault leaves a lister
            // less to write than a huge page costs to clear.
            thread_local size_t notesMade = 0;
            if (++notesMade == hugePageNotes)
                AllocatorArenas::takeHugePagesForThisHeap();
            folder.entries.push_back(std::move(listed));
            continue;
        }
        listed.name = decodedName(rawName);
        listed.decodable = listed.name.has_value();
        if (!listed.name)
            listed.rawName = rawName.toByteArray(); // for the log
        if (listed.kind == EntryKind::folder && listed.name && !m_skipFolders.contains(*listed.name) && listed.fits) {
            struct stat st { };
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                auto child = std::make_shared<ListedFolder>();
                child->rawRelative = childPath(folder.rawRelative, rawName);
                child->relative = childPath(folder.relative, *listed.name);
                child->device = st.st_dev;
                child->inode = st.st_ino;
                listed.child = qsizetype(folder.children.size());
                folder.children.push_back(std::move(child));
            }
        }
        folder.entries.push_back(std::move(listed));
    }
    // The other listers go on below this folder while its notes are made ready for
    // the walk, here on the listing threads.
    queueChildren(folder);
    if (notePaths.empty())
        return;
    folder.notes = std::make_shared<std::vector<PendingNote>>();
    AllocatorArenas::resizePresent(*folder.notes, notePaths.size());
    for (const ListedEntry& listed : folder.entries) {
        if (listed.note < 0)
            continue;
        PendingNote& note = (*folder.notes)[size_t(listed.note)];
        note.path = std::move(notePaths[size_t(listed.note)]);
        note.linked = listed.kind == EntryKind::link; // resolved when made ready
    }
    notePaths = {};
    const qsizetype nameOffset = rawRelativeLength == 0 ? 0 : rawRelativeLength + 1;
    std::vector<PendingNote>& notes = *folder.notes;
    const auto prepare = [&](std::pair<size_t, size_t> range) {
        for (size_t i = range.first; i < range.second; ++i) {
            if (!prepareNote(folder, fd, nameOffset, notes[i]))
                notes[i].dropped = true;
        }
    };
    // On a rescan, the files of a large folder are examined on the pool's threads as
    // well (a first open has only names to put together here).
    constexpr size_t part = 64;
    if (m_known && notes.size() > 4 * part) {
        std::vector<std::pair<size_t, size_t>> parts;
        for (size_t begin = 0; begin < notes.size(); begin += part)
            parts.emplace_back(begin, qMin(notes.size(), begin + part));
        QtConcurrent::blockingMap(parts, prepare);
    } else {
        prepare({0, notes.size()});
    }
    qint32 kept = 0;
    for (ListedEntry& listed : folder.entries) {
        if (listed.note < 0)
            continue;
        PendingNote& note = notes[size_t(listed.note)];
        if (note.dropped) {
            listed.note = -1;
            continue;
        }
        listed.linked = note.linked;
        if (note.settled)
            ++folder.settled;
        if (listed.note != kept)
            notes[size_t(kept)] = std::move(note);
        listed.note = kept++;
    }
    notes.resize(size_t(kept));
}

// Makes ready the note of a note file (or a link, when note.linked) of the folder,
// whose path below the root note.path holds (its name from nameOffset on); false for a
// link that leads to no regular file inside the vault. A known note takes its known
// reference, and when its file still has the known stamp it is settled here.
bool FolderLister::prepareNote(const ListedFolder& folder, int dirFd, qsizetype nameOffset, PendingNote& note) const
{
    note.rawPathKey = VaultScanService::KnownNotes::rawPathKey(note.path);
    const qsizetype knownIndex = m_known ? m_known->find(note.path) : -1;
    const VaultNoteRef* const previous = knownIndex >= 0 ? &m_known->refs[knownIndex] : nullptr;
    // A known note's reference shares its strings, as long as the vault's folder is
    // still where it was (its relative path is the one it was found by).
    const bool keepsRef = previous && previous->absolutePath.size() == m_base.size() + 1 + previous->relativePath.size()
        && previous->absolutePath.startsWith(m_base);
    if (keepsRef) {
        note.ref = *previous;
    } else {
        const QByteArrayView rawName = QByteArrayView(note.path).sliced(nameOffset);
        QString relativePath;
        if (std::all_of(rawName.begin(), rawName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            relativePath.reserve(folder.relative.size() + 1 + rawName.size());
            relativePath.append(folder.relative);
            appendChild(relativePath, QLatin1StringView(rawName));
        } else {
            relativePath = childPath(folder.relative, decodedName(rawName).value_or(QString()));
        }
        note.ref.absolutePath.reserve(m_base.size() + 1 + relativePath.size());
        note.ref.absolutePath.append(m_base).append(u'/').append(relativePath);
        note.ref.relativePath = std::move(relativePath);
    }
    note.knownIndex = qint32(knownIndex);
    if (note.linked) {
        const std::optional<QString> target = linkedNoteInside(m_root, note.ref.relativePath);
        if (!target)
            return false;
        note.linkPath = std::move(note.path);
        note.path = QFile::encodeName(*target);
    } else if (keepsRef) {
        struct stat st { };
        if (::fstatat(dirFd, note.path.constData() + nameOffset, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && stampOf(st) == m_known->stamps[size_t(knownIndex)]) {
            note.settled = true;
            note.stamp = stampOf(st);
            note.path = QByteArray();
        }
    }
    return true;
}
