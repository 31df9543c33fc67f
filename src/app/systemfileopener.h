#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class MainWindow;

// Files that the desktop asks the program to open: named on the command line, handed
// over by a second launch, or created by the new-file service. Only local files are
// taken. The files of one request go to one window as one "openFileFromOS" (the first
// file as "url", the others as "additionalURLs", the window under "targetWindowID"):
// the key editor window, else the one active last. While no window can take them yet
// (at launch, before the first window knows its identity), they wait in a queue that
// the first window to register empties; when no editor window exists at all, one is
// opened for them. Main thread only.
class SystemFileOpener : public QObject {
    Q_OBJECT
public:
    // `openWindow` opens a new editor window.
    explicit SystemFileOpener(std::function<void()> openWindow, QObject* parent = nullptr);

    // The absolute paths of the local files that arguments name: absolute paths, paths
    // relative to `workingDirectory` (none: relative paths are refused), and file URLs
    // of this machine. A request whose first argument names no local file is dropped
    // whole; later arguments that name none are left out. What is refused is logged.
    static QStringList localFiles(const QStringList& arguments, const QString& workingDirectory = {});

    // Opens the files (absolute paths); nothing for an empty list.
    void open(const QStringList& paths);

    const QStringList& pending() const { return m_pending; }

private:
    void postTo(MainWindow* window, const QStringList& paths);
    void windowReady(MainWindow* window);

    std::function<void()> m_openWindow;
    QStringList m_pending;
};
