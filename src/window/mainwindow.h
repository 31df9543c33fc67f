#pragma once

#include <QMainWindow>

class ContentView;
class QMenuBar;

// One main editor window: a QMainWindow whose central widget is a ContentView of its
// own, holding the window's workspace and state. New windows open at 900 by 700 and cannot be made smaller than 640 by 400.
// Every main window is an editor window (EditorWindows) while it lives; it is deleted
// when it closes. Closing it, by the window frame's close button, a command or
// quitting, first runs the root's unsaved-changes guard (ContentView::confirmCloseWindow:
// once what was typed for its notes has landed, each modified tab is asked about and
// saved or discarded); Cancel, or a save that fails or is cancelled, keeps it open. A
// close that waits for typed input first is refused for now and done once it may.
// Its geometry is kept under WindowPlacement::mainWindowFrameKey when it closes.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 700;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return m_content; }

    // Puts the menu bar above the content (the window owns it from then on).
    void setMenuBar(QMenuBar* menuBar);
    // The menu bar given, or null (never makes one).
    QMenuBar* menuBar() const { return m_menuBar; }

    // Closes without asking again: the unsaved-changes guard already ran (quitting).
    void closeAfterGuard();

    // Stores the window's geometry in the key-value store.
    void saveGeometryToStore() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ContentView* m_content = nullptr;
    QMenuBar* m_menuBar = nullptr;
    bool m_guardPassed = false;
};
