/*
 * Tests the menu bar through its actions: a test builds a bar, looks items up by title key or
 * command id, triggers them, and checks texts, visibility, settings or the notifications a
 * CommandRecorder kept. Settings, language and command registry are shared by the whole process,
 * so the tests set the state they rely on, and the language is put back after each one. Looking an
 * item up fills every menu. The tests about menus not yet opened therefore walk the action tree or
 * send real keys before they ask the bar for anything.
 */
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include "app/appmenubar.h"
#include "commandrecorder.h"
#include "settings/appsettings.h"
#include "settings/commandregistry.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/appmenushortcuts.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_appmenubar {

using namespace Qt::StringLiterals;

namespace {

QAction* find(const AppMenuBar& bar, const QString& key)
{
    return bar.actionForTitleKey(key);
}

// The number shows in path and title, so 3 gives "/notes/3.md" and "Note 3". The id is new on each
// call, so two documents of one number are not the same entry.
RecentDocument recentDocument(int i)
{
    RecentDocument d;
    d.id = QUuid::createUuid();
    d.path = u"/notes/%1.md"_s.arg(i);
    d.title = u"Note %1"_s.arg(i);
    return d;
}

RecentVault recentVault(int i)
{
    RecentVault v;
    v.id = QUuid::createUuid();
    // Written without a closing slash; the URL that the recent vault item posts is expected to
    // have one.
    v.path = u"/vaults/%1"_s.arg(i);
    v.displayName = u"Vault %1"_s.arg(i);
    return v;
}

// A separator becomes "-", so one comparison covers the texts, their order and the places of the
// separators.
QStringList itemTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? u"-"_s : a->text());
    return texts;
}

} // namespace

// The menu bar of every main window: its items post their commands with the table's
// keys, and it follows the language and the settings at once.
class TestAppMenuBar : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, since the tests write to the shared settings.
    void initTestCase() { TestEnvironment::isolate(); }
    // Runs after each test, even a failed one. QVERIFY and QCOMPARE return from the test at the
    // first failure, so a language reset at the end of a test body could be skipped and carry over
    // into the next test.
    void cleanup() { L10n::setOverrideLanguage(AppLanguage::en); }
    void everyShortcutRowHasItsItem();
    void paletteKeysAreTheMenusKeys();
    void itemsPostTheirCommands_data();
    void itemsPostTheirCommands();
    void menusInTheirOrder();
    void retitlesWhenTheLanguageChanges();
    void recentSubmenusFollowTheLists();
    void textSizeSteps();
    void updateItemFollowsTheSetting();
    void everyKeyHasItsItemBeforeAnyMenuOpened();
    void keysWorkBeforeAnyMenuOpened();
    void menusFilledWhenOpenedTakeTheStateOfTheirTime();
};

// Checks the shortcut table against the bar: each row needs an item with exactly the row's key
// sequences, in the same order.
void TestAppMenuBar::everyShortcutRowHasItsItem()
{
    AppMenuBar bar({});
    for (const AppMenuShortcuts::Spec& row : AppMenuShortcuts::all()) {
        QAction* item = bar.actionForCommand(row.commandID);
        QVERIFY2(item, qPrintable(row.commandID));
        QCOMPARE(item->shortcuts(), AppMenuShortcuts::keySequences(row.commandID));
        // With window context the keys act in the window their bar belongs to. With application
        // context, two main windows would both claim the same keys, and Qt would treat the press
        // as ambiguous.
        QCOMPARE(item->shortcutContext(), Qt::WindowShortcut);
    }
}

void TestAppMenuBar::paletteKeysAreTheMenusKeys()
{
    WorkspaceViewModel model; // registers the workspace's palette commands
    AppMenuBar bar({});
    int withKeys = 0;
    for (const AppCommand& command : CommandRegistry::shared().commands()) {
        // A palette command without a menu counterpart has no item to compare with.
        if (!command.shortcutCommandID)
            continue;
        QAction* item = bar.actionForCommand(*command.shortcutCommandID);
        QVERIFY2(item, qPrintable(*command.shortcutCommandID));
        // Compared as native text, the form in which a user reads the keys, so palette and menu
        // must agree to the letter.
        QCOMPARE(AppMenuShortcuts::shortcutText(*command.shortcutCommandID),
                 item->shortcut().toString(QKeySequence::NativeText));
        ++withKeys;
    }
    // Keeps the test from passing on an empty loop: with no commands that have keys, none of the
    // comparisons above would run.
    QVERIFY(withKeys >= 4);
}

