/*
 * Drives the two sheets through the provider callbacks they are given, mostly ones written in the
 * tests that record the query or hold back the answer. The palette's provider returns its commands
 * at once; the global search gets a QFuture, so its checks wait with the QTRY macros while the
 * event loop runs. Both sheets ask once with an empty query before anything is typed. The last
 * test uses a provider that queries a real SearchIndex, first directly and then in a sheet.
 */
#include "searchsheetsfixture.h"
#include "testregistry.h"

namespace tst_paletteandglobalsearch {

using namespace searchsheetsfixture;

// The command palette and the global search: what each lists for a query, what a choice
// calls, and that only the latest query's answer is shown.
class TestPaletteAndGlobalSearch : public SearchSheetsTest {
    Q_OBJECT
private slots:
    void initTestCase() { SearchSheetsTest::initTestCase(); }

    void paletteRunsTheCommandBeforeClosing();
    void paletteListsTheProvidersAnswer();

    void globalSearchShowsOnlyTheLatestAnswer();
    void globalSearchAsksWithTheQueryAsTyped();
    void indexProviderRunsOnlyTheLatestQuery();
};

void TestPaletteAndGlobalSearch::paletteRunsTheCommandBeforeClosing()
{
    QStringList ran;
    bool openWhileRunning = false;
    Hosted hosted;
    auto* sheet = hosted.host(new CommandPaletteSheet([&](const QString&) {
        return QList<AppCommand>{
            {u"workspace.quick_switcher"_qs, u"Quick Switcher"_qs, u"Workspace"_qs, u"Ctrl+P"_qs,
             [&] {
                 ran << u"switcher"_qs;
                 // Recorded from inside the command, since after the click the dialog is hidden
                 // and the order could no longer be seen.
                 openWhileRunning = hosted.dialog.isVisible() && hosted.dismissed == 0;
             }},
        };
    }));
    QCOMPARE(sheet->rows()->rowCount(), 1);
    const QModelIndex first = sheet->rows()->index(0);
    QCOMPARE(first.data(SheetRowModel::DetailRole).toString(), u"Workspace"_qs);
    QCOMPARE(first.data(SheetRowModel::TrailingRole).toString(), u"Ctrl+P"_qs);
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates.
    QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, sheet->listView()->visualRect(first).center());
    QCOMPARE(ran, QStringList{u"switcher"_qs});
    QVERIFY(openWhileRunning);
    QCOMPARE(hosted.dismissed, 1);
    QVERIFY(!hosted.dialog.isVisible());
}

void TestPaletteAndGlobalSearch::paletteListsTheProvidersAnswer()
{
    QStringList asked;
    CommandPaletteSheet sheet([&](const QString& query) {
        asked << query;
        QList<AppCommand> out;
        // The leading space is part of the match: for a trimmed query the provider would not list
        // the command.
        if (query.isEmpty() || query == u" New"_qs)
            out.append({u"workspace.new_note"_qs, u"New Note"_qs, std::nullopt, std::nullopt, {}});
        return out;
    });
    QCOMPARE(sheet.rows()->rowCount(), 1);
    QVERIFY(sheet.rows()->index(0).data(SheetRowModel::DetailRole).toString().isEmpty());
    typeInto(&sheet, u" New"_qs);
    typeInto(&sheet, u" Newt"_qs);
    // One entry for the opening query and one per typeInto call, each with its space intact.
    QCOMPARE(asked, (QStringList{QString(), u" New"_qs, u" Newt"_qs}));
    QCOMPARE(sheet.rows()->rowCount(), 0);
}

