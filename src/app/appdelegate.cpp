/*
 * Runs the launch steps and the commands that concern a whole window or the whole program. Files
 * from the desktop or the bus go to the file opener, while New Document and Close Window pick a
 * window and post its id on the CommandBus for the receiver to act on. New windows open from a
 * timer, so callers get control back before the window exists. Quitting is a chain over the
 * windows that can pause at one of them and go on later, which is why its state is passed along
 * and not kept on the stack.
 */
#include "appdelegate.h"

#include "appbusservice.h"
#include "applog.h"
#include "appmenubar.h"
#include "keymonitor.h"
#include "newfileservice.h"
#include "quillmereapp.h"
#include "scriptingwiring.h"
#include "systemfileopener.h"

#include "foundation/commandbus.h"
#include "foundation/keyvaluestore.h"
#include "platform/platformconnection.h"
#include "settings/appsettings.h"
#include "settings/brandconfig.h"
#include "settings/fontregistry.h"
#include "settings/systemappearance.h"
#include "window/contentview.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"
#include "window/windowplacement.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstdio>

AppDelegate::AppDelegate(QuillmereApp* app)
    : QObject(app)
    , m_app(app)
{
    m_fileOpener = new SystemFileOpener([this] { openEditorWindow(); }, this);
    // The path of a new file goes through the same opener as files from the desktop. The callback
    // reads m_fileOpener when it runs, so the opener has to live as long as this service.
    m_newFileService = new NewFileService([this](const QString& path) { m_fileOpener->open({path}); }, this);
    m_busService = new AppBusService(
        AppBusService::Handlers{
            [this](const QStringList& files) {
                const QStringList paths = SystemFileOpener::localFiles(files);
                // Tests the list as it was sent, not the outcome of localFiles(): only a call that
                // named nothing counts as reopening. A call with entries goes to the opener even
                // if no path is left of them.
                if (files.isEmpty())
                    handleReopen();
                else
                    m_fileOpener->open(paths);
            },
            [this](const QStringList& paths) { return m_newFileService->createNewMarkdownFile(paths); },
        },
        this);
}

AppDelegate::~AppDelegate()
{
    // The monitor is a child and is deleted after this body, so it is taken off the application
    // first. qApp is null once the application object is gone.
    if (m_keyMonitor && qApp)
        qApp->removeEventFilter(m_keyMonitor);
}

QStringList AppDelegate::discardOffscreenSavedFrames(KeyValueStore& store, const QList<QRectF>& screens)
{
    QStringList removed;
    for (const QString& key : store.keys()) {
        if (!key.startsWith(WindowPlacement::savedFrameKeyPrefix))
            continue;
        const std::optional<QString> text = store.string(key);
        if (!text)
            continue;
        const std::optional<QRectF> frame = WindowPlacement::parseSavedFrame(*text);
        // An entry that has no text or can't be parsed stays in the store; a key is removed only
        // when its frame was read and judged to lie off the screens.
        if (!frame)
            continue;
        const WindowPlacement::SavedFrameVerdict verdict = WindowPlacement::judgeSavedFrame(*frame, screens);
        if (verdict.keep())
            continue;
        qCInfo(lcApp).noquote() << WindowPlacement::discardLogLine(*frame, verdict);
        store.remove(key);
        removed.append(key);
    }
    return removed;
}

