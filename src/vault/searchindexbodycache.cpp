// The body cache of the search index: the notes' folded texts, each with the stamp of
// the file it was read from, stored by the index build and by queries, and dropped when a
// file changes (a save, a file-system event) or leaves the vault.

#include "searchindex.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QFile>
#include <QMutexLocker>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

#include "canonicalmatch.h"
#include "foundation/safepath.h"

namespace {

// What a cached text costs beyond its bytes: the key, the record and the cache's node.
constexpr qsizetype cacheOverheadBytes = 96;

} // namespace

SearchIndex::CachedBody::~CachedBody()
{
    if (owner)
        owner->bodyLeft(key);
}

std::optional<SearchIndex::FileStamp> SearchIndex::FileStamp::of(const QString& path)
{
    struct stat st { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec), qint64(st.st_size)};
}

bool SearchIndex::holdsBody(const QString& path, const FileStamp& stamp) const
{
    waitForStoring();
    const QMutexLocker lock(&m_cacheMutex);
    const CachedBody* cached = m_bodyCache.object(path);
    return cached && cached->stamp == stamp;
}

bool SearchIndex::isBodyCached(const QString& path) const
{
    waitForStoring();
    const QMutexLocker lock(&m_cacheMutex);
    return m_bodyCache.contains(path);
}

void SearchIndex::storeBody(const QString& path, const FileStamp& stamp, QStringView text)
{
    insertBody(path, stamp, CanonicalMatch::foldedUtf8(text));
}

QByteArray SearchIndex::storeBody(const QString& path, const FileStamp& stamp, QByteArrayView utf8)
{
    QByteArray folded = CanonicalMatch::foldedUtf8(utf8);
    insertBody(path, stamp, folded);
    return folded;
}

std::vector<std::unique_ptr<SearchIndex::CachedBody>> SearchIndex::recordsOf(std::vector<ReadBody>& bodies)
{
    std::vector<std::unique_ptr<CachedBody>> records;
    records.reserve(bodies.size());
    for (ReadBody& body : bodies)
        records.emplace_back(new CachedBody{body.stamp, std::move(body.folded), nullptr, body.path});
    return records;
}

void SearchIndex::storeBodies(std::vector<ReadBody>& bodies)
{
    std::vector<std::unique_ptr<CachedBody>> records = recordsOf(bodies);
    const QMutexLocker lock(&m_cacheMutex);
    insertRecords(bodies, records);
}

bool SearchIndex::storeBodiesIfFree(std::vector<ReadBody>& bodies)
{
    // The records are made only once the lock is had: a list that waits for a free
    // moment grows, and making its records for each try cost more than the wait.
    if (!m_cacheMutex.tryLock())
        return false;
    const auto unlock = qScopeGuard([this] { m_cacheMutex.unlock(); });
    std::vector<std::unique_ptr<CachedBody>> records = recordsOf(bodies);
    insertRecords(bodies, records);
    return true;
}

void SearchIndex::insertRecords(std::vector<ReadBody>& bodies, std::vector<std::unique_ptr<CachedBody>>& records)
{
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Something was invalidated since the text was read: it is kept only if its file
        // is still the one that was read (no invalidation can come while this holds the
        // lock, and any later one finds it cached).
        if (bodies[i].epoch != m_cacheEpoch && FileStamp::of(bodies[i].path) != bodies[i].stamp)
            continue;
        const qsizetype cost =
            records[i]->folded.size() + bodies[i].path.size() * qsizetype(sizeof(QChar)) + cacheOverheadBytes;
        records[i]->owner = this;
        m_bodyCache.insert(bodies[i].path, records[i].release(), cost);
    }
    bodies.clear();
}

QFuture<void> SearchIndex::storeBodiesSoon(std::vector<ReadBody> bodies)
{
    if (bodies.empty())
        return QtFuture::makeReadyFuture();
    // With every thread of the pool at work (a text index being built), here and now:
    // queued behind the build, the texts would hold up the caller for all of it.
    if (m_buildPool.activeThreadCount() >= m_buildPool.maxThreadCount()) {
        storeBodies(bodies);
        return QtFuture::makeReadyFuture();
    }
    // The index waits for its pool before it goes. A few dozen at a time, so that no one
    // waits long for the cache's lock meanwhile.
    QFuture<void> storing =
        QtConcurrent::run(&m_buildPool, [this, held = std::make_shared<std::vector<ReadBody>>(std::move(bodies))] {
            constexpr size_t atOnce = 32;
            for (size_t from = 0; from < held->size(); from += atOnce) {
                std::vector<ReadBody> some(
                    std::make_move_iterator(held->begin() + ptrdiff_t(from)),
                    std::make_move_iterator(held->begin() + ptrdiff_t(std::min(held->size(), from + atOnce))));
                storeBodies(some);
            }
        });
    const QMutexLocker lock(&m_storingMutex);
    std::erase_if(m_storing, [](const QFuture<void>& each) { return each.isFinished(); });
    m_storing.push_back(storing);
    return storing;
}

