/*
 * Drives the quick switcher, the global search and the command palette with simulated keys and
 * clicks in an active window, then checks what the workspace shows. The usual path is to write a
 * small vault to disk, open it in the window's model, wait for it, bring a sheet up by its command
 * name, and type, choose and compare. The checks on a sheet run in a callback while it is up, and
 * the result in the model is checked after it has closed. Vault folders, the command registry and
 * the interface language outlive a single test, so the tests use their own folder names, marker
 * words and language resets to keep apart.
 */
#include <QTest>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "foundation/commandbus.h"
#include "panels/commandpalettesheet.h"
#include "panels/globalsearchsheet.h"
#include "panels/quickswitchersheet.h"
#include "panels/sheetrowmodel.h"
#include "panels/vaultindexrequiredhint.h"
#include "settings/applanguage.h"
#include "settings/commandregistry.h"
#include "settings/l10n.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "window/appmenushortcuts.h"
#include "window/hostedsheet.h"
#include "workspace/workspaceviewmodel.h"

#include "windowfixture.h"

namespace tst_panelsheets {

// The quick switcher, the global search and the command palette as a window presents
// them: over the window's vault, the shared search index and the command registry.
class TestPanelSheets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quickSwitcherOpensTheChosenNote();
    void quickSwitcherInLazyVaultOffersTheIndex();
    // Qt Test calls a slot whose name ends in _data first, then runs the slot of the same name
    // once for each row it added.
    void quickSwitcherCreateOpensAnUnlistedNote_data();
    void quickSwitcherCreateOpensAnUnlistedNote();
    void enablingTheIndexKeepsTheSheetAndItsQuery_data();
    void enablingTheIndexKeepsTheSheetAndItsQuery();
    void queriesTypedWhileTheVaultOpensRunAgain_data();
    void queriesTypedWhileTheVaultOpensRunAgain();
    void globalSearchFindsNotesByContent();
    void paletteListsTheRegisteredCommands();
    void paletteCommandThatOpensASheetOpensIt();
    void paletteShowsTheMenusKeys();
    void paletteNamesFollowTheLanguage_data();
    void paletteNamesFollowTheLanguage();
    void choosingANoteLeavesTheKeyboardInItsEditor_data();
    void choosingANoteLeavesTheKeyboardInItsEditor();

private:
    // Writes a vault of two notes, one at the root and one in the folder Projects, and returns the
    // vault's path.
    QString makeVault(const QString& name);
    // A vault whose one extra note, "Unique <name>", is the only one in any vault of
    // this test to hold the word "marker<name>" (in its text and its name).
    QString makeUniqueVault(const QString& name);
    // Presents the quick switcher or the global search and hands over its view.
    void withSearchSheet(Window& w, bool search, const std::function<void(SearchSheetBase*, QDialog*)>& fn);
    // Holds the vaults of all tests and goes when the test object does. A folder made by one test
    // is still there for the next, which is why the vault names differ.
    QTemporaryDir m_dir;
};

namespace {

// Clicks the middle of a row. The row has to exist and be laid out inside the visible part of the
// list, or the click lands on nothing.
void click(SearchSheetBase* view, int row)
{
    QListView* list = view->listView();
    // An item view takes its mouse events on the viewport, and visualRect gives the row in the
    // viewport's coordinates, so the two belong together.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->rows()->index(row)).center());
}

} // namespace

void TestPanelSheets::initTestCase()
{
    // Runs once, before the first test opens a window or touches the shared settings.
    TestEnvironment::isolate();
}

QString TestPanelSheets::makeVault(const QString& name)
{
    // The word "zephyrquill" stands only in the text of "River notes", while "river" is in its
    // name too. Tests can therefore tell a match by content from a match by name, and either word
    // leads to one note.
    const QString root = m_dir.filePath(name);
    // Creates the vault folder along with Projects, so the root needs no call of its own.
    QDir().mkpath(root + u"/Projects"_qs);
    write(root + u"/Projects/Lantern plan.md"_qs, "# Lantern plan\n\nThe harbour signal.\n");
    write(root + u"/River notes.md"_qs, "# River notes\n\nA zephyrquill by the river.\n");
    return root;
}

