#pragma once

#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/vaultnoteref.h"
#include "foundation/fileerror.h"
#include "searchhit.h"
#include "searchindexevents.h"

// The full-text search over the notes of an indexed vault. One index serves the whole
// process: every window's workspace fills it after its index build or reload and
// queries it from the global search.
//
// A query scores each note by where the query occurs (title, relative path, text) and
// returns the best hits. The text of a note is the part that the index reads of it
// (IndexedNoteText): the head of a very large note. The notes' texts are kept case-folded in a body cache bounded
// by its size in bytes; the least recently used texts leave first when it is full.
// Each cached text remembers the modification time and size of the file it was read
// from. The index build reads the texts in the background (storeBody) and keeps the
// cached ones whose file is unchanged, so a query does not read the vault from disk;
// a save or a file-system event drops the file's text (invalidate) so that no query
// finds text that is gone or misses text that is new.
//
// Once entries are enabled, a text index of the cached texts, titles and paths
// (TrigramIndex) is built in the background. A query of three or more bytes then
// reads only the notes that the text index names, and those whose text changed in the
// cache since it was built; a shorter query, or any query while no text index is
// ready, reads every cached text, on several threads. Either way a query gives the
// same hits.
//
// enable, disable and waitForTextIndex belong to the main thread. A query may run on
// any thread, also while the main thread enables, disables or reloads the index: it
// answers from the entries and the text index as they were when it began (taken
// together, under the cache's lock, and kept alive by shared ownership), and a text
// index it finds missing or worn out is rebuilt on the main thread, not by the query.
// A text that a query reads from disk is cached only when no invalidation or disable
// came in between. The body cache may be used from any thread.
class SearchIndex {
public:
    // What identifies the version of a file on disk.
    struct FileStamp {
        qint64 modifiedNanoseconds = 0;
        qint64 size = -1;

        // The file's current stamp, or nothing when it cannot be examined.
        static std::optional<FileStamp> of(const QString& path);
        bool operator==(const FileStamp&) const = default;
    };

    static constexpr qsizetype defaultBodyCacheCapacity = qsizetype(256) * 1024 * 1024;

    // The process's index, made on first use: enabled, with no entries.
    static SearchIndex& shared();

    // A separate index whose body cache holds at most capacityBytes; the program uses
    // shared() only.
    explicit SearchIndex(qsizetype capacityBytes = defaultBodyCacheCapacity);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // What a query reads of a note besides its text (its reference is kept beside).
    struct IndexEntry {
        QString bodyKey; // the file's canonical path, under which its text is cached
        QByteArray foldedTitle; // CanonicalMatch::foldedUtf8
        QByteArray foldedPath;

        bool operator==(const IndexEntry&) const = default;
    };

    // The entries for refs, made ready on any thread so that enabling them is quick.
    // Each note's file is resolved to its canonical path.
    class Entries;
    static Entries prepareEntries(const QList<VaultNoteRef>& refs);
    // Where the body cache stands: its epoch (cacheEpoch()) and how many texts have left
    // it (replaced, dropped or evicted). While both stay as they were, every text cached
    // since is still cached, as it was stored.
    struct CacheMarks {
        quint64 epoch = 0;
        quint64 departures = 0;
        bool operator==(const CacheMarks&) const = default;
    };
    CacheMarks cacheMarks() const;
    // How many bytes of texts the body cache holds at most (each text counts a little
    // more than its bytes).
    qsizetype bodyCacheCapacity() const;
    // The folded texts that a scan read and cached under its notes' paths, with the
    // cache's marks from before its first read. The text index build that follows takes
    // them as they are while the cache's marks are still those, instead of looking each
    // up in the cache. inEntryOrder gives them one per entry, in the entries' order (a
    // null one where the scan cached none under the entry's key); the build calls it
    // once, on its own thread.
    struct ScannedTexts {
        std::function<std::vector<QByteArray>()> inEntryOrder;
        CacheMarks before;
    };
    // The same for the notes of a scan, whose paths are canonical already except those
    // of linkedNotes (VaultScanResult::linkedNotes): nothing is resolved on disk. The
    // entries share refs. Entries that the scan made already (one per note, in the order
    // of refs) are taken as they are; else they are made on other threads while the
    // caller goes on (enable takes them once made).
    static Entries prepareScannedEntries(const QList<VaultNoteRef>& refs, const QHash<QString, QString>& linkedNotes,
                                         QList<IndexEntry> made = {}, std::shared_ptr<ScannedTexts> texts = nullptr);

