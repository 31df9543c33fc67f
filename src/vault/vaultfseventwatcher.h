#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSocketNotifier;
class QTimer;

// Watches a vault folder, or chosen sub-folders of it, each with everything below it,
// and reports every changed item to a handler. Built on inotify: a watch per folder,
// added as folders appear and dropped as they go. Hidden folders, the folders named in
// the settings' vaultScanSkipFolders and symbolic links are never entered, so a link
// cannot lead the watcher out of the vault.
//
// Changes are gathered per path: the first change after a quiet period is delivered at
// once, later ones once per latency, each path once per batch. Within a batch a path
// that was removed is reported as removed, else one that was renamed (either side of a
// move) as modified, else one that was created as created, else one whose contents
// changed as modified; metadata changes alone report nothing. When the kernel's event
// queue overflows, every watched folder is reported as modified, which asks the
// consumer to look at everything again.
//
// Starting returns at once: the watched folders themselves are watched before start()
// returns, the folders below them by a thread of the watcher's own, which walks them in
// the background at a lower scheduling priority than the program's other threads (the
// walk starts beside a vault's first index build, which reads on every core). A folder
// that is watched late is looked at once its watch is there: entries changed since the
// start are reported (created when they were made since, else modified), and so is the
// folder itself when entries left it, so nothing that happened meanwhile is lost.
// Folders that appear later are walked the same way. Events of folders whose watch is
// still being added can also arrive twice (from the look and from the watch).
//
// Lives on a thread with an event loop (the main thread); the handler is called on
// that thread. A watcher must not be destroyed from within its own handler. Stopping
// it (or destroying it) waits for its walking thread to leave the folder it is in.
class VaultFSEventWatcher {
public:
    struct Event {
        enum class Kind { created, removed, renamed, modified };
        Kind kind = Kind::modified;
        QString path; // absolute path of the item; for renamed, the source
        QString toPath; // renamed only: the destination

        static Event created(const QString& path) { return {Kind::created, path, {}}; }
        static Event removed(const QString& path) { return {Kind::removed, path, {}}; }
        static Event renamed(const QString& from, const QString& to) { return {Kind::renamed, from, to}; }
        static Event modified(const QString& path) { return {Kind::modified, path, {}}; }

        bool operator==(const Event&) const = default;
    };
    using Handler = std::function<void(const Event&)>;

    // How long later changes are gathered before they are delivered.
    static constexpr int latencyMilliseconds = 500;

    VaultFSEventWatcher();
    ~VaultFSEventWatcher();
    VaultFSEventWatcher(const VaultFSEventWatcher&) = delete;
    VaultFSEventWatcher& operator=(const VaultFSEventWatcher&) = delete;

    // Stops any running watch and watches rootPath (without paths) or each of the
    // given folders, relative to rootPath, with everything below them. A relative path
    // that leads outside the root is left out. Nothing that happened before is reported.
    void start(const QString& rootPath, const std::optional<QStringList>& paths, Handler handler);
    // With a root from an earlier start: starts again on that root with these paths and
    // the current handler. Without one: does nothing.
    void updateWatchedPaths(const std::optional<QStringList>& paths);
    // Stops watching; changes not yet delivered are dropped.
    void stop();

    // Holds the walks below the watched folders (start() watches the folders themselves
    // at once) until resumeWalks(). For a caller that reads the whole vault on every
    // core meanwhile: a walk looks at every entry of the vault, and would take its share
    // of those cores. Whatever changes below meanwhile is still found by the walk's look
    // at what changed since the start. Called before start().
    void holdWalks();
    void resumeWalks();

    bool isRunning() const { return m_fd >= 0; }
    // Whether watches are still being added below the watched folders.
    bool isAddingWatches() const;

    // Called on the walking thread with each folder's relative path just before its
    // watch is added; none by default. For tests, which use it to hold the walk.
    using FolderHook = std::function<void(const QString& relativePath)>;
    static void setFolderWatchHookForTesting(FolderHook hook);

private:
    enum Change : unsigned { removedChange = 1, renamedChange = 2, createdChange = 4, modifiedChange = 8 };

    // What a walk reports of the entries of a folder it watches.
    enum class Report {
        nothing, // the folder was watched before, or everything is asked for anyway
        changedSince, // entries changed since the walk's time, and the folder when entries left it
        everything, // every entry, as created: the folder is new
    };
    // One folder tree for the walking thread to watch.
    struct Walk {
        QString relativePath;
        bool isBase = false; // a watched folder itself: no folder above it needs to be watched
        int depth = 0; // of relativePath below the folder the watcher was asked to watch
        Report top = Report::nothing; // for the entries of relativePath
        Report below = Report::nothing; // for those of the folders below it
        timespec since{};
    };
    struct Found {
        QString relativePath;
        unsigned change;
    };

    void readEvents();
    void handleEvent(int wd, unsigned mask, const QString& name);
    void note(const QString& relativePath, unsigned change);
    void schedule();
    void deliver();
    void rescan();
    bool isWatchableFolderName(const QString& name) const;
    QString absolutePath(const QString& relativePath) const;

    // Main thread: hands a walk to the walking thread, starting it when it is idle.
    void enqueueWalk(Walk walk);
    // Main thread: stops the walking thread and waits for it.
    void stopWalking();
    // Main thread: takes what the walks found.
    void takeFound();
    // Walking thread.
    void runWalks();
    void walkFolder(const Walk& walk, const QString& relativePath, int folderFd, int depth, QList<Found>& found);
    void flushFound(QList<Found>& found, bool force);
    // With m_lock held: watches the folder open at folderFd under relativePath.
    bool addWatchLocked(const QString& relativePath, int folderFd);
    void dropWatchesLocked(const QString& relativePath);
    void reportUnwatchedFolder(const QString& relativePath, const QString& reason);

    int m_fd = -1;
    QString m_rootPath; // as given, without trailing "/"
    std::optional<QStringList> m_paths;
    Handler m_handler;
    QStringList m_bases; // plain relative paths of the watched folders, "" for the root
    QSet<QString> m_skipFolders;

    // Shared with the walking thread, under m_lock: the watches, the walks to do, what
    // they found, and the flags of the run.
    mutable std::mutex m_lock;
    QHash<int, QString> m_pathOfWatch;
    QHash<QString, int> m_watchOfPath;
    std::deque<Walk> m_walks;
    QList<Found> m_found;
    bool m_foundPosted = false;
    bool m_walking = false; // the walking thread runs
    bool m_walksHeld = false; // see holdWalks()
    std::thread m_walker;
    std::atomic<bool> m_cancelWalks{false};

    QStringList m_pendingOrder;
    QHash<QString, unsigned> m_pending;
    QElapsedTimer m_sinceDelivery;

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_timer;
    quint64 m_generation = 0;
    bool m_delivering = false;
    // Under m_lock as well.
    bool m_watchLimitHit = false; // this run found the system's watch limit
    bool m_limitReported = false; // said so once for this watcher
    bool m_unwatchedReported = false; // this run logged a folder it could not watch
    std::shared_ptr<bool> m_alive;
};