// One row for each item: its title key, the notification it must post and the userInfo expected
// with it. The row is named after the key, so a failure names its item.
void TestAppMenuBar::itemsPostTheirCommands_data()
{
    QTest::addColumn<QString>("titleKey");
    QTest::addColumn<QString>("notification");
    QTest::addColumn<QVariantMap>("userInfo");
    // The info is an empty map unless a row gives one, so those rows also check that nothing extra
    // is sent.
    const auto row = [](const char* key, const QString& name, const QVariantMap& info = {}) {
        QTest::newRow(key) << QString::fromUtf8(key) << name << info;
    };
    using namespace CommandNames;
    // Different items may post the same command: new_window and new_main_window both post
    // newWindow. Items are therefore looked up by title key and not by notification.
    row("app.scrivletapp.new_window", newWindow);
    row("app.scrivletapp.new_template", newTemplate);
    row("app.scrivletapp.open", openDocument);
    row("app.scrivletapp.open_folder_as_vault", openVault);
    row("app.scrivletapp.browse_templates", openTemplateBrowser);
    row("app.scrivletapp.open_repository", openRepositoryBrowser);
    row("app.scrivletapp.clone_repository", cloneRepository);
    row("app.scrivletapp.save", saveDocument);
    row("app.scrivletapp.save_as", saveDocumentAs);
    row("app.scrivletapp.save_as_template", saveAsTemplate);
    row("app.scrivletapp.close_tab", closeActiveTabOrWindow);
    row("app.scrivletapp.repository_manager", openRepositoryBrowser);
    row("app.scrivletapp.clone_repository_2", cloneRepository);
    row("app.scrivletapp.pull_active_repository", pullExternalRepository);
    row("app.scrivletapp.push_active_repository", pushExternalRepository);
    row("app.scrivletapp.quick_switcher", openQuickSwitcher);
    row("app.scrivletapp.global_search", openGlobalSearch);
    row("app.scrivletapp.command_palette", openCommandPalette);
    row("app.scrivletapp.new_note_in_vault", createVaultNote);
    row("app.scrivletapp.new_folder_in_vault", createVaultFolder);
    row("app.scrivletapp.mirror_sync_workspace_graph", mirrorActiveVault);
    // This key ends in a character outside ASCII, so the fromUtf8 in the row helper is needed for
    // the lookup to match.
    row("Aktionen-Palette…", openActionPalette);
    row("Skills browsen…", openSkillBrowser);
    row("app.scrivletapp.export_as_html", exportHTML);
    row("app.scrivletapp.export_as_pdf", exportPDF);
    row("app.scrivletapp.export_as_docx", exportDOCX);
    row("app.scrivletapp.format_bold", formatBold);
    row("app.scrivletapp.format_italic", formatItalic);
    row("app.scrivletapp.format_code", formatCode);
    row("app.scrivletapp.format_heading_1", formatHeading1);
    row("app.scrivletapp.format_heading_2", formatHeading2);
    row("app.scrivletapp.format_heading_3", formatHeading3);
    row("toolbar.toggle_sidebar", toggleSidebarKeyWindow);
    row("toolbar.toggle_inspector", toggleInspectorKeyWindow);
    row("app.scrivletapp.new_main_window", newWindow);
    row("views.contentview.find", openFindBar);
    // Shares its notification with the plain find item above. Only the showReplaceKey entry tells
    // the two apart, so a row must check userInfo as well as the name.
    row("app.scrivletapp.find_and_replace", openFindBar, {{showReplaceKey, true}});
    row("app.scrivletapp.jump_to_line", openJumpToLine);
}

