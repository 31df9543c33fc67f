/*
 * Checks both how a step request is decoded from a variant map and what panes do when such maps
 * are posted on the shared command bus. The decoding test calls the parser directly with a table
 * of maps. The others build panes in named columns, start recording match count answers, post a
 * request, and then compare text, selection, highlights and recorded answers. Those checks follow
 * the post directly, so they rely on the panes having acted and answered before post returns. The
 * last test drives a bar model instead, whose counts arrive later and have to be waited for.
 */
#include "testregistry.h"
#include "findreplacefixture.h"

namespace tst_findrequests {

using namespace findreplacefixture;

// Find requests posted on the command bus: the panes they reach, those that are
// ignored, and the highlights they leave.
class TestFindRequests : public FindReplaceTest {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the first test and init before each test function,
    // once more for each data row; both hand on to the fixture.
    void initTestCase() { FindReplaceTest::initTestCase(); }
    void init() { FindReplaceTest::init(); }

    // A slot ending in _data is not run as a test; it fills the table for the slot of the same
    // name, which then runs once per row.
    void stepRequestFromUserInfo_data();
    void stepRequestFromUserInfo();
    void queryReachesOnlyItsColumn();
    void queryWithoutColumnReachesEveryPane();
    void queryNamingItsEditorReachesOnlyThatPane();
    void malformedQueriesAreIgnored_data();
    void malformedQueriesAreIgnored();
    void countRequestAnswersWithoutSelecting();
    void highlightsFollowTheQueryAndOptions();
};

// --- Notifications ---------------------------------------------------------------------------

void TestFindRequests::stepRequestFromUserInfo_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<std::optional<FindRequest>>("expected");
    // The warning a mistyped entry leaves in the log; none for the others.
    QTest::addColumn<QString>("warning");

    // Typed as the column is, because Qt Test checks the type of each value streamed into a row; a
    // bare std::nullopt would not match. The std::optional(...) wrappers below serve the same end.
    const std::optional<FindRequest> none;
    QTest::newRow("every entry") << query(u"single"_s, u"a.b"_s, u"replaceAll"_s, u"x"_s, true)
                                 << std::optional(
                                        FindRequest{u"a.b"_s, u"x"_s, false, false, true, Direction::replaceAll})
                                 << QString();
    QTest::newRow("prev") << query(u"left"_s, u"a"_s, u"prev"_s)
                          << std::optional(FindRequest{u"a"_s, {}, false, false, false, Direction::previous})
                          << QString();
    QTest::newRow("replace") << query(u"left"_s, u"a"_s, u"replace"_s, u"b"_s)
                             << std::optional(FindRequest{u"a"_s, u"b"_s, false, false, false, Direction::replace})
                             << QString();
    // A direction that is text but unknown still gives a request, stepping to the next match. A
    // direction that is absent or not text gives none, as the last two rows show.
    QTest::newRow("unknown direction is next")
        << query(u"left"_s, u"a"_s, u"sideways"_s) << std::optional(FindRequest{u"a"_s}) << QString();
    QTest::newRow("only query and direction") << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, u"next"_s}}
                                              << std::optional(FindRequest{u"q"_s}) << QString();
    QTest::newRow("options set") << QVariantMap{{u"query"_s, u"q"_s},
                                                {u"direction"_s, u"next"_s},
                                                {u"caseSensitive"_s, true},
                                                {u"wholeWord"_s, true}}
                                 << std::optional(FindRequest{u"q"_s, {}, true, true, false}) << QString();
    // An int 1 would convert to true in a QVariant, so this row pins down that the kind of the
    // value is tested, not its converted value: the option stays false and a warning is logged.
    QTest::newRow("option of another kind counts as false")
        << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, u"next"_s}, {u"caseSensitive"_s, 1}}
        << std::optional(FindRequest{u"q"_s})
        << u"findReplaceQuery: \"caseSensitive\" is int, not a flag; taken as missing"_s;
    // The 5 is not turned into the text "5". Unlike a bad query or direction, a bad replacement
    // does not drop the request; it goes on with an empty replacement.
    QTest::newRow("replacement of another kind counts as empty")
        << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, u"replace"_s}, {u"replacement"_s, 5}}
        << std::optional(FindRequest{u"q"_s, {}, false, false, false, Direction::replace})
        << u"findReplaceQuery: \"replacement\" is int, not a text; taken as missing"_s;
    // An empty query gives no request and no warning; the same holds for the missing direction
    // below. Only entries of the wrong kind are logged.
    QTest::newRow("empty query") << query(u"single"_s, u""_s, u"next"_s) << none << QString();
    QTest::newRow("query not a text") << QVariantMap{{u"query"_s, 5}, {u"direction"_s, u"next"_s}} << none
                                      << u"findReplaceQuery: \"query\" is int, not a text; taken as missing"_s;
    QTest::newRow("no direction") << QVariantMap{{u"query"_s, u"q"_s}} << none << QString();
    QTest::newRow("direction not a text") << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, 1}} << none
                                          << u"findReplaceQuery: \"direction\" is int, not a text; taken as missing"_s;
}

