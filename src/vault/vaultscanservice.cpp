#include "vaultscanservice.h"

#include "allocatorarenas.h"
#include "canonicalmatch.h"
#include "directoryentry.h"
#include "indexednotetext.h"
#include "notenames.h"
#include "pendingnote.h"
#include "vaultscannaming.h"
#include "vaultscanreading.h"
#include "vaultlog.h"

#include <QAnyStringView>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QUtf8StringView>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "foundation/filedescriptor.h"
#include "foundation/poolwait.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VaultScanNaming;
using VaultScanReading::readerPool;
using VaultScanReading::readNote;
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

// A folder that a listing met and the walk has yet to enter, with the identity it had
// then: a folder opened later by its path must be that one, not something put in place
// of a folder on the way.
struct ListedFolder;
struct PendingFolder {
    std::shared_ptr<ListedFolder> listing;
};

// The folders of one level still to be entered, last first.
struct Level {
    std::vector<PendingFolder> folders;
};

// Entries of one kind that a scan had to pass over because the system refused them:
// how many, and the first with its reason. A vault with an unreadable corner gives one
// line per kind, not one per entry.
struct PassedOver {
    qint64 count = 0;
    QString firstPath;
    int firstError = 0;

    void add(const QString& path, int error)
    {
        if (count++ == 0) {
            firstPath = path;
            firstError = error;
        }
    }

    void report(const QString& root, const char* what) const
    {
        if (count > 0)
            qCWarning(lcVault).noquote() << "Scanning" << root + u':' << count << what << "passed over; the first,"
                                         << elided(firstPath) + u':' << qt_error_string(firstError);
    }

    // A path as a line of the log shows it: one of thousands of characters (the deepest
    // folders) with its middle left out.
    static QString elided(const QString& path)
    {
        constexpr qsizetype head = 120;
        constexpr qsizetype tail = 120;
        if (path.size() <= head + tail + 40)
            return path;
        return path.first(head) + QStringLiteral("…(%1 characters)…").arg(path.size() - head - tail) + path.last(tail);
    }
};

// The walk hands its notes to the readers in batches of this many.
constexpr size_t batchSize = 64;

// One entry of a folder's listing, as a lister thread classified it. The walk reads
// these in the order the listing met them, exactly as it would read the folder itself.
struct ListedEntry {
    QByteArray rawName; // as the file system spells it; only of a name that is not valid UTF-8
    std::optional<QString> name; // decoded; only of entries that give no note
    EntryKind kind = EntryKind::other;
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
    ~FolderLister()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_queued.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    const std::shared_ptr<ListedFolder>& root() const { return m_rootListing; }

    // Waits until the folder is listed (or passed over). A lister may hand the files of a
    // large folder to the global pool, so a walk running on the pool gives its place there
    // back while it waits (with one core the pool has one thread, which the walk holds).
    void waitFor(const ListedFolder& folder)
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

private:
    void work()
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
    void queueChildren(const ListedFolder& folder)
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