// Runs once for each row of the table, with a new bar and a new recorder, so no row sees the posts
// of another.
void TestAppMenuBar::itemsPostTheirCommands()
{
    QFETCH(QString, titleKey);
    QFETCH(QString, notification);
    QFETCH(QVariantMap, userInfo);
    AppMenuBar bar({});
    QAction* item = find(bar, titleKey);
    QVERIFY(item);
    CommandRecorder posts;
    item->trigger();
    // Exactly one: an item connected twice would post 2, and one that is not connected 0.
    QCOMPARE(posts.count(notification), 1);
    const CommandNotification post = posts.posts(notification).first();
    QCOMPARE(post.userInfo, userInfo);
    QVERIFY(!post.object);
}

// Checks the order of the top menus, the place of Settings and About, and that five items call the
// application's hooks.
void TestAppMenuBar::menusInTheirOrder()
{
    int newDocuments = 0, closeWindows = 0, settings = 0, abouts = 0, quits = 0;
    // The hooks go by position: new document, close window, quit, settings, about, and a last one
    // left empty. Each of the five has its own counter, and each item is triggered once, so a
    // missing or doubled call shows as a number other than 1.
    AppMenuBar bar(AppMenuBar::Hooks{[&] { ++newDocuments; },
                                     [&] { ++closeWindows; },
                                     [&] { ++quits; },
                                     [&] { ++settings; },
                                     [&] { ++abouts; },
                                     {}});
    QStringList titles;
    for (QMenu* menu : bar.topMenus())
        titles << menu->title();
    QCOMPARE(titles,
             (QStringList{u"File"_s, u"Edit"_s, u"Repository"_s, u"Workspace"_s, u"Actions"_s, u"Export"_s, u"Format"_s,
                          u"View"_s, u"Find"_s, u"Window"_s, u"Help"_s}));
    CommandRecorder posts;
    bar.actionForCommand(u"file.new_document"_s)->trigger();
    bar.actionForCommand(u"file.close_window"_s)->trigger();
    bar.actionForCommand(u"app.settings"_s)->trigger();
    find(bar, u"app.scrivletapp.about_tier"_s)->trigger();
    find(bar, u"app.menu.quit"_s)->trigger();
    QCOMPARE(newDocuments, 1);
    QCOMPARE(closeWindows, 1);
    QCOMPARE(settings, 1);
    QCOMPARE(abouts, 1);
    QCOMPARE(quits, 1);
    // New Document and Close Window go through the application, which names the window.
    QCOMPARE(posts.count(CommandNames::newDocument), 0);
    QCOMPARE(find(bar, u"app.scrivletapp.about_tier"_s)->text(), u"About Quillmere"_s);
    // Settings sits in Edit, About in Help.
    QVERIFY(bar.topMenus()[1]->actions().contains(bar.actionForCommand(u"app.settings"_s)));
    QVERIFY(bar.topMenus().last()->actions().contains(find(bar, u"app.scrivletapp.about_tier"_s)));
}

