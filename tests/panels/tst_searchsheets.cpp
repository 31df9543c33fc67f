/*
 * Drives three search sheets with simulated typing, arrow keys and clicks, and checks the rows,
 * texts, callbacks and closing that follow. Each test hands a sheet its notes or a provider
 * function plus callbacks that record into local variables, then reads the sheet's row model and
 * those records. Tests that need focus, Return or closing put the sheet into a dialog through
 * Hosted, which counts dismissals and stray presses of the dialog's own button. Other tests use a
 * bare sheet, or go beneath it to the note filter, the name check, the row text shortening and the
 * search index. The sample notes are shared and addressed by position, so their order is part of
 * several expectations.
 */
#include <QTest>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "foundation/isolatedtext.h"
#include "panels/commandpalettesheet.h"
#include "panels/globalsearchsheet.h"
#include "panels/indexsearchprovider.h"
#include "panels/quickswitcherfilter.h"
#include "panels/quickswitchersheet.h"
#include "panels/sheetrowdelegate.h"
#include "panels/sheetrowmodel.h"
#include "panels/vaultindexrequiredhint.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "visualorder.h"

namespace tst_searchsheets {

// The quick switcher, the global search and the command palette: what each lists for a
// query, what each choice calls, and how each closes.
class TestSearchSheets : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this slot once before the tests, and then the tests in the order of their
    // declaration here. A test that changes global state, such as the interface language, must put
    // it back for those after it.
    void initTestCase();

    // QTest does not run a slot ending in _data as a test. It calls it to fill the table for the
    // slot of the same name without the suffix, which then runs once per row. Renaming one without
    // the other leaves the test without its rows.
    void filterTable_data();
    void rowsShowNamesAndPathsInOrder_data();
    void rowsShowNamesAndPathsInOrder();
    void filterTable();
    void filterFollowsTheLocalesCaseRules_data();
    void filterFollowsTheLocalesCaseRules();

    void createButtonPassesTheNameAsTyped_data();
    void createButtonPassesTheNameAsTyped();
    void createButtonRefusesNamesThatAreNoFileName_data();
    void createButtonRefusesNamesThatAreNoFileName();
    void createButtonOnlyWhenNothingMatches();
    void quickSwitcherFollowsALanguageSwitch_data();
    void quickSwitcherFollowsALanguageSwitch();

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

    void paletteRunsTheCommandBeforeClosing();
    void paletteListsTheProvidersAnswer();

    void globalSearchShowsOnlyTheLatestAnswer();
    void globalSearchAsksWithTheQueryAsTyped();
    void indexProviderRunsOnlyTheLatestQuery();
};

namespace {

// The four fields are an id made from the path, the title, the path within the vault and a full
// path. For "ideas.md" they become "path:ideas.md", the title, "ideas.md" and "/vault/ideas.md".
// No test writes a file under /vault, so a note made here can be told apart by title and path, not
// by contents.
VaultNoteRef note(const QString& title, const QString& path)
{
    return {u"path:"_qs + path, title, path, u"/vault/"_qs + path};
}

// Tests pick entries by index (0 is the project plan, 3 the meeting notes, 4 the ideas) and
// compare whole lists in this order. Append new notes at the end, and check that their titles and
// paths do not match queries of the existing rows, such as "p".
const QList<VaultNoteRef> sampleNotes = {
    note(u"Project plan"_qs, u"Projects/plan.md"_qs),
    note(u"Shopping"_qs, u"Lists/shopping.md"_qs),
    note(u"Köln trip"_qs, u"Travel/koeln.md"_qs),
    note(u"Meeting notes"_qs, u"Work/2024/meeting.md"_qs),
    note(u"Ideas"_qs, u"ideas.md"_qs),
    note(u"Weiße Flächen"_qs, u"Design/white.md"_qs),
};

// Reduces notes to their titles in list order, so a comparison checks the order as well as the
// choice, and a failure prints readable strings.
QStringList titles(const QList<VaultNoteRef>& notes)
{
    QStringList out;
    for (const VaultNoteRef& n : notes)
        out << n.title;
    return out;
}

// A sheet inside a dialog with an auto-default button of its own, as the window hosts it.
struct Hosted {
    // Owns everything host() puts into it: the sheet and the button become its children and are
    // deleted with it, so tests create sheets with new and never delete them. Variables a sheet's
    // callbacks write to are best declared before the Hosted, so that they outlive the sheet.
    QDialog dialog;
    QPushButton* frameButton = nullptr;
    // Expected to stay 0: Return pressed inside a sheet must not reach the dialog's default button
    // handling.
    int frameButtonClicks = 0;
    // A count, not a flag, so that a sheet closing twice for one choice is noticed too.
    int dismissed = 0;

    // A template so that callers get back the concrete sheet type and can reach members the base
    // class lacks, such as createButton(). The lambdas hold this object's address, so a Hosted
    // must stay where it was built.
    template <typename View>
    View* host(View* view)
    {
        auto* layout = new QVBoxLayout(&dialog);
        view->setParent(&dialog);
        layout->addWidget(view);
        // A push button whose parent is a dialog is auto-default, so QDialog would click it on a
        // Return that the focused widget lets through. That makes it a detector for Return keys
        // the sheet failed to consume.
        frameButton = new QPushButton(u"Close"_qs, &dialog);
        layout->addWidget(frameButton);
        QObject::connect(frameButton, &QPushButton::clicked, [this] { ++frameButtonClicks; });
        // Counts before closing the dialog. accept() hides the dialog without destroying it, so
        // tests can still read the sheet and the counters afterwards.
        view->setDismiss([this] {
            ++dismissed;
            dialog.accept();
        });
        dialog.show();
        dialog.activateWindow();
        // Focus only takes effect once the window is active, which the window system may grant
        // later. Tests that depend on real focus therefore wait with qWaitForWindowActive before
        // sending keys.
        view->queryField()->setFocus();
        return view;
    }
};

// Replaces the whole text in one change, so a sheet sees one new query. QTest::keyClicks would
// instead go through every prefix: "plan" would be four queries. Tests that count the queries rely
// on this difference.
void typeInto(SearchSheetBase* sheet, const QString& text)
{
    sheet->queryField()->setText(text);
}

// Gives an answer that is complete before the sheet gets it. The future shares its state with the
// promise and keeps the hits after the local promise is gone. Without finish(), the promise's
// destructor would cancel the future, and the sheet would be handed a cancelled answer.
QFuture<QList<SearchHit>> ready(const QList<SearchHit>& hits)
{
    QPromise<QList<SearchHit>> promise;
    promise.start();
    promise.addResult(hits);
    promise.finish();
    return promise.future();
}

} // namespace

