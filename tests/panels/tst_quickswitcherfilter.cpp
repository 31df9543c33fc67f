/*
 * Checks the quick switcher at three levels: the bare filter, the sheet built on it, and the
 * static helpers that shorten a row's title or path. All tests but one are driven by a table that
 * a _data function fills and the test reads one row at a time. The sheet tests type a query and
 * then read back the filtered notes, the row model, the create button and the problem label, so
 * they fail when the filter and what the sheet shows drift apart. The language test overrides the
 * interface language for the whole process and puts English back when it leaves.
 */
#include "searchsheetsfixture.h"
#include "testregistry.h"

namespace tst_quickswitcherfilter {

using namespace searchsheetsfixture;

// The quick switcher's rows: what it lists for a query and in which order, how its rows
// read, and the button that creates the note the query names.
class TestQuickSwitcherFilter : public SearchSheetsTest {
    Q_OBJECT
private slots:
    // Qt Test runs a slot of this name once before the first test. The call is qualified to reach
    // the base's set-up; without the class name the slot would call itself without end.
    void initTestCase() { SearchSheetsTest::initTestCase(); }

    // Qt Test pairs a test with its table by name, the test's own name plus _data, and runs the
    // test once for each row. The order of the declarations is the order of the runs.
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
};

// Each row holds the same parts in two orders: as stored in the string and as read from left to
// right. For the paths the two are equal, because folders must read left to right in every script;
// for the right-to-left title the second is the reverse of the first.
void TestQuickSwitcherFilter::rowsShowNamesAndPathsInOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("path"); // the detail line, else the title
    QTest::addColumn<QString>("room"); // the widest text the row has room for, or none
    QTest::addColumn<QString>("kept"); // what shows, without its marks
    // The parts of what shows in the order of its text, and as they stand left to right.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("seen");
    const QString path = u"ar/التحرير والتنسيق/العروض ووضع التحرير.md"_qs;
    const QString folder = u"التحرير والتنسيق"_qs;
    const QString file = u"العروض ووضع التحرير"_qs;
    QTest::newRow("path with Arabic folders")
        << path << true << QString() << path << QStringList{u"ar"_qs, folder, file, u".md"_qs}
        << QStringList{u"ar"_qs, folder, file, u".md"_qs};
    // The expected text is also the room given, so the full path cannot fit. The middle folder
    // gives way to an ellipsis, while the first folder, the note's name and its extension stay.
    QTest::newRow("path with Arabic folders, narrow row")
        << path << true << u"ar/\u2026/العروض ووضع التحرير.md"_qs << u"ar/\u2026/العروض ووضع التحرير.md"_qs
        << QStringList{u"ar"_qs, u"\u2026"_qs, file, u".md"_qs} << QStringList{u"ar"_qs, u"\u2026"_qs, file, u".md"_qs};
    // Left to themselves, digits between two Hebrew words join the right-to-left run and the two
    // words swap sides. The expected order keeps the first folder leftmost, with 2024 after it.
    QTest::newRow("path of Hebrew folders with a number")
        << u"פרויקטים/2024/תוכנית.md"_qs << true << QString() << u"פרויקטים/2024/תוכנית.md"_qs
        << QStringList{u"פרויקטים"_qs, u"2024"_qs, u"תוכנית"_qs, u".md"_qs}
        << QStringList{u"פרויקטים"_qs, u"2024"_qs, u"תוכנית"_qs, u".md"_qs};
    // The ellipsis ends the text, so in a title that reads from right to left it stands leftmost.
    QTest::newRow("Arabic title, cut at the end of its words")
        << file << false << u"العروض ووضع\u2026"_qs << u"العروض ووضع\u2026"_qs
        << QStringList{u"العروض"_qs, u"ووضع"_qs, u"\u2026"_qs} << QStringList{u"\u2026"_qs, u"ووضع"_qs, u"العروض"_qs};
}