// One bar lives through all the language changes, so its menus and items must change their texts
// in place.
void TestAppMenuBar::retitlesWhenTheLanguageChanges()
{
    // One recent document gives the submenu its entries, among them the clear item whose text is
    // checked below.
    AppSettings::shared().setRecentDocuments({recentDocument(1)});
    AppMenuBar bar({});
    QCOMPARE(bar.topMenus().first()->title(), u"File"_s);
    // The next line already expects the German title, with no event loop run in between, so the
    // change has to reach the bar directly.
    L10n::setOverrideLanguage(AppLanguage::de);
    QCOMPARE(bar.topMenus().first()->title(), u"Datei"_s);
    QCOMPARE(find(bar, u"app.scrivletapp.save"_s)->text(), u"Speichern"_s);
    QCOMPARE(find(bar, u"app.scrivletapp.about_tier"_s)->text(), u"Über Quillmere"_s);
    QCOMPARE(find(bar, u"app.scrivletapp.open_recent"_s)->text(), u"Zuletzt geöffnet"_s);
    QMenu* recent = find(bar, u"app.scrivletapp.open_recent"_s)->menu();
    QCOMPARE(recent->actions().last()->text(), u"Liste leeren"_s);
    // The Actions menu and its items too (their keys are the German texts themselves).
    QCOMPARE(bar.topMenus().at(4)->title(), u"Aktionen"_s);
    QCOMPARE(bar.actionForCommand(u"actions.palette"_s)->text(), u"Aktionen-Palette…"_s);
    QCOMPARE(bar.actionForCommand(u"actions.browse_skills"_s)->text(), u"Skills browsen…"_s);
    L10n::setOverrideLanguage(AppLanguage::fr);
    QCOMPARE(find(bar, u"app.scrivletapp.save"_s)->text(), u"Enregistrer"_s);
    // French spells this title like English, so the palette text on the next line is what tells
    // the two languages apart.
    QCOMPARE(bar.topMenus().at(4)->title(), u"Actions"_s);
    QCOMPARE(bar.actionForCommand(u"actions.palette"_s)->text(), u"Palette d’actions…"_s);
    L10n::setOverrideLanguage(AppLanguage::en);
    QCOMPARE(bar.topMenus().first()->title(), u"File"_s);
    // Empties the shared list again, so that later tests do not start with this document.
    AppSettings::shared().setRecentDocuments({});
}

// Follows both recent lists from empty to filled and back by way of their clear items, on one bar
// that is never rebuilt.
void TestAppMenuBar::recentSubmenusFollowTheLists()
{
    AppSettings& settings = AppSettings::shared();
    settings.setRecentDocuments({});
    settings.setRecentVaults({});
    AppMenuBar bar({});
    QAction* documents = find(bar, u"app.scrivletapp.open_recent"_s);
    QAction* vaults = find(bar, u"app.scrivletapp.open_recent_vault"_s);
    // With an empty list the whole submenu is hidden, not merely disabled.
    QVERIFY(!documents->isVisible());
    QVERIFY(!vaults->isVisible());

    QList<RecentDocument> eight;
    for (int i = 0; i < 8; ++i)
        eight << recentDocument(i);
    settings.setRecentDocuments(eight);
    settings.setRecentVaults({recentVault(1)});
    QVERIFY(documents->isVisible());
    QVERIFY(vaults->isVisible());
    // Eight documents are set and five are listed, Note 0 to Note 4. Notes 5 to 7 stay out, and a
    // separator and the clear item close the menu.
    QCOMPARE(itemTexts(documents->menu()),
             (QStringList{u"Note 0"_s, u"Note 1"_s, u"Note 2"_s, u"Note 3"_s, u"Note 4"_s, u"-"_s, u"Clear Menu"_s}));

    CommandRecorder posts;
    // The second entry is Note 1, so its post must carry /notes/1.md. Taking an entry other than
    // the first shows that each one keeps its own path.
    documents->menu()->actions().at(1)->trigger();
    vaults->menu()->actions().first()->trigger();
    QCOMPARE(posts.posts(CommandNames::openRecentDocument).first().userInfo.value(CommandNames::urlKey).toUrl(),
             QUrl::fromLocalFile(u"/notes/1.md"_s));
    QCOMPARE(posts.posts(CommandNames::openRecentVault).first().userInfo.value(CommandNames::urlKey).toUrl(),
             QUrl::fromLocalFile(u"/vaults/1/"_s));

    // Without recent documents the vault submenu follows the clone item directly.
    documents->menu()->actions().last()->trigger();
    // The clear item empties the stored list as well as the menu, and the vault list is left
    // alone.
    QVERIFY(settings.recentDocuments().isEmpty());
    QVERIFY(!documents->isVisible());
    QVERIFY(vaults->isVisible());
    const QList<QAction*> file = bar.topMenus().first()->actions();
    const qsizetype clone = file.indexOf(find(bar, u"app.scrivletapp.clone_repository"_s));
    // Hidden actions keep their place in the menu's list, so the entry that a user sees after the
    // clone item is the first visible one from there on.
    qsizetype next = clone + 1;
    while (!file[next]->isVisible())
        ++next;
    QCOMPARE(file[next], vaults);
    vaults->menu()->actions().last()->trigger();
    QVERIFY(settings.recentVaults().isEmpty());
    QVERIFY(!vaults->isVisible());
}

