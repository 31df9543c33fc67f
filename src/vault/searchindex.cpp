#include "searchindex.h"

#include <QFile>
#include <QHash>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "canonicalmatch.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "indexednotetext.h"
#include "vaultlog.h"

namespace {

// What a cached text costs beyond its bytes: the key, the record and the cache's node.
constexpr qsizetype cacheOverheadBytes = 96;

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

} // namespace

std::optional<SearchIndex::FileStamp> SearchIndex::FileStamp::of(const QString& path)
{
    struct stat st { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec), qint64(st.st_size)};
}

SearchIndex& SearchIndex::shared()
{
    // Never destroyed: background index builds may still store texts while the
    // process ends.
    static SearchIndex* const index = new SearchIndex;
    return *index;
}

SearchIndex::SearchIndex(qsizetype capacityBytes)
    : m_bodyCache(capacityBytes)
{
}

SearchIndex::~SearchIndex() = default;

SearchIndex::Entries SearchIndex::prepareEntries(const QList<VaultNoteRef>& refs)
{
    Entries entries;
    entries.m_list.reserve(refs.size());
    QHash<QString, QString> folders;
    for (const VaultNoteRef& ref : refs)
        entries.m_list.append({ref, bodyKey(ref.absolutePath, folders), CanonicalMatch::foldedUtf8(ref.title),
                               CanonicalMatch::foldedUtf8(ref.relativePath)});
    return entries;
}

SearchIndex::Entries SearchIndex::prepareScannedEntries(const QList<VaultNoteRef>& refs,
                                                        const QHash<QString, QString>& linkedNotes)
{
    Entries entries;
    entries.m_list.reserve(refs.size());
    for (const VaultNoteRef& ref : refs)
        entries.m_list.append({ref, linkedNotes.value(ref.absolutePath, ref.absolutePath),
                               CanonicalMatch::foldedUtf8(ref.title), CanonicalMatch::foldedUtf8(ref.relativePath)});
    return entries;
}

void SearchIndex::enable(const QList<VaultNoteRef>& refs)
{
    enable(prepareEntries(refs));
}

void SearchIndex::enable(Entries entries)
{
    m_entries = std::move(entries.m_list);
    m_enabled = true;
}

void SearchIndex::disable()
{
    m_enabled = false;
    m_entries.clear();
    invalidateAll();
}

QList<VaultNoteRef> SearchIndex::entries() const
{
    QList<VaultNoteRef> refs;
    refs.reserve(m_entries.size());
    for (const IndexEntry& entry : m_entries)
        refs.append(entry.ref);
    return refs;
}

QList<SearchHit> SearchIndex::query(const QString& text, qsizetype limit)
{
    if (!m_enabled)
        return {};
    const QString needleText = TextRules::trimmedWhitespaceAndNewlines(text.toLower());
    if (needleText.isEmpty())
        return {};
    const QByteArray needle = needleText.normalized(QString::NormalizationForm_C).toUtf8();

    // Take every text out of the cache under one lock; the copies share their bytes.
    QList<QByteArray> bodies(m_entries.size());
    QList<qsizetype> missing;
    {
        const QMutexLocker lock(&m_cacheMutex);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (const CachedBody* cached = m_bodyCache.object(m_entries[i].bodyKey))
                bodies[i] = cached->folded;
            else
                missing.append(i);
        }
    }
    // One line for all the notes a query could not read, however many there are.
    qsizetype unread = 0;
    std::optional<FileError> firstFailure;
    for (const qsizetype i : missing) {
        std::optional<FileError> failure;
        bodies[i] = readBody(m_entries[i].bodyKey, failure);
        if (failure && unread++ == 0)
            firstFailure = std::move(failure);
    }
    if (firstFailure)
        qCWarning(lcVault).noquote() << "Searching:" << unread << "notes could not be read and were searched by name"
                                     << "only; the first," << firstFailure->path + u':' << firstFailure->message;

    QList<SearchHit> hits;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const IndexEntry& entry = m_entries[i];
        int score = 0;
        if (CanonicalMatch::containsUtf8(entry.foldedTitle, needle))
            score += 10;
        if (CanonicalMatch::containsUtf8(entry.foldedPath, needle))
            score += 6;
        if (CanonicalMatch::containsUtf8(bodies[i], needle))
            score += 1;
        if (score > 0)
            hits.append({entry.ref, score});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    const qsizetype kept = qMax<qsizetype>(0, limit);
    if (hits.size() > kept)
        hits.resize(kept);
    return hits;
}

QByteArray SearchIndex::readBody(const QString& path, std::optional<FileError>& failure)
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
    insertBody(path, stamp, folded);
    return folded;
}

bool SearchIndex::holdsBody(const QString& path, const FileStamp& stamp) const
{
    const QMutexLocker lock(&m_cacheMutex);
    const CachedBody* cached = m_bodyCache.object(path);
    return cached && cached->stamp == stamp;
}

bool SearchIndex::isBodyCached(const QString& path) const
{
    const QMutexLocker lock(&m_cacheMutex);
    return m_bodyCache.contains(path);
}

void SearchIndex::storeBody(const QString& path, const FileStamp& stamp, QStringView text)
{
    insertBody(path, stamp, CanonicalMatch::foldedUtf8(text));
}

void SearchIndex::storeBody(const QString& path, const FileStamp& stamp, QByteArrayView utf8)
{
    insertBody(path, stamp, CanonicalMatch::foldedUtf8(utf8));
}

void SearchIndex::insertBody(const QString& path, const FileStamp& stamp, QByteArray folded)
{
    const qsizetype cost = folded.size() + path.size() * qsizetype(sizeof(QChar)) + cacheOverheadBytes;
    auto* body = new CachedBody{stamp, std::move(folded)};
    const QMutexLocker lock(&m_cacheMutex);
    m_bodyCache.insert(path, body, cost); // takes the record, also when it is too large to keep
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
    m_bodyCache.clear();
}
