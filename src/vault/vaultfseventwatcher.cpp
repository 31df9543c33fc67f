#include "vaultfseventwatcher.h"

#include "vaultlog.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "foundation/safepath.h"
#include "settings/appsettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What every folder watch reports: entries created, deleted, written and moved in or
// out, and the folder's own removal or move. Attribute changes are not asked for.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Folders nested deeper than this below a watched folder are not watched.
constexpr int maxDepth = 256;

QString joined(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

bool isSameOrBelow(const QString& path, const QString& folder)
{
    return folder.isEmpty() || path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

bool isFolderEntry(int folderFd, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat st { };
    return ::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

int openSubfolder(int parentFd, const QByteArray& name)
{
    int fd = -1;
    do {
        fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

namespace {

std::mutex hookLock;
VaultFSEventWatcher::FolderHook& folderHook()
{
    static VaultFSEventWatcher::FolderHook hook;
    return hook;
}

// The clock that stamps files: the kernel's coarse real time, which a fine-grained file
// stamp never lies behind.
timespec coarseNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool isAtOrAfter(const struct statx_timestamp& stamp, const timespec& since)
{
    return stamp.tv_sec > since.tv_sec || (stamp.tv_sec == since.tv_sec && long(stamp.tv_nsec) >= since.tv_nsec);
}

// Whether the entry changed since then (its contents, its name or its entries), and if
// so whether it was made since; nothing when it did not or cannot be read.
std::optional<bool> madeOrChangedSince(int folderFd, const char* name, int flags, const timespec& since)
{
    struct statx st { };
    if (::statx(folderFd, name, flags | AT_STATX_DONT_SYNC, STATX_CTIME | STATX_BTIME, &st) != 0
        || !(st.stx_mask & STATX_CTIME) || !isAtOrAfter(st.stx_ctime, since))
        return std::nullopt;
    return (st.stx_mask & STATX_BTIME) && isAtOrAfter(st.stx_btime, since);
}

// Lowers the calling thread's scheduling priority by this much (Linux gives each thread
// its own nice value). The walk looks at every entry of the vault once, and it starts
// just as the vault's first index build reads every note on all cores: at the same
// priority it takes its share of those cores from the readers. Lower, it runs mostly
// when a core is free, yet it is never starved (a nice value only weighs the shares),
// and whatever changes meanwhile is still found by its look at what changed since the
// start. Not the lowest priority: stopping the watcher waits for the walk to see that it
// is stopped, which it must be given the processor for soon.
constexpr int walkNiceness = 10;

void lowerThisThreadsPriority()
{
    const auto thread = id_t(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0)
        return;
    // Only ever lowered: a thread may always give up priority.
    (void)::setpriority(PRIO_PROCESS, thread, std::min(current + walkNiceness, 19));
}

// A folder moved in has its changes looked for this far back: the move is read some
// time after it happened.
constexpr time_t movedInMarginSeconds = 2;

} // namespace

VaultFSEventWatcher::VaultFSEventWatcher()
    : m_notifier(std::make_unique<QSocketNotifier>(QSocketNotifier::Read))
    , m_timer(std::make_unique<QTimer>())
    , m_alive(std::make_shared<bool>(true))
{
    m_notifier->setEnabled(false);
    m_timer->setSingleShot(true);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { deliver(); });
}

VaultFSEventWatcher::~VaultFSEventWatcher()
{
    // The walking thread reads m_alive as it hands over what it found: it has ended
    // (stop joins it) before m_alive goes.
    stop();
    m_alive.reset();
    if (m_delivering) {
        // Destroyed by a handler after all: the timer or notifier that called it is
        // still on the stack and goes once control is back in the event loop.
        m_notifier.release()->deleteLater();
        m_timer.release()->deleteLater();
    }
}

void VaultFSEventWatcher::setFolderWatchHookForTesting(FolderHook hook)
{
    const std::lock_guard guard(hookLock);
    folderHook() = std::move(hook);
}

bool VaultFSEventWatcher::isAddingWatches() const
{
    const std::lock_guard guard(m_lock);
    return m_walking || (m_walksHeld && !m_walks.empty());
}

void VaultFSEventWatcher::start(const QString& rootPath, const std::optional<QStringList>& paths, Handler handler)
{
    stop();

    QString root = QDir::isRelativePath(rootPath) ? QDir::current().absoluteFilePath(rootPath) : rootPath;
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    m_rootPath = root;
    m_paths = paths;
    m_handler = std::move(handler);

    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcVault).noquote() << "Could not watch" << m_rootPath + u':' << qt_error_string(errno);
        return;
    }
    const QStringList skip = AppSettings::shared().vaultScanSkipFolders();
    m_skipFolders = QSet<QString>(skip.begin(), skip.end());

    if (!paths) {
        m_bases.append(QString());
    } else {
        for (const QString& path : *paths) {
            const auto plain = SafePath::normalise(path);
            if (plain && !m_bases.contains(*plain))
                m_bases.append(*plain);
        }
    }
    // The watched folders themselves are watched at once, so that nothing in them is
    // missed or reported from before; the folders below them are walked in the
    // background and looked at for what changed since now.
    const timespec now = coarseNow();
    for (const QString& base : std::as_const(m_bases)) {
        const auto fd = SafePath::openFolder(m_rootPath, base);
        if (!fd) {
            // A folder that is not there is simply not watched.
            if (fd.error().code != ENOENT && fd.error().code != ENOTDIR) {
                const std::lock_guard guard(m_lock);
                reportUnwatchedFolder(base, fd.error().message);
            }
            continue;
        }
        bool watched = false;
        {
            const std::lock_guard guard(m_lock);
            watched = addWatchLocked(base, *fd);
        }
        ::close(*fd);
        if (watched)
            enqueueWalk(Walk{base, true, 0, Report::nothing, Report::changedSince, now});
    }

    m_notifier->setSocket(m_fd);
    m_notifier->setEnabled(true);
}

void VaultFSEventWatcher::updateWatchedPaths(const std::optional<QStringList>& paths)
{
    if (m_rootPath.isEmpty())
        return;
    Handler handler = m_handler ? m_handler : Handler([](const Event&) {});
    start(m_rootPath, paths, std::move(handler));
}

void VaultFSEventWatcher::stop()
{
    {
        // Read by the walking thread as it hands over what it found.
        const std::lock_guard guard(m_lock);
        ++m_generation;
    }
    // The walking thread adds watches to the descriptor: it ends before the descriptor does.
    stopWalking();
    if (m_fd >= 0) {
        m_notifier->setEnabled(false);
        ::close(m_fd); // drops every watch with it
        m_fd = -1;
    }
    m_timer->stop();
    m_sinceDelivery.invalidate();
    m_pending.clear();
    m_pendingOrder.clear();
    m_bases.clear();
    const std::lock_guard guard(m_lock);
    m_pathOfWatch.clear();
    m_watchOfPath.clear();
    m_watchLimitHit = false;
    m_unwatchedReported = false;
}

// --- The walking thread

void VaultFSEventWatcher::holdWalks()
{
    const std::lock_guard guard(m_lock);
    m_walksHeld = true;
}

void VaultFSEventWatcher::resumeWalks()
{
    const std::lock_guard guard(m_lock);
    if (!m_walksHeld)
        return;
    m_walksHeld = false;
    if (m_walking || m_walks.empty())
        return;
    if (m_walker.joinable())
        m_walker.join(); // it has left its loop already
    m_walking = true;
    m_walker = std::thread([this] { runWalks(); });
}

void VaultFSEventWatcher::enqueueWalk(Walk walk)
{
    const std::lock_guard guard(m_lock);
    m_walks.push_back(std::move(walk));
    if (m_walking || m_walksHeld)
        return;
    if (m_walker.joinable())
        m_walker.join(); // it has left its loop already
    m_walking = true;
    m_walker = std::thread([this] { runWalks(); });
}

void VaultFSEventWatcher::stopWalking()
{
    m_cancelWalks = true;
    {
        const std::lock_guard guard(m_lock);
        m_walks.clear();
    }
    if (m_walker.joinable())
        m_walker.join();
    const std::lock_guard guard(m_lock);
    m_walking = false;
    m_found.clear();
    m_foundPosted = false;
    m_cancelWalks = false;
}

void VaultFSEventWatcher::runWalks()
{
    lowerThisThreadsPriority();
    for (;;) {
        Walk walk;
        {
            const std::lock_guard guard(m_lock);
            if (m_cancelWalks || m_walks.empty()) {
                m_walking = false;
                return;
            }
            walk = std::move(m_walks.front());
            m_walks.pop_front();
        }
        QList<Found> found;
        const auto fd = SafePath::openFolder(m_rootPath, walk.relativePath);
        if (fd) {
            walkFolder(walk, walk.relativePath, *fd, walk.depth, found);
        } else if (fd.error().code != ENOENT && fd.error().code != ENOTDIR) {
            const std::lock_guard guard(m_lock);
            reportUnwatchedFolder(walk.relativePath, fd.error().message);
        }
        flushFound(found, true);
    }
}

void VaultFSEventWatcher::walkFolder(const Walk& walk, const QString& relativePath, int folderFd, int depth,
                                     QList<Found>& found)
{
    if (m_cancelWalks) {
        ::close(folderFd);
        return;
    }
    FolderHook hook;
    {
        const std::lock_guard guard(hookLock);
        hook = folderHook();
    }
    if (hook)
        hook(relativePath);
    const bool isTop = relativePath == walk.relativePath;
    {
        const std::lock_guard guard(m_lock);
        // A folder whose parent lost its watch meanwhile (removed or moved) is not
        // watched under a path that no longer holds.
        const qsizetype slash = relativePath.lastIndexOf(u'/');
        const QString parent = slash < 0 ? QString() : relativePath.left(slash);
        const bool parentWatched = (isTop && walk.isBase) || m_watchOfPath.contains(parent);
        if (m_cancelWalks || !parentWatched || !addWatchLocked(relativePath, folderFd)) {
            ::close(folderFd);
            return;
        }
    }
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        const std::lock_guard guard(m_lock);
        reportUnwatchedFolder(relativePath, qt_error_string(errno));
        ::close(folderFd);
        return;
    }

    // What happened here before the watch was added is found by looking.
    const Report report = isTop ? walk.top : walk.below;
    if (report == Report::changedSince) {
        // Entries came or went (or the folder itself is new): a time no one can set.
        if (const auto isNew = madeOrChangedSince(::dirfd(folder), "", AT_EMPTY_PATH, walk.since))
            found.append(Found{relativePath, *isNew ? createdChange : modifiedChange});
    }
    QList<QByteArray> subfolders;
    while (const dirent* entry = ::readdir(folder)) {
        if (m_cancelWalks)
            break;
        // An entry that the listing names as no folder (most entries of a vault) is
        // looked at by its name as it stands, which is decoded only when it is reported.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
            if (report == Report::everything) {
                found.append(Found{joined(relativePath, QFile::decodeName(entry->d_name)), createdChange});
            } else if (report == Report::changedSince) {
                if (const auto isNew = madeOrChangedSince(::dirfd(folder), entry->d_name, AT_SYMLINK_NOFOLLOW, walk.since))
                    found.append(Found{joined(relativePath, QFile::decodeName(entry->d_name)),
                                       *isNew ? createdChange : modifiedChange});
            }
            continue;
        }
        const QByteArray rawName(entry->d_name);
        if (rawName == "." || rawName == "..")
            continue;
        const QString name = QFile::decodeName(rawName);
        const bool isWalked = depth < maxDepth && isWatchableFolderName(name) && isFolderEntry(::dirfd(folder), entry);
        if (isWalked)
            subfolders.append(rawName);
        if (report == Report::everything) {
            found.append(Found{joined(relativePath, name), createdChange});
        } else if (report == Report::changedSince && !isWalked) {
            // A folder that is walked looks at itself.
            if (const auto isNew = madeOrChangedSince(::dirfd(folder), entry->d_name, AT_SYMLINK_NOFOLLOW, walk.since))
                found.append(Found{joined(relativePath, name), *isNew ? createdChange : modifiedChange});
        }
    }
    flushFound(found, false);
    for (const QByteArray& rawName : std::as_const(subfolders)) {
        if (m_cancelWalks)
            break;
        {
            const std::lock_guard guard(m_lock);
            if (m_watchLimitHit)
                break;
        }
        const int fd = openSubfolder(::dirfd(folder), rawName);
        if (fd >= 0) {
            walkFolder(walk, joined(relativePath, QFile::decodeName(rawName)), fd, depth + 1, found);
        } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) { // not gone or replaced meanwhile
            const int error = errno;
            const std::lock_guard guard(m_lock);
            reportUnwatchedFolder(joined(relativePath, QFile::decodeName(rawName)), qt_error_string(error));
        }
    }
    ::closedir(folder);
}

