/*
 * Checks how the quick switcher, the global search and the command palette answer keys and clicks,
 * and how they behave while the index is off, being built or replaced. The table-driven tests
 * build one sheet per data row, put it in a local Hosted and send it input. They then read two
 * records: what the sheet's callbacks wrote into local variables, and Hosted's counts of
 * dismissals and of presses on the frame's own button. Rows may arrive after the key that asked
 * for them, so the row count is awaited before a key that depends on it. The tests of the hint's
 * conditions and of the waiting line build their sheets without a Hosted.
 */
#include "searchsheetsfixture.h"
#include "testregistry.h"

namespace tst_searchsheetinput {

using namespace searchsheetsfixture;

// The search sheets' keys and clicks, and what they show while the vault's index is off or
// being built: return, escape, the arrows and clicks, the index hint and the waiting line.
class TestSearchSheetInput : public SearchSheetsTest {
    Q_OBJECT
private slots:
    // Qt Test calls only private slots, and the base's set-up, being callable from here, is not
    // one. Without this forwarding slot it would not run before the first test.
    void initTestCase() { SearchSheetsTest::initTestCase(); }

    // Qt Test pairs a test with its rows by name: the slot ending in _data runs first and fills
    // the table. Rename the two together, or the test loses its rows.
    void returnWithoutSelectionDoesNothingAndEscapeCloses_data();
    void returnWithoutSelectionDoesNothingAndEscapeCloses();
    void rowClickSelectsThenDismisses();
    void arrowsInTheFieldMoveTheListsSelection_data();
    void arrowsInTheFieldMoveTheListsSelection();