void TestSearchSheets::initTestCase()
{
    TestEnvironment::isolate();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSearchSheets::rowsShowNamesAndPathsInOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("path"); // the detail line, else the title
    // A sample text rather than a number of pixels, because the fonts differ between machines. The
    // test measures it in the row's own font to get the width.
    QTest::addColumn<QString>("room"); // the widest text the row has room for, or none
    QTest::addColumn<QString>("kept"); // what shows, without its marks
    // The parts of what shows in the order of its text, and as they stand left to right.
    QTest::addColumn<QStringList>("parts");
    // For the path rows this equals the parts, since folders must read left to right even when
    // their letters run right to left. For the Arabic title it is the reverse of the parts.
    QTest::addColumn<QStringList>("seen");
    const QString path = u"ar/التحرير والتنسيق/العروض ووضع التحرير.md"_qs;
    // The folder and the file name share no edge other than the slash between them, which has no
    // direction of its own. That is what lets plain text layout join both into one right-to-left
    // run and swap them.
    const QString folder = u"التحرير والتنسيق"_qs;
    const QString file = u"العروض ووضع التحرير"_qs;
    QTest::newRow("path with Arabic folders")
        << path << true << QString() << path << QStringList{u"ar"_qs, folder, file, u".md"_qs}
        << QStringList{u"ar"_qs, folder, file, u".md"_qs};
    // The middle folder gives way to an ellipsis, while the first folder, the note's name and the
    // extension stay. The ellipsis takes the folder's place between the two slashes, so four parts
    // are still compared.
    QTest::newRow("path with Arabic folders, narrow row")
        << path << true << u"ar/\u2026/العروض ووضع التحرير.md"_qs << u"ar/\u2026/العروض ووضع التحرير.md"_qs
        << QStringList{u"ar"_qs, u"\u2026"_qs, file, u".md"_qs} << QStringList{u"ar"_qs, u"\u2026"_qs, file, u".md"_qs};
    // Digits have a weaker direction than letters, so a number between two Hebrew folders is a
    // case of its own. The first folder must still stand leftmost and the extension rightmost.
    QTest::newRow("path of Hebrew folders with a number")
        << u"פרויקטים/2024/תוכנית.md"_qs << true << QString() << u"פרויקטים/2024/תוכנית.md"_qs
        << QStringList{u"פרויקטים"_qs, u"2024"_qs, u"תוכנית"_qs, u".md"_qs}
        << QStringList{u"פרויקטים"_qs, u"2024"_qs, u"תוכנית"_qs, u".md"_qs};
    // A title has no extension to save, so the cut falls at its end: two of the three words
    // remain, then the ellipsis. Read right to left, that puts the ellipsis leftmost and the first
    // word rightmost.
    QTest::newRow("Arabic title, cut at the end of its words")
        << file << false << u"العروض ووضع\u2026"_qs << u"العروض ووضع\u2026"_qs
        << QStringList{u"العروض"_qs, u"ووضع"_qs, u"\u2026"_qs} << QStringList{u"\u2026"_qs, u"ووضع"_qs, u"العروض"_qs};
}

// The quick switcher's and the search's rows: a note's path keeps its folders and name
// in order in every script, and a cut keeps the order and the name's extension.
void TestSearchSheets::rowsShowNamesAndPathsInOrder()
{
    QFETCH(QString, text);
    QFETCH(bool, path);
    QFETCH(QString, room);
    QFETCH(QString, kept);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const QFont body;
    // Titles and detail lines are measured in different fonts. Measuring with the wrong one would
    // make the width for the cut rows too large or too small, and the cut would fall elsewhere.
    const QFont font = path ? SheetRowDelegate::captionFont(body) : body;
    const QFontMetrics metrics(font);
    // Without a room text the width is far beyond any row here, so nothing is cut. Otherwise it is
    // the width of the expected text plus one pixel: the expected cut just fits, while the full
    // text does not.
    const int width = room.isEmpty() ? 100000 : metrics.horizontalAdvance(room) + 1;
    const QString shown =
        path ? SheetRowDelegate::shownDetail(text, metrics, width) : SheetRowDelegate::shownTitle(text, metrics, width);
    // The shown text may carry invisible direction marks that hold its parts in order. They are
    // taken out for this comparison, while the checks of width and visual order below use the text
    // with its marks.
    QCOMPARE(VisualOrder::withoutMarks(shown), kept);
    QVERIFY(VisualOrder::balanced(shown));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // Runs with the paragraph direction taken from the text and with a fixed left-to-right one.
    // The order has to come from the text itself, whichever of the two a painter uses.
    for (const Qt::LayoutDirection paragraph : {Qt::LayoutDirectionAuto, Qt::LeftToRight})
        QCOMPARE(VisualOrder::of(shown, parts, paragraph, font), seen);
    // Shown as it is, a path that starts with a Latin folder puts its Arabic note before
    // its Arabic folder.
    if (path && text.startsWith(u"ar/"_qs) && room.isEmpty())
        QCOMPARE(VisualOrder::of(text, parts, Qt::LeftToRight, font),
                 (QStringList{parts[0], parts[2], parts[1], parts[3]}));
}

void TestSearchSheets::filterTable_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Taken from the sample list instead of written out, so these rows stay right when a note is
    // added.
    const QStringList all = titles(sampleNotes);
    QTest::newRow("empty") << QString() << all;
    // A query of nothing but white space counts as empty and lists every note, instead of
    // searching for the blanks.
    QTest::newRow("spaces and line breaks") << u"  \n\t \r\n"_qs << all;
    QTest::newRow("other letter case") << u"PROJECT PLAN"_qs << QStringList{u"Project plan"_qs};
    QTest::newRow("part of a title") << u"eetin"_qs << QStringList{u"Meeting notes"_qs};
    QTest::newRow("trimmed before matching") << u"  shop \n"_qs << QStringList{u"Shopping"_qs};
    // No title holds this text. It is found in "Work/2024/meeting.md", which also shows that the
    // slash is matched like a letter and that the path ignores letter case.
    QTest::newRow("part of the path only") << u"work/2024"_qs << QStringList{u"Meeting notes"_qs};
    QTest::newRow("path in other case") << u"LISTS/"_qs << QStringList{u"Shopping"_qs};
    // The p is in all three titles, and in neither the title nor the path of the other three
    // notes. The result follows the order of the sample list, with no ranking by how well a note
    // matches.
    QTest::newRow("several, in list order")
        << u"p"_qs << QStringList{u"Project plan"_qs, u"Shopping"_qs, u"Köln trip"_qs};
    // The note's path is spelled "koeln.md", so the path does not match "koln" either, and the
    // result depends on the accent in the title alone.
    QTest::newRow("accent is significant") << u"koln"_qs << QStringList{};
    QTest::newRow("accent without accent in title") << u"Shöpping"_qs << QStringList{};
    QTest::newRow("accented letter in other case") << u"KÖLN"_qs << QStringList{u"Köln trip"_qs};
    // An o followed by the combining diaeresis U+0308 is the same text as the single letter ö of
    // the title. The filter must treat both forms alike, or a query typed on one system would miss
    // titles written on another.
    QTest::newRow("decomposed accent") << u"ko\u0308ln"_qs << QStringList{u"Köln trip"_qs};
    QTest::newRow("nothing") << u"zebra"_qs << QStringList{};
    // Lower-casing alone gives "weisse", which is not in "weiße". Only full case folding, which
    // turns ß into ss on both sides, makes them meet.
    QTest::newRow("ss for sharp s") << u"WEISSE"_qs << QStringList{u"Weiße Flächen"_qs};
    QTest::newRow("ligature for its letters") << u"ﬂächen"_qs << QStringList{u"Weiße Flächen"_qs};
}

