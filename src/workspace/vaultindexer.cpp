#include "vaultindexer.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

#include "settings/appsettings.h"
#include "vault/indexednotetext.h"
#include "vault/vaultscanservice.h"
#include "workspacelog.h"

namespace {

// Unicode scalar order of two texts (UTF-16 order differs only where a surrogate pair
// meets a code unit from U+E000 up).
int compareScalars(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const auto rank = [](char16_t c) -> quint32 { return QChar::isSurrogate(c) ? c + 0x10000u : c; };
        return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Stable sort by relative path in the standard order: scalar values of the composed
// (NFC) forms, letter case kept.
void sortByRelativePath(QList<VaultNoteRef>& notes)
{
    QList<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        keyed.append({notes[i].relativePath.normalized(QString::NormalizationForm_C), i});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return compareScalars(x.first, y.first) < 0; });
    QList<VaultNoteRef> sorted;
    sorted.reserve(notes.size());
    for (const auto& entry : std::as_const(keyed))
        sorted.append(std::move(notes[entry.second]));
    notes = std::move(sorted);
}

QSet<QString> skipFolderSet()
{
    const QStringList& names = AppSettings::shared().vaultScanSkipFolders();
    return QSet<QString>(names.begin(), names.end());
}

// Carries the build's progress from the scanning thread to the main thread. However
// often the scan reports, at most one update waits in the main thread's queue, and it
// publishes the latest count.
struct ProgressRelay {
    std::atomic<qint64> current{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> posted{false};
};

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

// The links cached for the file at path when they are those of its text at stamp and
// that text is still in the search cache; else nothing.
std::shared_ptr<const BacklinkIndex::NoteLinks> knownLinks(const BacklinkIndex::LinkCache& known, const QString& path,
                                                           const SearchIndex::FileStamp& stamp,
                                                           const SearchIndex& searchIndex)
{
    const auto entry = known.constFind(path);
    if (entry != known.cend() && (*entry)->stamp == stamp && searchIndex.holdsBody(path, stamp))
        return *entry;
    return nullptr;
}

// Puts the text of the note file at path, read at stamp, into the search cache and
// gives its links; a note without a UTF-8 text has an empty text and no links.
std::shared_ptr<const BacklinkIndex::NoteLinks> indexText(const QString& path,
                                                          const std::optional<SearchIndex::FileStamp>& stamp,
                                                          const std::optional<QString>& text, SearchIndex& searchIndex,
                                                          LeftOut& leftOut)
{
    searchIndex.storeBody(path, stamp.value_or(SearchIndex::FileStamp{}), text ? QStringView(*text) : QStringView());
    auto links = std::make_shared<BacklinkIndex::NoteLinks>(text ? BacklinkIndex::NoteLinks::of(*text)
                                                                 : BacklinkIndex::NoteLinks{});
    links->stamp = stamp;
    if (links->targetsLeftOut > 0)
        leftOut.targetsLeftOut(path, links->targetsLeftOut);
    return links;
}

// The links of the notes whose texts the scan handed over, gathered on its reading
// threads, so that the build does not read those files again.
struct ScannedLinks {
    QMutex mutex;
    BacklinkIndex::LinkCache links;
};

VaultScanService::NoteTextSink textSink(const std::shared_ptr<ScannedLinks>& scanned,
                                        const BacklinkIndex::LinkCache& previous, SearchIndex* searchIndex,
                                        const std::shared_ptr<LeftOut>& leftOut)
{
    return [scanned, previous, searchIndex, leftOut](const VaultNoteRef& ref, const SearchIndex::FileStamp& stamp,
                                                     const std::optional<QString>& text) {
        const QString& path = ref.absolutePath;
        if (knownLinks(previous, path, stamp, *searchIndex))
            return; // unchanged: the build keeps what it has
        auto links = indexText(path, stamp, text, *searchIndex, *leftOut);
        const QMutexLocker lock(&scanned->mutex);
        scanned->links.insert(path, std::move(links));
    };
}

// The links known before the scan, with those that the scan gathered in their place.
BacklinkIndex::LinkCache withScannedLinks(const BacklinkIndex::LinkCache& previous, ScannedLinks& scanned)
{
    const QMutexLocker lock(&scanned.mutex);
    if (scanned.links.isEmpty())
        return previous;
    BacklinkIndex::LinkCache links = std::move(scanned.links);
    for (auto entry = previous.cbegin(); entry != previous.cend(); ++entry) {
        if (!links.contains(entry.key()))
            links.insert(entry.key(), entry.value());
    }
    return links;
}

// Runs wait, which blocks on work queued on the global pool, with this thread's place
// in the pool handed back meanwhile, so that the work waited for can run even when every
// thread of the pool is waiting like this one (several windows indexing at once).
template <class Wait>
auto waitingForPool(Wait wait)
{
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->releaseThread();
    const auto reserveAgain = qScopeGuard([pool] { pool->reserveThread(); });
    return wait();
}

// The index of the notes the scan found: the links of previous where they still hold,
// every other note read now.
VaultIndexer::Index prepareIndex(VaultScanResult scan, const BacklinkIndex::LinkCache& previous,
                                 const std::shared_ptr<CancelToken>& token, SearchIndex* searchIndex, LeftOut& leftOut)
{
    VaultIndexer::Index prepared;
    if (scan.cancelled || token->isCancelled()) {
        scan.cancelled = true;
        prepared.scan = std::move(scan);
        return prepared;
    }
    sortByRelativePath(scan.refs);

    // Read each note whose file changed since its links were last taken (or whose text
    // left the search cache), in parallel: its text goes into the search index's cache,
    // its links into the backlink index. The notes that the scan handed over are known
    // already, unless they changed since.
    const QList<VaultNoteRef>& notes = scan.refs;
    QList<std::shared_ptr<const BacklinkIndex::NoteLinks>> links(notes.size());
    std::vector<qsizetype> order(size_t(notes.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    waitingForPool([&] {
        QtConcurrent::blockingMap(order, [&](qsizetype i) {
            if (token->isCancelled())
                return;
            const QString& path = notes[i].absolutePath;
            const std::optional<SearchIndex::FileStamp> stamp = SearchIndex::FileStamp::of(path);
            if (stamp) {
                if (auto known = knownLinks(previous, path, *stamp, *searchIndex)) {
                    links[i] = std::move(known);
                    return;
                }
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
            links[i] = indexText(path, stamp, text, *searchIndex, leftOut);
        });
    });
    if (token->isCancelled()) {
        scan.cancelled = true;
        prepared.scan = std::move(scan);
        return prepared;
    }

    // The search entries are made on another thread meanwhile.
    QFuture<SearchIndex::Entries> searchEntries =
        QtConcurrent::run(&SearchIndex::prepareScannedEntries, notes, scan.linkedNotes);
    prepared.linkCache.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        prepared.linkCache.insert(notes[i].absolutePath, links[i]);
    prepared.backlinkIndex = std::make_shared<const BacklinkIndex>(notes, std::move(links));
    prepared.searchEntries = searchEntries.result();
    prepared.scan = std::move(scan);
    return prepared;
}

// One pass: the scan, then the reading of the notes it did not hand over.
VaultIndexer::Index runPass(const VaultDescriptor& vault, qint64 cap, const QSet<QString>& skipFolders,
                            const VaultScanService::Progress& progress, const std::shared_ptr<CancelToken>& token,
                            const BacklinkIndex::LinkCache& known, SearchIndex* searchIndex)
{
    const auto scanned = std::make_shared<ScannedLinks>();
    const auto leftOut = std::make_shared<LeftOut>();
    QFuture<VaultScanResult> scanning = VaultScanService::shared().scan(vault, cap, skipFolders, progress, token,
                                                                        textSink(scanned, known, searchIndex, leftOut));
    // The scan runs here when it has not started yet.
    VaultScanResult scan = waitingForPool([&] { return scanning.result(); });
    VaultIndexer::Index index =
        prepareIndex(std::move(scan), withScannedLinks(known, *scanned), token, searchIndex, *leftOut);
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

QFuture<void> VaultIndexer::start(const VaultDescriptor& vault, const BacklinkIndex::LinkCache& known,
                                  const std::shared_ptr<CancelToken>& token, ProgressHandler onProgress,
                                  ResultHandler onResult)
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
                    relay->posted.store(false);
                    if (VaultIndexer* indexer = self->data())
                        indexer->reportProgress(number, relay->current.load(), relay->total.load());
                },
                Qt::QueuedConnection);
        };
    }

    SearchIndex* const searchIndex = &m_searchIndex;
    const QFuture<Index> future =
        QtConcurrent::run([vault, cap, skipFolders, progress = std::move(progress), token, known, searchIndex] {
            return runPass(vault, cap, skipFolders, progress, token, known, searchIndex);
        });

    auto* const watcher = new QFutureWatcher<Index>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, number, onResult = std::move(onResult)] {
        m_passes.remove(number);
        watcher->deleteLater();
        const QFuture<Index> done = watcher->future();
        Index index;
        if (done.resultCount() > 0)
            index = done.result();
        else
            index.scan.cancelled = true; // the future was cancelled: no result
        onResult(std::move(index));
    });
    m_passes.insert(number, Pass{token, future, std::move(onProgress)});
    watcher->setFuture(future);
    return QFuture<void>(future);
}

void VaultIndexer::reportProgress(quint64 pass, qint64 current, qint64 total)
{
    const auto running = m_passes.constFind(pass);
    if (running != m_passes.cend() && running->onProgress)
        running->onProgress(IndexBuildProgress{current, total, false});
}