QString TestPanelSheets::makeUniqueVault(const QString& name)
{
    const QString root = makeVault(name);
    // With the name "opensearch" this writes "Unique opensearch.md" holding the word
    // "markeropensearch". The vault then has three notes, of which one matches "unique" or the
    // marker.
    write(root + u"/Unique "_qs + name + u".md"_qs, ("# Unique\n\nmarker" + name + "\n").toUtf8());
    return root;
}

// Lets one test body serve both sheets. withSheet needs the concrete sheet class and the command
// that opens it; the small lambdas pass the view on as the common base class.
void TestPanelSheets::withSearchSheet(Window& w, bool search,
                                      const std::function<void(SearchSheetBase*, QDialog*)>& fn)
{
    if (search)
        withSheet<GlobalSearchSheet>(w, CommandNames::openGlobalSearch,
                                     [&](GlobalSearchSheet* view, QDialog* dialog) { fn(view, dialog); });
    else
        withSheet<QuickSwitcherSheet>(w, CommandNames::openQuickSwitcher,
                                      [&](QuickSwitcherSheet* view, QDialog* dialog) { fn(view, dialog); });
}

void TestPanelSheets::quickSwitcherOpensTheChosenNote()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->openVault(makeVault(u"indexed"_qs), VaultEnumerationMode::indexedVault);
    // The vault's notes arrive after openVault has returned, so the test waits for both before the
    // switcher lists them.
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
    // A failing check inside such a callback returns from the callback only, not from the test, so
    // the checks after withSheet still run.
    withSheet<QuickSwitcherSheet>(w, CommandNames::openQuickSwitcher, [&](QuickSwitcherSheet* view, QDialog* dialog) {
        QVERIFY(!view->indexHint());
        QCOMPARE(view->rows()->rowCount(), 2);
        // Capitals find "River notes", so the filter ignores case. The row count is compared
        // without waiting, which means the filter must have been applied by the time the keys are
        // delivered.
        QTest::keyClicks(view->queryField(), u"RIVER"_qs);
        QCOMPARE(view->rows()->rowCount(), 1);
        click(view, 0);
        // The click itself must close the sheet; no events are waited for in between.
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(w.model()->document()->title(), u"River notes"_qs);
}

void TestPanelSheets::quickSwitcherInLazyVaultOffersTheIndex()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    const QString root = makeVault(u"lazy"_qs);
    w.model()->openVault(root, VaultEnumerationMode::lazyTree);
    // Waits for the vault rather than for its notes, because a lazy vault offers the switcher no
    // list of notes to wait for.
    QTRY_VERIFY(w.model()->activeVault().has_value());
    withSheet<QuickSwitcherSheet>(w, CommandNames::openQuickSwitcher, [&](QuickSwitcherSheet* view, QDialog* dialog) {
        QVERIFY(view->indexHint());
        QCOMPARE(view->rows()->rowCount(), 0);
        // The hint's button turns the open vault from the lazy into the indexed mode, which the
        // check of enumerationMode after the sheet confirms.
        QTest::mouseClick(view->indexHint()->enableButton(), Qt::LeftButton);
        // The sheet stays up and lists the notes once they are indexed.
        QVERIFY(dialog->isVisible());
        QTRY_COMPARE(view->rows()->rowCount(), 2);
        // The hint goes once the vault is indexed, so indexHint() has to be asked again instead of
        // keeping the pointer from before the click.
        QVERIFY(!view->indexHint());
    });
    QCOMPARE(w.model()->activeVault()->enumerationMode, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
}

// In a lazy vault the switcher lists no notes and offers to create the name typed; a
// note of that name at the vault root is opened instead of a numbered copy made beside it.
void TestPanelSheets::quickSwitcherCreateOpensAnUnlistedNote_data()
{
    // The rows differ in what is typed and whether a file is added. "River notes" exists at the
    // root and is opened; "Lantern plan" exists only as Projects/Lantern plan.md, so a second file
    // of that name appears at the root.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file"); // the note shown afterwards, below the vault
    QTest::addColumn<bool>("created");
    QTest::newRow("an existing note") << u"River notes"_qs << u"River notes.md"_qs << false;
    QTest::newRow("blanks around it") << u"  River notes "_qs << u"River notes.md"_qs << false;
    QTest::newRow("a new name") << u"Fresh idea"_qs << u"Fresh idea.md"_qs << true;
    // Only the root counts: the switcher creates at the root.
    QTest::newRow("a name only in a folder") << u"Lantern plan"_qs << u"Lantern plan.md"_qs << true;
}

void TestPanelSheets::quickSwitcherCreateOpensAnUnlistedNote()
{
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QFETCH(bool, created);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // The row's tag is part of the folder name. Without it, "Fresh idea.md" or a root "Lantern
    // plan.md" left from an earlier run of the method could change what a later row finds.
    const QString root = makeVault(u"lazy-create-"_qs + QString::fromLatin1(QTest::currentDataTag()));
    w.model()->openVault(root, VaultEnumerationMode::lazyTree);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    // Lists files only, so Projects is left out and the list starts as just "River notes.md".
    const QStringList before = QDir(root).entryList(QDir::Files);
    withSheet<QuickSwitcherSheet>(w, CommandNames::openQuickSwitcher, [&](QuickSwitcherSheet* view, QDialog* dialog) {
        QTest::keyClicks(view->queryField(), typed);
        // Even the name of an existing note gives no row here, so the create button is the way to
        // it.
        QCOMPARE(view->rows()->rowCount(), 0);
        // Asks whether the button would show along with the dialog, that is, whether it or a
        // parent below the dialog has been hidden.
        QVERIFY(view->createButton()->isVisibleTo(dialog));
        QTest::mouseClick(view->createButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    });
    // Checked before the tab, so that a failed creation reports the model's own message.
    QVERIFY2(!w.model()->errorMessage(), qPrintable(w.model()->errorMessage().value_or(QString())));
    // The path is relative to the vault, so it also proves that the note shown lies at the root
    // and not in Projects.
    QCOMPARE(w.model()->activeTab()->noteRef()->relativePath, file);
    QStringList expected = before;
    if (created)
        expected.append(file);
    // The new name was appended at the end, so both lists are sorted the same way before they are
    // compared. For "Fresh idea" the expected list becomes "Fresh idea.md", "River notes.md".
    expected.sort();
    QStringList after = QDir(root).entryList(QDir::Files);
    after.sort();
    // Comparing the whole listing catches an extra copy as well as a missing file: for "River
    // notes" the root must hold exactly what it held before.
    QCOMPARE(after, expected);
}

void TestPanelSheets::enablingTheIndexKeepsTheSheetAndItsQuery_data()
{
    QTest::addColumn<bool>("search");
    QTest::newRow("quick switcher") << false;
    QTest::newRow("global search") << true;
}

void TestPanelSheets::enablingTheIndexKeepsTheSheetAndItsQuery()
{
    QFETCH(bool, search);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // Each row gets its own vault and so its own marker word. The search index is shared, and a
    // word common to both vaults could match a note of the other one.
    const QString name = search ? u"enablesearch"_qs : u"enableswitcher"_qs;
    w.model()->openVault(makeUniqueVault(name), VaultEnumerationMode::lazyTree);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    const QString query = u"marker"_qs + name;
    withSearchSheet(w, search, [&](SearchSheetBase* view, QDialog* dialog) {
        QVERIFY(view->indexHint());
        // The search is given the marker from the note's text, such as "markerenablesearch"; the
        // switcher is given "unique", which is part of the note's name.
        QTest::keyClicks(view->queryField(), search ? query : u"unique"_qs);
        QTest::mouseClick(view->indexHint()->enableButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // Compared right after the click, while the index may still be missing: the sheet must not
        // be rebuilt with an empty field.
        QCOMPARE(view->query(), search ? query : u"unique"_qs);
        // The query is not typed again, so this row can only come from the sheet asking again by
        // itself once the index is there.
        QTRY_COMPARE(view->rows()->rowCount(), 1);
        QCOMPARE(view->rows()->index(0).data(Qt::DisplayRole).toString(), u"Unique "_qs + name);
        QVERIFY(!view->indexHint());
        QTRY_VERIFY(!view->isWaiting());
        // And the row found opens from the keyboard.
        QTest::keyClick(view->queryField(), Qt::Key_Down);
        QTest::keyClick(view->queryField(), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(w.model()->activeVault()->enumerationMode, VaultEnumerationMode::indexedVault);
    QCOMPARE(w.model()->document()->title(), u"Unique "_qs + name);
}

void TestPanelSheets::queriesTypedWhileTheVaultOpensRunAgain_data()
{
    // Uses the same two rows, one for each sheet.
    enablingTheIndexKeepsTheSheetAndItsQuery_data();
}

void TestPanelSheets::queriesTypedWhileTheVaultOpensRunAgain()
{
    // The query is typed before the vault's index exists; it is answered once the index
    // is published, and the sheet says it waits while the index is built.
    QFETCH(bool, search);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    const QString name = search ? u"opensearch"_qs : u"openswitcher"_qs;
    const QString root = makeUniqueVault(name);
    // The sheet comes up before any vault is opened in this window, the reverse of the order in
    // the other tests.
    withSearchSheet(w, search, [&](SearchSheetBase* view, QDialog* dialog) {
        // The switcher finds the note by its name, the search by its text.
        QTest::keyClicks(view->queryField(), search ? u"marker"_qs + name : u"unique"_qs);
        // Lets work queued by the typing run first, so that the empty list is the sheet's answer
        // and not just a search that has yet to start.
        QCoreApplication::processEvents();
        QCOMPARE(view->rows()->rowCount(), 0);
        // Starts as true and can only turn false. It is cleared if a build is in progress at a
        // signal while the sheet does not say that it waits; a build that reports no progress
        // leaves it true.
        bool waitedWhileBuilding = true;
        // Connected before openVault, so that the first report of progress is seen as well.
        QObject::connect(w.model(), &WorkspaceViewModel::indexBuildProgressChanged, view, [&] {
            if (w.model()->indexBuildProgress() && !view->isWaiting())
                waitedWhileBuilding = false;
        });
        w.model()->openVault(root, VaultEnumerationMode::indexedVault);
        QTRY_COMPARE(view->rows()->rowCount(), 1);
        QCOMPARE(view->rows()->index(0).data(Qt::DisplayRole).toString(), u"Unique "_qs + name);
        QVERIFY(waitedWhileBuilding);
        // The row may appear before the waiting state ends, so its end is waited for separately.
        QTRY_VERIFY(!view->isWaiting());
        QVERIFY(dialog->isVisible());
    });
}

void TestPanelSheets::globalSearchFindsNotesByContent()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->openVault(makeVault(u"search"_qs), VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
    withSheet<GlobalSearchSheet>(w, CommandNames::openGlobalSearch, [&](GlobalSearchSheet* view, QDialog* dialog) {
        QVERIFY(!view->indexHint());
        // Types only the start of "zephyrquill", so the search has to match the beginning of a
        // word.
        QTest::keyClicks(view->queryField(), u"zephyr"_qs);
        // Results follow the typing with a delay. Waiting until the query shown is the full
        // "zephyr" keeps the count below from being read from an earlier answer, such as that for
        // "zeph".
        QTRY_COMPARE(view->shownQuery(), u"zephyr"_qs);
        QCOMPARE(view->rows()->rowCount(), 1);
        QCOMPARE(view->rows()->index(0).data(Qt::DisplayRole).toString(), u"River notes"_qs);
        click(view, 0);
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(w.model()->document()->title(), u"River notes"_qs);
}

void TestPanelSheets::paletteListsTheRegisteredCommands()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    int ran = 0;
    // Registers a command whose only effect is to count its runs, so the test can tell that
    // choosing the row ran it once.
    CommandRegistry::shared().registerCommand(
        {u"test.palette_probe"_qs, u"Palette probe"_qs, u"Tests"_qs, std::nullopt, [&] { ++ran; }});
    withSheet<CommandPaletteSheet>(w, CommandNames::openCommandPalette,
                                   [&](CommandPaletteSheet* view, QDialog* dialog) {
                                       // With an empty query the palette leaves no registered
                                       // command out, the probe included.
                                       QCOMPARE(view->rows()->rowCount(), CommandRegistry::shared().commands().size());
                                       // The blanks at both ends and the changed case must make no
                                       // difference: the text still matches "Palette probe".
                                       QTest::keyClicks(view->queryField(), u"  PALETTE probe "_qs);
                                       QCOMPARE(view->rows()->rowCount(), 1);
                                       click(view, 0);
                                       QCOMPARE(ran, 1);
                                       QVERIFY(!dialog->isVisible());
                                   });
}

void TestPanelSheets::paletteShowsTheMenusKeys()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    withSheet<CommandPaletteSheet>(w, CommandNames::openCommandPalette, [&](CommandPaletteSheet* view, QDialog*) {
        // Maps a command's id to the key text at the end of its row, so that the registry can be
        // walked without regard to the order of the rows.
        QHash<QString, QString> shown;
        for (int row = 0; row < view->rows()->rowCount(); ++row) {
            const QModelIndex index = view->rows()->index(row);
            shown.insert(index.data(SheetRowModel::IdRole).toString(),
                         index.data(SheetRowModel::TrailingRole).toString());
        }
        int withKeys = 0;
        for (const AppCommand& command : CommandRegistry::shared().commands()) {
            QVERIFY2(shown.contains(command.id), qPrintable(command.id));
            // A command without a menu counterpart shows its own shortcut text, or nothing if it
            // has none.
            if (!command.shortcutCommandID) {
                QCOMPARE(shown.value(command.id), command.shortcut.value_or(QString()));
                continue;
            }
            // The menu item of the same row carries these keys (the first of its shortcuts).
            const QList<QKeySequence> menuKeys = AppMenuShortcuts::keySequences(*command.shortcutCommandID);
            // Must come before constFirst(), which needs a list that is not empty.
            QVERIFY2(!menuKeys.isEmpty(), qPrintable(*command.shortcutCommandID));
            QCOMPARE(shown.value(command.id), menuKeys.constFirst().toString(QKeySequence::NativeText));
            // The text shown has to be in the platform's own form, not a "Cmd" spelled out.
            QVERIFY(!shown.value(command.id).contains(u"Cmd"_qs));
            ++withKeys;
        }
        // Keeps the loop from passing without having compared any menu keys, as it would if no
        // command named a menu item.
        QVERIFY(withKeys >= 4);
        // These two are compared with fixed keys and not with AppMenuShortcuts, so a wrong entry
        // in the menu's table is noticed too.
        QCOMPARE(shown.value(u"workspace.quick_switcher"_qs),
                 QKeySequence(u"Ctrl+K"_qs).toString(QKeySequence::NativeText));
        QCOMPARE(shown.value(u"workspace.open_vault"_qs),
                 QKeySequence(u"Ctrl+Shift+O"_qs).toString(QKeySequence::NativeText));
    });
}

void TestPanelSheets::paletteCommandThatOpensASheetOpensIt()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->openVault(makeVault(u"palette"_qs), VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
    // The palette chooses the quick switcher's command; the switcher comes up after it.
    bool switcherUp = false;
    // The callback is set up before the command is posted. It is nested instead of using
    // withSheet, because the second sheet follows from a choice made in the first.
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        auto* palette = qobject_cast<CommandPaletteSheet*>(static_cast<HostedSheet*>(dialog)->content());
        QVERIFY(palette);
        // The palette is searched by the command's id here, so a query matches ids as well as
        // titles, and the full id leaves one row.
        QTest::keyClicks(palette->queryField(), u"workspace.quick_switcher"_qs);
        QCOMPARE(palette->rows()->rowCount(), 1);
        click(palette, 0);
        QVERIFY(!dialog->isVisible());
        whenSheetIsUp(w.content(), [&](QDialog* next) {
            auto* switcher = qobject_cast<QuickSwitcherSheet*>(static_cast<HostedSheet*>(next)->content());
            QVERIFY(switcher);
            QCOMPARE(switcher->rows()->rowCount(), 2);
            // Set after the checks, so a switcher that fails one of them leaves this false and the
            // wait at the end of the test fails as well.
            switcherUp = true;
            next->reject();
        });
    });
    CommandBus::shared().post(CommandNames::openCommandPalette, nullptr, targeting(w.id()));
    QTRY_VERIFY(switcherUp);
    // Both sheets have to be gone before the window is destroyed at the end of the test.
    QTRY_VERIFY(!w.content()->presentedSheet());
}

namespace {

// A language's interface texts as its table in the sources holds them.
QJsonObject sourceTable(const QString& code)
{
    // Reads the table from the source tree and not through L10n, so the expected texts do not
    // depend on the code under test.
    QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/resources/l10n/") + code + u".json"_qs);
    // A file that cannot be opened or parsed gives an empty object, which the test rejects before
    // it compares any names.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The palette's row of a command: its title and its category.
std::optional<std::pair<QString, QString>> paletteRow(CommandPaletteSheet* view, const QString& id)
{
    // Looks only at the rows listed now, so a command filtered out by the query gives no value.
    // The test uses that to check both hits and misses.
    for (int row = 0; row < view->rows()->rowCount(); ++row) {
        const QModelIndex index = view->rows()->index(row);
        if (index.data(SheetRowModel::IdRole).toString() == id)
            return std::pair{index.data(Qt::DisplayRole).toString(), index.data(SheetRowModel::DetailRole).toString()};
    }
    return std::nullopt;
}

} // namespace

void TestPanelSheets::paletteNamesFollowTheLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    // Whether the palette is open while the language changes, or opened afterwards.
    QTest::addColumn<bool>("whileOpen");
    QTest::newRow("German, palette opened afterwards") << AppLanguage::de << false;
    QTest::newRow("German, palette open") << AppLanguage::de << true;
    QTest::newRow("French, palette opened afterwards") << AppLanguage::fr << false;
}

// A switch of the interface language renames the workspace's commands in the palette at
// once, to the texts of the language's table; they are found under the new names.
void TestPanelSheets::paletteNamesFollowTheLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(bool, whileOpen);
    // Starts from English, so that the later switch is a real change whatever language was in
    // force before.
    L10n::setOverrideLanguage(AppLanguage::en);
    const QJsonObject table = sourceTable(*AppLanguages::bundleCode(language));
    QVERIFY(!table.isEmpty());
    // Pairs a command's id with the key of its title in the language's table.
    const QList<std::pair<QString, QString>> commandKeys{
        {u"workspace.open_vault"_qs, u"app.scrivletapp.open_folder_as_vault"_qs},
        {u"workspace.new_note"_qs, u"app.scrivletapp.new_note_in_vault"_qs},
        {u"workspace.new_folder"_qs, u"app.scrivletapp.new_folder_in_vault"_qs},
        {u"workspace.quick_switcher"_qs, u"app.scrivletapp.quick_switcher"_qs},
        {u"workspace.global_search"_qs, u"app.scrivletapp.global_search"_qs},
        {u"workspace.command_palette"_qs, u"app.scrivletapp.command_palette"_qs},
        {u"workspace.mirror_sync"_qs, u"app.scrivletapp.mirror_sync_workspace_graph"_qs},
    };
    const QString category = table.value(u"app.scrivletapp.workspace").toString();
    QVERIFY(!category.isEmpty());
    // If the category read the same in both languages, a row that was never renamed would pass the
    // comparison below.
    QVERIFY(category != sourceTable(u"en"_qs).value(u"app.scrivletapp.workspace").toString());

    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    if (!whileOpen)
        L10n::setOverrideLanguage(language);
    withSheet<CommandPaletteSheet>(w, CommandNames::openCommandPalette, [&](CommandPaletteSheet* view, QDialog*) {
        if (whileOpen)
            L10n::setOverrideLanguage(language);
        // The rows are read straight after the switch, without waiting, so an open palette has to
        // rename them before setOverrideLanguage returns.
        for (const auto& [id, key] : commandKeys) {
            const auto row = paletteRow(view, id);
            QVERIFY2(row, qPrintable(id));
            QCOMPARE(row->first, table.value(key).toString());
            QCOMPARE(row->second, category);
        }
        // Typed in the new language, a name finds its command.
        const QString palette = table.value(u"app.scrivletapp.command_palette").toString();
        // Leaves off the last character, so the command is found by part of its new name.
        QTest::keyClicks(view->queryField(), palette.left(palette.size() - 1));
        QVERIFY(paletteRow(view, u"workspace.command_palette"_qs));
        // A command with another name must have gone from the list, which shows that the query
        // filtered at all.
        QVERIFY(!paletteRow(view, u"workspace.new_folder"_qs));
    });
    // The override holds for the whole process, so it is set back for the tests that follow.
    L10n::setOverrideLanguage(AppLanguage::en);
}

namespace {

// Where the note the sheet chooses is before the sheet comes up.
enum class Before { closed, inAnotherTab, inFront, readInTheBackground };

} // namespace

void TestPanelSheets::choosingANoteLeavesTheKeyboardInItsEditor_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("fromTheTree"); // the tree has the keyboard before the sheet
    QTest::newRow("switcher, a closed note") << false << Before::closed << false;
    QTest::newRow("switcher, a closed note, from the tree") << false << Before::closed << true;
    QTest::newRow("switcher, another tab, from the tree") << false << Before::inAnotherTab << true;
    QTest::newRow("switcher, the note in front, from the tree") << false << Before::inFront << true;
    QTest::newRow("switcher, a note read in the background, from the tree")
        << false << Before::readInTheBackground << true;
    QTest::newRow("search, a closed note, from the tree") << true << Before::closed << true;
    QTest::newRow("search, another tab, from the tree") << true << Before::inAnotherTab << true;
}

void TestPanelSheets::choosingANoteLeavesTheKeyboardInItsEditor()
{
    // The note chosen takes the typing that follows, wherever the keyboard was before.
    QFETCH(bool, search);
    QFETCH(Before, before);
    QFETCH(bool, fromTheTree);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    const QString root = makeVault(u"focus"_qs + QString::number(QTest::currentDataTag()[0] == 's' ? 1 : 2)
                                   + QString::number(int(before)) + QString::number(fromTheTree));
    w.model()->openVault(root, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
    // Both cases open the note in a tab first. For inAnotherTab a new document is then put in
    // front, so choosing the note has to switch tabs; for inFront the chosen note is already the
    // one shown.
    if (before == Before::inAnotherTab || before == Before::inFront) {
        w.model()->loadDocumentInNewTab(root + u"/River notes.md"_qs);
        QTRY_COMPARE(w.model()->document()->title(), u"River notes"_qs);
        if (before == Before::inAnotherTab)
            w.model()->createNewDocument();
    }
    // Has to be set before the note is chosen, since it bears on how that note is loaded.
    if (before == Before::readInTheBackground)
        w.model()->documentLoads().setBackgroundBytes(0);
    if (fromTheTree) {
        auto* tree = w.content()->findChild<QTreeView*>();
        QVERIFY(tree);
        tree->setFocus();
        // The tree must really hold the keyboard before the sheet comes up, or the row would not
        // test that the focus moves on to the editor instead of back to the tree.
        QTRY_VERIFY(tree->hasFocus());
    }
    withSearchSheet(w, search, [&](SearchSheetBase* view, QDialog* dialog) {
        // Either word leaves "River notes" as the single row: the search finds it by its text, the
        // switcher by its name.
        QTest::keyClicks(view->queryField(), search ? u"zephyrquill"_qs : u"river"_qs);
        QTRY_COMPARE(view->rows()->rowCount(), 1);
        QTest::keyClick(view->queryField(), Qt::Key_Down);
        QTest::keyClick(view->queryField(), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
    });
    QTRY_COMPARE(w.model()->document()->title(), u"River notes"_qs);
    // The title alone is not enough: for the note in front it is right from the start. Typing
    // waits until loading has ended as well.
    QTRY_VERIFY(!w.model()->isLoading());
    // The text is given to the window and not to the editor, so it reaches the note only if the
    // keyboard is there.
    typeIntoTheWindow(w, u"typed "_qs);
    // Looks for the text anywhere in the note, as the test makes no claim about where the cursor
    // stands.
    QVERIFY2(w.model()->document()->content().contains(u"typed "_qs), qPrintable(w.model()->document()->content()));
}

QUILLMERE_TEST_MAIN(TestPanelSheets)
} // namespace tst_panelsheets
#include "tst_panelsheets.moc"