// The quick switcher's and the search's rows: a note's path keeps its folders and name
// in order in every script, and a cut keeps the order and the name's extension.
void TestQuickSwitcherFilter::rowsShowNamesAndPathsInOrder()
{
    QFETCH(QString, text);
    QFETCH(bool, path);
    QFETCH(QString, room);
    QFETCH(QString, kept);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const QFont body;
    const QFont font = path ? SheetRowDelegate::captionFont(body) : body;
    const QFontMetrics metrics(font);
    // One pixel more than the expected text measures, so that text fits and there is hardly room
    // for more. Rows without a room get a width far beyond their text, and nothing is cut.
    const int width = room.isEmpty() ? 100000 : metrics.horizontalAdvance(room) + 1;
    const QString shown =
        path ? SheetRowDelegate::shownDetail(text, metrics, width) : SheetRowDelegate::shownTitle(text, metrics, width);
    // The invisible direction marks are checked apart from the words: first the text without them,
    // then that they balance, and last that the string as shown, marks included, keeps to the
    // width.
    QCOMPARE(VisualOrder::withoutMarks(shown), kept);
    QVERIFY(VisualOrder::balanced(shown));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // The order must not depend on how the paragraph's direction is chosen: once it is taken from
    // the text, once it is forced to left to right.
    for (const Qt::LayoutDirection paragraph : {Qt::LayoutDirectionAuto, Qt::LeftToRight})
        QCOMPARE(VisualOrder::of(shown, parts, paragraph, font), seen);
    // Shown as it is, a path that starts with a Latin folder puts its Arabic note before
    // its Arabic folder.
    if (path && text.startsWith(u"ar/"_qs) && room.isEmpty())
        QCOMPARE(VisualOrder::of(text, parts, Qt::LeftToRight, font),
                 (QStringList{parts[0], parts[2], parts[1], parts[3]}));
}

// The matches are expected in the order of the sample notes and not by how well they match: "p"
// gives Project plan, Shopping and Köln trip, though only the first begins with it.
void TestQuickSwitcherFilter::filterTable_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QStringList all = titles(sampleNotes);
    // A query that is empty, or blank once trimmed, narrows nothing and lists all notes.
    QTest::newRow("empty") << QString() << all;
    QTest::newRow("spaces and line breaks") << u"  \n\t \r\n"_qs << all;
    QTest::newRow("other letter case") << u"PROJECT PLAN"_qs << QStringList{u"Project plan"_qs};
    QTest::newRow("part of a title") << u"eetin"_qs << QStringList{u"Meeting notes"_qs};
    QTest::newRow("trimmed before matching") << u"  shop \n"_qs << QStringList{u"Shopping"_qs};
    // The title Meeting notes does not hold this query, so the note can be found by its path
    // alone.
    QTest::newRow("part of the path only") << u"work/2024"_qs << QStringList{u"Meeting notes"_qs};
    QTest::newRow("path in other case") << u"LISTS/"_qs << QStringList{u"Shopping"_qs};
    QTest::newRow("several, in list order")
        << u"p"_qs << QStringList{u"Project plan"_qs, u"Shopping"_qs, u"Köln trip"_qs};
    // An accent counts in both directions: a plain o does not find ö, and in the next row an ö
    // does not find a plain o.
    QTest::newRow("accent is significant") << u"koln"_qs << QStringList{};
    QTest::newRow("accent without accent in title") << u"Shöpping"_qs << QStringList{};
    QTest::newRow("accented letter in other case") << u"KÖLN"_qs << QStringList{u"Köln trip"_qs};
    // An o followed by the combining mark U+0308 is a second spelling of ö. It can match only if
    // both spellings are brought to one form before they are compared.
    QTest::newRow("decomposed accent") << u"ko\u0308ln"_qs << QStringList{u"Köln trip"_qs};
    QTest::newRow("nothing") << u"zebra"_qs << QStringList{};
    // Folding can change a text's length: Weiße has five letters and becomes weisse with six,
    // which is also what WEISSE becomes. Comparing letter by letter would miss this.
    QTest::newRow("ss for sharp s") << u"WEISSE"_qs << QStringList{u"Weiße Flächen"_qs};
    QTest::newRow("ligature for its letters") << u"ﬂächen"_qs << QStringList{u"Weiße Flächen"_qs};
}

