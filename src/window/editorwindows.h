#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

#include "commandrouting.h"

class MainWindow;
class QWindow;

// The editor windows of the application (every MainWindow registers itself while it
// lives), the order in which they were last active, and the application's hooks that
// windows call for what only the application can do (opening another window, the
// settings window). Main thread only.
class EditorWindows : public QObject {
    Q_OBJECT
public:
    static EditorWindows& shared();

    // Open editor windows, in the order they were created.
    QList<MainWindow*> windows() const;
    // Visible editor windows.
    QList<MainWindow*> visibleWindows() const;
    // The editor window that was active last (it may be active now); null when it closed.
    MainWindow* lastActive() const;
    // The key window when it is an editor window, else the one that was active last,
    // else the one activated most recently among the visible ones, else the first
    // visible one; null when no editor window is visible.
    MainWindow* frontmost() const;

    // The windows of the moment, for the command routing.
    CommandRouting::State routingState() const;

    // What the application does for the windows. Unset hooks do nothing.
    std::function<void()> openNewWindow;
    std::function<void()> showSettings;

    void add(MainWindow* window);
    void remove(MainWindow* window);
    // Records that a window became active.
    void noteActivated(MainWindow* window);

signals:
    // A window registered its identity: files waiting for a window may go to it.
    void windowReady(MainWindow* window);

private:
    EditorWindows();
    QList<QPointer<MainWindow>> m_windows;
    // Most recently active first.
    QList<QPointer<MainWindow>> m_activation;
};
