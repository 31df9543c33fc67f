// The index build of the indexed vault mode, the index reload, and the note-sync
// record: the parts of WorkspaceViewModel that scan the whole vault.

#include "workspaceviewmodel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

#include "documents/safefilereader.h"
#include "documents/utf8text.h"
#include "foundation/keyvaluestore.h"
#include "foundation/orderedjson.h"
#include "settings/appsettings.h"
#include "vault/vaultscanservice.h"

// What a scan and the reading of every note give, ready to be published.
struct WorkspaceViewModel::PreparedIndex {
    VaultScanResult scan; // notes sorted by relative path
    SearchIndex::Entries searchEntries;
    std::shared_ptr<const BacklinkIndex> backlinkIndex;
    BacklinkIndex::LinkCache linkCache;
};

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
                                                           const std::optional<QString>& text, SearchIndex& searchIndex)
{
    searchIndex.storeBody(path, stamp.value_or(SearchIndex::FileStamp{}), text ? QStringView(*text) : QStringView());
    auto links = std::make_shared<BacklinkIndex::NoteLinks>(text ? BacklinkIndex::NoteLinks::of(*text)
                                                                 : BacklinkIndex::NoteLinks{});
    links->stamp = stamp;
    return links;
}

// The links of the notes whose texts the scan handed over, gathered on its reading
// threads, so that the build does not read those files again.
struct ScannedLinks {
    QMutex mutex;
    BacklinkIndex::LinkCache links;
};

VaultScanService::NoteTextSink textSink(const std::shared_ptr<ScannedLinks>& scanned,
                                        const BacklinkIndex::LinkCache& previous, SearchIndex* searchIndex)
{
    return [scanned, previous, searchIndex](const VaultNoteRef& ref, const SearchIndex::FileStamp& stamp,
                                            const std::optional<QString>& text) {
        const QString& path = ref.absolutePath;
        if (knownLinks(previous, path, stamp, *searchIndex))
            return; // unchanged: the build keeps what it has
        auto links = indexText(path, stamp, text, *searchIndex);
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

} // namespace

WorkspaceViewModel::PreparedIndex WorkspaceViewModel::prepareIndex(VaultScanResult scan,
                                                                   const BacklinkIndex::LinkCache& previous,
                                                                   const std::shared_ptr<CancelToken>& token,
                                                                   SearchIndex* searchIndex)
{
    PreparedIndex prepared;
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
        std::optional<QString> text;
        if (auto contents = SafeFileReader::readRegularFile(path))
            text = Utf8Text::decode(contents->bytes);
        links[i] = indexText(path, stamp, text, *searchIndex);
    });
    if (token->isCancelled()) {
        scan.cancelled = true;
        prepared.scan = std::move(scan);
        return prepared;
    }

    // The search entries are made on another thread meanwhile.
    QFuture<SearchIndex::Entries> searchEntries = QtConcurrent::run(&SearchIndex::prepareEntries, notes);
    prepared.linkCache.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        prepared.linkCache.insert(notes[i].absolutePath, links[i]);
    prepared.backlinkIndex = std::make_shared<const BacklinkIndex>(notes, std::move(links));
    prepared.searchEntries = searchEntries.result();
    prepared.scan = std::move(scan);
    return prepared;
}

bool WorkspaceViewModel::showsIndexedVault(const QUuid& vaultId) const
{
    return m_activeVault && m_activeVault->id == vaultId
        && m_activeVault->enumerationMode == VaultEnumerationMode::indexedVault;
}

void WorkspaceViewModel::publishNotes(const PreparedIndex& prepared)
{
    m_backlinkIndex = prepared.backlinkIndex;
    m_noteLinkCache = prepared.linkCache;
    m_vaultNotes = prepared.scan.refs;
    m_backlinkIndexCurrent = true;
    emit vaultNotesChanged();
}

void WorkspaceViewModel::startIndexBuild()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::indexedVault)
        return;
    cancelIndexBuild();
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    m_indexBuildCancelToken = token;
    const qint64 cap = AppSettings::shared().vaultScanFileCap();
    const QSet<QString> skipFolders = skipFolderSet();
    setIndexBuildProgress(IndexBuildProgress{0, 0, false});

    // The build scans afresh, so a reload under way or asked for is covered by it.
    ++m_scanGeneration;
    m_reloadPending = false;
    if (m_reloadCancelToken)
        m_reloadCancelToken->cancel();

    const VaultDescriptor vault = *m_activeVault;
    const auto relay = std::make_shared<ProgressRelay>();
    const auto self = std::make_shared<const QPointer<WorkspaceViewModel>>(this);
    VaultScanService::Progress progress = [relay, self, token, vaultId = vault.id](qint64 current, qint64 total) {
        relay->current.store(current);
        relay->total.store(total);
        if (relay->posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [relay, self, token, vaultId] {
                relay->posted.store(false);
                WorkspaceViewModel* model = self->data();
                if (!model || model->m_indexBuildCancelToken != token || !model->showsIndexedVault(vaultId))
                    return;
                model->setIndexBuildProgress(IndexBuildProgress{relay->current.load(), relay->total.load(), false});
            },
            Qt::QueuedConnection);
    };

    SearchIndex* const searchIndex = &m_searchIndex;
    const auto scanned = std::make_shared<ScannedLinks>();
    m_indexBuildTask =
        VaultScanService::shared()
            .scan(vault, cap, skipFolders, std::move(progress), token,
                  textSink(scanned, m_noteLinkCache, searchIndex))
            .then(QtFuture::Launch::Async,
                  [token, previous = m_noteLinkCache, scanned, searchIndex](VaultScanResult scan) {
                      return prepareIndex(std::move(scan), withScannedLinks(previous, *scanned), token,
                                          searchIndex);
                  })
            .then(this, [this, token, vaultId = vault.id](const PreparedIndex& prepared) {
                if (m_indexBuildCancelToken != token) {
                    runPendingReload();
                    return; // a newer build replaced this one, or it was cancelled
                }
                if (prepared.scan.cancelled || !showsIndexedVault(vaultId)) {
                    m_indexBuildCancelToken.reset();
                    setIndexBuildProgress(std::nullopt);
                    runPendingReload();
                    return;
                }
                            publishNotes(prepared);
                setVaultFolders(prepared.scan.folders);
                setIndexBuildProgress(std::nullopt);
                m_indexBuildCancelToken.reset();
                if (prepared.scan.capReached)
                    setShowCapReachedDialog(true);
                m_searchIndex.enable(prepared.searchEntries);
                setBacklinks(resolveBacklinks());
                runPendingReload();
            });
}