void TestSearchSheets::filterTable()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QuickSwitcherFilter filter;
    filter.setNotes(sampleNotes);
    QCOMPARE(titles(filter.filtered(query)), expected);

    // The sheet lists the same notes, in the same order.
    QuickSwitcherSheet sheet({sampleNotes, {}, {}, false, {}});
    // The sheet was built with the notes and has listed them for the empty query. This replaces
    // that list, so for the empty row the check sees the list from construction.
    typeInto(&sheet, query);
    QCOMPARE(titles(sheet.filtered()), expected);
    QCOMPARE(sheet.rows()->rowCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QModelIndex index = sheet.rows()->index(i);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), expected[i]);
        // Each sample path ends in ".md" and no sample title does, so this tells the path in the
        // detail role from a title put there by mistake.
        QVERIFY(index.data(SheetRowModel::DetailRole).toString().endsWith(u".md"_qs));
    }
}

void TestSearchSheets::filterFollowsTheLocalesCaseRules_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Turkish lower-cases the dotted capital İ to i, and I to the dotless ı.
    QTest::newRow("Turkish dotted capital") << turkish << u"istanbul"_qs << u"İSTANBUL"_qs << true;
    // Under Turkish rules the capitals become "ıstanbul" with a dotless first letter, which is not
    // in "istanbul". The English rules would have found it.
    QTest::newRow("Turkish dotless capital") << turkish << u"istanbul"_qs << u"ISTANBUL"_qs << false;
    QTest::newRow("Turkish dotless small") << turkish << u"Işık"_qs << u"IŞIK"_qs << true;
    // Case folding beyond lower-casing: ß is ss, a ligature its letters, ς is σ.
    QTest::newRow("ss finds sharp s") << german << u"Straße"_qs << u"strasse"_qs << true;
    QTest::newRow("sharp s finds ss") << german << u"Strasse"_qs << u"straße"_qs << true;
    QTest::newRow("capitals find sharp s") << german << u"Straße"_qs << u"STRASSE"_qs << true;
    QTest::newRow("capital sharp s") << german << u"STRAẞE"_qs << u"strasse"_qs << true;
    // Guards against loose matching of the sharp s: "Straße" folds to "strasse", and an sz in the
    // query is just two other letters.
    QTest::newRow("sharp s, other letters") << german << u"Straße"_qs << u"strasze"_qs << false;
    QTest::newRow("letters find a ligature") << english << u"Proﬁle ﬁnal"_qs << u"profile"_qs << true;
    QTest::newRow("ligature finds letters") << english << u"Final draft"_qs << u"ﬁnal"_qs << true;
    QTest::newRow("capitals find a ligature") << english << u"ﬂow chart"_qs << u"FLOW"_qs << true;
    // The single character ŉ folds to two, the modifier apostrophe ʼ and n. One character of the
    // title is thus matched by two in the query, so positions in folded text do not fit the
    // original.
    QTest::newRow("apostrophe n") << english << u"ŉ note"_qs << u"ʼN"_qs << true;
    // Lower-casing the capitals may give σ at the end of the word where the title has ς. Folding
    // makes both σ, so the query matches the title's first word.
    QTest::newRow("Greek final sigma") << english << u"Όπως πάντα"_qs << u"ΌΠΩΣ"_qs << true;
    QTest::newRow("Greek accent still significant") << english << u"Όπως πάντα"_qs << u"ΟΠΩΣ"_qs << false;
    // The same notes for the ways of writing one German word, in any letter case.
    const QString footnotes = u"Fußnoten-Ansicht"_qs;
    QTest::newRow("FUSSNOTEN") << german << footnotes << u"FUSSNOTEN"_qs << true;
    QTest::newRow("Fussnoten") << german << footnotes << u"Fussnoten"_qs << true;
    QTest::newRow("Fußnoten") << german << footnotes << u"Fußnoten"_qs << true;
    QTest::newRow("FUẞNOTEN") << german << footnotes << u"FUẞNOTEN"_qs << true;
    QTest::newRow("DATEIGRÖSSE") << german << u"Maximale Dateigröße"_qs << u"DATEIGRÖSSE"_qs << true;
    QTest::newRow("umlaut still significant") << german << u"Maximale Dateigröße"_qs << u"DATEIGROSSE"_qs << false;
    QTest::newRow("ligature finds its letters in capitals") << english << u"FILE LIST"_qs << u"ﬁle"_qs << true;
    QTest::newRow("accented letter is not its base") << english << u"Été"_qs << u"ete"_qs << false;
    QTest::newRow("base is not the accented letter") << english << u"Ete"_qs << u"été"_qs << false;
    // Outside Turkish, İ becomes i with a combining dot. Title and query go through the same step,
    // so they still match each other, though not through a plain i.
    QTest::newRow("dotted capital outside Turkish") << english << u"İzmir"_qs << u"İZMIR"_qs << true;
    QTest::newRow("Turkish dotted capital in the title") << turkish << u"İzmir"_qs << u"izmir"_qs << true;
}

void TestSearchSheets::filterFollowsTheLocalesCaseRules()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(bool, found);
    // The path is the same in each row and holds none of the queries, so a hit can only come from
    // the title.
    const QList<VaultNoteRef> notes = {note(title, u"note.md"_qs)};
    QuickSwitcherFilter filter{locale};
    filter.setNotes(notes);
    QCOMPARE(filter.filtered(query).size(), found ? 1 : 0);

    // The search finds the note by its title alike; it follows no locale, so Turkish
    // rows are the switcher's alone.
    if (locale.language() != QLocale::Turkish) {
        // A fresh index per row, so that no title from an earlier row can answer. The note's file
        // does not exist, which leaves its title as the source of the hit and of the score of 10
        // checked below.
        SearchIndex index;
        index.enable(notes);
        const QList<SearchHit> hits = index.query(query, 10);
        QCOMPARE(hits.size(), found ? 1 : 0);
        // Rows that expect no hit have an empty list here, and reading its first element would be
        // out of bounds.
        if (found)
            QCOMPARE(hits[0].score, 10);
    }
}

