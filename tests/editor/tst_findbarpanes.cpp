/*
 * Checks a FindReplaceBarModel from both ends of the shared CommandBus: the count and step
 * requests it posts, and the findMatchCount answers it takes in. The bar works on a FindPaneState
 * passed by pointer, so its setters and setState show up in the test's own state, which is
 * declared before the bar and outlives it. A Recorder has to exist before the action whose posts
 * it collects. Some tests play the editor by posting answers themselves; the last two put a Panes
 * fixture on the bus to answer instead.
 */
#include "testregistry.h"
#include "findreplacefixture.h"

namespace tst_findbarpanes {

using namespace findreplacefixture;

// The find and replace bar: the requests it posts, the count it shows, and its rows.
class TestFindBarPanes : public FindReplaceTest {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the first test function and init before each one;
    // both hand over to the fixture's setup.
    void initTestCase() { FindReplaceTest::initTestCase(); }
    void init() { FindReplaceTest::init(); }

    void barDebouncesCountRequests();
    void barEmptyQueryRequestsNothing();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there.
    void barTakesOnlyItsColumnsCount_data();
    void barTakesOnlyItsColumnsCount();
    void barVisibility();
    void barPostsTheStep();
    void barStepReadsBackAsItsRequest_data();
    void barStepReadsBackAsItsRequest();
    void barReplaceRowFocusesReplacement();
    void barCloseClearsHighlightsOfItsPane();
    void barShowsTheCountOfItsEditor();
};

// --- The bar ---------------------------------------------------------------------------------

void TestFindBarPanes::barDebouncesCountRequests()
{
    Recorder requests(FindNotifications::requestFindMatchCount);
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"left"_s);
    // Three edits without returning to the event loop: no timer can fire between them, so they
    // have to collapse into one request carrying the last text.
    bar.setQuery(u"a"_s);
    bar.setQuery(u"ab"_s);
    bar.setQuery(u"abc"_s);
    QVERIFY(requests.received.isEmpty());
    QVERIFY(bar.isCountRequestPending());
    // QTRY_COMPARE runs the event loop until the delayed request arrives or the wait times out.
    QTRY_COMPARE(requests.received.size(), 1);
    QVERIFY(!bar.isCountRequestPending());
    const QVariantMap& request = requests.received[0];
    QCOMPARE(request.value(u"column"_s).toString(), u"left"_s);
    QCOMPARE(request.value(u"query"_s).toString(), u"abc"_s);
    // The stored type is checked because toBool() would also accept a number or a string.
    QCOMPARE(request.value(u"regex"_s).typeId(), QMetaType::Bool);
    QCOMPARE(state.query, u"abc"_s);

    // An option schedules a count; the replacement does not.
    bar.setReplacement(u"x"_s);
    // The earlier request has gone out, so a pending one here could come only from setReplacement.
    QVERIFY(!bar.isCountRequestPending());
    bar.setWholeWord(true);
    QVERIFY(bar.isCountRequestPending());
    QTRY_COMPARE(requests.received.size(), 2);
    QCOMPARE(requests.received[1].value(u"wholeWord"_s).toBool(), true);
}

void TestFindBarPanes::barEmptyQueryRequestsNothing()
{
    Recorder requests(FindNotifications::requestFindMatchCount);
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"single"_s);
    QSignalSpy changes(&bar, &FindReplaceBarModel::matchCountChanged);
    bar.setQuery(u"ab"_s);
    // The sender is null and the bar has no editor set, so the column alone decides. The answer is
    // delivered before post returns, as the next check relies on.
    CommandBus::shared().post(FindNotifications::findMatchCount, nullptr,
                              {{u"column"_s, u"single"_s}, {u"count"_s, 4}});
    QCOMPARE(bar.matchCount(), std::optional<qint64>(4));

    bar.setQuery(u"a"_s);
    bar.setQuery(QString());
    // The edit to "a" schedules a request and clearing the query has to cancel it. The event loop
    // does not run in this test, so the empty recorder below proves only that nothing was posted
    // at once; this flag covers what would come later.
    QVERIFY(!bar.isCountRequestPending());
    QVERIFY(!bar.matchCount());
    QVERIFY(!bar.matchCountText());
    QVERIFY(!bar.canStep());
    // The count goes from none to 4 and back to none; edits that leave it unchanged add no signal.
    QCOMPARE(changes.size(), 2);
    QVERIFY(requests.received.isEmpty());
}