void WorkspaceViewModel::cancelIndexBuild()
{
    if (m_indexBuildCancelToken)
        m_indexBuildCancelToken->cancel();
    m_indexBuildCancelToken.reset();
    if (m_indexBuildTask)
        m_indexBuildTask->cancel();
    m_indexBuildTask.reset();
    m_reloadPending = false;
    setIndexBuildProgress(std::nullopt);
}

void WorkspaceViewModel::reloadVaultIndex()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::indexedVault)
        return;
    if (m_indexBuildCancelToken || m_reloadRunning) {
        m_reloadPending = true; // one more rescan once the running one is done
        return;
    }
    startReload();
}

void WorkspaceViewModel::startReload()
{
    m_reloadRunning = true;
    const quint64 generation = ++m_scanGeneration;
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    m_reloadCancelToken = token;
    const VaultDescriptor vault = *m_activeVault;
    SearchIndex* const searchIndex = &m_searchIndex;
    const auto scanned = std::make_shared<ScannedLinks>();
    VaultScanService::shared()
        .scan(vault, AppSettings::shared().vaultScanFileCap(), skipFolderSet(), {}, token,
              textSink(scanned, m_noteLinkCache, searchIndex))
        .then(QtFuture::Launch::Async,
              [token, previous = m_noteLinkCache, scanned, searchIndex](VaultScanResult scan) {
                  return prepareIndex(std::move(scan), withScannedLinks(previous, *scanned), token, searchIndex);
              })
        .then(this, [this, generation, vaultId = vault.id](const PreparedIndex& prepared) {
            m_reloadRunning = false;
            m_reloadCancelToken.reset();
            // Only the latest rescan of the vault the window still shows publishes.
            if (generation == m_scanGeneration && showsIndexedVault(vaultId) && !prepared.scan.cancelled) {
                publishNotes(prepared);
                setVaultFolders(prepared.scan.folders);
                m_searchIndex.enable(prepared.searchEntries);
                setBacklinks(resolveBacklinks());
            }
            runPendingReload();
        });
}

void WorkspaceViewModel::runPendingReload()
{
    if (m_reloadPending && !m_reloadRunning && !m_indexBuildCancelToken) {
        m_reloadPending = false;
        reloadVaultIndex();
    }
}

// --- Note-sync record

std::optional<QString> WorkspaceViewModel::noteSyncRecordKey() const
{
    if (!m_activeVault)
        return std::nullopt;
    QString path = m_activeVault->path;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString key = noteSyncRecordKeyPrefix + path;
    const QString legacyKey = legacyNoteSyncRecordKeyPrefix + path;
    KeyValueStore& store = KeyValueStore::shared();
    if (!store.contains(key)) {
        if (const auto legacy = store.data(legacyKey))
            store.setData(key, *legacy);
    }
    return key;
}

void WorkspaceViewModel::loadNoteSyncRecord()
{
    NoteSyncRecord record;
    if (const auto key = noteSyncRecordKey()) {
        if (const auto data = KeyValueStore::shared().data(*key)) {
            const QJsonDocument document = QJsonDocument::fromJson(*data);
            const QJsonObject object = document.object();
            for (auto it = object.begin(); document.isObject() && it != object.end(); ++it) {
                if (!it.value().isDouble()) {
                    record.clear();
                    break;
                }
                record.insert(it.key(), Timestamp::fromUnixSeconds(it.value().toDouble()));
            }
        }
    }
    setNoteSyncRecord(record);
}

void WorkspaceViewModel::persistNoteSyncRecord()
{
    const auto key = noteSyncRecordKey();
    if (!key)
        return;
    QStringList ids = m_noteSyncRecord.keys();
    ids.sort();
    OrderedJson object = OrderedJson::object();
    for (const QString& id : std::as_const(ids))
        object.insert(id, OrderedJson(m_noteSyncRecord.value(id).unixSeconds()));
    if (const auto bytes = object.toJson())
        KeyValueStore::shared().setData(*key, *bytes);
}

void WorkspaceViewModel::recordSyncSuccess(const QList<VaultNoteRef>& notes)
{
    const Timestamp now = Timestamp::now();
    NoteSyncRecord record = m_noteSyncRecord;
    for (const VaultNoteRef& note : notes)
        record.insert(note.noteId, now);
    setNoteSyncRecord(record);
    persistNoteSyncRecord();
}