void TestPaletteAndGlobalSearch::globalSearchShowsOnlyTheLatestAnswer()
{
    // Each query's answer is held back until the test releases it.
    QHash<QString, std::shared_ptr<QPromise<QList<SearchHit>>>> pending;
    // The hash shares ownership of each promise with this call. A QPromise destroyed before it
    // finishes cancels its future, so without the hash no answer could be released later.
    GlobalSearchSheet sheet({[&](const QString& query) {
                                 auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
                                 promise->start();
                                 pending.insert(query, promise);
                                 return promise->future();
                             },
                             {},
                             false,
                             {}});
    // QVERIFY returns from the lambda alone: a query that was not asked is recorded as a failure,
    // and the null promise is not used.
    const auto answer = [&](const QString& query, const QList<SearchHit>& hits) {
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
    // The fourth pending query is the empty one asked when the sheet was made. The spy starts
    // before the first answer is released, so it misses none.
    QSignalSpy shown(&sheet, &GlobalSearchSheet::resultsShown);
    answer(u"plan"_qs, {{sampleNotes[0], 17}});
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(sheet.shownQuery(), u"plan"_qs);
    // Older answers that come late are dropped.
    answer(u"pla"_qs, {{sampleNotes[0], 10}, {sampleNotes[1], 1}});
    answer(u"pl"_qs, {});
    answer(QString(), {});
    // A signal that must not come cannot be waited for, so the event loop runs for 50 ms to give
    // the late answers their chance.
    QTest::qWait(50);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(sheet.rows()->rowCount(), 1);
    QCOMPARE(sheet.hits().first().ref, sampleNotes[0]);
    QCOMPARE(sheet.rows()->index(0).data(Qt::DisplayRole).toString(), u"Project plan"_qs);
}

void TestPaletteAndGlobalSearch::globalSearchAsksWithTheQueryAsTyped()
{
    QStringList asked;
    QList<VaultNoteRef> selected;
    Hosted hosted;
    auto* sheet = hosted.host(new GlobalSearchSheet({[&](const QString& query) {
                                                         asked << query;
                                                         return ready({{sampleNotes[2], 1}, {sampleNotes[4], 1}});
                                                     },
                                                     [&](const VaultNoteRef& n) { selected << n; },
                                                     false,
                                                     {}}));
    // The spaces at both ends and the umlaut must reach the provider unchanged, and shownQuery
    // reports the same untouched text.
    typeInto(sheet, u" Köln "_qs);
    QCOMPARE(asked, (QStringList{QString(), u" Köln "_qs}));
    QTRY_COMPARE(sheet->shownQuery(), u" Köln "_qs);
    // Hits keep the provider's order; the score is not shown.
    QCOMPARE(sheet->rows()->index(1).data(Qt::DisplayRole).toString(), u"Ideas"_qs);
    QCOMPARE(sheet->rows()->index(1).data(SheetRowModel::DetailRole).toString(), u"ideas.md"_qs);
    // Row 1 is the second hit, sampleNotes[4], so the choice has to follow the order of the hits,
    // not that of the samples.
    QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {},
                      sheet->listView()->visualRect(sheet->rows()->index(1)).center());
    QCOMPARE(selected, QList<VaultNoteRef>{sampleNotes[4]});
    QCOMPARE(hosted.dismissed, 1);
}

void TestPaletteAndGlobalSearch::indexProviderRunsOnlyTheLatestQuery()
{
    QTemporaryDir dir;
    QList<VaultNoteRef> refs;
    for (const auto& [name, text] :
         {std::pair{u"Lantern"_qs, "a lantern in the harbour"}, std::pair{u"River"_qs, "the river, and a lantern"},
          std::pair{u"Garden"_qs, "nothing else"}}) {
        const QString path = dir.filePath(name + u".md"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closing flushes the text to disk before the index is given the path.
        file.close();
        refs.append({u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, path});
    }
    SearchIndex index;
    index.enable(refs);
    QObject context;
    const GlobalSearchSheet::ResultsProvider provider = IndexSearchProvider::make(index, &context);

    // Three keystrokes in one turn of the event loop: only the last one's query runs.
    const QFuture<QList<SearchHit>> first = provider(u"la"_qs);
    const QFuture<QList<SearchHit>> second = provider(u"lan"_qs);
    const QFuture<QList<SearchHit>> last = provider(u"Lantern"_qs);
    QVERIFY(!last.isFinished()); // the keystroke did not wait for the query
    // The two superseded futures must finish as well, or whoever waits on them would wait for
    // ever. Being cancelled sets them apart from a query that found nothing.
    QTRY_VERIFY(last.isFinished() && first.isFinished() && second.isFinished());
    QVERIFY(first.isCanceled());
    QVERIFY(second.isCanceled());
    QVERIFY(!last.isCanceled());
    const QList<SearchHit> hits = last.result();
    // Case does not matter to the match. Lantern has the word in its name and its text, River only
    // in its text and so ranks second, and Garden is left out.
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0].ref.title, u"Lantern"_qs);
    QCOMPARE(hits[0].score, 17);
    QCOMPARE(hits[1].ref.title, u"River"_qs);
    QCOMPARE(hits[1].score, 1);

    // In the sheet: the list shows the last query's hits.
    GlobalSearchSheet sheet({provider, {}, false, {}});
    typeInto(&sheet, u"riv"_qs);
    // Garden's text does not contain the word, so this hit comes from the note's name.
    typeInto(&sheet, u"garden"_qs);
    QTRY_COMPARE(sheet.shownQuery(), u"garden"_qs);
    QCOMPARE(sheet.rows()->rowCount(), 1);
    QCOMPARE(sheet.rows()->index(0).data(Qt::DisplayRole).toString(), u"Garden"_qs);
}

QUILLMERE_TEST_MAIN(TestPaletteAndGlobalSearch)
} // namespace tst_paletteandglobalsearch
#include "tst_paletteandglobalsearch.moc"