void VaultFSEventWatcher::flushFound(QList<Found>& found, bool force)
{
    if (found.isEmpty() || (!force && found.size() < 256))
        return;
    const std::lock_guard guard(m_lock);
    if (m_cancelWalks)
        return;
    m_found.append(std::move(found));
    found.clear();
    if (m_foundPosted)
        return;
    m_foundPosted = true;
    // The notifier lives as long as the watcher, which waits for this thread before it
    // goes; a call still queued when the watcher goes finds it gone.
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [this, alive = std::weak_ptr<bool>(m_alive), generation = m_generation] {
            if (alive.expired() || generation != m_generation)
                return;
            takeFound();
        },
        Qt::QueuedConnection);
}

void VaultFSEventWatcher::takeFound()
{
    QList<Found> found;
    {
        const std::lock_guard guard(m_lock);
        found = std::exchange(m_found, {});
        m_foundPosted = false;
    }
    for (const Found& item : std::as_const(found))
        note(item.relativePath, item.change);
    schedule();
}

void VaultFSEventWatcher::reportUnwatchedFolder(const QString& relativePath, const QString& reason)
{
    // Once per run: a folder tree the system refuses tends to refuse everywhere.
    if (m_unwatchedReported)
        return;
    m_unwatchedReported = true;
    qCWarning(lcVault).noquote() << "Could not watch" << absolutePath(relativePath) + u':' << reason + u';'
                                 << "changes there are not reported (further such folders are not logged)";
}