void TestFindBarPanes::barTakesOnlyItsColumnsCount_data()
{
    QTest::addColumn<QVariantMap>("info");
    // The answering editor the answer names: "none", the bar's "own" pane's, or the
    // same column's pane of "another" window; the bar names its pane's editor unless
    // "none".
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("taken");

    const QVariantMap own{{u"column"_s, u"right"_s}, {u"count"_s, 12}};
    QTest::newRow("own column") << own << u"none"_s << true;
    QTest::newRow("64-bit count") << QVariantMap{{u"column"_s, u"right"_s}, {u"count"_s, qint64(12)}} << u"none"_s
                                  << true;
    QTest::newRow("other column") << QVariantMap{{u"column"_s, u"left"_s}, {u"count"_s, 12}} << u"none"_s << false;
    QTest::newRow("no column") << QVariantMap{{u"count"_s, 12}} << u"none"_s << false;
    // A QVariant holding "12" converts to a number, so this row demands a check of the type, not
    // of convertibility.
    QTest::newRow("count as text") << QVariantMap{{u"column"_s, u"right"_s}, {u"count"_s, u"12"_s}} << u"none"_s
                                   << false;
    // 12.0 equals 12; the answer is refused for its type, double.
    QTest::newRow("count with fraction") << QVariantMap{{u"column"_s, u"right"_s}, {u"count"_s, 12.0}} << u"none"_s
                                         << false;
    QTest::newRow("own column, from its pane's editor") << own << u"own"_s << true;
    // Two windows can both have a "right" column, so a matching column is not enough once the bar
    // knows its editor.
    QTest::newRow("own column, from another window's editor") << own << u"another"_s << false;
}

void TestFindBarPanes::barTakesOnlyItsColumnsCount()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, from);
    QFETCH(bool, taken);

    FindPaneState state;
    FindReplaceBarModel bar(&state, u"right"_s);
    QObject ownEditor;
    QObject anotherEditor;
    QObject* answering = nullptr;
    // For "none" both sides stay null: the bar has no editor and the answer has no sender.
    if (from != u"none") {
        bar.setEditor(&ownEditor);
        answering = from == u"own" ? &ownEditor : &anotherEditor;
    }
    CommandBus::shared().post(FindNotifications::findMatchCount, answering, info);
    QCOMPARE(bar.matchCount().has_value(), taken);
    if (taken) {
        QCOMPARE(*bar.matchCount(), 12);
        QCOMPARE(*bar.matchCountText(), u"12 Treffer"_s);
    }
}

void TestFindBarPanes::barVisibility()
{
    FindPaneState state;
    state.query = u"x"_s;
    FindReplaceBarModel bar(&state, u"single"_s);
    QVERIFY(!bar.queryFocused());

    // The change is made on a copy, so state still holds the hidden pane when setState receives
    // the visible one and the bar sees the transition.
    FindPaneState shown = state;
    shown.visible = true;
    bar.setState(shown);
    QVERIFY(bar.queryFocused());
    QVERIFY(bar.isCountRequestPending());

    CommandBus::shared().post(FindNotifications::findMatchCount, nullptr,
                              {{u"column"_s, u"single"_s}, {u"count"_s, 1}});
    QCOMPARE(*bar.matchCountText(), u"1 Treffer"_s);
    // This copy is taken after the first setState, so it starts out visible; hiding the bar has to
    // drop the count of 1.
    FindPaneState hidden = state;
    hidden.visible = false;
    bar.setState(hidden);
    QVERIFY(!bar.matchCount());
    QVERIFY(!state.visible);
}

void TestFindBarPanes::barPostsTheStep()
{
    Recorder steps(FindNotifications::findReplaceQuery);
    FindPaneState state;
    state.query = u"q"_s;
    state.replacement = u"r"_s;
    state.caseSensitive = true;
    state.useRegex = true;
    FindReplaceBarModel bar(&state, u"left"_s);
    bar.post(Direction::replaceAll);
    QCOMPARE(steps.received.size(), 1);
    // The whole map is compared, so a missing or an extra key fails as well. wholeWord is false
    // because the state was left at its default.
    const QVariantMap expected{{u"column"_s, u"left"_s},         {u"query"_s, u"q"_s},    {u"replacement"_s, u"r"_s},
                               {u"caseSensitive"_s, true},       {u"wholeWord"_s, false}, {u"regex"_s, true},
                               {u"direction"_s, u"replaceAll"_s}};
    QCOMPARE(steps.received[0], expected);
}

void TestFindBarPanes::barStepReadsBackAsItsRequest_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("name");

    QTest::newRow("next") << Direction::next << u"next"_s;
    // The name on the bus is "prev", shorter than the enumerator.
    QTest::newRow("previous") << Direction::previous << u"prev"_s;
    QTest::newRow("replace") << Direction::replace << u"replace"_s;
    QTest::newRow("replace all") << Direction::replaceAll << u"replaceAll"_s;
}