    // Switches the index on and makes its entries one per reference, in list order.
    // The body cache is kept.
    void enable(const QList<VaultNoteRef>& refs);
    void enable(Entries entries);
    // Switches the index off, empties its entries and its body cache.
    void disable();
    // The best hits for text, best first, at most limit of them. The query is trimmed
    // of white space and line breaks and folded as the texts are (CanonicalMatch::folded)
    // and a note holds it as CanonicalMatch::containsUtf8 tells; an empty query, or any
    // query while the index is off, gives nothing. Hits of equal score keep the order
    // of the entries. A text missing from the cache is read here (an unreadable or
    // non-UTF-8 file counts as empty). Any thread.
    QList<SearchHit> query(const QString& text, qsizetype limit);

    bool isEnabled() const { return m_enabled.load(); }
    // Lives in the main thread; published() follows enable(), disable() and each text
    // index that a build completes.
    SearchIndexEvents& events() const { return *m_events; }
    QList<VaultNoteRef> entries() const;

    // Waits until the text index of the current entries is built, or until no build is
    // under way. Gives whether queries now use a text index. For benchmarks and tests:
    // queries never wait for the text index.
    bool waitForTextIndex();
    bool hasTextIndex() const;
    // Runs work on the global pool once no text index build is under way: at once when
    // none is, else when the last one ends, whether built, stopped or failed. For work
    // that would otherwise take the cores a build needs. Main thread.
    void afterTextIndexBuild(std::function<void()> work);

    // Body cache, any thread. Texts are cached under the canonical paths of their files
    // (every link resolved); a query looks each note up that way, and invalidate finds
    // the text under any spelling of the path. The calls below take the path as it is
    // cached: the index build gives the paths of a scan, which are canonical.
    //
    // Whether the text of the file at path is cached for this version of the file.
    bool holdsBody(const QString& path, const FileStamp& stamp) const;
    // Whether any text of the file at path is cached.
    bool isBodyCached(const QString& path) const;
    // Caches the text of the file at path as read at stamp (folded here).
    void storeBody(const QString& path, const FileStamp& stamp, QStringView text);
    // The same from the text's UTF-8 bytes, folded without decoding the whole text; gives
    // the folded text as cached, for others to share.
    QByteArray storeBody(const QString& path, const FileStamp& stamp, QByteArrayView utf8);
    // A folded note text read at a moment when the cache had epoch (cacheEpoch()), to be
    // cached together with others: storeBodies() caches, under one lock, each that
    // nothing was invalidated after or whose file still has the stamp it was read at, and
    // empties the list.
    struct ReadBody {
        QString path;
        FileStamp stamp;
        QByteArray folded;
        quint64 epoch = 0;
    };
    quint64 cacheEpoch() const { return m_cacheEpoch.load(); }
    void storeBodies(std::vector<ReadBody>& bodies);
    // The same only when no one holds the cache's lock at the moment; false, with the
    // list as it was, when someone does: a reading thread keeps them for later rather
    // than wait behind the other readers.
    bool storeBodiesIfFree(std::vector<ReadBody>& bodies);
    // The same on a thread of the index's own, while the caller goes on; done when the
    // future is. Every look into the cache (a query, a text index build that looks its
    // texts up, cachedBody()) waits for it first.
    QFuture<void> storeBodiesSoon(std::vector<ReadBody> bodies);
    // Drops the cached text of the file at path or, when path names a folder, of every
    // file below it; path may be any spelling of it (through links, or a link to it).
    void invalidate(const QString& path);
    // Drops every cached text.
    void invalidateAll();

    // --- Batches and read-only look-ups of the body cache (any thread)
    //
    // The same as invalidate() of each path in turn, in one pass: a path whose text is
    // cached under one of its spellings costs a hash look-up, and the paths that may
    // name folders are matched against the cached texts' folders together, once.
    void invalidatePaths(const QStringList& paths);
    // The folded text cached for the file at path when it was read at stamp; nothing
    // when no text of that version of the file is cached. path is taken as cached.
    std::optional<QByteArray> cachedBody(const QString& path, const FileStamp& stamp) const;

private:
    // A cached text. It tells its index when it leaves the cache (replaced, dropped or
    // evicted), so that the text index stops relying on it.
    struct CachedBody {
        FileStamp stamp;
        QByteArray folded; // CanonicalMatch::foldedUtf8
        SearchIndex* owner = nullptr;
        QString key;
        ~CachedBody();
    };
    struct TextIndex;
    // A hit while a query runs: the entry's number and its score.
    struct Scored {
        qsizetype entry;
        int score;
    };

