#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppDelegate;
class MainWindow;
class PreferencesView;
class QWidget;

// The application: its delegate, the main-window scene from which every editor
// window opens, and the single settings window (Ctrl+Comma).
class QuillmereApp : public QObject {
    Q_OBJECT
public:
    explicit QuillmereApp(QObject* parent = nullptr);
    ~QuillmereApp() override;

    AppDelegate* delegate() const { return m_delegate; }

    // Runs the launch steps and opens the first main window, with the files named on
    // the command line open in it.
    void launch(const QStringList& files = {});

    MainWindow* openMainWindow();
    QList<MainWindow*> mainWindows() const;

    // Opens the settings window, or brings the open one to the front.
    PreferencesView* showSettingsWindow();
    PreferencesView* settingsWindow() const;

private:
    void addAppShortcuts(QWidget* window);

    AppDelegate* m_delegate = nullptr;
    QList<QPointer<MainWindow>> m_windows;
    QPointer<PreferencesView> m_settingsWindow;
};
