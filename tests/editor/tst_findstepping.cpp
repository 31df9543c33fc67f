/*
 * Checks stepping through matches in an editor pane: where the selection lands, when a beep sounds
 * and which matches are highlighted. Most tests build a Panes window over a literal text, send
 * FindRequest values through panes.find(), then compare the view's selection, text and highlights
 * and the beeps counter that the class inherits. A TextRange is a start and a length in UTF-16
 * units, with CR LF counted as two. Two lists matter for highlighting: panes.marks() holds the
 * matches of the whole text, while the view's highlights cover those in sight.
 */
#include "testregistry.h"
#include "findreplacefixture.h"

namespace tst_findstepping {

using namespace findreplacefixture;

// Stepping from match to match, the beeps of a query that finds nothing, and the
// highlights of the matches.
class TestFindStepping : public FindReplaceTest {
    Q_OBJECT
private slots:
    // Qt Test finds this slot and init() by name. The qualified call reaches the base class
    // version; without the qualifier the slot would call itself.
    void initTestCase() { FindReplaceTest::initTestCase(); }
    // Qt Test runs this before each test function and before each data row, so the rows of one
    // table do not share per-test state.
    void init() { FindReplaceTest::init(); }

    void stepping_data();
    void stepping();
    void emptyMatchesAreSteppedOver_data();
    void emptyMatchesAreSteppedOver();
    void invalidExpressionBeepsAndChangesNothing_data();
    void invalidExpressionBeepsAndChangesNothing();
    void noMatchBeepsAndKeepsTheSelection();
    void highlightsMarkTheCurrentMatch();
    void highlightsInSightFollowTheView();
    void highlightsClearedElsewhereAreForgotten();
    void stepMovesFocusIntoTheText();
};

// --- Stepping --------------------------------------------------------------------------------

void TestFindStepping::stepping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<TextRange>("expected");

    // The words start at 0, 4, 8, 12 and 16 and the text ends at 19, so "two" is found at 4 and 12
    // and "one" at 0, 8 and 16.
    const QString text = u"one two one two one"_s;
    QTest::newRow("next from the start") << text << u"two"_s << TextRange{0, 0} << Direction::next << TextRange{4, 3};
    QTest::newRow("next after a match") << text << u"two"_s << TextRange{4, 3} << Direction::next << TextRange{12, 3};
    // The caret is at the very end with no "two" after it, so the search starts again at the top
    // and finds the one at 4.
    QTest::newRow("next wraps around") << text << u"two"_s << TextRange{19, 0} << Direction::next << TextRange{4, 3};
    // The caret at 1 is past the start of the first "one", so that match no longer counts as ahead
    // and the one at 8 is next.
    QTest::newRow("next from inside a match")
        << text << u"one"_s << TextRange{1, 0} << Direction::next << TextRange{8, 3};
    QTest::newRow("previous") << text << u"one"_s << TextRange{16, 3} << Direction::previous << TextRange{8, 3};
    QTest::newRow("previous wraps around")
        << text << u"two"_s << TextRange{0, 0} << Direction::previous << TextRange{12, 3};
    // Both bytes of a CR LF break count: a is at 0, the breaks are at 1 and 4, and the two b's are
    // at 3 and 6. Counting a break as one would give 2 and 4.
    QTest::newRow("CR LF offsets") << u"a\r\nb\r\nb"_s << u"b"_s << TextRange{3, 1} << Direction::next
                                   << TextRange{6, 1};
}

void TestFindStepping::stepping()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(TextRange, selection);
    QFETCH(Direction, direction);
    QFETCH(TextRange, expected);

    Panes panes({text});
    EditorTextView* view = panes.view();
    view->setSelectedRange(selection);
    // After the query come the replacement, a flag left off here, whole word, regular expression
    // and the direction.
    panes.find().find(FindRequest{query, {}, false, false, false, direction});
    QCOMPARE(view->selectedRange(), expected);
    QCOMPARE(view->documentText(), text);
    QCOMPARE(beeps, 0);
}

void TestFindStepping::emptyMatchesAreSteppedOver_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QList<qsizetype>>("caretPositions");

    // Line starts are at 0, 3 and 6. The caret begins at 0, which is itself a match, so the first
    // step must already move on to 3; after 6 it wraps to 0.
    QTest::newRow("line starts forwards") << u"ab\ncd\nef"_s << u"(?m)^"_s << true << QList<qsizetype>{3, 6, 0, 3};
    QTest::newRow("line starts backwards") << u"ab\ncd\nef"_s << u"(?m)^"_s << false << QList<qsizetype>{6, 3, 0, 6};
    // x* matches nothing before a, before b and at the end, so the stops are 0, 1 and 2, the end
    // of the text included.
    QTest::newRow("empty star") << u"ab"_s << u"x*"_s << true << QList<qsizetype>{1, 2, 0, 1};
    // The ends of the two lines are at 1, before the break, and at 3, the end of the text. The
    // caret starts at 0, which is no match.
    QTest::newRow("line ends") << u"a\nb"_s << u"(?m)$"_s << true << QList<qsizetype>{1, 3, 1};
}