    // The records of the texts read, each taking its text from the list.
    static std::vector<std::unique_ptr<CachedBody>> recordsOf(std::vector<ReadBody>& bodies);
    // Caches the records of storeBodies(), with m_cacheMutex held, and empties the list.
    void insertRecords(std::vector<ReadBody>& bodies, std::vector<std::unique_ptr<CachedBody>>& records);
    // Waits until the texts that storeBodiesSoon() was given are cached: whoever looks a
    // text up after a scan's pass finds every text the scan read (any thread that does
    // not hold m_cacheMutex).
    void waitForStoring() const;
    // Caches folded as the text of path; when epoch is given, only while the cache's
    // epoch is still that one (nothing was invalidated since the text was read).
    void insertBody(const QString& path, const FileStamp& stamp, QByteArray folded,
                    std::optional<quint64> epoch = std::nullopt);
    // The note's folded text, read from disk and cached (as insertBody with epoch);
    // empty when it cannot be read, in which case failure holds the system's reason (a
    // note gone meanwhile is none).
    QByteArray readBody(const QString& path, quint64 epoch, std::optional<FileError>& failure);
    // Reads the texts of the entries numbered in missing into bodies, several at once
    // when there are many, and reports those that could not be read.
    void readMissingBodies(const QList<IndexEntry>& entries, const QList<qsizetype>& missing, quint64 epoch,
                           QList<QByteArray>& bodies);

    // Text index. bodyLeft runs with m_cacheMutex held.
    void bodyLeft(const QString& key);
    // Counted: the build is counted among those under way already (see enable()).
    void startTextIndexBuild(bool counted = false);
    void textIndexBuildEnded();
    void buildTextIndex(quint64 number, const QList<IndexEntry>& entries, const std::shared_ptr<ScannedTexts>& scanned,
                        const std::atomic<bool>& cancelled);
    void stopTextIndexBuild();
    void rebuildTextIndexWhenWorn();
    // Asks the main thread to rebuild a worn text index (from a query on another thread).
    void postRebuildTextIndexWhenWorn();
    static std::vector<Scored> queryByIndex(const QList<IndexEntry>& entries, const TextIndex& index,
                                            const QByteArray& needle, qsizetype limit, const QList<qsizetype>& changed,
                                            const QList<QByteArray>& changedBodies);
    static std::vector<Scored> queryByScan(const QList<IndexEntry>& entries, const QByteArray& needle, qsizetype limit,
                                           const QList<QByteArray>& bodies);
    static QList<SearchHit> hitsOf(const QList<VaultNoteRef>& refs, const std::vector<Scored>& scored);

    // Written on the main thread with m_cacheMutex held; read there freely and on other
    // threads under the lock (a query copies the list, whose data is shared and never
    // changed in place).
    QList<IndexEntry> m_entries;
    QList<VaultNoteRef> m_refs; // of m_entries, one for one
    // Main thread: what a scan read of m_entries' texts, for the build that enable()
    // starts (any later build looks the texts up).
    std::shared_ptr<ScannedTexts> m_scannedTexts;
    std::atomic<bool> m_enabled = true;

    mutable QMutex m_cacheMutex;
    mutable QCache<QString, CachedBody> m_bodyCache;
    // The texts that storeBodiesSoon() is still caching.
    mutable QMutex m_storingMutex;
    mutable std::vector<QFuture<void>> m_storing;
    // Under m_cacheMutex: counts the invalidations and disables, so that a query that
    // read a text before one of them does not cache what may be gone.
    std::atomic<quint64> m_cacheEpoch = 0; // read freely
    quint64 m_cacheDepartures = 0; // under m_cacheMutex: texts that left the cache

    // Under m_cacheMutex: the text index of the current entries once built (it may be
    // of entries enabled before with the same notes) and, while a build is under way,
    // the keys whose text left the cache since the build took the texts.
    std::shared_ptr<TextIndex> m_textIndex;
    quint64 m_buildNumber = 0; // of the latest build; an older one keeps nothing it made
    bool m_recordingLeft = false;
    QSet<QString> m_leftWhileBuilding;

    // Main thread: the build under way and how to stop it.
    QFuture<void> m_build;
    std::shared_ptr<std::atomic<bool>> m_buildCancelled;
    QThreadPool m_buildPool;
    // The builds not ended yet (a stopped one ends at its next note) and what waits for
    // them all to end (see afterTextIndexBuild()).
    QMutex m_afterBuildMutex;
    int m_buildsUnderWay = 0;
    std::vector<std::function<void()>> m_afterBuild;

    // Lives in the main thread: queries on other threads post the rebuild of a worn
    // text index through it (at most one waits at a time).
    std::unique_ptr<QObject> m_mainThread;
    std::unique_ptr<SearchIndexEvents> m_events;
    std::atomic<bool> m_rebuildPosted = false;
};

class SearchIndex::Entries {
private:
    friend class SearchIndex;
    // The list, once made: m_list, or what m_making gives when it is valid.
    QList<IndexEntry> list() const { return m_making.isValid() ? m_making.result() : m_list; }

    QList<IndexEntry> m_list;
    QFuture<QList<IndexEntry>> m_making;
    QList<VaultNoteRef> m_refs;
    std::shared_ptr<ScannedTexts> m_texts;
};