void TestFindRequests::stepRequestFromUserInfo()
{
    QFETCH(QVariantMap, info);
    QFETCH(std::optional<FindRequest>, expected);
    QFETCH(QString, warning);

    // Must be set up before the parser runs. Without an expected text, any warning fails the row;
    // with one, the row fails unless exactly that message is logged.
    if (warning.isEmpty())
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    else
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(FindNotifications::stepRequest(info), expected);
}

// Two panes hold the same text, so a request that leaked into the other column would show up in
// its text, highlights or an extra count.
void TestFindRequests::queryReachesOnlyItsColumn()
{
    Panes panes({u"a b a"_s, u"a b a"_s}, {u"left"_s, u"right"_s});
    Recorder counts(FindNotifications::findMatchCount);

    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr,
                              query(u"left"_s, u"a"_s, u"replaceAll"_s, u"c"_s));
    QCOMPARE(panes.view(0)->documentText(), u"c b c"_s);
    QCOMPARE(panes.documents[0]->content(), u"c b c"_s);
    QCOMPARE(panes.view(1)->documentText(), u"a b a"_s);
    // Replacing all sends one answer, not one per replacement. It counts what is left: "a b a" has
    // become "c b c", so no "a" remains and the count is 0.
    QCOMPARE(counts.received.size(), 1);
    QCOMPARE(counts.received[0].value(u"column"_s).toString(), u"left"_s);
    QCOMPARE(counts.received[0].value(u"count"_s).toLongLong(), 0);

    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, query(u"right"_s, u"a"_s, u"next"_s));
    // A TextRange is a start and a length: the first "a" is at 0 with length 1. Both matches get
    // highlighted, though only one is selected.
    QCOMPARE(panes.view(1)->selectedRange(), (TextRange{0, 1}));
    QCOMPARE(panes.view(1)->highlights(EditorTextView::findHighlightKind).size(), 2);
    QVERIFY(panes.view(0)->highlights(EditorTextView::findHighlightKind).isEmpty());
    QCOMPARE(counts.received.size(), 2);
    QCOMPARE(counts.received[1].value(u"column"_s).toString(), u"right"_s);
    QCOMPARE(counts.received[1].value(u"count"_s).toLongLong(), 2);
}

void TestFindRequests::queryWithoutColumnReachesEveryPane()
{
    Panes panes({u"x y"_s, u"y x"_s}, {u"left"_s, u"right"_s});
    Recorder counts(FindNotifications::findMatchCount);
    // The column is passed empty and then removed, so that the key is really absent from the map.
    QVariantMap info = query({}, u"x"_s, u"next"_s);
    info.remove(u"column"_s);
    info.remove(u"caseSensitive"_s); // missing options count as false
    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, info);
    // Each pane steps within its own text: "x" is at 0 in "x y" and at 2 in "y x". Each also sends
    // its own answer, hence two counts.
    QCOMPARE(panes.view(0)->selectedRange(), (TextRange{0, 1}));
    QCOMPARE(panes.view(1)->selectedRange(), (TextRange{2, 1}));
    QCOMPARE(counts.received.size(), 2);
}