void TestFindStepping::emptyMatchesAreSteppedOver()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, forward);
    QFETCH(QList<qsizetype>, caretPositions);

    Panes panes({text});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{0, 0});
    // Each step starts from the caret the previous one left, so the list is one continuous run.
    // Accepting an empty match at the caret itself would leave the selection in place for good.
    for (const qsizetype caret : caretPositions) {
        const Direction direction = forward ? Direction::next : Direction::previous;
        panes.find().find(FindRequest{pattern, {}, false, false, true, direction});
        QCOMPARE(view->selectedRange(), (TextRange{caret, 0}));
    }
    QCOMPARE(beeps, 0);
}

void TestFindStepping::invalidExpressionBeepsAndChangesNothing_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWord");

    for (const Direction direction :
         {Direction::next, Direction::previous, Direction::replace, Direction::replaceAll}) {
        const QString name = FindNotifications::directionName(direction);
        QTest::addRow("%s, open group", qPrintable(name)) << direction << u"(one"_s << false;
        // PCRE accepts a verb such as (*UCP) only at the very start of a pattern. The expression
        // is valid alone and stops being so once the whole word option puts something in front of
        // it.
        QTest::addRow("%s, verb broken by whole word", qPrintable(name)) << direction << u"(*UCP)one"_s << true;
    }
}

void TestFindStepping::invalidExpressionBeepsAndChangesNothing()
{
    QFETCH(Direction, direction);
    QFETCH(QString, query);
    QFETCH(bool, wholeWord);

    Panes panes({u"one two one"_s});
    EditorTextView* view = panes.view();
    // A valid search first, so that there is a selection and two highlights that the failing
    // request could wrongly clear.
    panes.find().find(FindRequest{u"one"_s});
    const TextRange selection = view->selectedRange();
    QCOMPARE(view->highlights(EditorTextView::findHighlightKind).size(), 2);

    const FindRequest request{query, u"x"_s, false, wholeWord, true, direction};
    QCOMPARE(panes.find().find(request), qsizetype(0));
    QCOMPARE(beeps, 1);
    QCOMPARE(view->documentText(), u"one two one"_s);
    QCOMPARE(view->selectedRange(), selection);
    QCOMPARE(view->highlights(EditorTextView::findHighlightKind).size(), 2);
    // Counting with a broken expression gives zero as well, like the result of find() above.
    QCOMPARE(panes.find().countMatches(request), qsizetype(0));
}

void TestFindStepping::noMatchBeepsAndKeepsTheSelection()
{
    Panes panes({u"one two"_s});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{1, 2});
    // Three directions give the three beeps compared below. Replace is among them, so the text
    // check shows that no "3" was inserted.
    for (const Direction direction : {Direction::next, Direction::previous, Direction::replace}) {
        panes.find().find(FindRequest{u"three"_s, u"3"_s, false, false, false, direction});
        QCOMPARE(view->selectedRange(), (TextRange{1, 2}));
    }
    QCOMPARE(beeps, 3);
    QCOMPARE(view->documentText(), u"one two"_s);
}

void TestFindStepping::highlightsMarkTheCurrentMatch()
{
    Panes panes({u"an apple and an ant"_s});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{0, 0});
    // Whole word is on: "an" at 0 and 13 match, while the "an" inside "and" at 9 and "ant" at 16
    // do not, hence two highlights.
    panes.find().find(FindRequest{u"an"_s, {}, false, true, false, Direction::next});
    QCOMPARE(view->selectedRange(), (TextRange{0, 2}));

    const QList<QTextEdit::ExtraSelection> highlights = view->highlights(EditorTextView::findHighlightKind);
    QCOMPARE(highlights.size(), 2);
    QCOMPARE(highlights[0].cursor.selectionStart(), 0);
    QCOMPARE(highlights[0].cursor.selectionEnd(), 2);
    QCOMPARE(highlights[0].format.background().color(), FindHighlights::currentMatchColor());
    QCOMPARE(highlights[1].cursor.selectionStart(), 13);
    QCOMPARE(highlights[1].format.background().color(), FindHighlights::otherMatchColor());
    // QCOMPARE compares floats with a tolerance, which is needed because QColor stores alpha as an
    // integer and 0.95 does not come back exactly.
    QCOMPARE(FindHighlights::currentMatchColor().alphaF(), 0.95f);
    QCOMPARE(FindHighlights::otherMatchColor().alphaF(), 0.55f);
}