void AppDelegate::applicationWillFinishLaunching()
{
    QList<QRectF> screens;
    // The full geometry counts here, so a saved frame behind a desktop panel is still on a screen.
    // ensureWindowsOnScreen() uses the area without panels instead.
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    discardOffscreenSavedFrames(KeyValueStore::shared(), screens);
}

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings& settings = AppSettings::shared();
    std::printf("📘 Quillmere launched (brand-host: %s)\n", qUtf8Printable(BrandConfig::host()));
    std::printf("🎨 Current template: %s\n", qUtf8Printable(settings.currentTemplate().name));
    // Output to a pipe or file is buffered; without the flush the two lines could turn up much
    // later.
    std::fflush(stdout);
    // Written only when it differs: a write syncs the settings file to disk, which can
    // hold up the first window for a noticeable time on a busy disk.
    const QString toolTipDelay = QStringLiteral("NSInitialToolTipDelay");
    if (KeyValueStore::shared().number(toolTipDelay) != 2.0)
        KeyValueStore::shared().setNumber(toolTipDelay, 2.0);
    FontRegistry::registerBundledFonts();

    // Keeps a second call from installing a second monitor, which would run each key's action
    // twice.
    if (!m_keyMonitor) {
        m_keyMonitor = new KeyMonitor(
            [this](KeyMonitor::Action action) {
                AppSettings& s = AppSettings::shared();
                switch (action) {
                case KeyMonitor::Action::closeTab:
                    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
                    break;
                case KeyMonitor::Action::closeWindow: postCloseKeyWindowCommand(); break;
                case KeyMonitor::Action::newDocument: handleNewDocumentCommand(); break;
                case KeyMonitor::Action::openDocument: CommandBus::shared().post(CommandNames::openDocument); break;
                case KeyMonitor::Action::textBigger: s.setFontSize(AppMenuBar::biggerTextSize(s.fontSize())); break;
                case KeyMonitor::Action::textSmaller: s.setFontSize(AppMenuBar::smallerTextSize(s.fontSize())); break;
                }
            },
            this);
        // A filter on the application object sees an event before the widget it is meant for.
        qApp->installEventFilter(m_keyMonitor);
    }

    // The shared connection state answers the settings' autocomplete question from now on.
    PlatformConnection::shared();
    // Captures nothing and calls a static method, so the hook doesn't depend on this object's
    // lifetime.
    settings.setWindowStylingHook([] {
        for (QWidget* window : QApplication::topLevelWidgets())
            applyCustomTitlebarStyling(window);
    });
    // The desktop switched between light and dark: apply the scheme again and let
    // every view re-read the resolved colours.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [] {
        AppSettings::shared().applyColorScheme();
        AppSettings::shared().announceChange();
    });
    ScriptingWiring::start(this);
    settings.applyWindowOpacity();
    settings.applyColorScheme();

    QPointer<AppDelegate> guard(this);
    // Each pass looks at the windows afresh, so one that appears or is moved after the first pass
    // is caught by a later one.
    for (const int delay : {100, 400, 1000, 2000})
        QTimer::singleShot(delay, this, [guard] {
            if (!guard)
                return;
            guard->ensureWindowsOnScreen();
            for (QWidget* window : QApplication::topLevelWidgets())
                applyCustomTitlebarStyling(window);
        });
}