bool VaultFSEventWatcher::addWatchLocked(const QString& relativePath, int folderFd)
{
    // Watch the folder that was opened, not whatever its path names by now.
    const QByteArray opened = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(folderFd);
    int wd = ::inotify_add_watch(m_fd, opened.constData(), watchMask);
    if (wd < 0 && errno == ENOENT) // no /proc: by path, without following a link
        wd = ::inotify_add_watch(m_fd, QFile::encodeName(absolutePath(relativePath)).constData(),
                                 watchMask | IN_DONT_FOLLOW);
    if (wd < 0) {
        const int error = errno;
        if (error == ENOSPC) {
            m_watchLimitHit = true;
            if (!m_limitReported) {
                m_limitReported = true;
                qCWarning(lcVault).noquote()
                    << "The system's limit of inotify watches is reached (fs.inotify.max_user_watches); changes in"
                    << "some folders of" << m_rootPath << "are not reported";
            }
        } else if (error != ENOENT) {
            reportUnwatchedFolder(relativePath, qt_error_string(error));
        }
        return false;
    }
    const auto earlier = m_pathOfWatch.constFind(wd);
    if (earlier != m_pathOfWatch.constEnd() && *earlier != relativePath && m_watchOfPath.value(*earlier) == wd)
        m_watchOfPath.remove(*earlier);
    m_pathOfWatch.insert(wd, relativePath);
    m_watchOfPath.insert(relativePath, wd);
    return true;
}

