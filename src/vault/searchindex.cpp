#include "searchindex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "allocatorarenas.h"
#include "canonicalmatch.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "indexednotetext.h"
#include "parallelwork.h"
#include "searchindextextindex.h"
#include "trigramindex.h"
#include "vaultlog.h"

namespace {

// The key under which the text of the note file at path is cached: the file's canonical
// path, with a link resolved to what it leads to, so that every spelling of the path
// (through a link to the vault folder or above it, or a note linked inside the vault)
// finds one text. The folders met are resolved once, through folders.
QString bodyKey(const QString& path, QHash<QString, QString>& folders)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || slash == path.size() - 1)
        return path;
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    auto known = folders.constFind(folder);
    if (known == folders.cend())
        known = folders.insert(folder, SafePath::canonical(folder).value_or(folder));
    QString key = *known == folder ? path : (*known == u"/" ? QString() : *known) + path.mid(slash);
    struct stat st { };
    if (::lstat(QFile::encodeName(key).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        key = SafePath::canonical(key).value_or(key);
    return key;
}

// Beyond this many notes whose text changed since the text index was built, a query
// reads every text and the text index is built anew.
qsizetype wornLimit(qsizetype entries)
{
    return qMax<qsizetype>(64, entries / 16);
}

} // namespace

SearchIndex& SearchIndex::shared()
{
    // Never destroyed: background index builds may still store texts while the
    // process ends.
    static SearchIndex* const index = [] {
        auto* made = new SearchIndex;
        // Its own text index builds end with the application, before the libraries
        // they use are taken down.
        qAddPostRoutine([] {
            SearchIndex& self = shared();
            self.stopTextIndexBuild();
            self.m_buildPool.waitForDone();
        });
        return made;
    }();
    return *index;
}

SearchIndex::SearchIndex(qsizetype capacityBytes)
    : m_bodyCache(capacityBytes)
    , m_mainThread(std::make_unique<QObject>())
    , m_events(std::make_unique<SearchIndexEvents>())
{
    // One thread is left to the rest of the program.
    m_buildPool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
    if (const QCoreApplication* app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread()) {
        m_mainThread->moveToThread(app->thread());
        m_events->moveToThread(app->thread());
    }
}

SearchIndex::~SearchIndex()
{
    stopTextIndexBuild();
    m_buildPool.waitForDone();
    const QMutexLocker lock(&m_cacheMutex);
    m_bodyCache.clear();
    m_textIndex.reset();
}

SearchIndex::CacheMarks SearchIndex::cacheMarks() const
{
    const QMutexLocker lock(&m_cacheMutex);
    return {m_cacheEpoch.load(), m_cacheDepartures};
}

qsizetype SearchIndex::bodyCacheCapacity() const
{
    return m_bodyCache.maxCost(); // set once, when the index is made
}

SearchIndex::Entries SearchIndex::prepareEntries(const QList<VaultNoteRef>& refs)
{
    Entries entries;
    entries.m_list.reserve(refs.size());
    entries.m_refs = refs;
    QHash<QString, QString> folders;
    for (const VaultNoteRef& ref : refs)
        entries.m_list.append({bodyKey(ref.absolutePath, folders), CanonicalMatch::foldedUtf8(ref.title),
                               CanonicalMatch::foldedUtf8(ref.relativePath)});
    return entries;
}