void TestSearchSheets::createButtonPassesTheNameAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    // Two blanks in a row, to notice a name whose white space was simplified on the way to the
    // callback.
    QTest::newRow("inner spaces") << u"My new  note"_qs;
    // Matching trims the query, but the callback must still get the text with its outer blanks.
    // The row fails if the trimmed form is passed on.
    QTest::newRow("spaces around") << u"  Trip notes "_qs;
    QTest::newRow("dots inside") << u"Wait... what"_qs;
    QTest::newRow("non-ASCII") << u"Überlegungen zu Ökologie"_qs;
}

void TestSearchSheets::createButtonPassesTheNameAsTyped()
{
    QFETCH(QString, typed);
    QStringList created;
    Hosted hosted;
    // The braces hold, in order, the notes, what to do with a chosen note, what to do with a new
    // name, whether the vault is listed lazily, and the action that enables the index. Empty
    // braces stand for a callback the test does not need.
    auto* sheet = hosted.host(
        new QuickSwitcherSheet({sampleNotes, {}, [&](const QString& name) { created << name; }, false, {}}));
    // Typed key by key, so the list, the button and its text are brought up to date at each
    // prefix. For the row with outer blanks, the first queries are white space only and list all
    // notes.
    QTest::keyClicks(sheet->queryField(), typed);
    QCOMPARE(sheet->queryField()->text(), typed);
    QVERIFY(sheet->filtered().isEmpty());
    QVERIFY(sheet->createButton()->isVisible());
    QVERIFY(sheet->createButton()->isEnabled());
    QVERIFY(!sheet->nameProblemLabel()->isVisible());
    QCOMPARE(sheet->createButton()->text(),
             L10n::f(u"workspace.quick_switcher.create"_qs, {IsolatedText::name(typed)}));
    // The name is set apart from the sentence around it before it goes into the button's text.
    // This makes sure that it still stands there in one piece, double blanks included.
    QVERIFY(sheet->createButton()->text().contains(typed));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QCOMPARE(created, QStringList{typed});
    QCOMPARE(hosted.dismissed, 1);
}

void TestSearchSheets::createButtonRefusesNamesThatAreNoFileName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("messageKey");
    const QString invalid = u"workspace.vault.invalid_name"_qs;
    QTest::newRow("slash") << u"notes/secret"_qs << invalid;
    QTest::newRow("leading slash") << u"/etc/passwd"_qs << invalid;
    // The whole name is two dots, which names the parent folder. The next row shows that blanks
    // around them do not get them past the check. Dots within a longer name are allowed, as "a..b"
    // in the test shows.
    QTest::newRow("parent") << u".."_qs << invalid;
    QTest::newRow("parent with spaces") << u" .. "_qs << invalid;
    QTest::newRow("control character") << u"bad\u0007name"_qs << invalid;
    // U+2028 breaks a line without being one of the ASCII control characters, so a check for those
    // alone would let it into a file name.
    QTest::newRow("line separator") << u"two\u2028lines"_qs << invalid;
    // Names a link cannot hold: "[[Sync regions #2]]" would link to a heading.
    const QString link = u"workspace.vault.link_character_name"_qs;
    QTest::newRow("number sign") << u"Sync regions #2"_qs << link;
    QTest::newRow("vertical bar") << u"a|b"_qs << link;
    QTest::newRow("opening bracket") << u"a[b"_qs << link;
    QTest::newRow("closing bracket") << u"a]b"_qs << link;
    QTest::newRow("caret") << u"a^b"_qs << link;
    QTest::newRow("right-to-left name") << u"ملاحظات الاجتماع #2"_qs << link;
}

void TestSearchSheets::createButtonRefusesNamesThatAreNoFileName()
{
    QFETCH(QString, typed);
    QFETCH(QString, messageKey);
    QStringList created;
    Hosted hosted;
    auto* sheet = hosted.host(
        new QuickSwitcherSheet({sampleNotes, {}, [&](const QString& name) { created << name; }, false, {}}));
    // Sets the text directly because QLineEdit does not take control characters from key presses,
    // so typing would lose the one in the "bad name" row.
    typeInto(sheet, typed);
    QVERIFY(sheet->createButton()->isVisible());
    QVERIFY(!sheet->createButton()->isEnabled());
    QVERIFY(sheet->nameProblemLabel()->isVisible());
    // The sentence keeps the interface's direction whatever the name's letters are.
    QCOMPARE(sheet->nameProblemLabel()->text(), QChar(0x200E) + L10n::f(messageKey, {IsolatedText::name(typed)}));
    // Tries both ways to create the note, the mouse on the disabled button and Return in the
    // field. Neither may call the callback or close the sheet.
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    QVERIFY(created.isEmpty());
    QCOMPARE(hosted.dismissed, 0);
    // The name check itself, for an empty name as well.
    QVERIFY(NoteNameCheck::problem(typed).has_value());
    // The message for an empty name has no name to insert. White space alone counts as empty, so
    // this check comes before those that quote the name.
    QCOMPARE(*NoteNameCheck::problem(u" \n"_qs), L10n::f(u"workspace.vault.empty_name"_qs));
    QVERIFY(NoteNameCheck::problem(u"."_qs).has_value());
    QVERIFY(!NoteNameCheck::problem(u"a..b"_qs));
}

void TestSearchSheets::quickSwitcherFollowsALanguageSwitch_data()
{
    QTest::addColumn<AppLanguage>("language");
    // The rows come from the list of languages itself, so a new language is tested without a
    // change here. One that has no bundle code has no table to compare with and gets no row.
    for (const AppLanguage language : allCases<AppLanguage>())
        if (const std::optional<QString> code = AppLanguages::bundleCode(language))
            QTest::newRow(qPrintable(*code)) << language;
}