// Sends each query through the bare filter and then through a sheet with the same notes, down to
// the roles its rows hand to the view.
void TestQuickSwitcherFilter::filterTable()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QuickSwitcherFilter filter;
    filter.setNotes(sampleNotes);
    QCOMPARE(titles(filter.filtered(query)), expected);

    // The sheet lists the same notes, in the same order.
    QuickSwitcherSheet sheet({sampleNotes, {}, {}, false, {}});
    typeInto(&sheet, query);
    QCOMPARE(titles(sheet.filtered()), expected);
    // Compared before the loop, which reads only as many rows as are expected and would not notice
    // any beyond them.
    QCOMPARE(sheet.rows()->rowCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QModelIndex index = sheet.rows()->index(i);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), expected[i]);
        QVERIFY(index.data(SheetRowModel::DetailRole).toString().endsWith(u".md"_qs));
    }
}

// Each row has one title and one query; found says whether they meet under the row's locale. The
// rows that expect no match mark where folding has to stop, such as at accents.
void TestQuickSwitcherFilter::filterFollowsTheLocalesCaseRules_data()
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
    QTest::newRow("Turkish dotless capital") << turkish << u"istanbul"_qs << u"ISTANBUL"_qs << false;
    QTest::newRow("Turkish dotless small") << turkish << u"Işık"_qs << u"IŞIK"_qs << true;
    // Case folding beyond lower-casing: ß is ss, a ligature its letters, ς is σ.
    QTest::newRow("ss finds sharp s") << german << u"Straße"_qs << u"strasse"_qs << true;
    QTest::newRow("sharp s finds ss") << german << u"Strasse"_qs << u"straße"_qs << true;
    QTest::newRow("capitals find sharp s") << german << u"Straße"_qs << u"STRASSE"_qs << true;
    QTest::newRow("capital sharp s") << german << u"STRAẞE"_qs << u"strasse"_qs << true;
    // ß folds to ss and to nothing else, so sz does not match it.
    QTest::newRow("sharp s, other letters") << german << u"Straße"_qs << u"strasze"_qs << false;
    QTest::newRow("letters find a ligature") << english << u"Proﬁle ﬁnal"_qs << u"profile"_qs << true;
    QTest::newRow("ligature finds letters") << english << u"Final draft"_qs << u"ﬁnal"_qs << true;
    QTest::newRow("capitals find a ligature") << english << u"ﬂow chart"_qs << u"FLOW"_qs << true;
    // U+0149 folds to two characters, the apostrophe U+02BC and n, which is what the query becomes
    // too.
    QTest::newRow("apostrophe n") << english << u"ŉ note"_qs << u"ʼN"_qs << true;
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
    // Outside Turkish, İ lowers to i with a combining dot above. Title and query both go through
    // that step, so they still meet.
    QTest::newRow("dotted capital outside Turkish") << english << u"İzmir"_qs << u"İZMIR"_qs << true;
    // In Turkish the same letter lowers to a plain i, so the title is found without typing a
    // dotted capital.
    QTest::newRow("Turkish dotted capital in the title") << turkish << u"İzmir"_qs << u"izmir"_qs << true;
}

void TestQuickSwitcherFilter::filterFollowsTheLocalesCaseRules()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(bool, found);
    // The filter matches paths as well. None of the queries occurs in note.md, so a hit can only
    // come from the title.
    const QList<VaultNoteRef> notes = {note(title, u"note.md"_qs)};
    QuickSwitcherFilter filter{locale};
    filter.setNotes(notes);
    QCOMPARE(filter.filtered(query).size(), found ? 1 : 0);

    // The search finds the note by its title alike; it follows no locale, so Turkish
    // rows are the switcher's alone.
    if (locale.language() != QLocale::Turkish) {
        SearchIndex index;
        index.enable(notes);
        const QList<SearchHit> hits = index.query(query, 10);
        QCOMPARE(hits.size(), found ? 1 : 0);
        // Without a hit there is no first element to read. The score must be 10 however the match
        // was spelled, by capitals, ß or a ligature alike.
        if (found)
            QCOMPARE(hits[0].score, 10);
    }
}

// The names match no sample note, since the button shows only then, and hold no character that the
// name check refuses.
void TestQuickSwitcherFilter::createButtonPassesTheNameAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("inner spaces") << u"My new  note"_qs;
    // The filter trims its query before matching, but the name handed on must keep its outer
    // spaces.
    QTest::newRow("spaces around") << u"  Trip notes "_qs;
    QTest::newRow("dots inside") << u"Wait... what"_qs;
    QTest::newRow("non-ASCII") << u"Überlegungen zu Ökologie"_qs;
}