SearchIndex::Entries SearchIndex::prepareScannedEntries(const QList<VaultNoteRef>& refs,
                                                        const QHash<QString, QString>& linkedNotes,
                                                        QList<IndexEntry> made, std::shared_ptr<ScannedTexts> texts)
{
    Entries entries;
    entries.m_refs = refs;
    if (texts && texts->inEntryOrder)
        entries.m_texts = std::move(texts);
    if (made.size() == refs.size()) {
        entries.m_list = std::move(made);
        return entries;
    }
    // Only the search needs them, and it is enabled after the notes are published: the
    // index build hands its notes over without waiting for them. (A wait for them that
    // finds them not yet started makes them on the waiting thread.)
    entries.m_making = QtConcurrent::run([refs, linkedNotes] {
        QList<IndexEntry> list;
        AllocatorArenas::resizePresent(list, size_t(refs.size()));
        IndexEntry* const at = list.data();
        ParallelWork::inParallel(refs.size(), 1024, [&](qsizetype i) {
            const VaultNoteRef& ref = refs[i];
            at[i] = {linkedNotes.isEmpty() ? ref.absolutePath : linkedNotes.value(ref.absolutePath, ref.absolutePath),
                     CanonicalMatch::foldedUtf8(ref.title), CanonicalMatch::foldedUtf8(ref.relativePath)};
        });
        return list;
    });
    return entries;
}

void SearchIndex::enable(const QList<VaultNoteRef>& refs)
{
    enable(prepareEntries(refs));
}

void SearchIndex::enable(Entries entries)
{
    if (entries.m_making.isValid()) {
        entries.m_list = entries.list();
        entries.m_making = {};
    }
    // The same notes again (a reload that found nothing new) keep their text index.
    const auto sameNote = [](const IndexEntry& a, const IndexEntry& b) {
        return a.bodyKey == b.bodyKey && a.foldedTitle == b.foldedTitle && a.foldedPath == b.foldedPath;
    };
    // (A reload that found nothing changed hands back the very list this holds.)
    const bool sameNotes = m_entries.isSharedWith(entries.m_list)
        || (m_entries.size() == entries.m_list.size()
            && std::equal(m_entries.cbegin(), m_entries.cend(), entries.m_list.cbegin(), sameNote));
    if (!sameNotes) {
        // The build of these notes is counted before the text index of the others goes:
        // work put after the builds waits for it, rather than running in between.
        const QMutexLocker lock(&m_afterBuildMutex);
        ++m_buildsUnderWay;
    }
    {
        // A query on another thread takes the entries and the text index together: a
        // text index of other notes leaves with the notes it was built for, and no
        // build under way for them may bring it back.
        const QMutexLocker lock(&m_cacheMutex);
        m_entries = std::move(entries.m_list);
        m_refs = std::move(entries.m_refs);
        m_scannedTexts = sameNotes ? nullptr : std::move(entries.m_texts);
        m_enabled = true;
        if (!sameNotes) {
            ++m_buildNumber;
            m_recordingLeft = false;
            m_leftWhileBuilding.clear();
            m_textIndex.reset();
        }
    }
    if (!sameNotes)
        startTextIndexBuild(true);
    else
        rebuildTextIndexWhenWorn();
    QMetaObject::invokeMethod(m_events.get(), &SearchIndexEvents::published, Qt::QueuedConnection);
}

void SearchIndex::disable()
{
    stopTextIndexBuild();
    const QMutexLocker lock(&m_cacheMutex);
    m_enabled = false;
    m_entries.clear();
    m_refs.clear();
    m_scannedTexts.reset();
    m_textIndex.reset();
    ++m_cacheEpoch;
    m_bodyCache.clear();
    QMetaObject::invokeMethod(m_events.get(), &SearchIndexEvents::published, Qt::QueuedConnection);
}

QList<VaultNoteRef> SearchIndex::entries() const
{
    const QMutexLocker lock(&m_cacheMutex);
    return m_refs;
}