// An open switcher reads in the newly chosen language at once, its create button and the
// index-required hint of a lazily listed vault too, and keeps the query.
void TestSearchSheets::quickSwitcherFollowsALanguageSwitch()
{
    QFETCH(AppLanguage, language);
    // A failing QCOMPARE returns from the test at once. The guard puts English back on that way
    // out too, so one failure does not spread to the tests after it.
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    // The sheets must start in a language other than the tested one, or the switch would change
    // nothing and the test would pass without any update. German starts from Russian, each other
    // language from German.
    L10n::setOverrideLanguage(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
    QuickSwitcherSheet sheet({sampleNotes, {}, {}, false, {}});
    sheet.show();
    // "planet" matches none of the samples, although "plan" would, so the create button with the
    // name in its text is on show during the switch.
    typeInto(&sheet, u"planet"_qs);
    QVERIFY(sheet.createButton()->isVisible());
    QuickSwitcherSheet lazy({{}, {}, {}, true, {}});
    lazy.show();
    QVERIFY(lazy.indexHint());

    L10n::setOverrideLanguage(language);
    // Expected texts are read straight from the language's table instead of through the lookup
    // that the sheets may use, so a lookup stuck in the old language cannot agree with itself.
    const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
    QCOMPARE(sheet.queryField()->placeholderText(), table.value(u"workspace.quick_switcher.placeholder"_qs));
    QCOMPARE(sheet.doneButton()->text(), table.value(u"views.preferencesview.done"_qs));
    QCOMPARE(sheet.createButton()->text(),
             table.value(u"workspace.quick_switcher.create"_qs).replace(u"%@"_qs, IsolatedText::name(u"planet"_qs)));
    QVERIFY(sheet.createButton()->isVisible());
    QCOMPARE(sheet.query(), u"planet"_qs);
    // The labels below are found by object name. findChild gives null for a name that no longer
    // exists, so renaming them in the hint crashes this test instead of failing a comparison.
    const VaultIndexRequiredHint* hint = lazy.indexHint();
    QCOMPARE(hint->findChild<QLabel*>(u"indexRequiredTitle"_qs)->text(), table.value(u"vault.index_required.title"_qs));
    QCOMPARE(hint->findChild<QLabel*>(u"indexRequiredMessage"_qs)->text(),
             table.value(u"vault.index_required.message"_qs));
    QCOMPARE(hint->enableButton()->text(), table.value(u"vault.index_required.enable"_qs));
}

void TestSearchSheets::createButtonOnlyWhenNothingMatches()
{
    // A lazily listed vault gives no notes: hint, empty list, and the button for any
    // query that says something.
    QuickSwitcherSheet lazy({{}, {}, {}, true, {}});
    // A child widget reports isVisible() as false while its window is hidden. Without show(), the
    // checks for a hidden button would pass whatever the sheet does.
    lazy.show();
    QVERIFY(lazy.indexHint());
    QCOMPARE(lazy.rows()->rowCount(), 0);
    QVERIFY(!lazy.createButton()->isVisible());
    typeInto(&lazy, u"   "_qs);
    QVERIFY(!lazy.createButton()->isVisible());
    typeInto(&lazy, u"x"_qs);
    QVERIFY(lazy.createButton()->isVisible());

    QuickSwitcherSheet sheet({sampleNotes, {}, {}, false, {}});
    sheet.show();
    // "plan" is in a title and two more letters make it match nothing, so the button appears.
    // Clearing the field lists all notes again, and the button has to go.
    typeInto(&sheet, u"plan"_qs);
    QVERIFY(!sheet.createButton()->isVisible());
    typeInto(&sheet, u"planet"_qs);
    QVERIFY(sheet.createButton()->isVisible());
    typeInto(&sheet, QString());
    QVERIFY(!sheet.createButton()->isVisible());
}

void TestSearchSheets::arrowsInTheFieldMoveTheListsSelection_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("viaList");
    QTest::addColumn<bool>("upFirst"); // the first arrow: Up, which takes the last row, else Down
    // The position in this array is the value of the first column, and the test picks the sheet by
    // it: 0, 1 and 2 must stay in step with its branches. Three sheets in four variants give
    // twelve rows.
    const char* names[] = {"quick switcher", "global search", "command palette"};
    for (int which = 0; which < 3; ++which) {
        QTest::addRow("%s, Return in the field", names[which]) << which << false << false;
        QTest::addRow("%s, Up first, Return in the field", names[which]) << which << false << true;
        QTest::addRow("%s, Tab then Return", names[which]) << which << true << false;
        QTest::addRow("%s, Up first, Tab then Return", names[which]) << which << true << true;
    }
}

