#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppDelegate;
class MainWindow;
class PreferencesView;
class QWidget;

// The application: its controller (AppDelegate), the main-window scene from which
// every editor window opens with its menu bar, and the single settings window
// (Ctrl+Comma).
class QuillmereApp : public QObject {
    Q_OBJECT
public:
    explicit QuillmereApp(QObject* parent = nullptr);
    ~QuillmereApp() override;

    AppDelegate* delegate() const { return m_delegate; }

    // Runs the launch steps and shows the first main window; the files (absolute paths
    // of local files) open in it once it is up.
    void launch(const QStringList& files = {});

    // A new main window with its menu bar, not yet shown. The first window of the
    // process takes the geometry kept from the last one closed.
    MainWindow* openMainWindow();
    QList<MainWindow*> mainWindows() const;

    // Opens the settings window, or brings the open one to the front.
    PreferencesView* showSettingsWindow();
    PreferencesView* settingsWindow() const;

    // The About box: the product name, version and build.
    void showAboutPanel();

private:
    void addAppShortcuts(QWidget* window);

    AppDelegate* m_delegate = nullptr;
    QList<QPointer<MainWindow>> m_windows;
    QPointer<PreferencesView> m_settingsWindow;
    bool m_openedFirstWindow = false;
};