void SearchIndex::waitForStoring() const
{
    std::vector<QFuture<void>> storing;
    {
        const QMutexLocker lock(&m_storingMutex);
        std::erase_if(m_storing, [](const QFuture<void>& each) { return each.isFinished(); });
        if (m_storing.empty())
            return;
        storing = m_storing;
    }
    // One not started yet runs here.
    for (QFuture<void>& each : storing)
        each.waitForFinished();
}

void SearchIndex::insertBody(const QString& path, const FileStamp& stamp, QByteArray folded,
                             std::optional<quint64> epoch)
{
    const qsizetype cost = folded.size() + path.size() * qsizetype(sizeof(QChar)) + cacheOverheadBytes;
    std::unique_ptr<CachedBody> body(new CachedBody{stamp, std::move(folded), nullptr, path});
    const QMutexLocker lock(&m_cacheMutex);
    // The file may have changed, or the index been switched off, since it was read.
    if (epoch && *epoch != m_cacheEpoch)
        return;
    body->owner = this;
    m_bodyCache.insert(path, body.release(), cost); // takes the record, also when it is too large to keep
}

void SearchIndex::invalidate(const QString& path)
{
    // Every spelling under which the text may be cached: the path as given, the entry
    // itself in canonical form, and what it leads to when it is a link.
    QStringList spellings{path};
    if (const auto entry = SafePath::canonicalEntry(path); entry && !spellings.contains(*entry))
        spellings.append(*entry);
    if (const auto target = SafePath::canonical(path); target && !spellings.contains(*target))
        spellings.append(*target);

    const QMutexLocker lock(&m_cacheMutex);
    ++m_cacheEpoch;
    bool removed = false;
    for (const QString& spelling : std::as_const(spellings))
        removed = m_bodyCache.remove(spelling) || removed;
    if (removed)
        return;
    // A file that is there now was simply not cached; anything else may have been a
    // folder, whose files are cached under paths below it.
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return;
    QStringList folders;
    for (QString folder : std::as_const(spellings)) {
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        folders.append(folder == u"/" ? folder : folder + u'/');
    }
    const QList<QString> keys = m_bodyCache.keys();
    for (const QString& key : keys) {
        if (std::any_of(folders.cbegin(), folders.cend(),
                        [&key](const QString& folder) { return key.startsWith(folder); }))
            m_bodyCache.remove(key);
    }
}

void SearchIndex::invalidateAll()
{
    const QMutexLocker lock(&m_cacheMutex);
    ++m_cacheEpoch;
    m_bodyCache.clear();
}

void SearchIndex::invalidatePaths(const QStringList& paths)
{
    // Every spelling of every path, and whether a regular file is there now, are found
    // before the cache is locked: they ask the disk.
    struct Gone {
        QStringList spellings;
        bool isFile = false;
    };
    std::vector<Gone> gone;
    gone.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        Gone item;
        item.spellings.append(path);
        if (const auto entry = SafePath::canonicalEntry(path); entry && !item.spellings.contains(*entry))
            item.spellings.append(*entry);
        if (const auto target = SafePath::canonical(path); target && !item.spellings.contains(*target))
            item.spellings.append(*target);
        struct stat st { };
        item.isFile = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
        gone.push_back(std::move(item));
    }

    const QMutexLocker lock(&m_cacheMutex);
    ++m_cacheEpoch;
    // The folders (without a final "/") whose cached texts go, as invalidate() finds
    // them: those of the paths of which no text was cached and that are no file now.
    QSet<QString> folders;
    bool everything = false;
    for (const Gone& item : gone) {
        bool removed = false;
        for (const QString& spelling : item.spellings)
            removed = m_bodyCache.remove(spelling) || removed;
        if (removed || item.isFile)
            continue;
        for (QString folder : item.spellings) {
            while (folder.size() > 1 && folder.endsWith(u'/'))
                folder.chop(1);
            if (folder == u"/")
                everything = true;
            else
                folders.insert(folder);
        }
    }
    if (folders.isEmpty() && !everything)
        return;
    // One pass over the cached texts: each key's folders are looked up, so a path that
    // never held notes costs nothing beyond the pass.
    const QList<QString> keys = m_bodyCache.keys();
    for (const QString& key : keys) {
        bool below = everything && key.startsWith(u'/');
        for (qsizetype slash = key.lastIndexOf(u'/'); !below && slash > 0; slash = key.lastIndexOf(u'/', slash - 1))
            below = folders.contains(key.left(slash));
        if (below)
            m_bodyCache.remove(key);
    }
}

std::optional<QByteArray> SearchIndex::cachedBody(const QString& path, const FileStamp& stamp) const
{
    waitForStoring();
    const QMutexLocker lock(&m_cacheMutex);
    const CachedBody* cached = m_bodyCache.object(path);
    if (!cached || cached->stamp != stamp)
        return std::nullopt;
    return cached->folded;
}