// Two windows each have a single editor: a bar names its own pane's text view, and only
// that pane steps, counts and answers, as the only pane of the column would.
void TestFindRequests::queryNamingItsEditorReachesOnlyThatPane()
{
    Panes panes({u"a b a"_s, u"a a a a"_s}, {u"single"_s, u"single"_s});
    Recorder counts(FindNotifications::findMatchCount);
    QList<QObject*> answeredBy;
    // Declared after answeredBy and so destroyed before it, which matters because the lambda holds
    // a reference to that list.
    QObject guard;
    CommandBus::shared().observe(FindNotifications::findMatchCount, &guard,
                                 [&answeredBy](const CommandNotification& n) { answeredBy << n.object.data(); });

    // The three requests alternate between the panes. The count request makes pane 1 answer 4, the
    // replacement makes pane 0 answer 0, and clearing the highlights brings no answer, so the
    // total stays at two.
    FindNotifications::postCountRequest(u"single"_s, FindRequest{u"a"_s}, panes.view(1));
    CommandBus::shared().post(FindNotifications::findReplaceQuery, panes.view(0),
                              query(u"single"_s, u"a"_s, u"replaceAll"_s, u"c"_s));
    FindNotifications::postClearHighlights(u"single"_s, panes.view(1));
    QCOMPARE(panes.view(0)->documentText(), u"c b c"_s);
    QCOMPARE(panes.view(1)->documentText(), u"a a a a"_s);
    QCOMPARE(answeredBy, (QList<QObject*>{panes.view(1), panes.view(0)}));
    QCOMPARE(counts.received.size(), 2);
    QCOMPARE(counts.received[0].value(u"count"_s).toLongLong(), 4);
    QCOMPARE(counts.received[1].value(u"count"_s).toLongLong(), 0);
}

void TestFindRequests::malformedQueriesAreIgnored_data()
{
    QTest::addColumn<QVariantMap>("info");

    QVariantMap emptyQuery = query(u"single"_s, u""_s, u"next"_s);
    QVariantMap numberQuery = query(u"single"_s, u"x"_s, u"next"_s);
    numberQuery.insert(u"query"_s, 5);
    QVariantMap noDirection = query(u"single"_s, u"x"_s, u"next"_s);
    noDirection.remove(u"direction"_s);
    // This map is well formed; it is ignored only because the pane under test sits in "single",
    // not "left".
    QVariantMap otherColumn = query(u"left"_s, u"x"_s, u"next"_s);

    QTest::newRow("empty query") << emptyQuery;
    QTest::newRow("query not a text") << numberQuery;
    QTest::newRow("no direction") << noDirection;
    QTest::newRow("another column") << otherColumn;
}

void TestFindRequests::malformedQueriesAreIgnored()
{
    QFETCH(QVariantMap, info);

    Panes panes({u"x x"_s});
    Recorder counts(FindNotifications::findMatchCount);
    // An empty selection at 0 makes a step visible: stepping to "x" would change it to {0, 1}.
    panes.view()->setSelectedRange(TextRange{0, 0});
    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, info);
    QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 0}));
    QVERIFY(counts.received.isEmpty());
    QCOMPARE(beeps, 0);
}

