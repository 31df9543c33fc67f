#include "vaultscanservice.h"

#include "allocatorarenas.h"
#include "canonicalmatch.h"
#include "directoryentry.h"
#include "folderlister.h"
#include "pendingnote.h"
#include "readingqueue.h"
#include "vaultlog.h"
#include "vaultscannaming.h"
#include "vaultscanreading.h"

#include <QAnyStringView>
#include <QFile>
#include <QThreadPool>
#include <QUtf8StringView>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

#include "foundation/filedescriptor.h"
#include "foundation/poolwait.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VaultScanNaming;
using VaultScanReading::readerPool;
using VaultScanReading::readNote;
using VaultScanReading::stampOf;

namespace {

using EntryKind = DirectoryEntry::Kind;

// A folder that a listing met and the walk has yet to enter, with the identity it had
// then: a folder opened later by its path must be that one, not something put in place
// of a folder on the way.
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

// The walk hands its notes to the readers in batches of this many; the first few
// batches, one for each of the first readers, are smaller: at the start of a walk the
// folders are listed one after the other, and the readers waited for 64 notes to be met
// while the cores stood idle.
constexpr size_t batchSize = 64;
constexpr size_t firstBatchSize = 8;
constexpr int firstBatches = 8;
// On a first open whose walk ends with few notes, a reader for every this many notes, up
// to one per core. Each reading thread keeps memory of its own while the open lasts and
// after (its stack, its arena's free pieces and its thread's caches, its event
// dispatcher, its buffers): eight of them, for a vault of a thousand notes that they
// read in a few milliseconds, raised the open's peak memory by about a seventh of the
// notes' bytes over four. A walk that still has folders to enter starts every reader.
constexpr qsizetype notesPerReader = 256;

// Up to this many notes, the scan makes the sidebar's outline on its own thread.
constexpr qsizetype outlinedHere = 4096;
// Up to this many notes, the scan puts the notes read in their places on its own thread:
// 6,000 notes took it about a millisecond, and the pool's threads twice that (they are
// started or woken for it at the end of the reading).
constexpr qsizetype placedHere = 16384;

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
    std::vector<NoteRun> batch;
    qsizetype batchNotes = 0; // to be read
    int batchesSent = 0;
    // What the readers write for the text sink is mostly each note's text once more, in
    // the heaps of their threads' arenas: how much of it is still to come, estimated from
    // the notes handed to them and the bytes of those read so far, lets the allocator
    // take huge pages where they will be filled. It errs low: notes the walk has yet to
    // meet count for nothing, and a note large enough to be mapped on its own fills no
    // heap.
    std::atomic<qint64> notesHandedOut = 0;
    std::atomic<qint64> notesRead = 0;
    std::atomic<qint64> heapBytesRead = 0;
    const auto expectWrites = [&] {
        const qint64 read = notesRead.load(std::memory_order_relaxed);
        const qint64 toRead = notesHandedOut.load(std::memory_order_relaxed) - read;
        const qint64 perNote = read > 0 ? heapBytesRead.load(std::memory_order_relaxed) / read : 0;
        AllocatorArenas::expectWrites(toRead > 0 ? size_t(toRead) * size_t(perNote) : 0);
    };
    const auto readBatch = [&](std::vector<NoteRun>& runs) {
        qint64 read = 0;
        qint64 heapBytes = 0;
        // The token is looked at every few notes: every reader looking at it for each
        // note, they waited for its lock more than for anything else.
        constexpr int notesPerLook = 8;
        int sinceLook = 0;
        bool stop = false;
        for (const NoteRun& run : runs) {
            for (qsizetype i = run.begin; i < run.end; ++i) {
                PendingNote& note = (*run.notes)[size_t(i)];
                note.index = run.firstIndex + (i - run.begin);
                if (!stop && sinceLook++ % notesPerLook == 0)
                    stop = cancelled();
                readNote(rootFd.get(), note, textSink, stop, known);
                if (foldsNames) {
                    note.foldedTitle = CanonicalMatch::foldedUtf8(note.ref.title);
                    note.foldedPath = CanonicalMatch::foldedUtf8(note.ref.relativePath);
                    ++read;
                    const qint64 size = note.stamp.size;
                    if (size > 0 && size <= wholeNoteBytes && size < AllocatorArenas::mmapThreshold)
                        heapBytes += size;
                }
            }
        }
        if (foldsNames) {
            heapBytesRead.fetch_add(heapBytes, std::memory_order_relaxed);
            notesRead.fetch_add(read, std::memory_order_relaxed);
            expectWrites();
        }
    };
    // On a first open the readers start each other at once (as far as notesPerReader
    // lets them); a rescan mostly reads a few changed notes. A reading thread keeps nothing once it has nothing to read: the
    // next batch may be long in coming (three threads per two cores read).
    std::optional<ReadingQueue> reading;
    reading.emplace(readerPool(), readerPool()->maxThreadCount(), foldsNames, readBatch,
                    &VaultScanReading::releaseThreadBuffers, notesPerReader);
    const auto sendBatch = [&] {
        if (batch.empty())
            return;
        // Settled notes only: nothing to read.
        const bool toRead = batchNotes > 0;
        if (toRead && foldsNames)
            notesHandedOut.fetch_add(batchNotes, std::memory_order_relaxed);
        reading->push(std::move(batch), toRead);
        ++batchesSent;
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
            const qsizetype size = batchesSent < firstBatches ? qsizetype(firstBatchSize) : qsizetype(batchSize);
            const qsizetype end = qMin(count, begin + size - batchNotes);
            batch.push_back(NoteRun{folderNotes, begin, end, firstIndex + begin});
            if (ordersPaths) {
                for (qsizetype i = begin; i < end; ++i)
                    walkedPaths.push_back(&(*folderNotes)[size_t(i)].ref.relativePath);
            }
            batchNotes += end - begin;
            if (batchNotes >= size)
                sendBatch();
            begin = end;
        }
    };
    // The folders met and not entered yet, level by level.
    std::vector<Level> levels;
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
        // With no folder left to enter, here or above, these notes are the walk's last:
        // the readers of a first open are then as many as the whole vault calls for.
        if (foldsNames && level.folders.empty()
            && std::all_of(levels.cbegin(), levels.cend(), [](const Level& each) { return each.folders.empty(); }))
            reading->lastBatchesComing();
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
    // The listers end on their own while the last notes go to the readers: ended here,
    // one thread after the other, they held the last batch back by milliseconds on a
    // busy machine. They are joined once the readers are done.
    lister->stop();

    sendBatch();
    // The folders in order while the readers finish, each name put in its composed form
    // once, not at every comparison: a vault of thousands of folders named in other
    // scripts was sorted for several milliseconds while the notes waited to be published.
    TextRules::sortStandard(result.folders);
    // Each note's place in the result, by the walk's order: in the order of the relative
    // paths when that is worked out here.
    std::vector<qsizetype> places;
    std::shared_ptr<VaultTreeNode::Outline> outline;
    // The tree's outline from the paths in that order: only the sidebar needs it. Made on
    // a thread of the pool in a large vault while this one sizes the result's lists and
    // takes the readers' batches: made here, it ran past the last reader by tens of
    // milliseconds on 25,000 notes, with every core but this one idle and the notes
    // waiting to be published. The notes' titles and ids go into it as their batches
    // come back once it is made, so that the sidebar's first paint waits for little more
    // than the last batch.
    QFuture<std::shared_ptr<VaultTreeNode::Outline>> outlineMade;
    if (ordersPaths && !cancelled()) {
        std::vector<qsizetype> order =
            relativePathOrder(qsizetype(walkedPaths.size()),
                              [&walkedPaths](qsizetype i) -> const QString& { return *walkedPaths[size_t(i)]; });
        places.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k)
            places[size_t(order[k])] = qsizetype(k);
        auto makeOutline = [order = std::move(order), paths = std::move(walkedPaths), folders = result.folders] {
            return VaultTreeNode::outlineOf(
                qsizetype(order.size()), [&](qsizetype k) -> QStringView { return *paths[size_t(order[size_t(k)])]; },
                folders);
        };
        if (qsizetype(places.size()) < outlinedHere)
            outline = makeOutline();
        else
            outlineMade = QtConcurrent::run(QThreadPool::globalInstance(), std::move(makeOutline));
    }
    walkedPaths = {};
    // The result's lists are made while the readers finish: the walk has met every note
    // (unless it was stopped).
    const auto sizeLists = [&](qsizetype count) {
        AllocatorArenas::resizePresent(result.refs, size_t(count));
        AllocatorArenas::resizePresent(result.stamps, size_t(count));
        AllocatorArenas::resizePresent(result.knownIndex, size_t(count));
        AllocatorArenas::resizePresent(result.rawPathKeys, size_t(count));
        if (foldsNames)
            AllocatorArenas::resizePresent(result.searchEntries, size_t(count));
    };
    sizeLists(notes);
    // The notes of the runs, in order, go to the result on several threads.
    std::vector<NoteRun> runs;
    std::vector<qsizetype> runStarts; // each run's first place in the result
    qsizetype collected = 0;
    size_t runsNamed = 0; // the runs whose notes are in the outline
    const auto nameRuns = [&] {
        if (!outline)
            return;
        for (; runsNamed < runs.size(); ++runsNamed) {
            const NoteRun& run = runs[runsNamed];
            const qsizetype start = runStarts[runsNamed];
            if (start + (run.end - run.begin) > qsizetype(places.size()))
                continue;
            // Their names are final: the outline puts each folder whose notes are all
            // named in order while the rest are read.
            for (qsizetype i = run.begin; i < run.end; ++i) {
                const VaultNoteRef& ref = (*run.notes)[size_t(i)].ref;
                VaultTreeNode::nameInOutline(*outline, places[size_t(start + (i - run.begin))], ref.title, ref.noteId);
            }
        }
    };
    for (size_t taken = 0, batches = reading->size(); taken < batches; ++taken) {
        // While it waits, this thread reads what no reader has taken yet.
        for (NoteRun& run : reading->takeNext()) {
            runStarts.push_back(collected);
            collected += run.end - run.begin;
            runs.push_back(std::move(run));
        }
        if (!outline && outlineMade.isValid() && outlineMade.isFinished())
            outline = outlineMade.result();
        nameRuns();
    }
    reading.reset();
    lister.reset();
    AllocatorArenas::expectWrites(0);
    if (outlineMade.isValid() && !outline) {
        outline = waitingForPool([&outlineMade] { return outlineMade.result(); });
        nameRuns();
    }
    if (qsizetype(places.size()) != collected) {
        places.clear();
        outline.reset();
    }
    result.treeOutline = std::move(outline);
    const auto placeOf = [&places](size_t walked) { return places.empty() ? walked : size_t(places[walked]); };
    if (collected != notes)
        sizeLists(collected);
    std::atomic<bool> unread = false;
    std::vector<size_t> runNumbers(runs.size());
    std::iota(runNumbers.begin(), runNumbers.end(), size_t(0));
    VaultNoteRef* const refs = result.refs.data();
    SearchIndex::IndexEntry* const searchEntries = result.searchEntries.data();
    const auto place = [&](size_t r) {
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
                searchEntries[k] = {note.linked ? QFile::decodeName(note.path) : refs[k].absolutePath,
                                    std::move(note.foldedTitle), std::move(note.foldedPath)};
            }
        }
    };
    // A few thousand notes take this thread well under a millisecond, less than the
    // pool's threads took to be started or woken for them on a busy machine.
    if (collected < placedHere)
        std::for_each(runNumbers.begin(), runNumbers.end(), place);
    else
        waitingForPool([&] { QtConcurrent::blockingMap(runNumbers, place); });
    PassedOver unreadNotes;
    if (unread.load()) {
        for (size_t r = 0; r < runs.size(); ++r) {
            for (qsizetype i = runs[r].begin; i < runs[r].end; ++i) {
                if (const int error = (*runs[r].notes)[size_t(i)].readError; error != 0)
                    unreadNotes.add(refs[placeOf(size_t(runStarts[r] + (i - runs[r].begin)))].absolutePath, error);
            }
        }
    }
    // What the readers left of the notes goes on a thread of the pool: freed here, list
    // by list, it held the notes' publishing for milliseconds in a vault of thousands of
    // folders.
    QThreadPool::globalInstance()->start([left = std::make_shared<std::vector<NoteRun>>(std::move(runs))] {});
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
    result.cancelled = cancelled();
    return result;
}
