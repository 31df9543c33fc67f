/*
 * Builds the menu bar that sits inside the window and keeps it in step with the language, the
 * settings and the open windows. An item posts a command, calls a hook, changes a setting or acts
 * on a widget or window directly. Titles set by key are remembered with their item, so a language
 * change can apply them again. Some menus stay empty until they first open or until a lookup needs
 * them, and their items take the language and settings of that moment. Recent files and vaults are
 * rebuilt when settings change, the window list each time its menu opens.
 */
#include "appmenubar.h"

#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "settings/brandconfig.h"
#include "settings/editortemplate.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/settingkey.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "window/appmenushortcuts.h"
#include "window/contentview.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <algorithm>

namespace {

// Whether a widget has an editing action of this name (a text field or editor does).
bool hasSlot(const QWidget* widget, const char* slot)
{
    // The meta-object looks methods up by full signature, so "undo" becomes "undo()" and only a
    // version without arguments matches. Inherited methods are found too; -1 means there is none,
    // and a null widget counts as having none.
    return widget && widget->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0;
}

// Sends an editing action to the widget that has the focus (a text field or editor),
// when it has one.
void toFocusWidget(const char* slot)
{
    // Looked up when the item is triggered, so the action goes to whatever has the focus at that
    // moment. Without the check, invokeMethod() would log a warning for a widget that lacks the
    // method.
    QWidget* focus = QApplication::focusWidget();
    if (hasSlot(focus, slot))
        QMetaObject::invokeMethod(focus, slot);
}

void openLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace

AppMenuBar::AppMenuBar(Hooks hooks, QWidget* parent)
    : QMenuBar(parent)
    , m_hooks(std::move(hooks))
{
    // Keeps the bar in the window also on desktops that would move it to a global menu bar.
    setNativeMenuBar(false);
    // The order of these calls is the order of the menus. buildOwnMenus() adds several at once,
    // with View between Format and Find.
    buildFile();
    buildEdit();
    buildOwnMenus();
    buildWindow();
    buildHelp();
    // Every title was read as its item was made.
    refreshFromSettings();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] { retranslate(); });
    // Only these settings show in the bar. Others, such as the text size, are ignored, which saves
    // rebuilding the recent menus on each step.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& setting) {
        if (SettingKey::concerns(setting,
                                 {SettingKey::recentDocuments, SettingKey::recentVaults, SettingKey::showLineNumbers,
                                  SettingKey::wordWrap, SettingKey::updateConfig}))
            refreshFromSettings();
    });
}

QAction* AppMenuBar::actionForCommand(const QString& commandID) const
{
    // Items of a menu that was never opened don't exist yet and would be missing from the map, so
    // a lookup makes them all first. That changes the bar behind a const method, hence the cast.
    // An unknown id gives null.
    const_cast<AppMenuBar*>(this)->fillAllMenus();
    return m_byCommand.value(commandID);
}

QAction* AppMenuBar::actionForTitleKey(const QString& key) const
{
    // A key may also belong to a menu; the result is then the action that stands for it in its
    // parent.
    const_cast<AppMenuBar*>(this)->fillAllMenus();
    return m_byTitleKey.value(key);
}

QList<QMenu*> AppMenuBar::topMenus() const
{
    // Filled first, so that a caller who walks the menus sees their items and not empty menus.
    const_cast<AppMenuBar*>(this)->fillAllMenus();
    QList<QMenu*> menus;
    for (QAction* action : actions())
        if (action->menu())
            menus.append(action->menu());
    return menus;
}

void AppMenuBar::setTitle(QObject* item, const QString& key, const QList<QString>& args)
{
    // The map holds the bare pointer and entries are not taken out, so an item titled here must
    // live as long as the bar: retranslate() visits each one. Items that are deleted and made
    // again, such as the recent entries and the window list, set their text directly instead. A
    // second call for the same item replaces its title.
    m_titles.insert(item, Title{key, args});
    if (auto* action = qobject_cast<QAction*>(item))
        m_byTitleKey.insert(key, action);
    else if (auto* menu = qobject_cast<QMenu*>(item))
        m_byTitleKey.insert(key, menu->menuAction());
    applyTitle(item, m_titles[item]);
}