QList<SearchHit> SearchIndex::query(const QString& text, qsizetype limit)
{
    if (!m_enabled.load())
        return {};
    // Folded as the texts are.
    const QString needleText = TextRules::trimmedWhitespaceAndNewlines(text);
    if (needleText.isEmpty())
        return {};
    const QByteArray needle = CanonicalMatch::folded(needleText).toUtf8();

    // What this query answers from, taken together under the lock: the entries, the
    // text index when it serves this needle, and the texts it reads from the cache
    // (with a text index, those of the notes that changed since it was built; else all
    // of them). The copies share their data, which nobody changes in place, so the main
    // thread may enable, disable or reload the index meanwhile.
    QList<IndexEntry> entries;
    QList<VaultNoteRef> refs;
    std::shared_ptr<const TextIndex> index;
    QList<qsizetype> read;
    QList<QByteArray> bodies;
    QList<qsizetype> missing;
    quint64 epoch = 0;
    // The texts a scan left to be cached are found here rather than read again.
    waitForStoring();
    {
        const QMutexLocker lock(&m_cacheMutex);
        if (!m_enabled.load())
            return {};
        entries = m_entries;
        refs = m_refs;
        epoch = m_cacheEpoch;
        const bool usable = m_textIndex && qsizetype(m_textIndex->bodies.size()) == entries.size()
            && m_textIndex->changedEntries.size() <= wornLimit(entries.size());
        if (usable && needle.size() >= TrigramIndex::minimumNeedle) {
            index = m_textIndex;
            read = m_textIndex->changedEntries;
            std::sort(read.begin(), read.end());
        } else {
            read.resize(entries.size());
            std::iota(read.begin(), read.end(), qsizetype(0));
        }
        bodies.resize(read.size());
        for (qsizetype k = 0; k < read.size(); ++k) {
            if (const CachedBody* cached = m_bodyCache.object(std::as_const(entries)[read[k]].bodyKey))
                bodies[k] = cached->folded;
            else
                missing.append(k);
        }
    }
    if (!missing.isEmpty()) {
        QList<qsizetype> numbers;
        numbers.reserve(missing.size());
        for (const qsizetype k : std::as_const(missing))
            numbers.append(read[k]);
        QList<QByteArray> texts;
        readMissingBodies(entries, numbers, epoch, texts);
        for (qsizetype m = 0; m < missing.size(); ++m)
            bodies[missing[m]] = std::move(texts[m]);
    }
    // The text index is rebuilt where its builds are looked after: on the main thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() == QThread::currentThread())
        rebuildTextIndexWhenWorn();
    else
        postRebuildTextIndexWhenWorn();

    if (limit <= 0)
        return {};
    return hitsOf(refs,
                  index ? queryByIndex(entries, *index, needle, limit, read, bodies)
                        : queryByScan(entries, needle, limit, bodies));
}

void SearchIndex::postRebuildTextIndexWhenWorn()
{
    if (m_rebuildPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        m_mainThread.get(),
        [this] {
            m_rebuildPosted = false;
            rebuildTextIndexWhenWorn();
        },
        Qt::QueuedConnection);
}

void SearchIndex::readMissingBodies(const QList<IndexEntry>& entries, const QList<qsizetype>& missing, quint64 epoch,
                                    QList<QByteArray>& bodies)
{
    bodies.resize(missing.size());
    QByteArray* const read = bodies.data();
    std::vector<std::optional<FileError>> failures(size_t(missing.size()));
    // Reading waits for the disk: several notes at once.
    ParallelWork::inParallel(missing.size(), 8, [&](qsizetype k) {
        read[k] = readBody(entries[missing[k]].bodyKey, epoch, failures[size_t(k)]);
    });
    // One line for all the notes a query could not read, however many there are.
    qsizetype unread = 0;
    const std::optional<FileError>* first = nullptr;
    for (const std::optional<FileError>& failure : failures) {
        if (failure && unread++ == 0)
            first = &failure;
    }
    if (first)
        qCWarning(lcVault).noquote() << "Searching:" << unread << "notes could not be read and were searched by name"
                                     << "only; the first," << (*first)->path + u':' << (*first)->message;
}

QByteArray SearchIndex::readBody(const QString& path, quint64 epoch, std::optional<FileError>& failure)
{
    const FileStamp stamp = FileStamp::of(path).value_or(FileStamp{});
    QByteArray folded;
    // As much of the note as the index keeps, and no more, whatever its size.
    if (auto read = IndexedNoteText::read(path)) {
        if (read->text)
            folded = CanonicalMatch::foldedUtf8(*read->text);
    } else if (read.error().code != ENOENT) {
        failure = read.error();
    }
    insertBody(path, stamp, folded, epoch);
    return folded;
}