void VaultFSEventWatcher::dropWatchesLocked(const QString& relativePath)
{
    for (auto it = m_watchOfPath.begin(); it != m_watchOfPath.end();) {
        if (isSameOrBelow(it.key(), relativePath)) {
            ::inotify_rm_watch(m_fd, it.value());
            m_pathOfWatch.remove(it.value());
            it = m_watchOfPath.erase(it);
        } else {
            ++it;
        }
    }
}

void VaultFSEventWatcher::rescan()
{
    // Changes were lost: every watched folder may have changed, and folders that
    // appeared meanwhile need their watches.
    for (const QString& base : std::as_const(m_bases)) {
        note(base, modifiedChange);
        enqueueWalk(Walk{base, true, 0, Report::nothing, Report::nothing, {}});
    }
}

bool VaultFSEventWatcher::isWatchableFolderName(const QString& name) const
{
    return !name.startsWith(u'.') && !m_skipFolders.contains(name);
}

QString VaultFSEventWatcher::absolutePath(const QString& relativePath) const
{
    if (relativePath.isEmpty())
        return m_rootPath;
    return (m_rootPath == u"/" ? QString() : m_rootPath) + u'/' + relativePath;
}

void VaultFSEventWatcher::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    // A bounded number of reads per wake-up, so a flood cannot hold the thread; the
    // notifier fires again while more is waiting.
    for (int round = 0; round < 16 && m_fd >= 0; ++round) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            qCWarning(lcVault).noquote() << "Could not read the changes in" << m_rootPath + u':'
                                         << qt_error_string(errno);
        if (length <= 0)
            break; // EAGAIN: drained
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            handleEvent(event->wd, event->mask, name);
            offset += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
        }
    }
    schedule();
}