// Sizes move in steps of 1 and stay between 10 and 30. Thus 29.5 would reach 30.5 and stops at 30,
// 10.5 would reach 9.5 and stops at 10, and values already outside, such as 35 or 8, come back to
// the nearest limit.
void TestAppMenuBar::textSizeSteps()
{
    QCOMPARE(AppMenuBar::biggerTextSize(29.5), 30.0);
    QCOMPARE(AppMenuBar::biggerTextSize(30), 30.0);
    QCOMPARE(AppMenuBar::biggerTextSize(35), 30.0);
    QCOMPARE(AppMenuBar::smallerTextSize(10.5), 10.0);
    QCOMPARE(AppMenuBar::smallerTextSize(8), 10.0);
    QCOMPARE(AppMenuBar::smallerTextSize(14), 13.0);
    AppMenuBar bar({});
    // Any size other than 14 would do, so that the reset has something to change. The step up then
    // starts from the default and gives 15.
    AppSettings::shared().setFontSize(20);
    bar.actionForCommand(u"view.text_reset"_s)->trigger();
    QCOMPARE(AppSettings::shared().fontSize(), 14.0);
    bar.actionForCommand(u"view.text_bigger"_s)->trigger();
    QCOMPARE(AppSettings::shared().fontSize(), 15.0);
}

void TestAppMenuBar::updateItemFollowsTheSetting()
{
    AppMenuBar bar({});
    QAction* check = find(bar, u"app.scrivletapp.check_for_updates"_s);
    UpdateConfig config = AppSettings::shared().updateConfig();
    // Switched off and then on again, so the item has to follow in both directions and cannot pass
    // on its first state alone. The same bar is used throughout.
    config.enabled = false;
    AppSettings::shared().setUpdateConfig(config);
    QVERIFY(!check->isEnabled());
    config.enabled = true;
    AppSettings::shared().setUpdateConfig(config);
    QVERIFY(check->isEnabled());
    // Checks both directions of one link: the setting ticks the item, and triggering the ticked
    // item clears the setting.
    AppSettings::shared().setShowLineNumbers(true);
    QVERIFY(find(bar, u"app.scrivletapp.show_line_numbers"_s)->isChecked());
    find(bar, u"app.scrivletapp.show_line_numbers"_s)->trigger();
    QVERIFY(!AppSettings::shared().showLineNumbers());
}

// The items the bar holds now, without opening a menu (or asking the bar for an item,
// which fills every menu).
QList<QAction*> itemsMadeSoFar(const QWidget* menuOrBar)
{
    QList<QAction*> items;
    // Goes depth first: an action that opens a submenu is listed itself, followed by the items of
    // that submenu.
    for (QAction* action : menuOrBar->actions()) {
        items << action;
        if (action->menu())
            items << itemsMadeSoFar(action->menu());
    }
    return items;
}

// Qt finds a shortcut only through an action that exists. A bar that fills its menus late must
// therefore hold an action for each key from the start.
void TestAppMenuBar::everyKeyHasItsItemBeforeAnyMenuOpened()
{
    AppMenuBar bar({});
    // If two actions had the same keys, the later would replace the earlier here. That does no
    // harm, as only the presence of the keys is checked.
    QHash<QKeySequence, QAction*> byKeys;
    for (QAction* action : itemsMadeSoFar(&bar))
        for (const QKeySequence& keys : action->shortcuts())
            byKeys.insert(keys, action);
    // Goes through every sequence of a row, not just the first, so a second key for a command is
    // covered too.
    for (const AppMenuShortcuts::Spec& spec : AppMenuShortcuts::all())
        for (const QKeySequence& keys : AppMenuShortcuts::keySequences(spec.commandID))
            QVERIFY2(byKeys.contains(keys), qPrintable(spec.commandID));
    for (const auto standard : {QKeySequence::Quit, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
                                QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll})
        // (a standard key this platform binds to none has no item to find)
        QVERIFY2(QKeySequence(standard).isEmpty() || byKeys.contains(QKeySequence(standard)),
                 qPrintable(QKeySequence(standard).toString()));
}