void AppMenuBar::applyTitle(QObject* item, const Title& title)
{
    QList<FormatArg> args;
    for (const QString& arg : title.args)
        args.append(arg);
    // Called again on each language change, so the text is looked up afresh and not kept.
    const QString text = args.isEmpty() ? L10n::f(title.key) : L10n::f(title.key, args);
    if (auto* action = qobject_cast<QAction*>(item))
        action->setText(text);
    else if (auto* menu = qobject_cast<QMenu*>(item))
        menu->setTitle(text);
}

void AppMenuBar::addMenuFilledWhenOpened(QMenu* menu, std::function<void()> fill)
{
    // The function waits here until the menu is about to show or a lookup needs it. aboutToShow
    // comes before the menu is laid out, so the new items are there on the first opening.
    m_unfilled.insert(menu, std::move(fill));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillMenu(menu); });
}

void AppMenuBar::fillMenu(QMenu* menu)
{
    const auto found = m_unfilled.find(menu);
    // The signal comes at each opening; from the second one on there is no entry and nothing is
    // added twice.
    if (found == m_unfilled.end())
        return;
    // Moved out and erased before it runs. The function may then register further menus without
    // upsetting the iterator, and a nested call for the same menu finds nothing to do.
    const std::function<void()> fill = std::move(*found);
    m_unfilled.erase(found);
    fill();
}

void AppMenuBar::fillAllMenus()
{
    // Starts from the beginning each time, since fillMenu() erases the entry and a fill may add
    // others. It ends because each round uses up one entry.
    while (!m_unfilled.isEmpty())
        fillMenu(m_unfilled.begin().key());
}

void AppMenuBar::retranslate()
{
    // Items of menus not filled yet are not in this map; they read the new language when they are
    // made.
    for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it)
        applyTitle(it.key(), *it);
    // The map holds titles only, so this tooltip has to be renewed by hand.
    if (m_newMainWindow)
        m_newMainWindow->setToolTip(L10n::f(QStringLiteral("app.scrivletapp.new_main_window_help")));
    // The recent submenus' clear items carry keys too.
    if (m_recentDocuments)
        rebuildRecentMenus();
}

QMenu* AppMenuBar::addTopMenu(const QString& titleKey)
{
    // Made without a text; setTitle() supplies it and records the key for later language changes.
    QMenu* menu = addMenu(QString());
    setTitle(menu, titleKey);
    return menu;
}

QAction* AppMenuBar::addItem(QMenu* menu, const QString& titleKey, const QString& commandID,
                             std::function<void()> effect)
{
    QAction* action = menu->addAction(QString());
    setTitle(action, titleKey);
    // An item without a command id gets no keys here and can't be found through
    // actionForCommand().
    if (!commandID.isEmpty()) {
        action->setShortcuts(AppMenuShortcuts::keySequences(commandID));
        // The keys work while the bar's own window is the active one, so bars in several windows
        // don't compete for the same key.
        action->setShortcutContext(Qt::WindowShortcut);
        m_byCommand.insert(commandID, action);
    }
    // The effect may be empty: the two check items pass none and act on toggled instead.
    connect(action, &QAction::triggered, this, [effect = std::move(effect)] {
        if (effect)
            effect();
    });
    return action;
}

QAction* AppMenuBar::addPost(QMenu* menu, const QString& titleKey, const QString& commandID,
                             const QString& notification)
{
    // Posts the bare name without a target window, so choosing one is left to whoever receives it.
    // The name is copied into the lambda, which outlives this call.
    return addItem(menu, titleKey, commandID, [notification] { CommandBus::shared().post(notification); });
}