void VaultFSEventWatcher::handleEvent(int wd, unsigned mask, const QString& name)
{
    if (mask & IN_Q_OVERFLOW) {
        rescan();
        return;
    }
    std::unique_lock lock(m_lock);
    const auto watch = m_pathOfWatch.find(wd);
    if (watch == m_pathOfWatch.end())
        return;
    const QString folder = watch.value();

    if (mask & IN_IGNORED) {
        m_pathOfWatch.erase(watch);
        if (m_watchOfPath.value(folder, -1) == wd)
            m_watchOfPath.remove(folder);
        return;
    }

    if (name.isEmpty()) {
        // The watched folder itself. Its parent reports it when the parent is watched;
        // a folder watched on its own is reported here.
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (mask & IN_MOVE_SELF)
                dropWatchesLocked(folder); // the paths below it no longer hold
            lock.unlock();
            if (m_bases.contains(folder))
                note(folder, (mask & IN_DELETE_SELF) ? removedChange : renamedChange);
        }
        return;
    }

    const QString path = joined(folder, name);
    const bool isFolder = mask & IN_ISDIR;
    if (isFolder && (mask & (IN_DELETE | IN_MOVED_FROM)))
        dropWatchesLocked(path);
    const bool limitHit = m_watchLimitHit;
    lock.unlock();

    unsigned change = 0;
    if (mask & IN_DELETE)
        change |= removedChange;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        change |= renamedChange;
    if (mask & IN_CREATE)
        change |= createdChange;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        change |= modifiedChange;
    if (change != 0)
        note(path, change);

    if (isFolder && (mask & (IN_CREATE | IN_MOVED_TO)) && isWatchableFolderName(name) && !limitHit) {
        // Walked in the background, through its parent without following a link, so a
        // link put in its place cannot lead out. A new folder's entries may predate its
        // watch: all are reported. A folder moved in is looked at for what changed
        // around the move.
        Walk walk{path, false, int(path.count(u'/')), Report::everything, Report::everything, {}};
        if (!(mask & IN_CREATE)) {
            walk.since = coarseNow();
            walk.since.tv_sec -= movedInMarginSeconds;
            walk.top = walk.below = Report::changedSince;
        }
        enqueueWalk(std::move(walk));
    }
}

void VaultFSEventWatcher::note(const QString& relativePath, unsigned change)
{
    auto it = m_pending.find(relativePath);
    if (it == m_pending.end()) {
        m_pendingOrder.append(relativePath);
        m_pending.insert(relativePath, change);
    } else {
        *it |= change;
    }
}

void VaultFSEventWatcher::schedule()
{
    if (m_pending.isEmpty() || m_timer->isActive())
        return;
    // The first change after a quiet period goes out at once; later ones are gathered.
    if (!m_sinceDelivery.isValid() || m_sinceDelivery.elapsed() >= latencyMilliseconds)
        deliver();
    else
        m_timer->start(int(latencyMilliseconds - m_sinceDelivery.elapsed()));
}

void VaultFSEventWatcher::deliver()
{
    if (m_pending.isEmpty())
        return;
    m_sinceDelivery.start();
    const QStringList order = std::exchange(m_pendingOrder, {});
    const QHash<QString, unsigned> changes = std::exchange(m_pending, {});
    const quint64 generation = m_generation;
    const std::weak_ptr<bool> alive = m_alive;
    // A copy: a handler that starts the watcher again replaces m_handler.
    const Handler handler = m_handler;
    if (!handler)
        return;

    m_delivering = true;
    for (const QString& relativePath : order) {
        const unsigned change = changes.value(relativePath);
        const QString path = absolutePath(relativePath);
        Event event;
        if (change & removedChange)
            event = Event::removed(path);
        else if (change & renamedChange)
            event = Event::modified(path);
        else if (change & createdChange)
            event = Event::created(path);
        else if (change & modifiedChange)
            event = Event::modified(path);
        else
            continue;
        handler(event);
        if (alive.expired())
            return; // the handler destroyed the watcher
        if (m_generation != generation)
            break; // stopped or started again: the rest belongs to a stream that is gone
    }
    m_delivering = false;
}
