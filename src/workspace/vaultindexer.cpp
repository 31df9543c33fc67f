#include "vaultindexer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <utility>
#include <vector>

#include "settings/appsettings.h"
#include "sharedtask.h"
#include "vault/allocatorarenas.h"
#include "vault/canonicalmatch.h"
#include "vault/indexednotetext.h"
#include "vault/vaultscanservice.h"
#include "workspacelog.h"

namespace {

QSet<QString> skipFolderSet()
{
    const QStringList& names = AppSettings::shared().vaultScanSkipFolders();
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

// Carries the build's progress from the scanning thread to the main thread. However
// often the scan reports, at most one update waits in the main thread's queue, it
// publishes the latest count, and the next is shown no sooner than progressInterval
// later (a scan reports every note; the main thread need not wake for each).
struct VaultIndexer::ProgressRelay {
    static constexpr int progressInterval = 40; // milliseconds
    std::atomic<qint64> current{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> posted{false};
    // What the main thread showed last.
    qint64 shownCurrent = -1;
    qint64 shownTotal = -1;
};

namespace {

// What a pass left out of the index, gathered on its reading threads and logged once
// when it ends: notes larger than the index reads of a note, and notes whose links name
// more distinct targets than the index keeps.
class LeftOut {
public:
    void noteCut(const QString& path, qint64 size) { add(m_cut, path, size); }
    void targetsLeftOut(const QString& path, qsizetype count) { add(m_targets, path, count); }

    void report(const QString& vaultPath) const
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_cut.isEmpty())
            qCWarning(lcWorkspace).noquote()
                << "Indexing" << vaultPath + u':' << m_cut.size() << "notes are larger than the"
                << QString::number(IndexedNoteText::maxBytes / (1024 * 1024)) + QStringLiteral(" MiB")
                << "the index reads of a note; search and backlinks see only that much of them:"
                << listed(m_cut, [](qint64 size) {
                       return QString::number(double(size) / (1024 * 1024), 'f', 1) + QStringLiteral(" MiB");
                   });
        if (!m_targets.isEmpty())
            qCWarning(lcWorkspace).noquote()
                << "Indexing" << vaultPath + u':' << m_targets.size() << "notes link to more than"
                << BacklinkIndex::maxTargetsPerNote
                << "distinct targets; their links to further targets are left out of the backlinks:"
                << listed(m_targets, [](qint64 count) { return QString::number(count) + QStringLiteral(" left out"); });
    }

private:
    using Notes = QList<std::pair<QString, qint64>>;

    void add(Notes& notes, const QString& path, qint64 amount)
    {
        const QMutexLocker lock(&m_mutex);
        notes.append({path, amount});
    }

    // The notes with the largest amounts first, a few of them by name.
    template <typename Describe>
    static QString listed(Notes notes, Describe describe)
    {
        constexpr qsizetype named = 5;
        std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList parts;
        for (qsizetype i = 0; i < notes.size() && i < named; ++i)
            parts << notes[i].first + QStringLiteral(" (") + describe(notes[i].second) + u')';
        if (notes.size() > named)
            parts << QStringLiteral("and %1 more").arg(notes.size() - named);
        return parts.join(QStringLiteral(", "));
    }

    mutable QMutex m_mutex;
    Notes m_cut;
    Notes m_targets;
};

using NoteLinksPointer = std::shared_ptr<const BacklinkIndex::NoteLinks>;

// The links of a note, held for the index; the notes without any (most notes of many
// vaults) share one empty list.
NoteLinksPointer held(BacklinkIndex::NoteLinks links, const QString& path, LeftOut& leftOut)
{
    if (links.targetsLeftOut > 0)
        leftOut.targetsLeftOut(path, links.targetsLeftOut);
    if (links.links.empty() && links.targetsLeftOut == 0) {
        static const NoteLinksPointer none = std::make_shared<const BacklinkIndex::NoteLinks>();
        return none;
    }
    return std::make_shared<const BacklinkIndex::NoteLinks>(std::move(links));
}

// The links of a note's text; a note without valid UTF-8 has none. The links keep the
// search's folded text rather than a copy of their own where they can.
NoteLinksPointer linksOf(const QString& path, QByteArray bytes, bool valid, const QByteArray& folded, LeftOut& leftOut)
{
    return held(valid ? BacklinkIndex::NoteLinks::of(std::move(bytes), folded) : BacklinkIndex::NoteLinks{}, path,
                leftOut);
}

// The links of the notes that the scan read, by their place in the scan's list, made on
// its reading threads and gathered once it ends; spread over a few shards by the reading
// thread, so that the readers seldom wait for each other (by the note's place, readers
// at neighbouring notes met at the same shard). The texts for the search cache are
// gathered there as well and cached a few dozen at a time (the cache has one lock for
// all).
struct ScannedLinks {
    struct Shard {
        QMutex mutex;
        std::vector<std::pair<qsizetype, NoteLinksPointer>> links;
        std::vector<std::pair<qsizetype, QByteArray>> texts; // as cached, for the text index
        std::vector<SearchIndex::ReadBody> bodies;
    };
    static constexpr size_t shards = 16;
    static constexpr size_t bodiesAtOnce = 32;
    // A number of the calling thread's own, given out in the order the threads first ask.
    static size_t threadSlot()
    {
        static std::atomic<size_t> given = 0;
        thread_local const size_t slot = given.fetch_add(1, std::memory_order_relaxed);
        return slot;
    }
    std::array<Shard, shards> shard;
    // The texts are kept for the text index only while they all fit in the search cache
    // at once: past that it evicts some, and the build looks every text up anyway.
    std::atomic<qint64> textBytes = 0;
    std::atomic<bool> textsDropped = false;

    // Caches the texts gathered so far, on a thread of the search index, done when the
    // future is.
    QFuture<void> storeBodies(SearchIndex& searchIndex)
    {
        std::vector<SearchIndex::ReadBody> bodies;
        for (Shard& each : shard) {
            const QMutexLocker lock(&each.mutex);
            if (each.bodies.size() > bodies.size())
                bodies.swap(each.bodies); // the longer list is taken whole, the shorter moved
            bodies.insert(bodies.end(), std::make_move_iterator(each.bodies.begin()),
                          std::make_move_iterator(each.bodies.end()));
            each.bodies.clear();
        }
        return searchIndex.storeBodiesSoon(std::move(bodies));
    }
};

VaultScanService::NoteTextSink textSink(const std::shared_ptr<ScannedLinks>& scanned, SearchIndex* searchIndex,
                                        const std::shared_ptr<LeftOut>& leftOut)
{
    return [scanned, searchIndex, leftOut](qsizetype index, const VaultNoteRef& ref,
                                           const SearchIndex::FileStamp& stamp, QByteArray bytes) {
        // Cached if nothing is invalidated from here until it is stored, or else if its
        // file is still the one read.
        const quint64 epoch = searchIndex->cacheEpoch();
        // Folded and checked in one pass; a note without valid UTF-8 has an empty text.
        std::optional<QByteArray> strict = CanonicalMatch::foldedValidUtf8(bytes);
        const bool valid = strict.has_value();
        QByteArray folded = valid ? std::move(*strict) : CanonicalMatch::foldedUtf8(QByteArrayView());
        AllocatorArenas::populateAhead(folded.constData() + folded.capacity(), 128 * 1024);
        NoteLinksPointer links = linksOf(ref.absolutePath, std::move(bytes), valid, folded, *leftOut);
        bool keepText = !scanned->textsDropped.load(std::memory_order_relaxed);
        if (keepText
            && scanned->textBytes.fetch_add(folded.size(), std::memory_order_relaxed) + folded.size()
                > searchIndex->bodyCacheCapacity()) {
            scanned->textsDropped.store(true, std::memory_order_relaxed);
            keepText = false;
        }
        ScannedLinks::Shard& shard = scanned->shard[ScannedLinks::threadSlot() % ScannedLinks::shards];
        std::vector<SearchIndex::ReadBody> full;
        {
            const QMutexLocker lock(&shard.mutex);
            shard.links.emplace_back(index, std::move(links));
            if (keepText)
                shard.texts.emplace_back(index, folded);
            shard.bodies.push_back({ref.absolutePath, stamp, std::move(folded), epoch});
            // Tried at every bodiesAtOnce texts the shard holds, not at every text past them.
            if (shard.bodies.size() % ScannedLinks::bodiesAtOnce == 0)
                full.swap(shard.bodies);
        }
        // Cached now only if no other reader is caching: the readers waited for each
        // other at the cache's lock for longer than they took to read. What is left goes
        // with the next or, at the end, while the index is made. Put back, the list takes
        // the few texts that came meanwhile and its place again: moved back one by one into
        // an empty list, the texts of a busy cache were moved and their list regrown at
        // every try, for each note.
        if (!full.empty() && !searchIndex->storeBodiesIfFree(full)) {
            const QMutexLocker lock(&shard.mutex);
            full.insert(full.end(), std::make_move_iterator(shard.bodies.begin()),
                        std::make_move_iterator(shard.bodies.end()));
            shard.bodies.swap(full);
        }
        return valid;
    };
}

bool isAtOrBelow(const QString& path, const QStringList& changedPaths)
{
    return std::any_of(changedPaths.cbegin(), changedPaths.cend(), [&path](const QString& changed) {
        return path.startsWith(changed)
            && (path.size() == changed.size() || path[changed.size()] == u'/' || changed.endsWith(u'/'));
    });
}

// The index of the notes the scan found: what previous knew of the notes the scan kept
// unread, the links the scan's readers made, and every other note read now.
VaultIndexer::Index prepareIndex(VaultScanResult scan, ScannedLinks& scanned,
                                 const std::shared_ptr<const VaultIndexer::Index>& previous,
                                 const QStringList& changedPaths, const std::shared_ptr<CancelToken>& token,
                                 SearchIndex* searchIndex, const SearchIndex::CacheMarks& cacheBefore, LeftOut& leftOut)
{
    VaultIndexer::Index prepared;
    // Whether the readers' texts are the ones cached: nothing was invalidated and nothing
    // left the cache since the reading began. (The text index build looks again: so
    // storing the last of them meanwhile is seen.)
    const bool cacheAsRead = searchIndex->cacheMarks() == cacheBefore;
    // The texts the readers left are cached on the search index's pool while the index
    // is made and handed over (waiting for them held the notes back for a millisecond or
    // more); a text index build that looks texts up in the cache waits for them.
    scanned.storeBodies(*searchIndex);
    if (scan.cancelled || token->isCancelled()) {
        scan.cancelled = true;
        prepared.scan = std::move(scan);
        return prepared;
    }
    const qsizetype count = scan.refs.size();
    // On a first open the scan has put the notes in the order of their paths already.
    const bool inPathOrder = qsizetype(scan.walkPlaces.size()) == count;
    // In the scan's order of refs; that is the backlink index's own list when the notes
    // are in the order of their paths already.
    BacklinkIndex::LinkCache linkList;
    AllocatorArenas::resizePresent(linkList, size_t(count));
    NoteLinksPointer* const links = linkList.data(); // no one shares the list
    // The texts the readers cached, by the scan's number of each note: put in order by the
    // text index build, on its own thread, not here while the notes wait.
    std::vector<std::vector<std::pair<qsizetype, QByteArray>>> scannedTexts;
    {
        for (ScannedLinks::Shard& shard : scanned.shard) {
            const QMutexLocker lock(&shard.mutex);
            for (auto& [index, noteLinks] : shard.links)
                links[inPathOrder ? size_t(scan.walkPlaces[size_t(index)]) : size_t(index)] = std::move(noteLinks);
            shard.links.clear();
            scannedTexts.push_back(std::exchange(shard.texts, {}));
        }
    }

    // The notes the scan kept unread keep their links unless someone said they changed.
    // (A text that left the search cache meanwhile is read again by the search itself.)
    const BacklinkIndex::LinkCache previousLinks =
        previous && previous->backlinkIndex ? previous->backlinkIndex->links() : BacklinkIndex::LinkCache();
    bool allKept = previous && previous->known && count == previous->known->refs.size()
        && scan.folders == previous->scan.folders && scan.capReached == previous->scan.capReached;
    // The scan keeps a known note unread only when its file has the stamp that the known
    // notes hold for it, and each note's links were taken at the stamp held for it (a
    // note whose file could not be examined has links taken at none): so the links of a
    // note kept unread are current without a look at them.
    const std::vector<SearchIndex::FileStamp>* const knownStamps =
        previous && previous->known ? &previous->known->stamps : nullptr;
    std::vector<qsizetype> toRead;
    std::vector<char> rename(static_cast<size_t>(count), 0); // kept unread by the scan, to be read after all
    std::vector<char> kept(static_cast<size_t>(count), 0); // takes its links from previous
    for (qsizetype i = 0; i < count; ++i) {
        const qint32 known = scan.knownIndex[size_t(i)];
        if (known >= 0) {
            const VaultNoteRef& note = std::as_const(scan.refs)[i];
            const SearchIndex::FileStamp& stamp = scan.stamps[size_t(i)];
            if (knownStamps && known < previousLinks.size() && previousLinks[known]
                && size_t(known) < knownStamps->size() && (*knownStamps)[size_t(known)] == stamp
                && (changedPaths.isEmpty() || !isAtOrBelow(note.absolutePath, changedPaths))) {
                kept[size_t(i)] = 1;
                continue;
            }
            rename[size_t(i)] = 1;
        }
        allKept = false;
        if (!links[size_t(i)])
            toRead.push_back(i);
    }
    if (allKept) {
        // Nothing changed: the lists of the index the pass started from stand.
        prepared = *previous;
        prepared.unchanged = true;
        return prepared;
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (kept[size_t(i)])
            links[size_t(i)] = previousLinks[scan.knownIndex[size_t(i)]];
    }

    // Read each note that the scan did not hand over (larger than it reads whole, or
    // kept unread but no longer cached), in parallel; each changes only its own
    // reference, in a list that no one shares.
    scan.refs.detach();
    // One search entry per note, when the scan made them.
    SearchIndex::IndexEntry* const scanEntries =
        scan.searchEntries.size() == scan.refs.size() && !scan.searchEntries.isEmpty() ? scan.searchEntries.data()
                                                                                       : nullptr;
    // Most first opens read every note in the scan: with nothing to read, the pool is
    // left alone (handing this thread's place back starts a thread for whatever is
    // queued there, a millisecond or more on some machines).
    if (!toRead.empty())
        waitingForPool([&] {
            QtConcurrent::blockingMap(toRead, [&](qsizetype i) {
                if (token->isCancelled())
                    return;
                VaultNoteRef& note = scan.refs[i];
                const QString& path = note.absolutePath;
                const std::optional<SearchIndex::FileStamp> stamp = SearchIndex::FileStamp::of(path);
                scan.stamps[size_t(i)] = stamp.value_or(SearchIndex::FileStamp{0, -1});
                if (rename[size_t(i)]) {
                    // Named afresh as well: the scan kept the names of the file it did not read.
                    const VaultNoteRef named = VaultScanService::noteRef(path, note.relativePath);
                    note.noteId = named.noteId;
                    note.title = named.title;
                    if (scanEntries)
                        scanEntries[i].foldedTitle = CanonicalMatch::foldedUtf8(note.title);
                }
                // Only as much of a note as the index keeps is read.
                std::optional<QString> text;
                if (auto read = IndexedNoteText::read(path)) {
                    text = std::move(read->text);
                    if (read->cut)
                        leftOut.noteCut(path, read->fileSize);
                } else {
                    qCWarning(lcWorkspace).noquote()
                        << "Could not read the note" << path + u':' << read.error().message << "- indexed without text";
                }
                const SearchIndex::FileStamp fileStamp = stamp.value_or(SearchIndex::FileStamp{});
                searchIndex->storeBody(path, fileStamp, text ? QStringView(*text) : QStringView());
                links[size_t(i)] =
                    held(text ? BacklinkIndex::NoteLinks::of(*text) : BacklinkIndex::NoteLinks{}, path, leftOut);
            });
        });
    if (token->isCancelled()) {
        scan.cancelled = true;
        prepared.scan = std::move(scan);
        return prepared;
    }

    // Sorted by relative path, each note with its links and stamp.
    QList<VaultNoteRef> refs;
    BacklinkIndex::LinkCache sortedLinks;
    auto known = std::make_shared<VaultScanService::KnownNotes>();
    const bool rawPathsKnown = qsizetype(scan.rawPathKeys.size()) == count;
    std::vector<quint64> rawPathKeys;
    const bool namesFolded = scan.searchEntries.size() == count;
    QList<SearchIndex::IndexEntry> entries;
    if (inPathOrder) {
        // In that order already: the lists are taken over as they are.
        refs = std::move(scan.refs);
        sortedLinks = std::move(linkList);
        known->stamps = std::move(scan.stamps);
        if (rawPathsKnown)
            rawPathKeys = std::move(scan.rawPathKeys);
        if (namesFolded)
            entries = std::move(scan.searchEntries);
    } else {
        // The tree's outline was of the scan's order.
        scan.treeOutline.reset();
        const std::vector<qsizetype> order = VaultScanService::relativePathOrder(
            count, [&scan](qsizetype i) -> const QString& { return std::as_const(scan.refs)[i].relativePath; });
        // Each note's reference, links and stamp move to their place in that order, on
        // several threads.
        AllocatorArenas::resizePresent(refs, size_t(count));
        AllocatorArenas::resizePresent(sortedLinks, size_t(count));
        AllocatorArenas::resizePresent(known->stamps, size_t(count));
        AllocatorArenas::resizePresent(rawPathKeys, rawPathsKnown ? size_t(count) : 0);
        AllocatorArenas::resizePresent(entries, namesFolded ? size_t(count) : 0);
        SearchIndex::IndexEntry* const sortedEntries = entries.data();
        SearchIndex::IndexEntry* const walkedEntries = scan.searchEntries.data(); // no one shares it
        VaultNoteRef* const sortedRefs = refs.data();
        VaultNoteRef* const walked = scan.refs.data(); // no one shares it
        NoteLinksPointer* const sortedLinksTo = sortedLinks.data();
        constexpr qsizetype chunk = 512;
        std::vector<qsizetype> starts;
        for (qsizetype start = 0; start < count; start += chunk)
            starts.push_back(start);
        waitingForPool([&] {
            QtConcurrent::blockingMap(starts, [&](qsizetype start) {
                for (qsizetype k = start; k < qMin(count, start + chunk); ++k) {
                    const auto i = size_t(order[size_t(k)]);
                    sortedRefs[k] = std::move(walked[i]);
                    sortedLinksTo[k] = std::move(links[i]);
                    known->stamps[size_t(k)] = scan.stamps[i];
                    if (rawPathsKnown)
                        rawPathKeys[size_t(k)] = scan.rawPathKeys[i];
                    if (namesFolded)
                        sortedEntries[k] = std::move(walkedEntries[i]);
                }
            });
        });
    }
    // On a first open the text index build takes the texts the readers cached in the
    // order of the entries: every note's but a linked one's, whose entry keys its text by
    // the path the link leads to.
    std::shared_ptr<SearchIndex::ScannedTexts> texts;
    if (inPathOrder && !scanned.textsDropped.load() && cacheAsRead) {
        texts = std::make_shared<SearchIndex::ScannedTexts>();
        texts->before = cacheBefore;
        texts->inEntryOrder = [count, places = std::move(scan.walkPlaces), byShard = std::move(scannedTexts),
                               linkedNotes = scan.linkedNotes,
                               refs = scan.linkedNotes.isEmpty() ? QList<VaultNoteRef>() : refs]() mutable {
            std::vector<QByteArray> folded(static_cast<size_t>(count));
            for (auto& shard : byShard) {
                for (auto& [index, text] : shard)
                    folded[size_t(places[size_t(index)])] = std::move(text);
            }
            if (!linkedNotes.isEmpty()) {
                for (qsizetype k = 0; k < count; ++k) {
                    if (linkedNotes.contains(refs[k].absolutePath))
                        folded[size_t(k)] = QByteArray();
                }
            }
            // Called once: what it was made from goes now, not when the build is done.
            places = {};
            byShard = {};
            linkedNotes = {};
            refs = {};
            return folded;
        };
    }
    scan.walkPlaces = {};
    scan.rawPathKeys = {};
    scan.searchEntries = {};
    // The search entries share the sorted references.
    SearchIndex::Entries searchEntries =
        SearchIndex::prepareScannedEntries(refs, scan.linkedNotes, std::move(entries), std::move(texts));
    scan.refs = refs;
    // The lists beside refs were the pass's own: the stamps are the known notes' now.
    scan.stamps = {};
    scan.knownIndex.clear();
    known->refs = refs;

    // The lookup that only the next pass needs is made meanwhile; that pass waits for it.
    prepared.knownLookup = SharedTask::start([known, rawPathKeys = std::move(rawPathKeys)] {
        known->byRawPath.reserve(known->refs.size());
        for (qsizetype i = 0; i < known->refs.size(); ++i)
            known->byRawPath.insert(rawPathKeys.empty() ? VaultScanService::KnownNotes::rawPathKey(
                                        QFile::encodeName(known->refs[i].relativePath))
                                                        : rawPathKeys[size_t(i)],
                                    i);
    });
    prepared.backlinkIndex = std::make_shared<const BacklinkIndex>(refs, std::move(sortedLinks));
    prepared.searchEntries = std::move(searchEntries);
    prepared.known = std::move(known);
    prepared.scan = std::move(scan);
    return prepared;
}

// One pass: the scan, then the reading of the notes it did not hand over.
VaultIndexer::Index runPass(const VaultDescriptor& vault, qint64 cap, const QSet<QString>& skipFolders,
                            const VaultScanService::Progress& progress, const std::shared_ptr<CancelToken>& token,
                            const std::shared_ptr<const VaultIndexer::Index>& previous, const QStringList& changedPaths,
                            SearchIndex* searchIndex)
{
    if (previous && previous->knownLookup)
        previous->knownLookup->runOrWait();
    const auto scanned = std::make_shared<ScannedLinks>();
    const auto leftOut = std::make_shared<LeftOut>();
    // Before the first note is read: the text index build takes the texts the scan
    // cached only while the cache has not changed since.
    const SearchIndex::CacheMarks cacheBefore = searchIndex->cacheMarks();
    // On this thread: the pass would only wait for it, and a task of its own would start
    // only once a thread of the pool got round to it.
    VaultScanResult scan = VaultScanService::shared().scanHere(
        vault, cap, skipFolders, progress, token, textSink(scanned, searchIndex, leftOut),
        previous && previous->known ? previous->known.get() : nullptr);
    // The notes are read: the heaps have grown to what an index of this vault needs.
    // What the reading threads used for a while and freed goes back to the system while
    // the index is made, rather than staying resident beside what comes next (the
    // sidebar's tree, the link lookup and the text index), on a thread of its own. After a
    // first build's reading, narrowing the heaps gives back what lay free past their tops
    // already, and a whole trim would hold the allocator's locks while the index is made:
    // every allocation meanwhile waits, tens of milliseconds on a busy machine.
    AllocatorArenas::narrowHeapsSoon();
    VaultIndexer::Index index =
        prepareIndex(std::move(scan), *scanned, previous, changedPaths, token, searchIndex, cacheBefore, *leftOut);

    // The sidebar's first paint waits for the tree's shape: an outline in which the scan
    // named every note holds it made already, and otherwise it is under way before the
    // notes are published.
    if (!index.scan.cancelled && index.scan.treeOutline)
        index.treeShape =
            VaultTreeShape::start(index.scan.refs, index.scan.folders, std::exchange(index.scan.treeOutline, {}));
    if (!index.scan.cancelled)
        leftOut->report(vault.path);
    return index;
}

} // namespace

VaultIndexer::VaultIndexer(SearchIndex& searchIndex, QObject* parent)
    : QObject(parent)
    , m_searchIndex(searchIndex)
{
}

VaultIndexer::~VaultIndexer()
{
    // Every pass of this window stops at its next entry; waiting for them keeps their
    // reading threads away from the search index once the window is gone. A pass that
    // has not started yet runs here, at once cancelled.
    for (const Pass& pass : std::as_const(m_passes))
        pass.token->cancel();
    for (Pass& pass : m_passes)
        pass.future.waitForFinished();
    // The watchers go with this object, and with them any result not yet handed over.
}

QFuture<void> VaultIndexer::start(const VaultDescriptor& vault, std::shared_ptr<const Index> previous,
                                  const QStringList& changedPaths, const std::shared_ptr<CancelToken>& token,
                                  ProgressHandler onProgress, ResultHandler onResult)
{
    const quint64 number = ++m_passCounter;
    const qint64 cap = AppSettings::shared().vaultScanFileCap();
    const QSet<QString> skipFolders = skipFolderSet();

    VaultScanService::Progress progress;
    if (onProgress) {
        const auto relay = std::make_shared<ProgressRelay>();
        const auto self = std::make_shared<const QPointer<VaultIndexer>>(this);
        progress = [relay, self, number](qint64 current, qint64 total) {
            relay->current.store(current);
            relay->total.store(total);
            if (relay->posted.exchange(true))
                return;
            // The pointer is looked at on the main thread only, where this object dies.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [relay, self, number] {
                    if (VaultIndexer* indexer = self->data())
                        indexer->showProgress(number, relay);
                },
                Qt::QueuedConnection);
        };
    }

    SearchIndex* const searchIndex = &m_searchIndex;
    const QFuture<Index> future = QtConcurrent::run([vault, cap, skipFolders, progress = std::move(progress), token,
                                                     previous = std::move(previous), changedPaths, searchIndex] {
        return runPass(vault, cap, skipFolders, progress, token, previous, changedPaths, searchIndex);
    });

    auto* const watcher = new QFutureWatcher<Index>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, number, onResult = std::move(onResult)] {
        m_passes.remove(number);
        watcher->deleteLater();
        QFuture<Index> done = watcher->future();
        Index index;
        // Taken rather than copied: the future would keep a copy of the index, the tree's
        // outline with it, for as long as it lasts.
        if (done.resultCount() > 0 && done.isValid())
            index = done.takeResult();
        else
            index.scan.cancelled = true; // the future was cancelled: no result
        onResult(std::move(index));
    });
    m_passes.insert(number, Pass{token, future, std::move(onProgress)});
    watcher->setFuture(future);
    return QFuture<void>(future);
}

void VaultIndexer::showProgress(quint64 pass, const std::shared_ptr<ProgressRelay>& relay)
{
    // The update stays posted while one is shown and for progressInterval after it; the
    // scan's reports meanwhile only leave their counts, which the timer then shows.
    while (true) {
        const qint64 current = relay->current.load();
        const qint64 total = relay->total.load();
        if (current != relay->shownCurrent || total != relay->shownTotal) {
            relay->shownCurrent = current;
            relay->shownTotal = total;
            reportProgress(pass, current, total);
            if (m_passes.contains(pass)) {
                QTimer::singleShot(ProgressRelay::progressInterval, this,
                                   [this, pass, relay] { showProgress(pass, relay); });
                return;
            }
        }
        relay->posted.store(false);
        // A count left after the look above and before the release is shown now.
        if (relay->current.load() == relay->shownCurrent && relay->total.load() == relay->shownTotal)
            return;
        if (relay->posted.exchange(true))
            return; // the scan posted it
    }
}

void VaultIndexer::reportProgress(quint64 pass, qint64 current, qint64 total)
{
    const auto running = m_passes.constFind(pass);
    if (running != m_passes.cend() && running->onProgress)
        running->onProgress(IndexBuildProgress{current, total, false});
}
