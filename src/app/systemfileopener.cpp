/*
 * Turns launch arguments into absolute local paths, queues them and hands the whole queue to one
 * editor window as a single command. open() only appends and starts a zero timer. The queue is
 * emptied in two places: deliver(), run by that timer, and windowReady(), run when a window
 * registers. Both restart the timer instead while a modal or popup is up. When deliver() finds no
 * window it can address, the paths stay queued for windowReady().
 */
#include "systemfileopener.h"

#include "applog.h"
#include "foundation/commandbus.h"
#include "window/contentview.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

// The absolute path an argument names, or an empty text when it names no local file.
QString localPath(const QString& argument, const QString& workingDirectory)
{
    // A Unix file name can't hold a NUL, so such an argument names no file.
    if (argument.isEmpty() || argument.contains(QChar(u'\0')))
        return {};
    // Cleaned as text only, so the file need not exist: "/a/../b.md" becomes "/b.md".
    if (argument.startsWith(u'/'))
        return QDir::cleanPath(argument);
    // A file whose name only looks like an address ("draft:v2.md") is still a file.
    const bool relativeAllowed = workingDirectory.startsWith(u'/');
    if (relativeAllowed && QFileInfo::exists(QDir(workingDirectory).filePath(argument)))
        return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument));
    const QUrl url(argument, QUrl::StrictMode);
    // A one-letter scheme doesn't count as an address: "c:notes.md" goes on to be taken as a
    // relative path.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        if (url.scheme() != u"file" || !url.isLocalFile())
            return {};
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
            return {};
        const QString path = url.path(QUrl::FullyDecoded);
        return path.startsWith(u'/') ? QDir::cleanPath(path) : QString();
    }
    if (!relativeAllowed)
        return {};
    // A name that matches no file yet still gives a path: "new.md" in "/home/u" becomes
    // "/home/u/new.md".
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument));
}

} // namespace

SystemFileOpener::SystemFileOpener(std::function<void()> openWindow, QObject* parent)
    : QObject(parent)
    , m_openWindow(std::move(openWindow))
{
    m_deliverTimer = new QTimer(this);
    m_deliverTimer->setSingleShot(true);
    connect(m_deliverTimer, &QTimer::timeout, this, &SystemFileOpener::deliver);
    connect(&EditorWindows::shared(), &EditorWindows::windowReady, this, &SystemFileOpener::windowReady);
}

QStringList SystemFileOpener::localFiles(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList paths;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString path = localPath(arguments[i], workingDirectory);
        if (path.isEmpty()) {
            qCWarning(lcApp).noquote() << "Not a local file, not opened:" << arguments[i];
            if (i == 0) {
                qCWarning(lcApp) << "The first file of the request is not local: the request is dropped";
                return {};
            }
            continue;
        }
        paths.append(path);
    }
    return paths;
}

void SystemFileOpener::open(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_pending.append(paths);
    // A timer already running, such as a busy retry, keeps its time; the new paths go out with
    // that delivery.
    if (!m_deliverTimer->isActive())
        m_deliverTimer->start(0);
}

bool SystemFileOpener::userIsBusy()
{
    // A native file panel counts too: its hidden stand-in is a modal widget.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void SystemFileOpener::deliver()
{
    if (m_pending.isEmpty())
        return;
    if (userIsBusy()) {
        m_deliverTimer->start(busyRetryMilliseconds);
        return;
    }
    MainWindow* target = EditorWindows::shared().frontmost();
    if (target && target->contentView()->hostWindowID()) {
        // The queue is emptied before the command is posted, so paths that arrive during the post
        // start a new queue instead of being lost.
        postTo(target, std::exchange(m_pending, {}));
        return;
    }
    // The flag stays set until a window registers, so requests that come in meanwhile don't open a
    // second one.
    if (EditorWindows::shared().windows().isEmpty() && m_openWindow && !m_windowRequested) {
        m_windowRequested = true;
        m_openWindow();
    }
}

void SystemFileOpener::windowReady(MainWindow* window)
{
    m_windowRequested = false;
    if (m_pending.isEmpty())
        return;
    if (userIsBusy()) {
        // The retry runs deliver(), which chooses the frontmost window again, so the files may go
        // to another window than this one.
        m_deliverTimer->start(busyRetryMilliseconds);
        return;
    }
    postTo(window, std::exchange(m_pending, {}));
}

void SystemFileOpener::postTo(MainWindow* window, const QStringList& paths)
{
    const std::optional<WindowID> id = window->contentView()->hostWindowID();
    // Needs at least one path; both callers return early on an empty queue.
    QVariantMap userInfo{{CommandNames::urlKey, QUrl::fromLocalFile(paths.first())}};
    if (paths.size() > 1) {
        QVariantList more;
        for (qsizetype i = 1; i < paths.size(); ++i)
            more.append(QUrl::fromLocalFile(paths[i]));
        userInfo.insert(CommandNames::additionalURLsKey, more);
    }
    if (id)
        userInfo.insert(CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*id));
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    CommandBus::shared().post(CommandNames::openFileFromOS, nullptr, userInfo);
}