void TestFindBarPanes::barStepReadsBackAsItsRequest()
{
    QFETCH(Direction, direction);
    QFETCH(QString, name);

    Recorder steps(FindNotifications::findReplaceQuery);
    FindPaneState state;
    // The backslash, the group and the dollar have to pass through the bus unchanged.
    state.query = u"(\\w+)"_s;
    state.replacement = u"<$1>"_s;
    state.wholeWord = true;
    state.useRegex = true;
    FindReplaceBarModel bar(&state, u"right"_s);
    bar.post(direction);
    QCOMPARE(steps.received.size(), 1);
    QCOMPARE(steps.received[0].value(u"direction"_s), QVariant(name));
    // The three flags are case sensitivity off, whole word on and regex on, in that order.
    const FindRequest expected{state.query, state.replacement, false, true, true, direction};
    QCOMPARE(bar.request(direction), expected);
    QCOMPARE(FindNotifications::stepRequest(steps.received[0]), std::optional(expected));
    // A FindRequest has no column, so the column is read from the posted map separately.
    QCOMPARE(FindNotifications::column(steps.received[0], FindNotifications::findReplaceQuery),
             std::optional(u"right"_s));
}

void TestFindBarPanes::barReplaceRowFocusesReplacement()
{
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"single"_s);
    QCOMPARE(bar.replaceRowToggleToolTip(), u"Ersetzen einblenden"_s);
    QCOMPARE(bar.replaceRowToggleSymbol(), u"arrow.right"_s);

    bar.toggleReplaceRow();
    QVERIFY(state.showReplaceRow);
    QCOMPARE(bar.replaceRowToggleToolTip(), u"Ersetzen ausblenden"_s);
    QCOMPARE(bar.replaceRowToggleSymbol(), u"arrow.up.and.down.text.horizontal"_s);
    // The row shows at once, but the focus moves only when the event loop runs, hence the plain
    // check here and the waiting one below.
    QVERIFY(!bar.replacementFocused());
    QTRY_VERIFY(bar.replacementFocused());

    // The focus is taken away first, so the last check shows that hiding the row does not set it
    // again.
    bar.setReplacementFocused(false);
    bar.toggleReplaceRow();
    QVERIFY(!state.showReplaceRow);
    QVERIFY(!bar.replacementFocused());
}

void TestFindBarPanes::barCloseClearsHighlightsOfItsPane()
{
    Panes panes({u"a a"_s, u"a a"_s}, {u"left"_s, u"right"_s});
    for (const QString& column : {u"left"_s, u"right"_s})
        CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, query(column, u"a"_s, u"next"_s));
    // Each pane holds "a a", so a search for "a" leaves two highlights in each.
    QCOMPARE(panes.view(0)->highlights(EditorTextView::findHighlightKind).size(), 2);
    QCOMPARE(panes.view(1)->highlights(EditorTextView::findHighlightKind).size(), 2);

    FindPaneState state;
    state.visible = true;
    // This bar ran no search and knows no editor; close reaches the left pane by its column name.
    FindReplaceBarModel bar(&state, u"left"_s);
    bar.close();
    QVERIFY(!state.visible);
    QVERIFY(panes.view(0)->highlights(EditorTextView::findHighlightKind).isEmpty());
    QCOMPARE(panes.view(1)->highlights(EditorTextView::findHighlightKind).size(), 2);
}

void TestFindBarPanes::barShowsTheCountOfItsEditor()
{
    Panes panes({u"x "_s.repeated(12), u"x"_s}, {u"left"_s, u"right"_s});
    FindPaneState left;
    left.visible = true;
    FindPaneState right;
    right.visible = true;
    FindReplaceBarModel leftBar(&left, u"left"_s);
    FindReplaceBarModel rightBar(&right, u"right"_s);
    leftBar.setQuery(u"x"_s);
    rightBar.setQuery(u"x"_s);
    // The count arrives the long way: the delayed request goes out, the pane counts and its answer
    // comes back over the bus.
    QTRY_COMPARE(leftBar.matchCountText(), std::optional<QString>(u"12 Treffer"_s));
    QTRY_COMPARE(rightBar.matchCountText(), std::optional<QString>(u"1 Treffer"_s));

    // A step in the left bar answers the left bar only.
    leftBar.setReplacement(u"y"_s);
    leftBar.post(Direction::replaceAll);
    // All twelve "x" became "y", so the count is a known 0, which differs from no count, although
    // neither shows a text.
    QCOMPARE(leftBar.matchCount(), std::optional<qint64>(0));
    QVERIFY(!leftBar.matchCountText());
    QCOMPARE(rightBar.matchCount(), std::optional<qint64>(1));
    QCOMPARE(panes.view(1)->documentText(), u"x"_s);
}

QUILLMERE_TEST_MAIN(TestFindBarPanes)
} // namespace tst_findbarpanes
#include "tst_findbarpanes.moc"