// Follows one name from the keys to the callback: it matches nothing, the button shows and is
// enabled, and one click passes the text on unchanged and dismisses the sheet once.
void TestQuickSwitcherFilter::createButtonPassesTheNameAsTyped()
{
    QFETCH(QString, typed);
    QStringList created;
    Hosted hosted;
    // The callback writes to created by reference. created is declared before hosted and so is
    // destroyed after it.
    auto* sheet = hosted.host(
        new QuickSwitcherSheet({sampleNotes, {}, [&](const QString& name) { created << name; }, false, {}}));
    QTest::keyClicks(sheet->queryField(), typed);
    QCOMPARE(sheet->queryField()->text(), typed);
    QVERIFY(sheet->filtered().isEmpty());
    QVERIFY(sheet->createButton()->isVisible());
    QVERIFY(sheet->createButton()->isEnabled());
    QVERIFY(!sheet->nameProblemLabel()->isVisible());
    QCOMPARE(sheet->createButton()->text(),
             L10n::f(u"workspace.quick_switcher.create"_qs, {IsolatedText::name(typed)}));
    // Shows that the typed text stands in the caption in one piece, double spaces included,
    // whatever marks surround it.
    QVERIFY(sheet->createButton()->text().contains(typed));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QCOMPARE(created, QStringList{typed});
    QCOMPARE(hosted.dismissed, 1);
}

// Two messages are told apart: one for names that cannot be a file name, one for names that could
// be but that a link cannot hold. The test compares the whole sentence, so a name refused for the
// other reason fails too.
void TestQuickSwitcherFilter::createButtonRefusesNamesThatAreNoFileName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("messageKey");
    const QString invalid = u"workspace.vault.invalid_name"_qs;
    QTest::newRow("slash") << u"notes/secret"_qs << invalid;
    QTest::newRow("leading slash") << u"/etc/passwd"_qs << invalid;
    QTest::newRow("parent") << u".."_qs << invalid;
    // Spaces around the two dots do not turn them into a usable name.
    QTest::newRow("parent with spaces") << u" .. "_qs << invalid;
    QTest::newRow("control character") << u"bad\u0007name"_qs << invalid;
    QTest::newRow("line separator") << u"two\u2028lines"_qs << invalid;
    // Names a link cannot hold: "[[Sync regions #2]]" would link to a heading.
    const QString link = u"workspace.vault.link_character_name"_qs;
    QTest::newRow("number sign") << u"Sync regions #2"_qs << link;
    QTest::newRow("vertical bar") << u"a|b"_qs << link;
    QTest::newRow("opening bracket") << u"a[b"_qs << link;
    QTest::newRow("closing bracket") << u"a]b"_qs << link;
    QTest::newRow("caret") << u"a^b"_qs << link;
    // The same sign as in "Sync regions #2", in right-to-left letters, where the sentence needs
    // its leading direction mark to keep the interface's direction.
    QTest::newRow("right-to-left name") << u"ملاحظات الاجتماع #2"_qs << link;
}

void TestQuickSwitcherFilter::createButtonRefusesNamesThatAreNoFileName()
{
    QFETCH(QString, typed);
    QFETCH(QString, messageKey);
    QStringList created;
    Hosted hosted;
    auto* sheet = hosted.host(
        new QuickSwitcherSheet({sampleNotes, {}, [&](const QString& name) { created << name; }, false, {}}));
    typeInto(sheet, typed);
    QVERIFY(sheet->createButton()->isVisible());
    QVERIFY(!sheet->createButton()->isEnabled());
    QVERIFY(sheet->nameProblemLabel()->isVisible());
    // The sentence keeps the interface's direction whatever the name's letters are.
    QCOMPARE(sheet->nameProblemLabel()->text(), QChar(0x200E) + L10n::f(messageKey, {IsolatedText::name(typed)}));
    // Both ways to confirm are tried, a click on the disabled button and Return in the field.
    // Neither may call the callback or dismiss the sheet.
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTest::keyClick(sheet->queryField(), Qt::Key_Return);
    QVERIFY(created.isEmpty());
    QCOMPARE(hosted.dismissed, 0);
    // The name check itself, for an empty name as well.
    QVERIFY(NoteNameCheck::problem(typed).has_value());
    // A blank name has its own message, unlike the names in the table.
    QCOMPARE(*NoteNameCheck::problem(u" \n"_qs), L10n::f(u"workspace.vault.empty_name"_qs));
    QVERIFY(NoteNameCheck::problem(u"."_qs).has_value());
    // An empty result means that the name may be used. Dots within a name are allowed; a name of
    // nothing but one or two dots is not.
    QVERIFY(!NoteNameCheck::problem(u"a..b"_qs));
}