void SearchIndex::bodyLeft(const QString& key)
{
    ++m_cacheDepartures;
    if (m_recordingLeft)
        m_leftWhileBuilding.insert(key);
    if (m_textIndex) {
        m_textIndex->markChanged(key);
        // Worn out: let go of the texts it keeps; the next query builds it anew.
        if (m_textIndex->changedEntries.size() > wornLimit(qsizetype(m_textIndex->bodies.size())))
            m_textIndex.reset();
    }
}

bool SearchIndex::hasTextIndex() const
{
    const QMutexLocker lock(&m_cacheMutex);
    return m_textIndex != nullptr;
}

bool SearchIndex::waitForTextIndex()
{
    m_build.waitForFinished();
    return hasTextIndex();
}

void SearchIndex::stopTextIndexBuild()
{
    // The build stops at its next note and keeps nothing; nobody waits for it.
    if (m_buildCancelled)
        m_buildCancelled->store(true);
    m_buildCancelled.reset();
    const QMutexLocker lock(&m_cacheMutex);
    ++m_buildNumber;
    m_recordingLeft = false;
    m_leftWhileBuilding.clear();
}

void SearchIndex::startTextIndexBuild(bool counted)
{
    // Counted before the build it replaces stops: work put after the builds then waits
    // for this one too, rather than running in between.
    if (!counted) {
        const QMutexLocker lock(&m_afterBuildMutex);
        ++m_buildsUnderWay;
    }
    stopTextIndexBuild();
    quint64 number;
    {
        const QMutexLocker lock(&m_cacheMutex);
        number = ++m_buildNumber;
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_buildCancelled = cancelled;
    m_build = QtConcurrent::run(
        &m_buildPool, [this, number, entries = m_entries, texts = std::exchange(m_scannedTexts, {}), cancelled] {
            const auto ended = qScopeGuard([this] { textIndexBuildEnded(); });
            buildTextIndex(number, entries, texts, *cancelled);
        });
}

void SearchIndex::afterTextIndexBuild(std::function<void()> work)
{
    {
        const QMutexLocker lock(&m_afterBuildMutex);
        if (m_buildsUnderWay > 0) {
            m_afterBuild.push_back(std::move(work));
            return;
        }
    }
    QThreadPool::globalInstance()->start(std::move(work));
}

void SearchIndex::textIndexBuildEnded()
{
    std::vector<std::function<void()>> due;
    {
        const QMutexLocker lock(&m_afterBuildMutex);
        if (--m_buildsUnderWay == 0)
            due.swap(m_afterBuild);
    }
    for (std::function<void()>& work : due)
        QThreadPool::globalInstance()->start(std::move(work));
}

void SearchIndex::rebuildTextIndexWhenWorn()
{
    if (!m_enabled || m_build.isRunning())
        return;
    {
        const QMutexLocker lock(&m_cacheMutex);
        if (m_textIndex && m_textIndex->changedEntries.size() <= wornLimit(m_entries.size()))
            return;
        // No notes, nothing to index: a query typed before a vault's notes are in reads
        // none, and a build would only give the allocator's free memory back in the
        // middle of the open's reading.
        if (m_entries.isEmpty())
            return;
        // A cache that is full evicts texts as fast as queries read them again: an index
        // of them would be worn out at once, and queries keep reading every text.
        if (m_bodyCache.totalCost() >= m_bodyCache.maxCost() / 10 * 9)
            return;
    }
    startTextIndexBuild();
}

void SearchIndex::buildTextIndex(quint64 number, const QList<IndexEntry>& entries,
                                 const std::shared_ptr<ScannedTexts>& scanned, const std::atomic<bool>& cancelled)
{
    const qsizetype count = entries.size();
    auto index = std::make_shared<TextIndex>();
    const auto texts = [&](qsizetype document, int) -> QByteArrayView { return index->bodies[size_t(document)]; };
    const auto names = [&](qsizetype document, int field) -> QByteArrayView {
        const IndexEntry& entry = entries[document];
        return field == 0 ? entry.foldedTitle : entry.foldedPath;
    };
    // What the open used for a while and freed is given back to the system after the
    // build, not before it: the build takes its memory from what the open freed rather
    // than from new pages, and does not wait for the trim.
    QElapsedTimer timer;
    timer.start();
    // This thread only waits for the build: its place in the pool goes to a thread that
    // builds. The names, a small index that needs no texts, are made from the start on
    // one thread of their own, which the pool is given on top of those it gives the
    // texts' blocks: they are mostly done while this thread takes the texts.
    m_buildPool.releaseThread();
    m_buildPool.releaseThread();
    QFuture<TrigramIndex> namesBuilt =
        QtConcurrent::run(&m_buildPool, [&] { return TrigramIndex::build(count, 2, names, nullptr, cancelled); });
    // It uses what lives here: it is waited for on every way out, and the pool gets its
    // places back.
    bool namesTaken = false;
    const auto waitForNames = qScopeGuard([&] {
        if (namesTaken)
            return;
        namesBuilt.waitForFinished();
        m_buildPool.reserveThread();
        m_buildPool.reserveThread();
    });

    index->changed.assign(size_t(count), 0);
    index->entries = entries;
    std::vector<QByteArray> scannedTexts;
    if (scanned)
        scannedTexts = scanned->inEntryOrder();
    // Unless the scan's texts are taken as they are, each is looked up in the cache:
    // the texts that a scan left to be cached on the pool are cached first.
    if (!scanned || scannedTexts.size() != size_t(count) || !(scanned->before == cacheMarks()))
        waitForStoring();
    {
        // The texts as cached now; from here on, every text that leaves the cache is
        // noted, so that the index does not rely on it.
        const QMutexLocker lock(&m_cacheMutex);
        if (number != m_buildNumber)
            return;
        m_leftWhileBuilding.clear();
        m_recordingLeft = true;
        // The texts a scan just cached are taken as it read them while nothing has been
        // invalidated or has left the cache since it began: each is then the one cached
        // under its entry's key. Looking 25,000 of them up took 30-40 ms, which the text
        // index's threads waited for.
        const bool taken = scanned && scannedTexts.size() == size_t(count)
            && scanned->before == CacheMarks{m_cacheEpoch.load(), m_cacheDepartures};
        if (taken)
            index->bodies = std::move(scannedTexts);
        else
            index->bodies.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            if (taken && !index->bodies[size_t(i)].isNull())
                continue;
            if (const CachedBody* cached = m_bodyCache.object(entries[i].bodyKey))
                index->bodies[size_t(i)] = cached->folded;
            else
                index->markChanged(i);
        }
    }

    index->trigrams = TrigramIndex::build(count, 1, texts, &m_buildPool, cancelled);
    index->names = namesBuilt.takeResult();
    namesTaken = true;
    m_buildPool.reserveThread();
    m_buildPool.reserveThread();

    {
        const QMutexLocker lock(&m_cacheMutex);
        if (cancelled.load() || number != m_buildNumber)
            return;
        for (const QString& key : std::as_const(m_leftWhileBuilding))
            index->markChanged(key);
        m_leftWhileBuilding.clear();
        m_recordingLeft = false;
        qCDebug(lcVault) << "Text index of" << count << "notes built in" << timer.elapsed()
                         << "ms:" << index->trigrams.byteSize() + index->names.byteSize() << "bytes";
        m_textIndex = std::move(index);
    }
    QMetaObject::invokeMethod(m_events.get(), &SearchIndexEvents::published, Qt::QueuedConnection);
    // The build comes last after an open: what the open and the build used for a while
    // and freed goes back to the system instead of staying with the allocator.
    timer.restart();
    AllocatorArenas::giveBackFreeMemory();
    qCDebug(lcVault) << "Freed memory given back in" << timer.elapsed() << "ms";
}