void TestFindRequests::countRequestAnswersWithoutSelecting()
{
    // Ignoring case, the left text has three matches and the right has one, so the count of 3 also
    // shows which pane answered.
    Panes panes({u"one One ONE"_s, u"one"_s}, {u"left"_s, u"right"_s});
    Recorder counts(FindNotifications::findMatchCount);
    panes.view(0)->setSelectedRange(TextRange{0, 0});

    const QVariantMap request{{u"column"_s, u"left"_s},
                              {u"query"_s, u"one"_s},
                              {u"caseSensitive"_s, false},
                              {u"wholeWord"_s, false},
                              {u"regex"_s, false}};
    CommandBus::shared().post(FindNotifications::requestFindMatchCount, nullptr, request);
    QCOMPARE(counts.received.size(), 1);
    QCOMPARE(counts.received[0].value(u"column"_s).toString(), u"left"_s);
    QCOMPARE(counts.received[0].value(u"count"_s).toLongLong(), 3);
    QCOMPARE(panes.view(0)->selectedRange(), (TextRange{0, 0}));
    QVERIFY(panes.view(0)->highlights(EditorTextView::findHighlightKind).isEmpty());

    // Without a column a count request gets no answer, so the total stays at 1. A find query
    // without one reaches every pane instead.
    QVariantMap withoutColumn = request;
    withoutColumn.remove(u"column"_s);
    CommandBus::shared().post(FindNotifications::requestFindMatchCount, nullptr, withoutColumn);
    QCOMPARE(counts.received.size(), 1);

    // An unclosed group is not a valid pattern, yet the request is still answered, with 0, and
    // without a beep.
    QVariantMap invalid = request;
    invalid.insert(u"query"_s, u"("_s);
    invalid.insert(u"regex"_s, true);
    CommandBus::shared().post(FindNotifications::requestFindMatchCount, nullptr, invalid);
    QCOMPARE(counts.received.size(), 2);
    QCOMPARE(counts.received[1].value(u"count"_s).toLongLong(), 0);
    QCOMPARE(beeps, 0);
}

// Shown marks follow a change of the query or an option as soon as the bar counts
// again: they never show matches of options no longer set.
void TestFindRequests::highlightsFollowTheQueryAndOptions()
{
    Panes panes({u"one One ONE two one"_s});
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"single"_s);
    bar.setQuery(u"one"_s);
    // The count is not there as soon as the query is set, so QTRY_COMPARE keeps the event loop
    // running until it arrives or time runs out. "one" matches at 0, 4, 8 and 16 while case is
    // ignored.
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(4));
    // Counting alone highlights nothing.
    QVERIFY(panes.marks().isEmpty());

    bar.post(Direction::next);
    QCOMPARE(panes.marks().size(), 4);
    QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 3}));

    // Only the lower-case words at 0 and 16 still match. A Mark holds start and end, so the last
    // is {16, 19}, and its flag is true just for the match that is selected.
    bar.setCaseSensitive(true);
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(2));
    QCOMPARE(panes.marks(),
             (QList<FindHighlights::Mark>{FindHighlights::Mark{0, 3, true}, FindHighlights::Mark{16, 19, false}}));
    QCOMPARE(panes.view()->highlights(EditorTextView::findHighlightKind).size(), 2);
    // The selection stays where the step put it.
    QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 3}));

    // "on" occurs only inside "one", so with whole words required nothing matches. Waiting for 0
    // cannot be satisfied by the earlier count of 2.
    bar.setWholeWord(true);
    bar.setQuery(u"on"_s);
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(0));
    QVERIFY(panes.marks().isEmpty());
    QVERIFY(panes.view()->highlights(EditorTextView::findHighlightKind).isEmpty());

    // Gone until the next step: a count does not bring them back.
    bar.setQuery(u"one"_s);
    // Case and whole word are both still on, which gives 2 again rather than 4.
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(2));
    QVERIFY(panes.marks().isEmpty());

    // A query that does not compile removes them as well.
    bar.post(Direction::next);
    QCOMPARE(panes.marks().size(), 2);
    bar.setUseRegex(true);
    bar.setQuery(u"(one"_s);
    // Waits for the pending request to finish instead of for a certain count, then checks that the
    // two marks from the step are gone.
    QTRY_VERIFY(!bar.isCountRequestPending());
    QVERIFY(panes.marks().isEmpty());
    QCOMPARE(beeps, 0);
}

// The .moc file included after the namespace is needed because the Q_OBJECT class is declared in a
// source file, not a header; Qt Test finds the slots through the meta-object code in it.
QUILLMERE_TEST_MAIN(TestFindRequests)
} // namespace tst_findrequests
#include "tst_findrequests.moc"
