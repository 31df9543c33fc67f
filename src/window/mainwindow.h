#pragma once

#include <QWidget>

class ContentView;
class QMenuBar;
class QVBoxLayout;

// One main editor window: a top-level window whose content is a ContentView of its
// own. New windows open at 900 by 700 and cannot be made smaller than 640 by 400.
// Every main window is an editor window (EditorWindows) while it lives; it is deleted
// when it closes. Closing it, by the window frame's close button or a command, first
// asks about each modified tab (ContentView::confirmCloseWindow); Cancel keeps it open.
// Its geometry is kept under WindowPlacement::mainWindowFrameKey when it closes.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 700;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return m_content; }

    // Puts the menu bar above the content (the window owns it from then on).
    void setMenuBar(QMenuBar* menuBar);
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
    QVBoxLayout* m_layout = nullptr;
    QMenuBar* m_menuBar = nullptr;
    bool m_guardPassed = false;
};
