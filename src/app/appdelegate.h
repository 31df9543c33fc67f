#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <memory>

class AppBusService;
class KeyValueStore;
class KeyMonitor;
class MainWindow;
class NewFileService;
class QuillmereApp;
class QWidget;
class SystemFileOpener;

// The application controller: runs the launch steps in their order, keeps editor
// windows on screen, turns New Document, Close Window, reopening and files from the
// desktop into commands for one window, and asks every window before the program
// quits. Main thread only.
//
// Launch order:
//   applicationWillFinishLaunching(): saved window geometries that lie on no screen are
//     dropped, each with a log line;
//   applicationDidFinishLaunching(): the launch banner, the tooltip delay, the bundled
//     fonts, the key monitor, the desktop's appearance, the session-bus service (when
//     the app claimed it), window opacity and colour scheme, then windows are brought
//     onto a screen 0.1, 0.4, 1.0 and 2.0 s later.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QuillmereApp* app);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // Removes from the store every saved geometry (keys beginning "NSWindow Frame")
    // that lies on none of the screens (their full geometries), logging each; gives
    // the removed keys.
    static QStringList discardOffscreenSavedFrames(KeyValueStore& store, const QList<QRectF>& screens);
    // Moves every visible editor window that no screen shows a quarter of to the middle
    // of the primary screen, 900 by 700.
    void ensureWindowsOnScreen();

    // New Document: in the frontmost editor window, which comes to the front; with no
    // editor window, a new window opens instead.
    void handleNewDocumentCommand();
    // Close Window: posts "closeKeyWindow" for the key window.
    void postCloseKeyWindowCommand();
    // Opens a new editor window 0.3 s later.
    void openEditorWindow();
    // A launch without files while this instance runs: a window comes up, a new one
    // when no editor window is open.
    void handleReopen();
    // Quit: runs every window's unsaved-changes guard, each once what was typed for its
    // notes has landed; the first Cancel stops the quit. Otherwise closes every window
    // and ends the event loop. True when the program quit at once; false when it was
    // cancelled or when a window first waits for typed input (the quit then goes on by
    // itself once that has landed and the questions let it).
    bool requestQuit();

    SystemFileOpener* fileOpener() const { return m_fileOpener; }
    NewFileService* newFileService() const { return m_newFileService; }
    AppBusService* busService() const { return m_busService; }

    // Gives an editor window the resolved theme's colours; leaves other windows alone.
    static void applyCustomTitlebarStyling(QWidget* window);

private:
    // Asks the windows from `next` on; closes them all and quits once every one let it.
    void quitAfterAsking(const QList<QPointer<MainWindow>>& windows, qsizetype next, const std::shared_ptr<bool>& quit);

    QuillmereApp* m_app = nullptr;
    KeyMonitor* m_keyMonitor = nullptr;
    SystemFileOpener* m_fileOpener = nullptr;
    NewFileService* m_newFileService = nullptr;
    AppBusService* m_busService = nullptr;
};
