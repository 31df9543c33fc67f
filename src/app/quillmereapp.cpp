/*
 * Ties the application's windows to its controller. The constructor hangs callbacks on shared
 * objects, so that other code can ask for a window without holding this one, and the destructor
 * takes back those set on EditorWindows. launch runs the controller's steps and then opens the
 * first window; later ones come through the same openMainWindow. Windows are held in QPointers,
 * which turn null when a window is deleted elsewhere, so the code here allows for null entries.
 */
#include "quillmereapp.h"

#include "aboutbox.h"
#include "appdelegate.h"
#include "appmenubar.h"
#include "filedialoglocalizer.h"
#include "foundation/commandbus.h"
#include "foundation/infoplist.h"
#include "foundation/keyvaluestore.h"
#include "preferences/preferencesview.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/qtstandardtexts.h"
#include "systemfileopener.h"
#include "updater/updatechecker.h"
#include "updaterwiring.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"
#include "window/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>

QuillmereApp::QuillmereApp(QObject* parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
{
    // The localisation bus starts observing the language override from here on, and
    // Qt's own texts follow the interface language.
    LocalizationBus::shared();
    QtStandardTexts::follow();
    FileDialogLocalizer::install();
    EditorWindows::shared().openNewWindow = [this] {
        MainWindow* window = openMainWindow();
        window->show();
        window->raise();
        window->activateWindow();
    };
    EditorWindows::shared().showSettings = [this] { showSettingsWindow(); };
    // The vault-cap dialog asks for the Vault tab right after asking for the window;
    // the window ends up on that tab whether or not it was open already.
    CommandBus::shared().observe(CommandNames::selectVaultSettingsTab, this, [this](const CommandNotification&) {
        showSettingsWindow()->selectTab(PreferencesTab::vault);
    });
}

// The two callbacks capture this and sit in a shared object, so they are cleared before any window
// is deleted. m_delegate is a child object and goes after this body, once the windows whose menus
// call it are gone.
QuillmereApp::~QuillmereApp()
{
    EditorWindows::shared().openNewWindow = nullptr;
    EditorWindows::shared().showSettings = nullptr;
    for (const QPointer<MainWindow>& w : m_windows)
        delete w.data();
    delete m_settingsWindow.data();
}

void QuillmereApp::launch(const QStringList& files)
{
    m_delegate->applicationWillFinishLaunching();
    m_delegate->applicationDidFinishLaunching();
    MainWindow* window = openMainWindow();
    m_delegate->fileOpener()->open(files);
    window->show();
    UpdaterWiring::start(*this);
}

MainWindow* QuillmereApp::openMainWindow()
{
    auto* window = new MainWindow;
    window->setMenuBar(new AppMenuBar(AppMenuBar::Hooks{
        [this] { m_delegate->handleNewDocumentCommand(); },
        [this] { m_delegate->postCloseKeyWindowCommand(); },
        [this] { m_delegate->requestQuit(); },
        [this] { showSettingsWindow(); },
        [this] { showAboutPanel(); },
        // The answer shows in this window.
        [window = QPointer<MainWindow>(window)] {
            UpdateChecker::shared().checkForUpdates(true, false, window.data());
        },
    }));
    // The flag is set before the stored frame is read: if that is missing or unreadable, the first
    // window keeps its default geometry and no later window tries again.
    if (!m_openedFirstWindow) {
        m_openedFirstWindow = true;
        if (const auto text = KeyValueStore::shared().string(WindowPlacement::mainWindowFrameKey))
            if (const auto frame = WindowPlacement::parseSavedFrame(*text))
                window->setGeometry(frame->toRect());
    }
    // Entries of deleted windows are dropped here, so the list does not grow with each window
    // opened and closed.
    m_windows.removeAll(nullptr);
    UpdaterWiring::attachToWindow(window);
    m_windows.append(window);
    return window;
}

QList<MainWindow*> QuillmereApp::mainWindows() const
{
    // The plain pointers handed out are good only as long as their windows live.
    QList<MainWindow*> out;
    for (const QPointer<MainWindow>& w : m_windows)
        if (w)
            out.append(w);
    return out;
}

PreferencesView* QuillmereApp::showSettingsWindow()
{
    // Null before the first call and again once the window has been deleted; a window that is
    // closed but still alive is reused. The shortcut is added in this branch so that each window
    // gets it once.
    if (!m_settingsWindow) {
        m_settingsWindow = new PreferencesView;
        addAppShortcuts(m_settingsWindow);
        // Its Check Now answers in a sheet of its own.
        UpdaterWiring::attachToWindow(m_settingsWindow);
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

void QuillmereApp::showAboutPanel()
{
    if (InfoPlist::dictionary().isEmpty())
        return;
    AboutBox::create(QApplication::activeWindow())->exec();
}

void QuillmereApp::addAppShortcuts(QWidget* window)
{
    // The settings window has no menu bar; Ctrl+Comma fronts it there too.
    auto* settings = new QAction(window);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::WindowShortcut);
    connect(settings, &QAction::triggered, this, [this] { showSettingsWindow(); });
    // Having the window as its parent is not enough: the shortcut works only once the action is
    // added to a widget.
    window->addAction(settings);
}