// Makes a row for each language that has a bundle code. The others are skipped, because the test
// dereferences the code to find the table of texts.
void TestQuickSwitcherFilter::quickSwitcherFollowsALanguageSwitch_data()
{
    QTest::addColumn<AppLanguage>("language");
    for (const AppLanguage language : allCases<AppLanguage>())
        if (const std::optional<QString> code = AppLanguages::bundleCode(language))
            QTest::newRow(qPrintable(*code)) << language;
}

// An open switcher reads in the newly chosen language at once, its create button and the
// index-required hint of a lazily listed vault too, and keeps the query.
void TestQuickSwitcherFilter::quickSwitcherFollowsALanguageSwitch()
{
    QFETCH(AppLanguage, language);
    // The guard also runs when a failed check returns early; otherwise the row's language would
    // leak into the tests after it.
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    // The start language must differ from the row's, or the switch would change nothing: Russian
    // comes before German, German before all others.
    L10n::setOverrideLanguage(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
    QuickSwitcherSheet sheet({sampleNotes, {}, {}, false, {}});
    sheet.show();
    typeInto(&sheet, u"planet"_qs);
    QVERIFY(sheet.createButton()->isVisible());
    QuickSwitcherSheet lazy({{}, {}, {}, true, {}});
    lazy.show();
    QVERIFY(lazy.indexHint());

    L10n::setOverrideLanguage(language);
    // The expected texts are read from the chosen language's table and not through the override,
    // so the check does not lean on what it tests.
    const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
    QCOMPARE(sheet.queryField()->placeholderText(), table.value(u"workspace.quick_switcher.placeholder"_qs));
    QCOMPARE(sheet.doneButton()->text(), table.value(u"views.preferencesview.done"_qs));
    QCOMPARE(sheet.createButton()->text(),
             table.value(u"workspace.quick_switcher.create"_qs).replace(u"%@"_qs, IsolatedText::name(u"planet"_qs)));
    QVERIFY(sheet.createButton()->isVisible());
    QCOMPARE(sheet.query(), u"planet"_qs);
    const VaultIndexRequiredHint* hint = lazy.indexHint();
    QCOMPARE(hint->findChild<QLabel*>(u"indexRequiredTitle"_qs)->text(), table.value(u"vault.index_required.title"_qs));
    QCOMPARE(hint->findChild<QLabel*>(u"indexRequiredMessage"_qs)->text(),
             table.value(u"vault.index_required.message"_qs));
    QCOMPARE(hint->enableButton()->text(), table.value(u"vault.index_required.enable"_qs));
}

void TestQuickSwitcherFilter::createButtonOnlyWhenNothingMatches()
{
    // A lazily listed vault gives no notes: hint, empty list, and the button for any
    // query that says something.
    QuickSwitcherSheet lazy({{}, {}, {}, true, {}});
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
    // "plan" is part of Project plan, while "planet" is in no sample note, so two more letters
    // bring the button. Emptying the field takes it away again.
    typeInto(&sheet, u"plan"_qs);
    QVERIFY(!sheet.createButton()->isVisible());
    typeInto(&sheet, u"planet"_qs);
    QVERIFY(sheet.createButton()->isVisible());
    typeInto(&sheet, QString());
    QVERIFY(!sheet.createButton()->isVisible());
}

QUILLMERE_TEST_MAIN(TestQuickSwitcherFilter)
} // namespace tst_quickswitcherfilter
#include "tst_quickswitcherfilter.moc"