void TestFindStepping::highlightsInSightFollowTheView()
{
    Panes panes({u"word\n"_s.repeated(3000)});
    EditorTextView* view = panes.view();
    // The window has to be on screen first, as what is in sight depends on the laid out viewport.
    QVERIFY(QTest::qWaitForWindowExposed(&panes.window));
    view->setSelectedRange(TextRange{0, 0});
    panes.find().find(FindRequest{u"word"_s});
    // Every line has a mark, written as start, end and whether it is the current match, although
    // few lines fit in the window.
    QCOMPARE(panes.marks().size(), 3000);
    QCOMPARE(panes.marks().first(), (FindHighlights::Mark{0, 4, true}));
    const QList<QTextEdit::ExtraSelection> top = view->highlights(EditorTextView::findHighlightKind);
    QVERIFY(!top.isEmpty());
    QVERIFY(top.size() < 3000);
    QCOMPARE(top.first().cursor.selectionStart(), 0);

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const QList<QTextEdit::ExtraSelection> bottom = view->highlights(EditorTextView::findHighlightKind);
    QVERIFY(!bottom.isEmpty());
    QVERIFY(bottom.size() < 3000);
    // Each line takes five characters with its break, so the last word starts at 14995. It has the
    // other colour because scrolling does not change the current match, which is still the first.
    QCOMPARE(bottom.last().cursor.selectionStart(), 2999 * 5);
    QCOMPARE(bottom.last().format.background().color(), FindHighlights::otherMatchColor());

    // An edit moves the marks after it and drops the one it touches.
    QVERIFY(view->replaceCharacters(TextRange{0, 0}, u"x"_s));
    // After the insertion the second mark covers 6 to 10, so this edit at 7 falls inside it and
    // removes it. The lengths are equal, so the third mark stays at 11 to 15 and becomes marks[1].
    QVERIFY(view->replaceCharacters(TextRange{7, 1}, u"W"_s));
    const QList<FindHighlights::Mark>& marks = panes.marks();
    QCOMPARE(marks.size(), 2999);
    QCOMPARE(marks[0], (FindHighlights::Mark{1, 5, true}));
    QCOMPARE(marks[1], (FindHighlights::Mark{11, 15, false}));
}

void TestFindStepping::highlightsClearedElsewhereAreForgotten()
{
    Panes panes({u"word\n"_s.repeated(3000)});
    EditorTextView* view = panes.view();
    QVERIFY(QTest::qWaitForWindowExposed(&panes.window));
    panes.find().find(FindRequest{u"word"_s});
    QVERIFY(!view->highlights(EditorTextView::findHighlightKind).isEmpty());

    view->clearHighlights(EditorTextView::findHighlightKind);
    // Scrolling is what brings other matches into sight, so marks that were still remembered would
    // show up again here.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
    QVERIFY(panes.marks().isEmpty());

    // The clear command forgets all of them, also those out of sight.
    panes.find().find(FindRequest{u"word"_s});
    QCOMPARE(panes.marks().size(), 3000);
    // The command has no target object; the column value names the pane, as the bar's does in the
    // next test.
    CommandBus::shared().post(FindNotifications::clearFindHighlights, nullptr, {{u"column"_s, u"single"_s}});
    QVERIFY(panes.marks().isEmpty());
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
    view->verticalScrollBar()->setValue(0);
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
}

void TestFindStepping::stepMovesFocusIntoTheText()
{
    Panes panes({u"find me"_s});
    auto* field = new QWidget(&panes.window);
    field->setFocusPolicy(Qt::StrongFocus);
    panes.window.layout()->addWidget(field);
    QApplication::setActiveWindow(&panes.window);
    // QApplication::focusWidget() reports focus in the active window, so the checks below need
    // this window to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&panes.window));
    field->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);

    FindPaneState state;
    state.query = u"me"_s;
    state.visible = true;
    // The bar keeps no link to the pane: it gets the state and the name "single", and the step
    // must still reach the text view. The state is declared first and so outlives the bar.
    FindReplaceBarModel bar(&state, u"single"_s);
    bar.post(Direction::next);
    QCOMPARE(panes.view()->selectedRange(), (TextRange{5, 2}));
    QCOMPARE(QApplication::focusWidget(), panes.view());
}

QUILLMERE_TEST_MAIN(TestFindStepping)
} // namespace tst_findstepping
#include "tst_findstepping.moc"