    void indexHintInLazyMode();
    void enablingTheIndexKeepsTheSheet_data();
    void enablingTheIndexKeepsTheSheet();
    void newRowsKeepTheQueryAndTheSelection_data();
    void newRowsKeepTheQueryAndTheSelection();
    void waitingLineFollowsTheHost();
};

// Twelve rows: three sheets, each with Return pressed in the field or in the list, and each of
// those with Down or Up as the first arrow.
void TestSearchSheetInput::arrowsInTheFieldMoveTheListsSelection_data()
{
    // QFETCH finds a column by this name and type, so a change here needs the same change in the
    // test.
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("viaList");
    QTest::addColumn<bool>("upFirst"); // the first arrow: Up, which takes the last row, else Down
    // The position in this array is the value of which, so its order must match the branches of
    // the test: 0 builds the switcher, 1 the search, 2 the palette.
    const char* names[] = {"quick switcher", "global search", "command palette"};
    for (int which = 0; which < 3; ++which) {
        QTest::addRow("%s, Return in the field", names[which]) << which << false << false;
        QTest::addRow("%s, Up first, Return in the field", names[which]) << which << false << true;
        QTest::addRow("%s, Tab then Return", names[which]) << which << true << false;
        QTest::addRow("%s, Up first, Tab then Return", names[which]) << which << true << true;
    }
}

// Walks the selection to the middle row by arrows and opens it with Return. The callbacks write
// titles into chosen, so one comparison at the end shows which row was opened and how often.
void TestSearchSheetInput::arrowsInTheFieldMoveTheListsSelection()
{
    QFETCH(int, which);
    QFETCH(bool, viaList);
    QFETCH(bool, upFirst);
    QStringList chosen;
    // Declared after chosen, so destroyed before it: the callbacks hold chosen by reference and
    // must not outlive it.
    Hosted hosted;
    // The base type lets the steps after the branches run unchanged on whichever sheet was built.
    SearchSheetBase* sheet = nullptr;
    const QStringList names = {u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs};
    if (which == 0) {
        QList<VaultNoteRef> notes;
        for (const QString& name : names)
            notes << note(name, name + u".md"_qs);
        // The create callback writes a word that is no note's title, so creating a note instead of
        // opening one would fail the final comparison.
        sheet = hosted.host(new QuickSwitcherSheet({notes,
                                                    [&](const VaultNoteRef& ref) { chosen << ref.title; },
                                                    [&](const QString&) { chosen << u"created"_qs; },
                                                    false,
                                                    {}}));
    } else if (which == 1) {
        // The provider ignores the query and returns the same three hits for any text, which keeps
        // the rows and their order known.
        sheet = hosted.host(new GlobalSearchSheet({[names](const QString&) {
                                                       QList<SearchHit> hits;
                                                       for (const QString& name : names)
                                                           hits << SearchHit{note(name, name + u".md"_qs), 1};
                                                       return ready(hits);
                                                   },
                                                   [&](const VaultNoteRef& ref) { chosen << ref.title; },
                                                   false,
                                                   {}}));
    } else {
        sheet = hosted.host(new CommandPaletteSheet([&](const QString&) {
            QList<AppCommand> commands;
            // The command takes name by value, since it runs long after the loop variable is gone,
            // and chosen by reference, since the test reads it afterwards.
            for (const QString& name : names)
                commands << AppCommand{name, name, {}, {}, [&chosen, name] { chosen << name; }};
            return commands;
        }));
    }
    // A widget has the keyboard focus only in an active window, so the hasFocus checks below would
    // fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&hosted.dialog));
    QTest::keyClicks(sheet->queryField(), u"a"_qs); // all three hold an a
    QCoreApplication::processEvents(); // the answer to "a", not the one to the empty query
    QTRY_COMPARE(sheet->rows()->rowCount(), 3);
    QListView* list = sheet->listView();
    // Gives the current row, or -1 for none. Current and selected are separate states in a Qt
    // view, which is why isSelected is asked as well further down.
    const auto selected = [list] { return list->currentIndex().isValid() ? list->currentIndex().row() : -1; };
    QCOMPARE(selected(), -1);

    // Down and Up move the selection within the list; the focus stays in the field. From
    // no selection, Down takes the first row and Up the last.
    QTest::keyClick(sheet->queryField(), upFirst ? Qt::Key_Up : Qt::Key_Down);
    // From here both variants meet. After Down first the row goes 0, 1, 2, 2; after Up first it
    // stays 2, 2, 2, 2. The third Down shows that the selection stops at the last row and does not
    // wrap to 0.
    QCOMPARE(selected(), upFirst ? 2 : 0);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QCOMPARE(selected(), 2);
    QTest::keyClick(sheet->queryField(), Qt::Key_Up);
    QCOMPARE(selected(), 1);
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    // The arrows must leave the field as it was: still focused and, by the next check, with its
    // text unchanged, so that typing can go on.
    QVERIFY(sheet->queryField()->hasFocus());
    QCOMPARE(sheet->query(), u"a"_qs);

    if (viaList) {
        // Tab goes on to the list; Return on its selected row opens it.
        QTest::keyClick(sheet->queryField(), Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(selected(), 1);
        // There Down and Up move it the same way, within the list.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        // Two Ups from row 1 give 0 and then 0 again; wrapping would have given 2. The Down that
        // follows returns to row 1, so both ways of pressing Return open Beta.
        QCOMPARE(selected(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(selected(), 1);
        QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        // Return in the field opens the row the arrows selected.
        QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    }
    // Once, and the sheet closes; the frame's own default button is not pressed.
    QCOMPARE(chosen, QStringList{names[1]});
    QCOMPARE(hosted.dismissed, 1);
    // In a dialog, Return can also press the default button. The count shows that the sheet kept
    // the key to itself.
    QCOMPARE(hosted.frameButtonClicks, 0);
}

void TestSearchSheetInput::returnWithoutSelectionDoesNothingAndEscapeCloses_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("quick switcher") << 0;
    QTest::newRow("global search") << 1;
    QTest::newRow("command palette") << 2;
}

// The callbacks given to the sheets raise one counter, so a zero at the end rules out opening,
// creating and running a command alike.
void TestSearchSheetInput::returnWithoutSelectionDoesNothingAndEscapeCloses()
{
    QFETCH(int, which);
    int calls = 0;
    Hosted hosted;
    SearchSheetBase* sheet = nullptr;
    if (which == 0) {
        // Creating a note counts as a call too: with a query that matches nothing, Return must not
        // make a note unasked.
        sheet = hosted.host(new QuickSwitcherSheet(
            {sampleNotes, [&](const VaultNoteRef&) { ++calls; }, [&](const QString&) { ++calls; }, false, {}}));
    } else if (which == 1) {
        sheet = hosted.host(new GlobalSearchSheet({[](const QString&) {
                                                       return ready({{note(u"Hit"_qs, u"hit.md"_qs), 1}});
                                                   },
                                                   [&](const VaultNoteRef&) { ++calls; },
                                                   false,
                                                   {}}));
    } else {
        sheet = hosted.host(new CommandPaletteSheet([&](const QString&) {
            return QList<AppCommand>{{u"c"_qs, u"Command"_qs, {}, {}, [&] { ++calls; }}};
        }));
    }
    QVERIFY(QTest::qWaitForWindowActive(&hosted.dialog));
    // The search and the palette ignore the text and offer their one row anyway, so "Hit" brings
    // up the palette's row named Command as well.
    QTest::keyClicks(sheet->queryField(), which == 0 ? u"nothing matches this"_qs : u"Hit"_qs);
    // The switcher may have no rows, so it passes at once. The other two must have a row first;
    // otherwise Return would do nothing merely because there was nothing to open.
    QTRY_VERIFY(sheet->rows()->rowCount() > 0 || which == 0);
    QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys,
    // so both are tried.
    QTest::keyClick(sheet->queryField(), Qt::Key_Enter);
    // Runs what the keys may have queued, so that a late call or dismissal is counted before the
    // checks.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QCOMPARE(hosted.frameButtonClicks, 0);
    QCOMPARE(hosted.dismissed, 0);
    QVERIFY(hosted.dialog.isVisible());

    QTest::keyClick(sheet->queryField(), Qt::Key_Escape);
    QCOMPARE(hosted.dismissed, 1);
    QVERIFY(!hosted.dialog.isVisible());
    QCOMPARE(calls, 0);
}

// The order matters here: the callback must run while the sheet is still up, and the dismissal
// comes after it.
void TestSearchSheetInput::rowClickSelectsThenDismisses()
{
    QList<VaultNoteRef> selected;
    bool dismissedBeforeSelect = false;
    Hosted hosted;
    auto* sheet = hosted.host(new QuickSwitcherSheet({sampleNotes,
                                                      [&](const VaultNoteRef& n) {
                                                          selected << n;
                                                          // Reads the dismissal count at the moment of the
                                                          // callback; after the click it is 1 in either order
                                                          // and would tell nothing.
                                                          dismissedBeforeSelect = hosted.dismissed > 0;
                                                      },
                                                      {},
                                                      false,
                                                      {}}));
    typeInto(sheet, u"meeting"_qs);
    QCOMPARE(sheet->rows()->rowCount(), 1);
    QListView* list = sheet->listView();
    // visualRect is in the viewport's coordinates, and item views take their mouse events there,
    // so the click goes to the viewport and not to the list itself.
    const QRect row = list->visualRect(sheet->rows()->index(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(selected, QList<VaultNoteRef>{sampleNotes[3]});
    QVERIFY(!dismissedBeforeSelect);
    QCOMPARE(hosted.dismissed, 1);
}

void TestSearchSheetInput::indexHintInLazyMode()
{
    // Quick switcher: only while lazy and without notes.
    QVERIFY(QuickSwitcherSheet({{}, {}, {}, true, {}}).indexHint());
    // The fourth value is the lazy mode and the first the notes. Changing one at a time shows that
    // the switcher needs both conditions for its hint.
    QVERIFY(!QuickSwitcherSheet({sampleNotes, {}, {}, true, {}}).indexHint());
    QVERIFY(!QuickSwitcherSheet({{}, {}, {}, false, {}}).indexHint());
    // Global search: whenever lazy, also while the provider gives hits.
    const auto provider = [](const QString&) { return ready({{note(u"Hit"_qs, u"hit.md"_qs), 1}}); };
    // A named sheet, since it is looked at twice: before its hits arrive and after. The row comes
    // without typing, from the empty query.
    GlobalSearchSheet lazySearch({provider, {}, true, {}});
    QVERIFY(lazySearch.indexHint());
    QTRY_COMPARE(lazySearch.rows()->rowCount(), 1);
    QVERIFY(lazySearch.indexHint());
    QVERIFY(!GlobalSearchSheet({provider, {}, false, {}}).indexHint());
    // The palette never shows it.
    CommandPaletteSheet palette([](const QString&) { return QList<AppCommand>(); });
    QVERIFY(!palette.indexHint());
    // Its texts.
    QuickSwitcherSheet sheet({{}, {}, {}, true, {}});
    QStringList texts;
    // Gathers the texts of all labels in the hint and looks for the two expected ones, so their
    // order and any further label do not matter.
    for (const QLabel* label : sheet.indexHint()->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(L10n::f(u"vault.index_required.title"_qs)));
    QVERIFY(texts.contains(L10n::f(u"vault.index_required.message"_qs)));
    QCOMPARE(sheet.indexHint()->enableButton()->text(), L10n::f(u"vault.index_required.enable"_qs));
}

void TestSearchSheetInput::enablingTheIndexKeepsTheSheet_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("withAction");
    QTest::newRow("switcher, action") << false << true;
    QTest::newRow("switcher, no action") << false << false;
    QTest::newRow("search, action") << true << true;
    QTest::newRow("search, no action") << true << false;
}

void TestSearchSheetInput::enablingTheIndexKeepsTheSheet()
{
    // With an action the sheet stays with its query (its rows follow once the index is
    // there); without one there is nothing to wait for and it closes.
    QFETCH(bool, search);
    QFETCH(bool, withAction);
    int enabled = 0;
    Hosted hosted;
    // Stays empty in the rows without an action, and an empty function is how the sheet learns
    // that nobody will enable the index.
    std::function<void()> action;
    SearchSheetBase* sheet = nullptr;
    if (withAction)
        action = [&] {
            // The lambda holds sheet by reference: it is still null when the action is made, and
            // is set before the click that runs it.
            ++enabled;
            // The host lifts the hint at once, from within the hint's own click.
            if (auto* switcher = qobject_cast<QuickSwitcherSheet*>(sheet))
                switcher->setLazyMode(false);
            else if (auto* searchSheet = qobject_cast<GlobalSearchSheet*>(sheet))
                searchSheet->setLazyMode(false);
        };
    // The cast gives both arms of the conditional the same pointer type.
    sheet = search ? static_cast<SearchSheetBase*>(hosted.host(
                new GlobalSearchSheet({[](const QString&) { return ready({}); }, {}, true, action})))
                   : hosted.host(new QuickSwitcherSheet({{}, {}, {}, true, action}));
    typeInto(sheet, u"lantern"_qs);
    QVERIFY(sheet->indexHint());
    QTest::mouseClick(sheet->indexHint()->enableButton(), Qt::LeftButton);
    QCOMPARE(enabled, withAction ? 1 : 0);
    // With an action: enabled 1, dismissed 0. Without one: enabled 0, dismissed 1.
    QCOMPARE(hosted.dismissed, withAction ? 0 : 1);
    if (withAction) {
        QVERIFY(hosted.dialog.isVisible());
        QCOMPARE(sheet->query(), u"lantern"_qs);
        QVERIFY(!sheet->indexHint());
        QCoreApplication::processEvents(); // the hint goes once its click is over
    }
}

void TestSearchSheetInput::newRowsKeepTheQueryAndTheSelection_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("quick switcher") << 0;
    QTest::newRow("global search") << 1;
    QTest::newRow("command palette") << 2;
}

void TestSearchSheetInput::newRowsKeepTheQueryAndTheSelection()
{
    // The index is published anew under an open sheet: the query as it stands is asked
    // again, and the selected row stays selected.
    QFETCH(int, which);
    // The providers below hold this list by reference, so assigning to it later changes their next
    // answer without building a new sheet.
    QStringList known = {u"Alpha"_qs, u"Beta"_qs};
    QList<VaultNoteRef> notes;
    for (const QString& name : std::as_const(known))
        notes << note(name, name + u".md"_qs);
    Hosted hosted;
    SearchSheetBase* sheet = nullptr;
    QStringList chosen;
    if (which == 0) {
        sheet = hosted.host(new QuickSwitcherSheet(
            {notes, [&](const VaultNoteRef& ref) { chosen << ref.title; }, {}, false, {}}));
    } else if (which == 1) {
        sheet = hosted.host(new GlobalSearchSheet({[&known](const QString& query) {
                                                       QList<SearchHit> hits;
                                                       for (const QString& name : std::as_const(known))
                                                           if (name.contains(query, Qt::CaseInsensitive))
                                                               hits << SearchHit{note(name, name + u".md"_qs), 1};
                                                       return ready(hits);
                                                   },
                                                   [&](const VaultNoteRef& ref) { chosen << ref.title; },
                                                   false,
                                                   {}}));
    } else {
        sheet = hosted.host(new CommandPaletteSheet([&](const QString& query) {
            QList<AppCommand> commands;
            for (const QString& name : std::as_const(known))
                if (name.contains(query, Qt::CaseInsensitive))
                    commands << AppCommand{name, name, {}, {}, [&chosen, name] { chosen << name; }};
            return commands;
        }));
    }
    QVERIFY(QTest::qWaitForWindowActive(&hosted.dialog));
    QTest::keyClicks(sheet->queryField(), u"a"_qs);
    QTRY_COMPARE(sheet->rows()->rowCount(), 2);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down); // Beta

    // Aardvark is put in front on purpose. In this order Beta moves from row 1 to row 2, so a
    // selection kept by row number would now open Alpha.
    known = QStringList{u"Aardvark"_qs, u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs};
    QList<VaultNoteRef> more;
    for (const QString& name : std::as_const(known))
        more << note(name, name + u".md"_qs);
    // The switcher searches a list of its own and has to be handed the new notes. The other two
    // ask their provider, so repeating the query is enough.
    if (auto* switcher = qobject_cast<QuickSwitcherSheet*>(sheet))
        switcher->setNotes(more);
    else
        sheet->runAgain();
    // All four names contain an a. Waiting for the fourth row makes sure that Return meets the new
    // rows and not the old two.
    QTRY_COMPARE(sheet->rows()->rowCount(), 4);
    QCOMPARE(sheet->query(), u"a"_qs);
    QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    QCOMPARE(chosen, QStringList{u"Beta"_qs});
}

void TestSearchSheetInput::waitingLineFollowsTheHost()
{
    QuickSwitcherSheet sheet({{}, {}, {}, false, {}});
    // A child widget counts as visible only when its parents are shown, so the label check below
    // needs this.
    sheet.show();
    QVERIFY(!sheet.isWaiting());
    sheet.setWaiting(true);
    QVERIFY(sheet.isWaiting());
    QVERIFY(sheet.waitingLabel()->isVisible());
    QCOMPARE(sheet.waitingLabel()->text(), L10n::f(u"workspace.search.waiting_for_index"_qs));
    // If the lookup gave back the key itself, the comparison above would still pass, with the same
    // key on both sides. This check catches that.
    QVERIFY(!sheet.waitingLabel()->text().startsWith(u"workspace."_qs));
    sheet.setWaiting(false);
    QVERIFY(!sheet.isWaiting());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc code is included at the end, once
// the class is complete.
QUILLMERE_TEST_MAIN(TestSearchSheetInput)
} // namespace tst_searchsheetinput
#include "tst_searchsheetinput.moc"
