#include "vaultfseventwatcher.h"

#include "vaultlog.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <utility>

#include "foundation/safepath.h"
#include "settings/appsettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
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
    m_alive.reset();
    stop();
    if (m_delivering) {
        // Destroyed by a handler after all: the timer or notifier that called it is
        // still on the stack and goes once control is back in the event loop.
        m_notifier.release()->deleteLater();
        m_timer.release()->deleteLater();
    }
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
    for (const QString& base : std::as_const(m_bases))
        watchBase(base);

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
    ++m_generation;
    if (m_fd >= 0) {
        m_notifier->setEnabled(false);
        ::close(m_fd); // drops every watch with it
        m_fd = -1;
    }
    m_timer->stop();
    m_sinceDelivery.invalidate();
    m_pending.clear();
    m_pendingOrder.clear();
    m_pathOfWatch.clear();
    m_watchOfPath.clear();
    m_bases.clear();
    m_watchLimitHit = false;
    m_unwatchedReported = false;
}

void VaultFSEventWatcher::watchBase(const QString& relativePath)
{
    // A folder that is not there is simply not watched.
    const auto fd = SafePath::openFolder(m_rootPath, relativePath);
    if (fd)
        watchTree(relativePath, *fd, false, 0);
    else if (fd.error().code != ENOENT && fd.error().code != ENOTDIR)
        reportUnwatchedFolder(relativePath, fd.error().message);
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

void VaultFSEventWatcher::watchTree(const QString& relativePath, int folderFd, bool reportContents, int depth)
{
    if (!addWatch(relativePath, folderFd)) {
        ::close(folderFd);
        return;
    }
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        reportUnwatchedFolder(relativePath, qt_error_string(errno));
        ::close(folderFd);
        return;
    }
    // Entries of a folder that has just appeared may predate its watch: report them.
    QList<QByteArray> subfolders;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray rawName(entry->d_name);
        if (rawName == "." || rawName == "..")
            continue;
        const QString name = QFile::decodeName(rawName);
        if (reportContents)
            note(joined(relativePath, name), createdChange);
        if (depth < maxDepth && isWatchableFolderName(name) && isFolderEntry(::dirfd(folder), entry))
            subfolders.append(rawName);
    }
    for (const QByteArray& rawName : std::as_const(subfolders)) {
        if (m_watchLimitHit)
            break;
        const int fd = openSubfolder(::dirfd(folder), rawName);
        if (fd >= 0)
            watchTree(joined(relativePath, QFile::decodeName(rawName)), fd, reportContents, depth + 1);
        else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) // not gone or replaced meanwhile
            reportUnwatchedFolder(joined(relativePath, QFile::decodeName(rawName)), qt_error_string(errno));
    }
    ::closedir(folder);
}

bool VaultFSEventWatcher::addWatch(const QString& relativePath, int folderFd)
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

void VaultFSEventWatcher::dropWatches(const QString& relativePath)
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
        watchBase(base);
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
            if (m_bases.contains(folder))
                note(folder, (mask & IN_DELETE_SELF) ? removedChange : renamedChange);
            if (mask & IN_MOVE_SELF)
                dropWatches(folder); // the paths below it no longer hold
        }
        return;
    }

    const QString path = joined(folder, name);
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

    if (!(mask & IN_ISDIR))
        return;
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        dropWatches(path);
    if ((mask & (IN_CREATE | IN_MOVED_TO)) && isWatchableFolderName(name) && !m_watchLimitHit) {
        // Opened through its parent without following a link, so a link put in its
        // place cannot lead out.
        const auto parentFd = SafePath::openFolder(m_rootPath, folder);
        if (!parentFd)
            return;
        const int fd = openSubfolder(*parentFd, QFile::encodeName(name));
        ::close(*parentFd);
        if (fd >= 0)
            watchTree(path, fd, (mask & IN_CREATE) != 0, int(path.count(u'/')));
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
