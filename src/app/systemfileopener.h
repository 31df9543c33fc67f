#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class MainWindow;
class QTimer;

// Files that the desktop asks the program to open: named on the command line, handed
// over by a second launch, or created by the new-file service. Only local files are
// taken. A request is only taken here: the files open on a later turn of the event
// loop, never inside the call that brought them (a D-Bus caller gets its answer at
// once), and never while a modal dialog, sheet, file panel or popup menu is up; they
// wait until it has closed. Waiting files go to one window as one "openFileFromOS"
// (the first file as "url", the others as "additionalURLs", the window under
// "targetWindowID"): the key editor window, else the one active last. While no window
// can take them yet (at launch, before the first window knows its identity), the
// first window to register takes them; when no editor window exists at all, one is
// opened for them. Main thread only.
class SystemFileOpener : public QObject {
    Q_OBJECT
public:
    // How often waiting files look again whether the user is still answering something.
    static constexpr int busyRetryMilliseconds = 100;

    // `openWindow` opens a new editor window.
    explicit SystemFileOpener(std::function<void()> openWindow, QObject* parent = nullptr);

    // The absolute paths of the local files that arguments name: absolute paths, paths
    // relative to `workingDirectory` (none: relative paths are refused), and file URLs
    // of this machine. A request whose first argument names no local file is dropped
    // whole; later arguments that name none are left out. What is refused is logged.
    static QStringList localFiles(const QStringList& arguments, const QString& workingDirectory = {});

    // Takes the files (absolute paths) to open later; nothing for an empty list.
    void open(const QStringList& paths);

    // The files taken and not yet handed to a window.
    const QStringList& pending() const { return m_pending; }

    // True while a modal dialog, sheet or file panel, or a popup menu, is up.
    static bool userIsBusy();

private:
    void deliver();
    void postTo(MainWindow* window, const QStringList& paths);
    void windowReady(MainWindow* window);

    std::function<void()> m_openWindow;
    QStringList m_pending;
    QTimer* m_deliverTimer = nullptr;
    // A window was asked for and has not registered yet.
    bool m_windowRequested = false;
};