void AppMenuBar::buildFile()
{
    using namespace CommandNames;
    QMenu* file = m_fileMenu = addTopMenu(QStringLiteral("app.menu.file"));
    // New Document, Close Window and Quit go through hooks, so the bar's creator decides how they
    // run. A hook that is not set leaves the item without effect.
    addItem(file, QStringLiteral("app.scrivletapp.new_document"), QStringLiteral("file.new_document"), [this] {
        if (m_hooks.newDocument)
            m_hooks.newDocument();
    });
    addPost(file, QStringLiteral("app.scrivletapp.new_window"), QStringLiteral("file.new_window"), newWindow);
    addPost(file, QStringLiteral("app.scrivletapp.new_template"), QStringLiteral("file.new_template"), newTemplate);
    addPost(file, QStringLiteral("app.scrivletapp.open"), QStringLiteral("file.open"), openDocument);
    addPost(file, QStringLiteral("app.scrivletapp.open_folder_as_vault"), QStringLiteral("file.open_folder_as_vault"),
            openVault);
    file->addSeparator();
    addPost(file, QStringLiteral("app.scrivletapp.browse_templates"), QStringLiteral("file.browse_templates"),
            openTemplateBrowser);
    file->addSeparator();
    addPost(file, QStringLiteral("app.scrivletapp.open_repository"), QString(), openRepositoryBrowser);
    addPost(file, QStringLiteral("app.scrivletapp.clone_repository"), QString(), cloneRepository);
    // Kept as a member because the separator is hidden together with the list of recent documents.
    m_recentSeparator = file->addSeparator();
    // Only the empty submenus are made here; rebuildRecentMenus() gives them their entries and
    // decides whether they show.
    m_recentDocuments = file->addMenu(QString());
    setTitle(m_recentDocuments, QStringLiteral("app.scrivletapp.open_recent"));
    m_recentVaults = file->addMenu(QString());
    setTitle(m_recentVaults, QStringLiteral("app.scrivletapp.open_recent_vault"));
    file->addSeparator();
    addPost(file, QStringLiteral("app.scrivletapp.save"), QStringLiteral("file.save"), saveDocument);
    addPost(file, QStringLiteral("app.scrivletapp.save_as"), QStringLiteral("file.save_as"), saveDocumentAs);
    addPost(file, QStringLiteral("app.scrivletapp.save_as_template"), QStringLiteral("file.save_as_template"),
            saveAsTemplate);
    file->addSeparator();
    addPost(file, QStringLiteral("app.scrivletapp.close_tab"), QStringLiteral("file.close_tab"),
            closeActiveTabOrWindow);
    addItem(file, QStringLiteral("app.scrivletapp.close_window"), QStringLiteral("file.close_window"), [this] {
        if (m_hooks.closeWindow)
            m_hooks.closeWindow();
    });
    file->addSeparator();
    QAction* quit = addItem(file, QStringLiteral("app.menu.quit"), QString(), [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
    // Quit has no command id, so addItem() set neither keys nor their context. Both are set here,
    // with the platform's standard key.
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::WindowShortcut);
    quit->setMenuRole(QAction::QuitRole);
}

void AppMenuBar::buildEdit()
{
    QMenu* edit = addTopMenu(QStringLiteral("app.menu.edit"));
    // For items that use the platform's standard keys and not the AppMenuShortcuts table.
    // setShortcut() takes just the first key the platform lists for the action; undo and redo
    // below replace it with the full list.
    const auto item = [this, edit](const char* key, QKeySequence::StandardKey keys, std::function<void()> effect) {
        QAction* action = addItem(edit, QString::fromLatin1(key), QString(), std::move(effect));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    const auto standard = [item](const char* key, QKeySequence::StandardKey keys, const char* slot) {
        // The slot name is a string literal, so the pointer stays valid long after this function
        // has returned.
        item(key, keys, [slot] { toFocusWidget(slot); });
    };
    // Every key of the desktop's for them (Ctrl+Shift+Z and Ctrl+Y both redo), as in the
    // editor, so that they work wherever the keyboard is.
    item("app.menu.undo", QKeySequence::Undo, [this] { undoOrRedo("undo", QStringLiteral("applyUndo")); })
        ->setShortcuts(QKeySequence::Undo);
    item("app.menu.redo", QKeySequence::Redo, [this] { undoOrRedo("redo", QStringLiteral("applyRedo")); })
        ->setShortcuts(QKeySequence::Redo);
    edit->addSeparator();
    standard("app.menu.cut", QKeySequence::Cut, "cut");
    standard("app.menu.copy", QKeySequence::Copy, "copy");
    standard("app.menu.paste", QKeySequence::Paste, "paste");
    standard("app.menu.select_all", QKeySequence::SelectAll, "selectAll");
    edit->addSeparator();
    addItem(edit, QStringLiteral("app.menu.settings"), AppMenuShortcuts::id("app", "settings"), [this] {
        if (m_hooks.showSettings)
            m_hooks.showSettings();
    });
}

void AppMenuBar::undoOrRedo(const char* slot, const QString& editorCommand)
{
    // A field with a history of its own (a text field, the editor) takes it.
    if (hasSlot(QApplication::focusWidget(), slot)) {
        // The focused field keeps the command to itself, so undo in a search field doesn't change
        // the document.
        toFocusWidget(slot);
        return;
    }
    // Anywhere else in the window (the inspector, the sidebar, the toolbar) it is the
    // history of the window's editor, the column the keys went to last.
    auto* main = qobject_cast<MainWindow*>(window());
    // Each step may give null: the bar may sit in another kind of window, or the window may have
    // no active editor. Nothing is posted then. Otherwise the command carries that editor's text
    // view, which tells it apart from editors in other columns and windows.
    ContentView* content = main ? main->contentView() : nullptr;
    if (TextEditView* editor = content ? content->activeEditor() : nullptr)
        CommandBus::shared().post(editorCommand, editor->textView());
}

void AppMenuBar::buildOwnMenus()
{
    using namespace CommandNames;
    // Menus whose items have no keys are filled when they first open: a key must work
    // before its menu was ever opened, so every item with keys is made with the bar.
    QMenu* repository = addTopMenu(QStringLiteral("app.scrivletapp.repository"));
    // All four items have an empty command id, so no key is lost by making them late.
    addMenuFilledWhenOpened(repository, [this, repository] {
        addPost(repository, QStringLiteral("app.scrivletapp.repository_manager"), QString(), openRepositoryBrowser);
        addPost(repository, QStringLiteral("app.scrivletapp.clone_repository_2"), QString(), cloneRepository);
        repository->addSeparator();
        addPost(repository, QStringLiteral("app.scrivletapp.pull_active_repository"), QString(),
                pullExternalRepository);
        addPost(repository, QStringLiteral("app.scrivletapp.push_active_repository"), QString(),
                pushExternalRepository);
    });

    QMenu* workspace = addTopMenu(QStringLiteral("app.scrivletapp.workspace"));
    // These three have keys and are therefore made at once, along with the items below that have
    // none.
    addPost(workspace, QStringLiteral("app.scrivletapp.quick_switcher"),
            AppMenuShortcuts::id("workspace", "quick_switcher"), openQuickSwitcher);
    addPost(workspace, QStringLiteral("app.scrivletapp.global_search"),
            AppMenuShortcuts::id("workspace", "global_search"), openGlobalSearch);
    addPost(workspace, QStringLiteral("app.scrivletapp.command_palette"),
            AppMenuShortcuts::id("workspace", "command_palette"), openCommandPalette);
    workspace->addSeparator();
    addPost(workspace, QStringLiteral("app.scrivletapp.new_note_in_vault"), QString(), createVaultNote);
    addPost(workspace, QStringLiteral("app.scrivletapp.new_folder_in_vault"), QString(), createVaultFolder);
    addPost(workspace, QStringLiteral("app.scrivletapp.mirror_sync_workspace_graph"), QString(), mirrorActiveVault);

    QMenu* actionsMenu = addTopMenu(QStringLiteral("Aktionen"));
    addPost(actionsMenu, QStringLiteral("Aktionen-Palette…"), QStringLiteral("actions.palette"), openActionPalette);
    actionsMenu->addSeparator();
    addPost(actionsMenu, QStringLiteral("Skills browsen…"), QStringLiteral("actions.browse_skills"), openSkillBrowser);

    QMenu* exportMenu = addTopMenu(QStringLiteral("app.scrivletapp.export"));
    addPost(exportMenu, QStringLiteral("app.scrivletapp.export_as_html"), QStringLiteral("export.html"), exportHTML);
    addPost(exportMenu, QStringLiteral("app.scrivletapp.export_as_pdf"), QString(), exportPDF);
    addPost(exportMenu, QStringLiteral("app.scrivletapp.export_as_docx"), QString(), exportDOCX);

    QMenu* format = addTopMenu(QStringLiteral("app.scrivletapp.format"));
    addPost(format, QStringLiteral("app.scrivletapp.format_bold"), QStringLiteral("format.bold"), formatBold);
    addPost(format, QStringLiteral("app.scrivletapp.format_italic"), QStringLiteral("format.italic"), formatItalic);
    addPost(format, QStringLiteral("app.scrivletapp.format_code"), QStringLiteral("format.code"), formatCode);
    format->addSeparator();
    addPost(format, QStringLiteral("app.scrivletapp.format_heading_1"), QStringLiteral("format.heading1"),
            formatHeading1);
    addPost(format, QStringLiteral("app.scrivletapp.format_heading_2"), QStringLiteral("format.heading2"),
            formatHeading2);
    addPost(format, QStringLiteral("app.scrivletapp.format_heading_3"), QStringLiteral("format.heading3"),
            formatHeading3);

    // Called here and not from the constructor, so that View stands between Format and Find.
    buildView();

    QMenu* find = addTopMenu(QStringLiteral("app.scrivletapp.find_menu"));
    addPost(find, QStringLiteral("views.contentview.find"), QStringLiteral("find.find"), openFindBar);
    addItem(find, QStringLiteral("app.scrivletapp.find_and_replace"), QStringLiteral("find.replace"), [] {
        // The same command as Find, with a flag that asks for the replace part as well.
        CommandBus::shared().post(CommandNames::openFindBar, nullptr, {{CommandNames::showReplaceKey, true}});
    });
    addPost(find, QStringLiteral("app.scrivletapp.jump_to_line"), QStringLiteral("find.jump_to_line"), openJumpToLine);
}

double AppMenuBar::biggerTextSize(double size)
{
    // One point up, ending at 30: 29 and 29.5 both give 30. The key monitor's action uses this
    // function too, so key and menu item take the same steps.
    return std::min(size + 1, 30.0);
}

double AppMenuBar::smallerTextSize(double size)
{
    const double smaller = size - 1;
    // One point down, ending at 10: 12 gives 11, while 10.5 would give 9.5 and is held at 10.
    return smaller <= 10 ? 10.0 : smaller;
}

void AppMenuBar::buildView()
{
    using namespace CommandNames;
    QMenu* view = addTopMenu(QStringLiteral("app.scrivletapp.view"));
    addPost(view, QStringLiteral("toolbar.toggle_sidebar"), QStringLiteral("view.toggle_sidebar"),
            toggleSidebarKeyWindow);
    addPost(view, QStringLiteral("toolbar.toggle_inspector"), QStringLiteral("view.toggle_inspector"),
            toggleInspectorKeyWindow);
    view->addSeparator();
    m_newMainWindow = addPost(view, QStringLiteral("app.scrivletapp.new_main_window"), QString(), newWindow);
    // Set here for the first display; retranslate() sets it again after a language change.
    m_newMainWindow->setToolTip(L10n::f(QStringLiteral("app.scrivletapp.new_main_window_help")));
    view->addSeparator();
    QMenu* themes = view->addMenu(QString());
    setTitle(themes, QStringLiteral("app.scrivletapp.theme"));
    // The entries have no keys, so they can wait for the first opening. Their names come from the
    // templates and not from title keys, so a language change leaves them as they are.
    addMenuFilledWhenOpened(themes, [this, themes] {
        for (const EditorTemplate& theme : EditorTemplate::all()) {
            // Only the id is captured, as the loop's reference doesn't outlast this function; the
            // template is looked up again on the click.
            const QString id = theme.id;
            connect(themes->addAction(theme.name), &QAction::triggered, this,
                    [id] { AppSettings::shared().applyTemplate(EditorTemplate::byId(id)); });
        }
    });
    view->addSeparator();
    // Made without an effect: the work hangs on toggled, which also fires when the check mark is
    // set from code.
    m_lineNumbers = addItem(view, QStringLiteral("app.scrivletapp.show_line_numbers"), QString(), {});
    m_lineNumbers->setCheckable(true);
    connect(m_lineNumbers, &QAction::toggled, this, [](bool on) {
        // refreshFromSettings() sets the check mark and so triggers this as well. Writing only a
        // differing value ends the circle: the setting changes, the mark follows, toggled fires,
        // the values match and nothing more is written.
        if (AppSettings::shared().showLineNumbers() != on)
            AppSettings::shared().setShowLineNumbers(on);
    });
    m_wordWrap = addItem(view, QStringLiteral("app.scrivletapp.word_wrap"), QString(), {});
    m_wordWrap->setCheckable(true);
    connect(m_wordWrap, &QAction::toggled, this, [](bool on) {
        // Ends the same circle as for the line numbers.
        if (AppSettings::shared().wordWrap() != on)
            AppSettings::shared().setWordWrap(on);
    });
    view->addSeparator();
    addItem(view, QStringLiteral("app.scrivletapp.increase_text_size"), QStringLiteral("view.text_bigger"),
            [] { AppSettings::shared().setFontSize(biggerTextSize(AppSettings::shared().fontSize())); });
    addItem(view, QStringLiteral("app.scrivletapp.decrease_text_size"), QStringLiteral("view.text_smaller"),
            [] { AppSettings::shared().setFontSize(smallerTextSize(AppSettings::shared().fontSize())); });
    addItem(view, QStringLiteral("app.scrivletapp.reset_text_size"), QStringLiteral("view.text_reset"),
            [] { AppSettings::shared().setFontSize(resetTextSize); });
}

void AppMenuBar::buildWindow()
{
    m_windowMenu = addTopMenu(QStringLiteral("app.menu.window"));
    // Filled first, then the windows listed under the fixed items.
    addMenuFilledWhenOpened(m_windowMenu, [this] {
        addItem(m_windowMenu, QStringLiteral("app.menu.minimize"), QString(), [this] {
            if (QWidget* w = window())
                w->showMinimized();
        });
        addItem(m_windowMenu, QStringLiteral("app.menu.zoom"), QString(), [this] {
            // The window is asked for its state at the click, so the item switches between
            // maximised and normal.
            if (QWidget* w = window())
                w->isMaximized() ? w->showNormal() : w->showMaximized();
        });
        m_windowMenu->addSeparator();
    });
    // Must be connected after the fill above, since slots run in the order they were connected: on
    // the first opening the fixed items are added first and the windows come under them. A lookup
    // through fillAllMenus() adds the fixed items only, not the windows.
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { rebuildWindowMenu(); });
}

void AppMenuBar::rebuildWindowMenu()
{
    // Deleting an action also takes it out of the menu, so only the window entries go and the
    // fixed items stay. Starting over at each opening keeps titles, order and check mark current.
    qDeleteAll(m_windowItems);
    m_windowItems.clear();
    for (MainWindow* main : EditorWindows::shared().visibleWindows()) {
        const auto& document = main->contentView()->viewModel()->document();
        QString title = document ? document->title() : QString();
        // Empty both for a window without a document and for a document without a title; the two
        // get the same placeholder.
        if (title.isEmpty())
            title = L10n::f(QStringLiteral("workspace.untitled_document"));
        QAction* item = m_windowMenu->addAction(title);
        item->setCheckable(true);
        // Marks the window this bar belongs to. A click flips the mark on the chosen entry, but
        // the list is made anew before it shows again.
        item->setChecked(main == window());
        // The window may be closed between the listing and the click; the weak pointer is null
        // then.
        QPointer<MainWindow> target(main);
        connect(item, &QAction::triggered, this, [target] {
            if (!target)
                return;
            // Brings a minimised window back, which raise() alone would not.
            target->showNormal();
            target->raise();
            target->activateWindow();
        });
        m_windowItems.append(item);
    }
}

void AppMenuBar::buildHelp()
{
    QMenu* help = addTopMenu(QStringLiteral("app.menu.help"));
    addMenuFilledWhenOpened(help, [this, help] {
        QAction* about = addItem(help, QStringLiteral("app.scrivletapp.about_tier"), QString(), [this] {
            if (m_hooks.showAbout)
                m_hooks.showAbout();
        });
        // addItem() has just set this title without its argument; the second call replaces the
        // stored entry, so language changes keep the program's name in it.
        setTitle(about, QStringLiteral("app.scrivletapp.about_tier"), {QStringLiteral("Quillmere")});
        help->addSeparator();
        m_checkForUpdates = addItem(help, QStringLiteral("app.scrivletapp.check_for_updates"), QString(), [this] {
            // Asked again at the click, in addition to the item being disabled, so the current
            // setting decides.
            if (AppSettings::shared().updateConfig().enabled && m_hooks.checkForUpdates)
                m_hooks.checkForUpdates();
        });
        help->addSeparator();
        addItem(help, QStringLiteral("app.scrivletapp.release_notes"), QString(),
                [] { openLink(QStringLiteral("https://") + BrandConfig::host() + QStringLiteral("/changelog")); });
        addItem(help, QStringLiteral("app.scrivletapp.privacy_policy"), QString(),
                [] { openLink(BrandConfig::privacyURL()); });
        // The constructor's refresh ran before this item existed, so its first state is set here.
        // Later changes arrive through refreshFromSettings().
        m_checkForUpdates->setEnabled(AppSettings::shared().updateConfig().enabled);
    });
}

void AppMenuBar::refreshFromSettings()
{
    const AppSettings& settings = AppSettings::shared();
    // Fires toggled when the state changes; the handlers compare with the setting and write
    // nothing back.
    m_lineNumbers->setChecked(settings.showLineNumbers());
    m_wordWrap->setChecked(settings.wordWrap());
    // Null until the Help menu has been filled.
    if (m_checkForUpdates)
        m_checkForUpdates->setEnabled(settings.updateConfig().enabled);
    rebuildRecentMenus();
}

void AppMenuBar::rebuildRecentMenus()
{
    const AppSettings& settings = AppSettings::shared();
    // Deletes the old entries along with their connections, so no click is handled twice.
    m_recentDocuments->clear();
    const QList<RecentDocument>& documents = settings.recentDocuments();
    // Shows the first five at most: eight stored documents give five entries, two give two. The
    // rest stay in the settings.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, documents.size()); ++i) {
        const QUrl url = QUrl::fromLocalFile(documents[i].path);
        connect(m_recentDocuments->addAction(documents[i].title), &QAction::triggered, this, [url] {
            CommandBus::shared().post(CommandNames::openRecentDocument, nullptr, {{CommandNames::urlKey, url}});
        });
    }
    m_recentDocuments->addSeparator();
    QAction* clearDocuments = m_recentDocuments->addAction(QString());
    // Set directly and not through setTitle(), because the next clear() deletes this action and
    // the title map would keep its pointer. For the same reason retranslate() rebuilds these
    // menus.
    clearDocuments->setText(L10n::f(QStringLiteral("app.scrivletapp.clear_menu")));
    connect(clearDocuments, &QAction::triggered, this, [] { AppSettings::shared().setRecentDocuments({}); });

    m_recentVaults->clear();
    const QList<RecentVault>& vaults = settings.recentVaults();
    for (qsizetype i = 0; i < std::min<qsizetype>(5, vaults.size()); ++i) {
        QString path = vaults[i].path;
        // The closing slash makes the URL name a folder: "/home/me/Notes" becomes
        // "/home/me/Notes/", and a relative path then resolves inside it, not beside it. A path
        // that already ends in one is left as it is.
        if (!path.endsWith(u'/'))
            path += u'/';
        const QUrl url = QUrl::fromLocalFile(path);
        connect(m_recentVaults->addAction(vaults[i].displayName), &QAction::triggered, this, [url] {
            CommandBus::shared().post(CommandNames::openRecentVault, nullptr, {{CommandNames::urlKey, url}});
        });
    }
    m_recentVaults->addSeparator();
    QAction* clearVaults = m_recentVaults->addAction(QString());
    clearVaults->setText(L10n::f(QStringLiteral("app.scrivletapp.clear_recent_vaults")));
    connect(clearVaults, &QAction::triggered, this, [] { AppSettings::shared().setRecentVaults({}); });

    m_recentSeparator->setVisible(!documents.isEmpty());
    // A submenu is hidden through the action that stands for it in the File menu; setVisible() on
    // the menu itself would concern its popup window.
    m_recentDocuments->menuAction()->setVisible(!documents.isEmpty());
    m_recentVaults->menuAction()->setVisible(!vaults.isEmpty());
}
