#include "quillmereapp.h"

#include "appdelegate.h"
#include "preferences/preferencesview.h"
#include "settings/localizationbus.h"
#include "updaterwiring.h"
#include "window/mainwindow.h"

#include "window/contentview.h"
#include "workspace/workspaceviewmodel.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>

QuillmereApp::QuillmereApp(QObject* parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
{
    // The localisation bus starts observing the language override from here on.
    LocalizationBus::shared();
}

QuillmereApp::~QuillmereApp()
{
    for (const QPointer<MainWindow>& w : m_windows)
        delete w.data();
    delete m_settingsWindow.data();
}

void QuillmereApp::launch(const QStringList& files)
{
    m_delegate->applicationDidFinishLaunching();
    MainWindow* window = openMainWindow();
    for (const QString& file : files)
        window->contentView()->viewModel()->loadDocument(QFileInfo(file).absoluteFilePath());
    window->show();
    UpdaterWiring::start(*this);
}

MainWindow* QuillmereApp::openMainWindow()
{
    auto* window = new MainWindow;
    addAppShortcuts(window);
    UpdaterWiring::attachToWindow(window);
    m_windows.append(window);
    return window;
}

QList<MainWindow*> QuillmereApp::mainWindows() const
{
    QList<MainWindow*> out;
    for (const QPointer<MainWindow>& w : m_windows)
        if (w)
            out.append(w);
    return out;
}

PreferencesView* QuillmereApp::showSettingsWindow()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new PreferencesView;
        addAppShortcuts(m_settingsWindow);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

PreferencesView* QuillmereApp::settingsWindow() const
{
    return m_settingsWindow.data();
}

void QuillmereApp::addAppShortcuts(QWidget* window)
{
    auto* settings = new QAction(window);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::WindowShortcut);
    connect(settings, &QAction::triggered, this, [this] { showSettingsWindow(); });
    window->addAction(settings);
}