void TestSearchSheets::arrowsInTheFieldMoveTheListsSelection()
{
    QFETCH(int, which);
    QFETCH(bool, viaList);
    QFETCH(bool, upFirst);
    QStringList chosen;
    Hosted hosted;
    SearchSheetBase* sheet = nullptr;
    // The two arrow paths end on the middle name, so opening the first or the last row by mistake
    // gives a different result.
    const QStringList names = {u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs};
    if (which == 0) {
        QList<VaultNoteRef> notes;
        for (const QString& name : names)
            notes << note(name, name + u".md"_qs);
        // The create callback records as well. If Return made a note instead of opening the
        // selected one, "created" would show up in the list of choices.
        sheet = hosted.host(new QuickSwitcherSheet({notes,
                                                    [&](const VaultNoteRef& ref) { chosen << ref.title; },
                                                    [&](const QString&) { chosen << u"created"_qs; },
                                                    false,
                                                    {}}));
    } else if (which == 1) {
        // The provider keeps its own copy of the names and gives the same three hits for each
        // query. Typing therefore changes the query but not the rows the arrows move through.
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
            // Each command captures its name by value, because the loop variable is gone by the
            // time the command runs. The list of choices is captured by reference and outlives the
            // sheet.
            for (const QString& name : names)
                commands << AppCommand{name, name, {}, {}, [&chosen, name] { chosen << name; }};
            return commands;
        }));
    }
    QVERIFY(QTest::qWaitForWindowActive(&hosted.dialog));
    QTest::keyClicks(sheet->queryField(), u"a"_qs); // all three hold an a
    QCoreApplication::processEvents(); // the answer to "a", not the one to the empty query
    QTRY_COMPARE(sheet->rows()->rowCount(), 3);
    QListView* list = sheet->listView();
    // Gives -1 when no row is current, so one integer comparison covers both the position and the
    // lack of a selection.
    const auto selected = [list] { return list->currentIndex().isValid() ? list->currentIndex().row() : -1; };
    QCOMPARE(selected(), -1);

    // Down and Up move the selection within the list; the focus stays in the field. From
    // no selection, Down takes the first row and Up the last.
    QTest::keyClick(sheet->queryField(), upFirst ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(selected(), upFirst ? 2 : 0);
    // Three times Down is more than the list is long. From row 0 it goes to 1, 2 and stays at 2;
    // after Up first it starts at 2 and stays there. Wrapping round would leave it at row 0 or 2,
    // so the start at row 0 is the one that catches it.
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QTest::keyClick(sheet->queryField(), Qt::Key_Down);
    QCOMPARE(selected(), 2);
    QTest::keyClick(sheet->queryField(), Qt::Key_Up);
    QCOMPARE(selected(), 1);
    // In Qt the current index and the selection are two separate things. A row that is current but
    // not selected would look unselected to the user while Return still opened it.
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    QVERIFY(sheet->queryField()->hasFocus());
    QCOMPARE(sheet->query(), u"a"_qs);

    if (viaList) {
        // Tab goes on to the list; Return on its selected row opens it.
        QTest::keyClick(sheet->queryField(), Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(selected(), 1);
        // There Down and Up move it the same way, within the list.
        QTest::keyClick(list, Qt::Key_Up);
        // The second Up starts from row 0 and must stay there. The Down that follows leads back to
        // row 1, so the list way ends on the same name as the other.
        QTest::keyClick(list, Qt::Key_Up);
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
    // One key press gives one dismissal. Two would mean that both the field or list and the sheet
    // handled the same Return.
    QCOMPARE(hosted.dismissed, 1);
    QCOMPARE(hosted.frameButtonClicks, 0);
}

void TestSearchSheets::returnWithoutSelectionDoesNothingAndEscapeCloses_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("quick switcher") << 0;
    QTest::newRow("global search") << 1;
    QTest::newRow("command palette") << 2;
}

void TestSearchSheets::returnWithoutSelectionDoesNothingAndEscapeCloses()
{
    QFETCH(int, which);
    int calls = 0;
    Hosted hosted;
    SearchSheetBase* sheet = nullptr;
    if (which == 0) {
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
    // The switcher gets a query without matches, so its create button shows and Return must still
    // not press it. The other two get a query with a row in the list, which Return must not open
    // while it is unselected.
    QTest::keyClicks(sheet->queryField(), which == 0 ? u"nothing matches this"_qs : u"Hit"_qs);
    // The switcher is let through with no rows, as its query is meant to match nothing. The others
    // may get their rows later, and Return before that would prove nothing.
    QTRY_VERIFY(sheet->rows()->rowCount() > 0 || which == 0);
    QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    // Return and the keypad's Enter are different key codes, and a sheet that handles one may
    // forget the other.
    QTest::keyClick(sheet->queryField(), Qt::Key_Enter);
    // Lets anything the keys queued run first, so a late call or close is counted before the
    // checks.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QCOMPARE(hosted.frameButtonClicks, 0);
    QCOMPARE(hosted.dismissed, 0);
    QVERIFY(hosted.dialog.isVisible());

    // QDialog closes on Escape by itself, but that would leave the counter at 0. A count of 1
    // shows that the close went through the sheet's own dismiss callback.
    QTest::keyClick(sheet->queryField(), Qt::Key_Escape);
    QCOMPARE(hosted.dismissed, 1);
    QVERIFY(!hosted.dialog.isVisible());
    QCOMPARE(calls, 0);
}

void TestSearchSheets::rowClickSelectsThenDismisses()
{
    QList<VaultNoteRef> selected;
    bool dismissedBeforeSelect = false;
    Hosted hosted;
    auto* sheet = hosted.host(new QuickSwitcherSheet({sampleNotes,
                                                      [&](const VaultNoteRef& n) {
                                                          selected << n;
                                                          // Noted while the choice is being handled, since
                                                          // afterwards the order can no longer be told: by
                                                          // then the sheet has been dismissed in either case.
                                                          dismissedBeforeSelect = hosted.dismissed > 0;
                                                      },
                                                      {},
                                                      false,
                                                      {}}));
    typeInto(sheet, u"meeting"_qs);
    QCOMPARE(sheet->rows()->rowCount(), 1);
    QListView* list = sheet->listView();
    // visualRect() is in the coordinates of the viewport, not of the list view, so the click has
    // to go to the viewport. Sent to the list itself, it could miss the row.
    const QRect row = list->visualRect(sheet->rows()->index(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(selected, QList<VaultNoteRef>{sampleNotes[3]});
    QVERIFY(!dismissedBeforeSelect);
    QCOMPARE(hosted.dismissed, 1);
}

void TestSearchSheets::indexHintInLazyMode()
{
    // Quick switcher: only while lazy and without notes.
    QVERIFY(QuickSwitcherSheet({{}, {}, {}, true, {}}).indexHint());
    // Being lazy is not enough: once there are notes to list, the switcher has no need of the
    // index and shows no hint.
    QVERIFY(!QuickSwitcherSheet({sampleNotes, {}, {}, true, {}}).indexHint());
    QVERIFY(!QuickSwitcherSheet({{}, {}, {}, false, {}}).indexHint());
    // Global search: whenever lazy, also while the provider gives hits.
    const auto provider = [](const QString&) { return ready({{note(u"Hit"_qs, u"hit.md"_qs), 1}}); };
    // The fields here are the provider, what to do with a chosen note, the lazy flag and the
    // action that enables the index. Unlike the switcher, the search takes a function instead of a
    // list of notes.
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
    // Collects all label texts instead of asking for one by name, so the check does not depend on
    // how the hint arranges its labels.
    for (const QLabel* label : sheet.indexHint()->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(L10n::f(u"vault.index_required.title"_qs)));
    QVERIFY(texts.contains(L10n::f(u"vault.index_required.message"_qs)));
    QCOMPARE(sheet.indexHint()->enableButton()->text(), L10n::f(u"vault.index_required.enable"_qs));
}

void TestSearchSheets::enablingTheIndexKeepsTheSheet_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("withAction");
    QTest::newRow("switcher, action") << false << true;
    QTest::newRow("switcher, no action") << false << false;
    QTest::newRow("search, action") << true << true;
    QTest::newRow("search, no action") << true << false;
}

void TestSearchSheets::enablingTheIndexKeepsTheSheet()
{
    // With an action the sheet stays with its query (its rows follow once the index is
    // there); without one there is nothing to wait for and it closes.
    QFETCH(bool, search);
    QFETCH(bool, withAction);
    int enabled = 0;
    Hosted hosted;
    // Stays empty in the rows without an action, and the sheet gets an empty function. That is how
    // it can tell that nothing will follow a click on the button.
    std::function<void()> action;
    SearchSheetBase* sheet = nullptr;
    if (withAction)
        action = [&] {
            // Runs only after the sheet variable has been set below. The lambda captures the
            // variable by reference, since it is still null when the lambda is made and a copy
            // would stay null.
            ++enabled;
            // The host lifts the hint at once, from within the hint's own click.
            if (auto* switcher = qobject_cast<QuickSwitcherSheet*>(sheet))
                switcher->setLazyMode(false);
            else if (auto* searchSheet = qobject_cast<GlobalSearchSheet*>(sheet))
                searchSheet->setLazyMode(false);
        };
    // The two branches give pointers to unrelated sheet types, which the conditional operator
    // cannot combine. Casting one to the base class lets the other convert to it.
    sheet = search ? static_cast<SearchSheetBase*>(hosted.host(
                new GlobalSearchSheet({[](const QString&) { return ready({}); }, {}, true, action})))
                   : hosted.host(new QuickSwitcherSheet({{}, {}, {}, true, action}));
    typeInto(sheet, u"lantern"_qs);
    QVERIFY(sheet->indexHint());
    QTest::mouseClick(sheet->indexHint()->enableButton(), Qt::LeftButton);
    QCOMPARE(enabled, withAction ? 1 : 0);
    QCOMPARE(hosted.dismissed, withAction ? 0 : 1);
    // Without an action the dialog has been accepted and hidden, so the checks on an open sheet
    // apply to the other rows only.
    if (withAction) {
        QVERIFY(hosted.dialog.isVisible());
        QCOMPARE(sheet->query(), u"lantern"_qs);
        QVERIFY(!sheet->indexHint());
        QCoreApplication::processEvents(); // the hint goes once its click is over
    }
}

void TestSearchSheets::newRowsKeepTheQueryAndTheSelection_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("quick switcher") << 0;
    QTest::newRow("global search") << 1;
    QTest::newRow("command palette") << 2;
}

void TestSearchSheets::newRowsKeepTheQueryAndTheSelection()
{
    // The index is published anew under an open sheet: the query as it stands is asked
    // again, and the selected row stays selected.
    QFETCH(int, which);
    // The search and palette providers hold this by reference. Changing the list further down
    // changes their next answer, just as a newly published index would. The switcher holds notes
    // instead and needs them set anew.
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
    // The second Down lands on row 1. The fixture needs a row that is not the first, so that a
    // selection reset to the top is noticed.
    QTest::keyClick(sheet->queryField(), Qt::Key_Down); // Beta

    // The new names put Beta on row 2 and Alpha on row 1, where Beta was. A selection kept by row
    // number would therefore open Alpha, and only one kept by the entry itself opens Beta.
    known = QStringList{u"Aardvark"_qs, u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs};
    QList<VaultNoteRef> more;
    for (const QString& name : std::as_const(known))
        more << note(name, name + u".md"_qs);
    // The switcher filters a list it was given, so it needs the new one. The other two ask their
    // provider, so asking again with the current query is enough.
    if (auto* switcher = qobject_cast<QuickSwitcherSheet*>(sheet))
        switcher->setNotes(more);
    else
        sheet->runAgain();
    QTRY_COMPARE(sheet->rows()->rowCount(), 4);
    QCOMPARE(sheet->query(), u"a"_qs);
    // The selection is checked through what Return opens, not through the row number, which has to
    // change here.
    QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    QCOMPARE(chosen, QStringList{u"Beta"_qs});
}

void TestSearchSheets::waitingLineFollowsTheHost()
{
    QuickSwitcherSheet sheet({{}, {}, {}, false, {}});
    sheet.show();
    QVERIFY(!sheet.isWaiting());
    // The host sets the waiting state; the sheet was built without the lazy flag, so the two are
    // independent.
    sheet.setWaiting(true);
    QVERIFY(sheet.isWaiting());
    QVERIFY(sheet.waitingLabel()->isVisible());
    QCOMPARE(sheet.waitingLabel()->text(), L10n::f(u"workspace.search.waiting_for_index"_qs));
    // If a text were missing and the lookup gave back its key, both sides of the comparison above
    // would still be equal. This check catches that case.
    QVERIFY(!sheet.waitingLabel()->text().startsWith(u"workspace."_qs));
    sheet.setWaiting(false);
    QVERIFY(!sheet.isWaiting());
}

void TestSearchSheets::paletteRunsTheCommandBeforeClosing()
{
    QStringList ran;
    bool openWhileRunning = false;
    Hosted hosted;
    auto* sheet = hosted.host(new CommandPaletteSheet([&](const QString&) {
        // The fields are an id, the title, the detail text, the shortcut and the function to run.
        // The roles read below show where the third and fourth end up in the row.
        return QList<AppCommand>{
            {u"workspace.quick_switcher"_qs, u"Quick Switcher"_qs, u"Workspace"_qs, u"Ctrl+P"_qs,
             [&] {
                 ran << u"switcher"_qs;
                 // Sampled inside the command, because a command may open something over the
                 // window and must find the palette still there. The dialog has to be visible and
                 // the dismiss callback not yet called.
                 openWhileRunning = hosted.dialog.isVisible() && hosted.dismissed == 0;
             }},
        };
    }));
    // Nothing has been typed: the palette asks its provider for the empty query when it is built,
    // so the row is there from the start.
    QCOMPARE(sheet->rows()->rowCount(), 1);
    const QModelIndex first = sheet->rows()->index(0);
    QCOMPARE(first.data(SheetRowModel::DetailRole).toString(), u"Workspace"_qs);
    QCOMPARE(first.data(SheetRowModel::TrailingRole).toString(), u"Ctrl+P"_qs);
    QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, sheet->listView()->visualRect(first).center());
    QCOMPARE(ran, QStringList{u"switcher"_qs});
    QVERIFY(openWhileRunning);
    QCOMPARE(hosted.dismissed, 1);
    QVERIFY(!hosted.dialog.isVisible());
}

void TestSearchSheets::paletteListsTheProvidersAnswer()
{
    QStringList asked;
    CommandPaletteSheet sheet([&](const QString& query) {
        asked << query;
        QList<AppCommand> out;
        // Only the empty query and " New" with its leading blank get an answer. If the palette
        // trimmed the query, the provider would not know it.
        if (query.isEmpty() || query == u" New"_qs)
            out.append({u"workspace.new_note"_qs, u"New Note"_qs, std::nullopt, std::nullopt, {}});
        return out;
    });
    QCOMPARE(sheet.rows()->rowCount(), 1);
    // This command has no category or shortcut at all. The row must turn the missing value into an
    // empty detail text.
    QVERIFY(sheet.rows()->index(0).data(SheetRowModel::DetailRole).toString().isEmpty());
    typeInto(&sheet, u" New"_qs);
    typeInto(&sheet, u" Newt"_qs);
    // One question per change, with the blank kept, and the first one from the construction. The
    // check runs without the event loop, so the palette has to ask at once.
    QCOMPARE(asked, (QStringList{QString(), u" New"_qs, u" Newt"_qs}));
    QCOMPARE(sheet.rows()->rowCount(), 0);
}

void TestSearchSheets::globalSearchShowsOnlyTheLatestAnswer()
{
    // Each query's answer is held back until the test releases it.
    QHash<QString, std::shared_ptr<QPromise<QList<SearchHit>>>> pending;
    GlobalSearchSheet sheet({[&](const QString& query) {
                                 // A QPromise can be moved but not copied, while the hash hands
                                 // out copies of its values. The shared pointer lets the hash and
                                 // the answering code use the same promise.
                                 auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
                                 promise->start();
                                 pending.insert(query, promise);
                                 return promise->future();
                             },
                             {},
                             false,
                             {}});
    // A failing QVERIFY in a lambda returns from the lambda only. The test is marked as failed but
    // carries on after the call.
    const auto answer = [&](const QString& query, const QList<SearchHit>& hits) {
        // For a query that was never asked, value() gives a null pointer instead of adding an
        // entry, and the check below reports it.
        const auto promise = pending.value(query);
        QVERIFY(promise);
        promise->addResult(hits);
        promise->finish();
    };
    typeInto(&sheet, u"pl"_qs);
    typeInto(&sheet, u"pla"_qs);
    typeInto(&sheet, u"plan"_qs);
    // Typing never waited for an answer: every query has been asked already.
    QCOMPARE(pending.size(), 4);
    // Watches from before the first answer is released. The event loop has not run since the sheet
    // was built, so no earlier result can be missing from the count.
    QSignalSpy shown(&sheet, &GlobalSearchSheet::resultsShown);
    answer(u"plan"_qs, {{sampleNotes[0], 17}});
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(sheet.shownQuery(), u"plan"_qs);
    // Older answers that come late are dropped.
    answer(u"pla"_qs, {{sampleNotes[0], 10}, {sampleNotes[1], 1}});
    answer(u"pl"_qs, {});
    // The answer to the empty query, asked when the sheet was built, is the oldest of all and
    // comes last here.
    answer(QString(), {});
    // That nothing happens cannot be waited for, so the event loop gets some time in which a
    // wrongly accepted answer would be shown and raise the count.
    QTest::qWait(50);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(sheet.rows()->rowCount(), 1);
    QCOMPARE(sheet.hits().first().ref, sampleNotes[0]);
    QCOMPARE(sheet.rows()->index(0).data(Qt::DisplayRole).toString(), u"Project plan"_qs);
}

void TestSearchSheets::globalSearchAsksWithTheQueryAsTyped()
{
    QStringList asked;
    QList<VaultNoteRef> selected;
    Hosted hosted;
    auto* sheet = hosted.host(new GlobalSearchSheet({[&](const QString& query) {
                                                         asked << query;
                                                         // The same two notes for any query, in this order,
                                                         // with equal scores. The test can then tell whether
                                                         // the sheet reorders hits and which note a click on
                                                         // the second row gives.
                                                         return ready({{sampleNotes[2], 1}, {sampleNotes[4], 1}});
                                                     },
                                                     [&](const VaultNoteRef& n) { selected << n; },
                                                     false,
                                                     {}}));
    typeInto(sheet, u" Köln "_qs);
    // Two questions, the one from the construction and this one. The blanks stay, so trimming is
    // left to whoever answers the query.
    QCOMPARE(asked, (QStringList{QString(), u" Köln "_qs}));
    QTRY_COMPARE(sheet->shownQuery(), u" Köln "_qs);
    // Hits keep the provider's order; the score is not shown.
    QCOMPARE(sheet->rows()->index(1).data(Qt::DisplayRole).toString(), u"Ideas"_qs);
    QCOMPARE(sheet->rows()->index(1).data(SheetRowModel::DetailRole).toString(), u"ideas.md"_qs);
    QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {},
                      sheet->listView()->visualRect(sheet->rows()->index(1)).center());
    QCOMPARE(selected, QList<VaultNoteRef>{sampleNotes[4]});
    QCOMPARE(hosted.dismissed, 1);
}