void AppDelegate::ensureWindowsOnScreen()
{
    // Without a screen there is nowhere to move a window to.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    QList<QRectF> available;
    for (QScreen* screen : QGuiApplication::screens())
        available.append(screen->availableGeometry());
    for (MainWindow* window : EditorWindows::shared().visibleWindows()) {
        if (WindowPlacement::isOnScreen(window->frameGeometry(), available))
            continue;
        qCInfo(lcApp) << "[Quillmere] Moving an off-screen window back to the primary screen";
        // The test above includes the title bar and borders, but setGeometry() places the area
        // inside them, so the whole window comes out a little larger than this rectangle.
        window->setGeometry(WindowPlacement::recenteredFrame(primary->availableGeometry()));
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::handleNewDocumentCommand()
{
    MainWindow* window = EditorWindows::shared().frontmost();
    // No command is posted in this case: the window opens later, and there is no id yet to aim at.
    if (!window) {
        openEditorWindow();
        return;
    }
    window->raise();
    window->activateWindow();
    QVariantMap userInfo;
    // The id the content view holds comes first; the window's own identity stands in when the view
    // has none.
    const WindowID id = window->contentView()->hostWindowID().value_or(WindowIdentity::of(window));
    // Stored as quint64 whatever type WindowID is, so a receiver has one type to read.
    userInfo.insert(CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(id));
    CommandBus::shared().post(CommandNames::newDocument, nullptr, userInfo);
}

void AppDelegate::postCloseKeyWindowCommand()
{
    // This can be any window of the program, a dialog too. It is null while another program has
    // the focus; the editor window used last is taken then.
    QWidget* window = QApplication::activeWindow();
    if (!window)
        window = EditorWindows::shared().lastActive();
    if (!window) {
        // With no window at all the command still goes out, but without a sender or a target id.
        CommandBus::shared().post(CommandNames::closeKeyWindow);
        return;
    }
    CommandBus::shared().post(
        CommandNames::closeKeyWindow, window,
        {{CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(WindowIdentity::of(window))}});
}

void AppDelegate::openEditorWindow()
{
    QPointer<AppDelegate> guard(this);
    QTimer::singleShot(300, this, [guard] {
        if (!guard)
            return;
        MainWindow* window = guard->m_app->openMainWindow();
        window->show();
        applyCustomTitlebarStyling(window);
        window->raise();
        window->activateWindow();
    });
}

void AppDelegate::handleReopen()
{
    if (MainWindow* window = EditorWindows::shared().frontmost()) {
        // Raising alone doesn't bring back a minimised window, so it is restored first.
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    openEditorWindow();
}

bool AppDelegate::requestQuit()
{
    // Weak pointers, since a window may be deleted while another one's question is open.
    QList<QPointer<MainWindow>> windows;
    for (MainWindow* window : EditorWindows::shared().windows())
        windows.append(window);
    // Shared, because the chain may go on after this function has returned. The value read below
    // is true only if each window agreed at once. With three windows of which the second waits, it
    // is still false here, and the later answer resumes the chain at index 2.
    const auto quit = std::make_shared<bool>(false);
    quitAfterAsking(windows, 0, quit);
    return *quit;
}

void AppDelegate::quitAfterAsking(const QList<QPointer<MainWindow>>& windows, qsizetype next,
                                  const std::shared_ptr<bool>& quit)
{
    // Each window in turn: what was typed for its notes lands first (the window waits for
    // it without a loop of its own), then its modified tabs are asked about. A window that
    // waits answers later and the quit goes on from it then.
    for (; next < windows.size(); ++next) {
        MainWindow* window = windows.at(next);
        // A hidden window is not asked, but the loop at the end closes it with the others.
        if (!window || !window->isVisible())
            continue;
        window->raise();
        window->activateWindow();
        const QPointer<AppDelegate> self(this);
        // Holds its own copies of the list and the index, so the answer can arrive after this call
        // has ended. A refusal ends the chain here.
        const auto later = [self, windows, next, quit](bool goesOn) {
            if (self && goesOn)
                self->quitAfterAsking(windows, next + 1, quit);
        };
        const std::optional<bool> goesOn = window->contentView()->confirmCloseWindow(later);
        // Both other answers stop this run: false means cancelled, and an empty value means that
        // the window will call later(). Comparing with true covers both.
        if (goesOn != true)
            return;
    }
    // Closing starts only after the last window has agreed, so a Cancel at any point leaves all of
    // them open.
    for (MainWindow* window : windows)
        if (window)
            window->closeAfterGuard();
    *quit = true;
    // Only asks the event loop to end; control still returns to requestQuit(), which reads the
    // flag set just before.
    QCoreApplication::quit();
}

void AppDelegate::applyCustomTitlebarStyling(QWidget* window)
{
    auto* main = qobject_cast<MainWindow*>(window);
    // Leaves alone other kinds of window and a MainWindow that sits inside another widget.
    if (!main || main->parentWidget())
        return;
    main->contentView()->applyTheme();
}