    void list(ListedFolder& folder)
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
        DIR* const dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            folder.error = errno;
            folder.state = folder.rawRelative.isEmpty() ? ListedFolder::State::unopened : ListedFolder::State::unlisted;
            if (fd >= 0)
                ::close(fd);
            return;
        }
        const auto closing = qScopeGuard([dir] { ::closedir(dir); });
        folder.state = ListedFolder::State::listed;
        const qsizetype rawRelativeLength = folder.rawRelative.size();
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                folder.error = errno;
                break;
            }
            const QByteArrayView rawName(entry->d_name, qsizetype(std::strlen(entry->d_name)));
            if (rawName.startsWith('.'))
                continue;
            ListedEntry listed;
            listed.kind = kindOf(::dirfd(dir), entry);
            listed.fits = m_rawBaseLength + 1 + rawRelativeLength + (rawRelativeLength == 0 ? 0 : 1) + rawName.size()
                <= longestPath;
            listed.noteExtension = hasNoteExtension(rawName);
            if ((listed.kind == EntryKind::file || listed.kind == EntryKind::link) && listed.fits
                && listed.noteExtension && isDecodable(rawName)) {
                // Made ready once the folder's folders are handed on (below).
                listed.decodable = true;
                if (!folder.notes)
                    folder.notes = std::make_shared<std::vector<PendingNote>>();
                listed.note = qint32(folder.notes->size());
                PendingNote& note = folder.notes->emplace_back();
                note.path = childPath(folder.rawRelative, rawName);
                note.linked = listed.kind == EntryKind::link; // resolved when made ready
                folder.entries.push_back(std::move(listed));
                continue;
            }
            listed.name = decodedName(rawName);
            listed.decodable = listed.name.has_value();
            if (!listed.name)
                listed.rawName = rawName.toByteArray(); // for the log
            if (listed.kind == EntryKind::folder && listed.name && !m_skipFolders.contains(*listed.name)
                && listed.fits) {
                struct stat st { };
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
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
        if (!folder.notes)
            return;
        const qsizetype nameOffset = rawRelativeLength == 0 ? 0 : rawRelativeLength + 1;
        std::vector<PendingNote>& notes = *folder.notes;
        const auto prepare = [&](std::pair<size_t, size_t> range) {
            for (size_t i = range.first; i < range.second; ++i) {
                if (!prepareNote(folder, ::dirfd(dir), nameOffset, notes[i]))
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
    bool prepareNote(const ListedFolder& folder, int dirFd, qsizetype nameOffset, PendingNote& note) const
    {
        note.rawPathKey = VaultScanService::KnownNotes::rawPathKey(note.path);
        const qsizetype knownIndex = m_known ? m_known->find(note.path) : -1;
        const VaultNoteRef* const previous = knownIndex >= 0 ? &m_known->refs[knownIndex] : nullptr;
        // A known note's reference shares its strings, as long as the vault's folder is
        // still where it was (its relative path is the one it was found by).
        const bool keepsRef = previous
            && previous->absolutePath.size() == m_base.size() + 1 + previous->relativePath.size()
            && previous->absolutePath.startsWith(m_base);
        if (keepsRef) {
            note.ref = *previous;
        } else {
            const QByteArrayView rawName = QByteArrayView(note.path).sliced(nameOffset);
            QString relativePath;
            if (std::all_of(rawName.begin(), rawName.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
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
            if (::fstatat(dirFd, note.path.constData() + nameOffset, &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(st.st_mode) && stampOf(st) == m_known->stamps[size_t(knownIndex)]) {
                note.settled = true;
                note.stamp = stampOf(st);
                note.path = QByteArray();
            }
        }
        return true;
    }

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
} // namespace

qsizetype VaultScanService::KnownNotes::find(QByteArrayView rawPath) const
{
    const qsizetype found = byRawPath.value(rawPathKey(rawPath), -1);
    if (found < 0 || found >= refs.size())
        return -1;
    // The relative path is the decoding of the raw one, which encodes it again exactly;
    // most paths are ASCII, compared as they are.
    const QString& relative = refs[found].relativePath;
    const bool same = relative.size() == rawPath.size() && isAscii(rawPath)
        ? QLatin1StringView(rawPath) == relative
        : QAnyStringView::equal(QUtf8StringView(rawPath), relative);
    return same ? found : -1;
}

const VaultScanService& VaultScanService::shared()
{
    static const VaultScanService instance;
    return instance;
}

QFuture<VaultScanResult> VaultScanService::scan(const VaultDescriptor& descriptor, qint64 cap,
                                                const QSet<QString>& skipFolders, Progress progress,
                                                std::shared_ptr<CancelToken> cancelToken, NoteTextSink textSink,
                                                std::shared_ptr<const KnownNotes> known) const
{
    return QtConcurrent::run([path = descriptor.path, cap, skipFolders, progress = std::move(progress),
                              token = std::move(cancelToken), sink = std::move(textSink), known = std::move(known)] {
        return performScan(path, cap, skipFolders, progress, token, sink, known.get());
    });
}

VaultScanResult VaultScanService::scanHere(const VaultDescriptor& descriptor, qint64 cap,
                                           const QSet<QString>& skipFolders, const Progress& progress,
                                           const std::shared_ptr<CancelToken>& cancelToken,
                                           const NoteTextSink& textSink, const KnownNotes* known) const
{
    return performScan(descriptor.path, cap, skipFolders, progress, cancelToken, textSink, known);
}

VaultScanResult VaultScanService::performScan(const QString& rootPath, qint64 cap, const QSet<QString>& skipFolders,
                                              const Progress& progress, const std::shared_ptr<CancelToken>& cancelToken,
                                              const NoteTextSink& textSink, const KnownNotes* known)
{
    VaultScanResult result;

    // A root that cannot be opened gives an empty scan; the log says why.
    const auto unopenable = [&rootPath](int error) {
        qCWarning(lcVault).noquote() << "Could not open the vault folder" << rootPath + u':' << qt_error_string(error);
    };
    // Relative paths come from the walk itself, below the resolved root, so they never
    // depend on how the root was spelled.
    const auto root = SafePath::canonical(rootPath);
    if (!root) {
        qCWarning(lcVault).noquote() << "Could not open the vault folder" << rootPath + u':' << root.error().message;
        return result;
    }
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(*root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        unopenable(errno);
        return result;
    }
    // Folders and notes alike are opened below this descriptor.
    const FileDescriptor rootFd(fd);
    const QString base = *root == u"/" ? QString() : *root;
    const qsizetype rawBaseLength = QFile::encodeName(base).size();

    const auto cancelled = [&cancelToken] { return cancelToken && cancelToken->isCancelled(); };
    qint64 notes = 0;
    const auto report = [&progress, &notes] {
        if (progress)
            progress(notes, 0);
    };

    // On a first open with a text sink, the readers fold each note's title and path for
    // the search as well, and the walk puts the notes' relative paths in order while the
    // readers are still at work (the readers never change a note's relative path).
    const bool foldsNames = textSink && !known;
    const bool ordersPaths = foldsNames;

    // The walk only lists; the notes it meets are read in batches on the pool's threads
    // meanwhile. Each batch comes back with its notes, which keep the walk's order.
    std::vector<QFuture<std::vector<NoteRun>>> batches;
    std::vector<NoteRun> batch;
    qsizetype batchNotes = 0; // to be read
    const auto sendBatch = [&] {
        if (batch.empty())
            return;
        if (batchNotes == 0) {
            // Settled notes only: nothing to read.
            batches.push_back(QtFuture::makeReadyFuture(std::move(batch)));
            batch.clear();
            return;
        }
        batches.push_back(QtConcurrent::run(
            readerPool(), [&cancelled, &rootFd, &textSink, known, foldsNames, batch = std::move(batch)]() mutable {
                for (const NoteRun& run : batch) {
                    for (qsizetype i = run.begin; i < run.end; ++i) {
                        PendingNote& note = (*run.notes)[size_t(i)];
                        note.index = run.firstIndex + (i - run.begin);
                        readNote(rootFd.get(), note, textSink, cancelled(), known);
                        if (foldsNames) {
                            note.foldedTitle = CanonicalMatch::foldedUtf8(note.ref.title);
                            note.foldedPath = CanonicalMatch::foldedUtf8(note.ref.relativePath);
                        }
                    }
                }
                // A reading thread keeps nothing for the next batch, which may be long in
                // coming (three threads per core read).
                VaultScanReading::releaseThreadBuffers();
                return std::move(batch);
            }));
        batch.clear();
        batchNotes = 0;
    };

    PassedOver unlistedFolders;
    PassedOver tooDeep;
    QString firstNonUtf8Name;
    const auto folderPath = [&base](const QString& relativePath) {
        return relativePath.isEmpty() ? base : base + u'/' + relativePath;
    };

    std::vector<const QString*> walkedPaths; // for the order of the relative paths
    bool stopped = false;
    // Hands the first count notes of a folder to the readers, which are the notes from
    // firstIndex on.
    const auto collect = [&](const std::shared_ptr<std::vector<PendingNote>>& folderNotes, qsizetype count,
                             qsizetype firstIndex, bool settled) {
        if (settled) {
            // Nothing to read: they go along with the batch being gathered.
            batch.push_back(NoteRun{folderNotes, 0, count, firstIndex});
            return;
        }
        for (qsizetype begin = 0; begin < count;) {
            const qsizetype end = qMin(count, begin + qsizetype(batchSize) - batchNotes);
            batch.push_back(NoteRun{folderNotes, begin, end, firstIndex + begin});
            if (ordersPaths) {
                for (qsizetype i = begin; i < end; ++i)
                    walkedPaths.push_back(&(*folderNotes)[size_t(i)].ref.relativePath);
            }
            batchNotes += end - begin;
            if (batchNotes >= qsizetype(batchSize))
                sendBatch();
            begin = end;
        }
    };
    // Goes through the listing of a folder: its notes are collected at once, its folders
    // gathered to be entered once the listing is done.
    const auto list = [&](ListedFolder& listing) {
        const QString& relative = listing.relative;
        Level level;
        bool whole = true;
        const qsizetype firstIndex = notes;
        qsizetype taken = 0; // of the folder's notes
        for (ListedEntry& entry : listing.entries) {
            // Hidden entries, "." and ".." among them, are no entries of the walk (the
            // listing holds none).
            if (cancelled()) {
                whole = false;
                stopped = true;
                break;
            }
            const std::optional<QString>& name = entry.name;
            if (!entry.decodable) {
                if (result.nonUtf8Names++ == 0)
                    firstNonUtf8Name = folderPath(relative) + u'/' + printableName(entry.rawName);
                continue;
            }
            const EntryKind kind = entry.kind;

            if (kind == EntryKind::folder) {
                if (skipFolders.contains(*name))
                    continue;
                if (!entry.fits) {
                    tooDeep.add(folderPath(childPath(relative, *name)), ENAMETOOLONG);
                    continue;
                }
                if (entry.child < 0)
                    continue; // gone or replaced meanwhile
                level.folders.push_back({listing.children[size_t(entry.child)]});
                continue;
            }

            ++result.totalFilesScanned;
            if (result.totalFilesScanned % 50 == 0)
                report();
            if (kind != EntryKind::file && kind != EntryKind::link)
                continue;
            if (entry.note < 0) {
                // No note file, a link leading to none, or a path the system cannot open.
                if (!entry.fits && entry.noteExtension)
                    tooDeep.add(folderPath(childPath(relative, *name)), ENAMETOOLONG);
                continue;
            }
            taken = entry.note + 1;
            if (entry.linked) {
                const PendingNote& note = (*listing.notes)[size_t(entry.note)];
                result.linkedNotes.insert(note.ref.absolutePath, QFile::decodeName(note.path));
            }
            ++notes;
            report();
            if (notes >= cap) {
                result.capReached = true;
                stopped = true;
                whole = false;
                break;
            }
        }
        if (taken > 0)
            collect(listing.notes, taken, firstIndex, listing.settled == qsizetype(listing.notes->size()));
        if (whole && listing.error != 0)
            unlistedFolders.add(folderPath(relative), listing.error);
        // The listing's entries are no longer needed; its folders are held by the level.
        listing.entries = {};
        listing.notes.reset();
        listing.children = {};
        // Entered in the order the listing met them.
        std::reverse(level.folders.begin(), level.folders.end());
        return level;
    };

    // Depth first. A folder is entered by its path below the root and must then be the
    // folder that its parent's listing met, so a link put in place of a folder on the way
    // is never followed.
    //
    // The folders are listed ahead of the walk on a few threads; the walk takes each
    // listing as it reaches its folder, so what it collects, and in which order, is what
    // a walk listing the folders itself would collect.
    auto lister =
        std::make_unique<FolderLister>(rootFd.get(), *root, base, rawBaseLength, skipFolders, known, cancelled);
    std::vector<Level> levels;
    {
        ListedFolder& rootListing = *lister->root();
        lister->waitFor(rootListing);
        if (rootListing.state != ListedFolder::State::listed) {
            unopenable(rootListing.error);
            return result;
        }
        levels.push_back(list(rootListing));
    }
    while (!levels.empty() && !stopped) {
        Level& level = levels.back();
        if (level.folders.empty()) {
            levels.pop_back();
            continue;
        }
        const PendingFolder folder = std::move(level.folders.back());
        level.folders.pop_back();
        if (cancelled()) {
            stopped = true;
            break;
        }
        ListedFolder& listing = *folder.listing;
        const QString& relative = listing.relative; // shared with the result's list
        result.folders.append(relative);
        lister->waitFor(listing);
        switch (listing.state) {
        case ListedFolder::State::listed: levels.push_back(list(listing)); break;
        case ListedFolder::State::unopened:
            // Unreadable, or replaced meanwhile: passed over. Only the first is
            // something the user did not do.
            if (listing.error != ENOENT && listing.error != ENOTDIR && listing.error != ELOOP)
                unlistedFolders.add(folderPath(relative), listing.error);
            break;
        case ListedFolder::State::unlisted: unlistedFolders.add(folderPath(relative), listing.error); break;
        case ListedFolder::State::gone: break; // not the folder that was listed
        case ListedFolder::State::cancelled:
        case ListedFolder::State::pending: stopped = true; break;
        }
    }
    levels.clear();
    lister.reset();

    sendBatch();
    // Each note's place in the result, by the walk's order: in the order of the relative
    // paths when that is worked out here.
    std::vector<qsizetype> places;
    if (ordersPaths && !cancelled()) {
        const std::vector<qsizetype> order =
            relativePathOrder(qsizetype(walkedPaths.size()),
                              [&walkedPaths](qsizetype i) -> const QString& { return *walkedPaths[size_t(i)]; });
        places.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k)
            places[size_t(order[k])] = qsizetype(k);
    }
    walkedPaths = {};
    // The result's lists are made while the readers finish: the walk has met every note
    // (unless it was stopped).
    const auto sizeLists = [&](qsizetype count) {
        AllocatorArenas::resizePresent(result.refs, size_t(count));
        AllocatorArenas::resizePresent(result.stamps, size_t(count));
        AllocatorArenas::resizePresent(result.knownIndex, size_t(count));
        AllocatorArenas::resizePresent(result.rawPathKeys, size_t(count));
        if (foldsNames) {
            AllocatorArenas::resizePresent(result.foldedTitles, size_t(count));
            AllocatorArenas::resizePresent(result.foldedPaths, size_t(count));
        }
    };
    sizeLists(notes);
    // The notes of the runs, in order, go to the result on several threads.
    std::vector<NoteRun> runs;
    std::vector<qsizetype> runStarts; // each run's first place in the result
    qsizetype collected = 0;
    for (QFuture<std::vector<NoteRun>>& read : batches) {
        for (NoteRun& run : waitingForPool([&read] { return read.takeResult(); })) {
            runStarts.push_back(collected);
            collected += run.end - run.begin;
            runs.push_back(std::move(run));
        }
    }
    batches.clear();
    if (qsizetype(places.size()) != collected)
        places.clear();
    const auto placeOf = [&places](size_t walked) { return places.empty() ? walked : size_t(places[walked]); };
    if (collected != notes)
        sizeLists(collected);
    std::atomic<bool> unread = false;
    std::vector<size_t> runNumbers(runs.size());
    std::iota(runNumbers.begin(), runNumbers.end(), size_t(0));
    VaultNoteRef* const refs = result.refs.data();
    waitingForPool([&] {
        QtConcurrent::blockingMap(runNumbers, [&](size_t r) {
            const NoteRun& run = runs[r];
            for (qsizetype i = run.begin; i < run.end; ++i) {
                PendingNote& note = (*run.notes)[size_t(i)];
                const size_t k = placeOf(size_t(runStarts[r] + (i - run.begin)));
                if (note.readError != 0)
                    unread.store(true, std::memory_order_relaxed);
                refs[k] = std::move(note.ref);
                result.stamps[k] = note.stamp;
                result.knownIndex[k] = note.knownIndex;
                result.rawPathKeys[k] = note.rawPathKey;
                if (foldsNames) {
                    result.foldedTitles[k] = std::move(note.foldedTitle);
                    result.foldedPaths[k] = std::move(note.foldedPath);
                }
            }
        });
    });
    PassedOver unreadNotes;
    if (unread.load()) {
        for (size_t r = 0; r < runs.size(); ++r) {
            for (qsizetype i = runs[r].begin; i < runs[r].end; ++i) {
                if (const int error = (*runs[r].notes)[size_t(i)].readError; error != 0)
                    unreadNotes.add(refs[placeOf(size_t(runStarts[r] + (i - runs[r].begin)))].absolutePath, error);
            }
        }
    }
    runs = {};
    result.walkPlaces = std::move(places);
    unlistedFolders.report(*root, "folders could not be listed and were");
    unreadNotes.report(*root, "notes could not be read and were");
    tooDeep.report(*root, "entries lie deeper than the longest path the system opens and were");
    if (result.nonUtf8Names > 0)
        qCWarning(lcVault).noquote() << "Scanning" << *root + u':' << result.nonUtf8Names
                                     << "entries whose names are not valid UTF-8 were passed over (a folder with all it"
                                     << "holds); the first," << PassedOver::elided(firstNonUtf8Name);

    report();
    std::stable_sort(result.folders.begin(), result.folders.end(), TextRules::lessStandard);
    result.cancelled = cancelled();
    return result;
}