void TestSearchSheets::indexProviderRunsOnlyTheLatestQuery()
{
    // Removes the folder and its files when the test ends, also after a failed check.
    QTemporaryDir dir;
    QList<VaultNoteRef> refs;
    for (const auto& [name, text] :
         {std::pair{u"Lantern"_qs, "a lantern in the harbour"}, std::pair{u"River"_qs, "the river, and a lantern"},
          std::pair{u"Garden"_qs, "nothing else"}}) {
        const QString path = dir.filePath(name + u".md"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before the index is enabled, so the text is written out by the time the index
        // reads it.
        file.close();
        refs.append({u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, path});
    }
    SearchIndex index;
    index.enable(refs);
    // Declared after the index and so destroyed before it, as is the sheet below. Whatever the
    // provider ties to this object cannot outlast the index it uses.
    QObject context;
    const GlobalSearchSheet::ResultsProvider provider = IndexSearchProvider::make(index, &context);

    // Three keystrokes in one turn of the event loop: only the last one's query runs.
    const QFuture<QList<SearchHit>> first = provider(u"la"_qs);
    const QFuture<QList<SearchHit>> second = provider(u"lan"_qs);
    const QFuture<QList<SearchHit>> last = provider(u"Lantern"_qs);
    QVERIFY(!last.isFinished()); // the keystroke did not wait for the query
    // A cancelled future ends as finished too, so waiting for all three is possible and the checks
    // after it tell the cases apart.
    QTRY_VERIFY(last.isFinished() && first.isFinished() && second.isFinished());
    // Superseded queries are cancelled rather than answered with an empty list. Their result()
    // must not be read, as there is none.
    QVERIFY(first.isCanceled());
    QVERIFY(second.isCanceled());
    QVERIFY(!last.isCanceled());
    const QList<SearchHit> hits = last.result();
    // Lantern has the word in its title and its text, River in its text only, and Garden in
    // neither. That gives two hits, with the title match first and far ahead in score.
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0].ref.title, u"Lantern"_qs);
    QCOMPARE(hits[0].score, 17);
    QCOMPARE(hits[1].ref.title, u"River"_qs);
    QCOMPARE(hits[1].score, 1);

    // In the sheet: the list shows the last query's hits.
    GlobalSearchSheet sheet({provider, {}, false, {}});
    // The sheet asked for the empty query when it was built, so this makes three queries in one
    // turn, and only "garden" may end up shown. It matches the title alone, as that note's text
    // has no such word.
    typeInto(&sheet, u"riv"_qs);
    typeInto(&sheet, u"garden"_qs);
    QTRY_COMPARE(sheet.shownQuery(), u"garden"_qs);
    QCOMPARE(sheet.rows()->rowCount(), 1);
    QCOMPARE(sheet.rows()->index(0).data(Qt::DisplayRole).toString(), u"Garden"_qs);
}

// The generated .moc file included below holds the meta-object code of the test class. A class
// with Q_OBJECT that is declared in a .cpp file needs that include, or the program does not link.
QUILLMERE_TEST_MAIN(TestSearchSheets)
} // namespace tst_searchsheets
#include "tst_searchsheets.moc"