// Sends real key presses to a window whose menus were never opened, and expects the commands to be
// posted all the same.
void TestAppMenuBar::keysWorkBeforeAnyMenuOpened()
{
    QMainWindow window;
    auto* bar = new AppMenuBar({});
    // The window takes ownership of the bar, which is why it is created with new and not deleted
    // here.
    window.setMenuBar(bar);
    window.setCentralWidget(new QWidget);
    window.show();
    window.activateWindow();
    // Shortcuts with window context fire only in the active window, so keys sent before this point
    // could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    CommandRecorder posts;
    const auto spec = AppMenuShortcuts::spec(u"workspace.quick_switcher"_s);
    // Stops the test here if the table has no such row, before the value is dereferenced.
    QVERIFY(spec);
    const QKeySequence keys = AppMenuShortcuts::keySequence(*spec);
    QTest::keySequence(&window, keys);
    QCOMPARE(posts.count(CommandNames::openQuickSwitcher), 1);
    QTest::keySequence(&window, AppMenuShortcuts::keySequence(*AppMenuShortcuts::spec(u"format.bold"_s)));
    QCOMPARE(posts.count(CommandNames::formatBold), 1);
}

// Covers menus that get their items on first opening. They must show the language and settings of
// that moment, not those from when the bar was made, and keep following changes afterwards.
void TestAppMenuBar::menusFilledWhenOpenedTakeTheStateOfTheirTime()
{
    UpdateConfig config = AppSettings::shared().updateConfig();
    // The bar is made with updates on and in English. Both change before a menu opens, so an item
    // that had kept the earlier state would be found out.
    config.enabled = true;
    AppSettings::shared().setUpdateConfig(config);
    AppMenuBar bar({});
    // Changed before the menus first open.
    L10n::setOverrideLanguage(AppLanguage::de);
    config.enabled = false;
    AppSettings::shared().setUpdateConfig(config);
    QMenu* help = nullptr;
    QMenu* repository = nullptr;
    // The menus are found by title among the bar's own actions, because a lookup through the bar
    // would fill them too early. The titles are already the German ones here.
    for (QAction* action : bar.actions()) {
        if (action->text() == L10n::f(u"app.menu.help"_s))
            help = action->menu();
        if (action->text() == L10n::f(u"app.scrivletapp.repository"_s))
            repository = action->menu();
    }
    QVERIFY(help);
    QVERIFY(repository);
    // Qt emits this signal just before a menu pops up. Sending it by hand opens the menu as far as
    // the bar can tell, without a window on screen.
    emit help->aboutToShow();
    emit repository->aboutToShow();
    QCOMPARE(itemTexts(help).first(), u"Über Quillmere"_s);
    QCOMPARE(itemTexts(repository).first(), L10n::f(u"app.scrivletapp.repository_manager"_s));
    // The lookup is allowed from here on, as both menus have been filled by their own signal and
    // checked.
    QAction* check = find(bar, u"app.scrivletapp.check_for_updates"_s);
    QVERIFY(help->actions().contains(check));
    QVERIFY(!check->isEnabled());
    // Opened again, a menu keeps its items (none twice).
    const qsizetype count = help->actions().size();
    // A second opening must not append the items again, so the count taken before has to stay the
    // same.
    emit help->aboutToShow();
    QCOMPARE(help->actions().size(), count);
    // And follows the language and the settings from then on.
    L10n::setOverrideLanguage(AppLanguage::en);
    QCOMPARE(itemTexts(help).first(), u"About Quillmere"_s);
    // The item was made while updates were off, so being enabled now shows that it still listens
    // to the setting.
    config.enabled = true;
    AppSettings::shared().setUpdateConfig(config);
    QVERIFY(check->isEnabled());
}

QUILLMERE_TEST_MAIN(TestAppMenuBar)
} // namespace tst_appmenubar
#include "tst_appmenubar.moc"
