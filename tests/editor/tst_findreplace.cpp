/*
 * Exercises find and replace through Qt Test: counting matches, replacing, stepping, highlighting,
 * the commands sent between bar and panes, and the state of the bar itself. Cases that need an
 * editor build a window of real panes and either call a pane's find controller directly or post
 * commands on the shared CommandBus, then check text, selection, marks and document content. Bar
 * and pane are tied together by a column name, or by an editor object, that travels with those
 * commands. The bus and the beep counter are shared by the whole process, so panes, bars and
 * recorders live in local variables and the counter is reset before a test runs. Steps take effect
 * before post() returns, while count requests typed into the bar come after a delay and are
 * awaited with the QTRY macros.
 */
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/findengine.h"
#include "editor/findhighlights.h"
#include "editor/findnotifications.h"
#include "editor/findpanestate.h"
#include "editor/findreplacebarmodel.h"
#include "editor/findrequest.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_findreplace {

using namespace Qt::StringLiterals;

namespace {

using Direction = FindRequest::Direction;

// The beeps of every pane's find controller since the test function began.
int beeps = 0;

// Every document of a Panes window gets this fixed time, so no result depends on the clock.
constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, loadedAt);
}

// A window with one editor pane per column tag ("single" stands for no tag).
struct Panes {
    // The number of panes follows the columns, not the contents, so a test with two panes has to
    // name two columns even if both are "single".
    explicit Panes(const QStringList& contents, const QStringList& columns = {u"single"_s})
    {
        // The fixed height matters to the highlight tests: 3000 lines must not fit into the
        // viewport, or "in sight" and "all" would be the same set.
        window.resize(800, 480);
        auto* layout = new QVBoxLayout(&window);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // value() gives an empty string where the contents list is shorter than the column
            // list, while an index past the end would assert.
            documents.append(makeDocument(contents.value(i)));
            // The window is the pane's parent and deletes it, so the pointers kept in the panes
            // list own nothing and are valid as long as the window is.
            auto* pane = new TextEditView(documents.last(), nullptr, &window);
            // The lambda captures nothing, which is why the counter is a global: beeps of several
            // panes add up in one place, and no test makes a sound.
            pane->coordinator()->findController().setBeep([] { ++beeps; });
            // A pane that gets no tag still answers to the column name "single", as the tests that
            // post commands for that column rely on.
            if (columns[i] != u"single"_s)
                pane->setSplitColumnTag(columns[i]);
            layout->addWidget(pane);
            panes.append(pane);
        }
        window.show();
    }
    EditorTextView* view(qsizetype i = 0) const { return panes[i]->textView(); }
    FindController& find(qsizetype i = 0) const { return panes[i]->coordinator()->findController(); }
    // These are the marks of the whole text, whereas the view's highlights() holds just those in
    // sight. The reference is to the live list, so it shows later edits and clears without being
    // fetched again.
    const QList<FindHighlights::Mark>& marks(qsizetype i = 0) const { return find(i).highlights()->marks(); }

    QWidget window;
    QList<std::shared_ptr<MarkdownDocument>> documents;
    QList<TextEditView*> panes;
};

// The notifications of one name, as posted.
struct Recorder {
    // The callback captures this, so a recorder must stay at the address where it was built for as
    // long as it observes. Just the userInfo of a notification is kept; a test that needs the
    // sending object observes the bus itself.
    explicit Recorder(const QString& name)
    {
        context = std::make_unique<QObject>();
        CommandBus::shared().observe(name, context.get(), [this](const CommandNotification& notification) {
            received.append(notification.userInfo);
        });
    }
    std::unique_ptr<QObject> context;
    QList<QVariantMap> received;
};

// Builds the complete userInfo of a find command. Case and whole word are fixed to false here, so
// a test that needs them set, missing or of a wrong type changes the map afterwards or writes its
// own.
QVariantMap query(const QString& column, const QString& text, const QString& direction, const QString& replacement = {},
                  bool regex = false)
{
    return {{u"column"_s, column},   {u"query"_s, text},  {u"replacement"_s, replacement}, {u"caseSensitive"_s, false},
            {u"wholeWord"_s, false}, {u"regex"_s, regex}, {u"direction"_s, direction}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like another plus
// "_data" is not a test: it fills the table first, and its partner then runs once per row, with
// init() called before each of those runs.
class TestFindReplace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void countMatches_data();
    void countMatches();
    void matchCountText_data();
    void matchCountText();

    void replaceAll_data();
    void replaceAll();
    void replaceAllIsOneUndoStep_data();
    void replaceAllIsOneUndoStep();
    void replaceAllWithoutMatchesOnlyClearsHighlights();
    void replaceAllLeavesTheCaretWhereEachEditWould_data();
    void replaceAllLeavesTheCaretWhereEachEditWould();
    void replaceSteps();
    void replaceCaretFollowsTheExpandedText_data();
    void replaceCaretFollowsTheExpandedText();
    void replaceNeedsTheSelectionToBeAMatchInPlace();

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

    void stepRequestFromUserInfo_data();
    void stepRequestFromUserInfo();
    void queryReachesOnlyItsColumn();
    void queryWithoutColumnReachesEveryPane();
    void queryNamingItsEditorReachesOnlyThatPane();
    void malformedQueriesAreIgnored_data();
    void malformedQueriesAreIgnored();
    void countRequestAnswersWithoutSelecting();
    void highlightsFollowTheQueryAndOptions();

    void barDebouncesCountRequests();
    void barEmptyQueryRequestsNothing();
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

// Runs once before the first test. The language has to be set before any bar text is compared,
// since the expected strings such as "12 Treffer" are German.
void TestFindReplace::initTestCase()
{
    TestEnvironment::isolate();
    // The bar's literal texts in the language they are written in.
    L10n::setOverrideLanguage(AppLanguage::de);
    // TextRange is used as a column type in stepping_data(), and test data columns pass through
    // Qt's meta type system.
    qRegisterMetaType<TextRange>();
}

// Runs before every row of a data-driven test too, so a beep in one row cannot spoil the count
// expected in the next.
void TestFindReplace::init()
{
    beeps = 0;
}

// --- Expressions and counts ------------------------------------------------------------------

void TestFindReplace::countMatches_data()
{
    // The three flags stand in the order of FindRequest's fields: case sensitive, whole word,
    // regex.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<qsizetype>("count");

    // One text serves four rows. Ignoring case finds 4, the one inside "hellos" included; matching
    // case finds "hello" and the start of "hellos", so 2; whole word drops "hellos" and leaves 3;
    // "Hello" with both options leaves 1.
    const QString hello = u"hello Hello HELLO hellos"_s;
    QTest::newRow("case ignored") << hello << u"hello"_s << false << false << false << qsizetype(4);
    QTest::newRow("case sensitive") << hello << u"hello"_s << true << false << false << qsizetype(2);
    QTest::newRow("whole word") << hello << u"hello"_s << false << true << false << qsizetype(3);
    QTest::newRow("whole word and case") << hello << u"Hello"_s << true << true << false << qsizetype(1);
    // The word boundaries have to enclose the alternation as a group. Put merely at its two ends,
    // they would read as "cat at a word start, or dog at a word end", and "category" and "hotdog"
    // would raise the count from 2 to 4.
    QTest::newRow("whole word around every alternative")
        << u"category dog cat hotdog"_s << u"cat|dog"_s << false << true << true << qsizetype(2);
    QTest::newRow("not inside a longer word")
        << u"cat concat cats"_s << u"cat"_s << false << true << false << qsizetype(1);
    QTest::newRow("literal dot") << u"a.c abc"_s << u"a.c"_s << false << false << false << qsizetype(1);
    QTest::newRow("regex dot") << u"a.c abc"_s << u"a.c"_s << false << false << true << qsizetype(2);
    QTest::newRow("regex class") << u"a1 b22 c333"_s << u"\\d+"_s << false << false << true << qsizetype(3);
    // An expression that does not compile counts as 0 matches instead of raising an error. The
    // next row shows that the same query is fine as literal text and is found three times.
    QTest::newRow("invalid regex") << u"((("_s << u"("_s << false << false << true << qsizetype(0);
    QTest::newRow("literal parenthesis") << u"((("_s << u"("_s << false << false << false << qsizetype(3);
    // An empty pattern would match at all four positions of "abc", so the count of 0 shows that an
    // empty query is not run as an expression.
    QTest::newRow("empty query") << u"abc"_s << u""_s << false << false << false << qsizetype(0);
    QTest::newRow("umlaut case") << u"Über über ÜBER"_s << u"über"_s << false << false << false << qsizetype(3);
    QTest::newRow("umlaut word") << u"Straße Straßenbahn"_s << u"Straße"_s << false << true << false << qsizetype(1);
    // The byte order mark is not taken as the start of the text: "^" holds right behind it. The
    // expression is not multiline, so the second heading does not count and the result is 1.
    QTest::newRow("text start after a byte order mark")
        << u"\uFEFF# Title\n# Two"_s << u"^# "_s << false << false << true << qsizetype(1);
    // The first "b" is followed by CR and the second ends the text. If the dot accepted CR, the
    // first one would match and later replacements could swallow half of a line break.
    QTest::newRow("dot stops at CR") << u"ab\r\nab"_s << u"b."_s << false << false << true << qsizetype(0);
    QTest::newRow("twelve") << u"x "_s.repeated(12) << u"x"_s << false << false << false << qsizetype(12);
}

void TestFindReplace::countMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(qsizetype, count);

    // The empty braces are the replacement text, which plays no part in counting. The direction is
    // left at its default.
    QCOMPARE(FindEngine::countMatches(text, FindRequest{query, {}, caseSensitive, wholeWord, regex}), count);
}

void TestFindReplace::matchCountText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");

    // A count of -1 stands for "no count yet" and becomes an empty optional in the test. Zero
    // gives no text either, so the bar shows nothing in both cases.
    QTest::newRow("none") << qint64(-1) << false << QString();
    QTest::newRow("zero") << qint64(0) << false << QString();
    QTest::newRow("one") << qint64(1) << true << u"1 Treffer"_s;
    QTest::newRow("two") << qint64(2) << true << u"2 Treffer"_s;
    QTest::newRow("twelve") << qint64(12) << true << u"12 Treffer"_s;
    // Digits are not grouped: 12345 appears without a thousands separator.
    QTest::newRow("thousands") << qint64(12345) << true << u"12345 Treffer"_s;
}

void TestFindReplace::matchCountText()
{
    QFETCH(qint64, count);
    QFETCH(bool, shown);
    QFETCH(QString, text);

    const std::optional<QString> shownText =
        FindReplaceBarModel::matchCountText(count < 0 ? std::nullopt : std::optional<qint64>(count));
    QCOMPARE(shownText.has_value(), shown);
    // Without a text there is nothing to compare, and dereferencing the empty optional would be
    // undefined.
    if (shown)
        QCOMPARE(*shownText, text);
}

// --- Replacing -------------------------------------------------------------------------------

void TestFindReplace::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("expected");

    QTest::newRow("literal") << u"cat and cat"_s << u"cat"_s << u"dog"_s << false << false << false << u"dog and dog"_s;
    QTest::newRow("every case") << u"Cat cat CAT"_s << u"cat"_s << u"dog"_s << false << false << false
                                << u"dog dog dog"_s;
    QTest::newRow("case sensitive") << u"Cat cat CAT"_s << u"cat"_s << u"dog"_s << true << false << false
                                    << u"Cat dog CAT"_s;
    QTest::newRow("whole word") << u"cat concat cats cat"_s << u"cat"_s << u"dog"_s << false << true << false
                                << u"dog concat cats dog"_s;
    // Each match expands the template with its own groups: "ada@home" has $1 = "ada" and $2 =
    // "home" and becomes "home: ada", then "bob@work" becomes "work: bob".
    QTest::newRow("group in regex mode") << u"ada@home bob@work"_s << u"(\\w+)@(\\w+)"_s << u"$2: $1"_s << false
                                         << false << true << u"home: ada work: bob"_s;
    // Templates belong to regex mode. In a literal search "$1" is inserted as it stands, and the
    // next two rows show the same two characters as a group reference and, with a backslash before
    // the dollar, as plain text again.
    QTest::newRow("dollar one literal without regex")
        << u"a-b"_s << u"-"_s << u"$1"_s << false << false << false << u"a$1b"_s;
    QTest::newRow("dollar one in regex mode")
        << u"a-b"_s << u"(-)"_s << u"[$1]"_s << false << false << true << u"a[-]b"_s;
    QTest::newRow("escaped dollar") << u"a-b"_s << u"(-)"_s << u"\\$1"_s << false << false << true << u"a$1b"_s;
    QTest::newRow("whole match") << u"x1 y2"_s << u"\\d"_s << u"<$0>"_s << false << false << true << u"x<1> y<2>"_s;
    // The expression has one group, so "$12" is read as group 1 followed by the digit 2: "a"
    // becomes "a2" and the "b" after it stays, giving "a2b".
    QTest::newRow("group beyond the expression")
        << u"ab"_s << u"(a)"_s << u"$12"_s << false << false << true << u"a2b"_s;
    // "x*" matches nothing at the four positions 0, 1, 2 and 3 of "abc", the end included, so four
    // dashes go in and no character is lost.
    QTest::newRow("empty matches") << u"abc"_s << u"x*"_s << u"-"_s << false << false << true << u"-a-b-c-"_s;
    QTest::newRow("deletion") << u"a, b, c"_s << u", "_s << u""_s << false << false << false << u"abc"_s;
    QTest::newRow("CR LF kept") << u"one\r\ntwo\r\none\r\n"_s << u"one"_s << u"1"_s << false << false << false
                                << u"1\r\ntwo\r\n1\r\n"_s;
    // Each line keeps its own kind of break. A replacement that wrote the text back with one
    // uniform line end would change lines the user did not touch.
    QTest::newRow("mixed line breaks kept") << u"a one\r\nb one\nc one\rd one\n"_s << u"one"_s << u"1"_s << false
                                            << false << false << u"a 1\r\nb 1\nc 1\rd 1\n"_s;
    // The greedy ".*" ends before CR, so "ab" turns into "X" and the CR LF behind it remains.
    QTest::newRow("dot stays on its line")
        << u"ab\r\nac\r\n"_s << u"a.*"_s << u"X"_s << false << false << true << u"X\r\nX\r\n"_s;
    // The text inserted at "^" lands behind the byte order mark, which stays the first character.
    QTest::newRow("start of a text with a byte order mark")
        << u"\uFEFFone\ntwo"_s << u"^"_s << u"# "_s << false << false << true << u"\uFEFF# one\ntwo"_s;
    QTest::newRow("line starts after a byte order mark")
        << u"\uFEFFone\r\ntwo"_s << u"(?m)^(\\S)"_s << u"- $1"_s << false << false << true << u"\uFEFF- one\r\n- two"_s;
    // Each emoji takes two UTF-16 units, so "a" sits at offset 2, not 1. Offsets counted in
    // visible characters would cut a pair in half.
    QTest::newRow("surrogate pairs") << u"😀a😀"_s << u"a"_s << u"🙂"_s << false << false << false << u"😀🙂😀"_s;
}

void TestFindReplace::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, expected);

    Panes panes({text});
    const FindRequest request{query, replacement, caseSensitive, wholeWord, regex, Direction::replaceAll};
    // Replace All returns the number of matches left in the new text, not the number replaced.
    // With "x*" on "abc" four places are replaced, yet the result "-a-b-c-" again has an empty
    // match at each of its eight positions.
    const qsizetype remaining = panes.find().find(request);
    QCOMPARE(panes.view()->documentText(), expected);
    QCOMPARE(remaining, FindEngine::countMatches(expected, request));
    // The document model has to follow the view within the same call, with no event loop in
    // between.
    QCOMPARE(panes.documents[0]->content(), expected);
    // Replacing is quiet when it succeeds; the beep is kept for searches that fail.
    QCOMPARE(beeps, 0);
}

void TestFindReplace::replaceAllIsOneUndoStep_data()
{
    // The rows differ in what a single undo step has to bring back: plain lines, CR LF, mixed
    // breaks, lines joined because their breaks were removed, and 500 replacements at once.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");

    QTest::newRow("lines") << u"alpha beta\nbeta gamma\n\nbeta\n"_s << u"beta"_s << u"BETA"_s << false;
    QTest::newRow("CR LF") << u"x = 1\r\ny = 2\r\nx = 3\r\n"_s << u"x"_s << u"zz"_s << false;
    QTest::newRow("template") << u"k1=v1\nk2=v2\n"_s << u"(\\w+)=(\\w+)"_s << u"$2=$1"_s << true;
    QTest::newRow("mixed line breaks") << u"x = 1\r\ny = 2\nx = 3\r\nz\n"_s << u"x"_s << u"zz"_s << false;
    // Removing the line ends turns "a\nb\nc" into "a b c", so undo has to split one line into
    // three again.
    QTest::newRow("line ends removed") << u"a\nb\nc"_s << u"\\n"_s << u" "_s << true;
    QTest::newRow("many") << u"word "_s.repeated(500) << u"word"_s << u"w"_s << false;
}

void TestFindReplace::replaceAllIsOneUndoStep()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);

    Panes panes({text});
    EditorTextView* view = panes.view();
    // A freshly loaded text must have nothing to undo; otherwise the check after the single undo
    // below would say nothing about the replacement.
    QVERIFY(!view->document()->isUndoAvailable());
    panes.find().find(FindRequest{query, replacement, false, false, regex, Direction::replaceAll});
    const QString replaced = view->documentText();
    // If nothing had been replaced, the undo checks below would compare the text with itself and
    // prove nothing.
    QVERIFY(replaced != text);
    QCOMPARE(panes.documents[0]->content(), replaced);

    // One undo restores the exact text, and nothing is left to undo.
    view->undo();
    QCOMPARE(view->documentText(), text);
    QCOMPARE(panes.documents[0]->content(), text);
    QVERIFY(!view->document()->isUndoAvailable());
    // Redo has to be one step as well: afterwards the replaced text is back and nothing is left to
    // redo.
    view->redo();
    QCOMPARE(view->documentText(), replaced);
    QVERIFY(!view->document()->isRedoAvailable());
}

void TestFindReplace::replaceAllLeavesTheCaretWhereEachEditWould_data()
{
    // Anchor and position are kept as two columns so that a row can describe a selection as well
    // as a plain caret, where both are equal.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    // Matches close together (joined into one edit of the widget) and far apart.
    const QString text = u"aa x aa x aa"_s + QString(600, u'.') + u"aa\nline aa"_s;
    // In this text the matches begin at 0, 5, 10, 612 and 620, and its length is 622. The first
    // three are close together, the next is about 600 characters away.
    QTest::newRow("at the very start, where a match begins") << text << u"aa"_s << u"bbb"_s << 0 << 0;
    // The caret at 3 lies behind the first match, which grows from 2 to 3 characters, so it ends
    // at 4. Matches after it do not matter.
    QTest::newRow("between two close matches") << text << u"aa"_s << u"bbb"_s << 3 << 3;
    QTest::newRow("at the start of a match") << text << u"aa"_s << u"bbb"_s << 5 << 5;
    QTest::newRow("inside a match") << text << u"aa"_s << u"b"_s << 6 << 6;
    QTest::newRow("at the end of a match") << text << u"aa"_s << u"bbb"_s << 7 << 7;
    // Both ends lie inside matches that are deleted. The end goes from 11 to 10, then to 8 and 6
    // as the earlier matches vanish, and the anchor falls from 1 to 0, leaving a selection from 0
    // to 6.
    QTest::newRow("a selection over two matches") << text << u"aa"_s << u""_s << 1 << 11;
    QTest::newRow("between far matches") << text << u"aa"_s << u"bbb"_s << 300 << 300;
    QTest::newRow("after every match") << text << u"aa"_s << u"bbb"_s << int(text.size()) << int(text.size());
}

// Replace All makes few edits of the text widget, yet the caret and the selection end
// where the replacements made one by one (as QTextDocument moves cursors) leave them.
void TestFindReplace::replaceAllLeavesTheCaretWhereEachEditWould()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(int, anchor);
    QFETCH(int, position);

    // The expected values are not written down but produced by Qt: a plain QTextDocument gets the
    // replacements one at a time and moves the cursor "expected" along with them.
    QTextDocument reference;
    reference.setPlainText(text);
    QTextCursor expected(&reference);
    expected.setPosition(anchor);
    expected.setPosition(position, QTextCursor::KeepAnchor);
    const QList<TextRange> matches = FindEngine::matchRanges(text, FindEngine::expression(FindRequest{query}));
    // Going from the last match to the first keeps the offsets of those still to come valid, since
    // an edit moves only the text behind it.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        // The edit uses a cursor of its own. Editing through "expected" would set its position
        // instead of letting the document carry it.
        QTextCursor edit(&reference);
        edit.setPosition(int(match->location));
        edit.setPosition(int(match->location + match->length), QTextCursor::KeepAnchor);
        edit.insertText(replacement);
    }

    Panes panes({text});
    QTextCursor caret = panes.view()->textCursor();
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    panes.view()->setTextCursor(caret);
    panes.find().find(FindRequest{query, replacement, false, false, false, Direction::replaceAll});
    QCOMPARE(panes.view()->documentText(), reference.toPlainText());
    // Anchor and position are compared one by one, because equal start and end would hide a
    // selection whose direction had been turned round.
    QCOMPARE(panes.view()->textCursor().anchor(), expected.anchor());
    QCOMPARE(panes.view()->textCursor().position(), expected.position());
}

// The first search leaves two highlights, so their disappearance is caused by the Replace All that
// finds nothing. It makes no undo step and does not beep, unlike Next, Previous and Replace, which
// beep when they find no match.
void TestFindReplace::replaceAllWithoutMatchesOnlyClearsHighlights()
{
    Panes panes({u"one two one"_s});
    EditorTextView* view = panes.view();
    panes.find().find(FindRequest{u"one"_s});
    QCOMPARE(view->highlights(EditorTextView::findHighlightKind).size(), 2);

    panes.find().find(FindRequest{u"three"_s, u"3"_s, false, false, false, Direction::replaceAll});
    QCOMPARE(view->documentText(), u"one two one"_s);
    QVERIFY(!view->document()->isUndoAvailable());
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
    QCOMPARE(beeps, 0);
}

void TestFindReplace::replaceSteps()
{
    Panes panes({u"cat cat cat"_s});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{0, 0});
    // The very same request is sent three times. What it does depends on the selection it meets:
    // on a match it replaces, otherwise it moves to the next match.
    const auto replace = [&panes] {
        panes.find().find(FindRequest{u"cat"_s, u"lion"_s, false, false, false, Direction::replace});
    };

    replace(); // nothing selected: selects the first match, replaces nothing
    QCOMPARE(view->documentText(), u"cat cat cat"_s);
    QCOMPARE(view->selectedRange(), (TextRange{0, 3}));

    replace(); // replaces it; the caret stands after the new text
    QCOMPARE(view->documentText(), u"lion cat cat"_s);
    // "lion" takes the place of the three letters at 0, so the caret stands at 4 with nothing
    // selected. That empty selection is why the next call selects instead of replacing.
    QCOMPARE(view->selectedRange(), (TextRange{4, 0}));

    replace(); // selects the following match
    QCOMPARE(view->documentText(), u"lion cat cat"_s);
    // The second "cat" began at 4 in the old text and is at 5 now that the word before it is one
    // character longer.
    QCOMPARE(view->selectedRange(), (TextRange{5, 3}));

    // Two of the three calls only moved the selection, so there is exactly one undo step, and
    // taking it back leaves none.
    view->undo();
    QCOMPARE(view->documentText(), u"cat cat cat"_s);
    QVERIFY(!view->document()->isUndoAvailable());
}

void TestFindReplace::replaceCaretFollowsTheExpandedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");

    // The caret has to follow the length of the expanded text, not of the template: with "c" and
    // "a" as groups, the eight characters "$2$1$1$1" give "accc", so it stands at 4.
    QTest::newRow("longer expansion") << u"cat x"_s << u"(c)(a)t"_s << u"$2$1$1$1"_s << true << u"accc x"_s
                                      << qsizetype(4);
    // The expansion may also be shorter than what it replaces: eleven characters from "[" to "]"
    // shrink to "long", and the caret stands at 4.
    QTest::newRow("shorter expansion") << u"[long-word] x"_s << u"\\[(\\w+)-\\w+\\]"_s << u"$1"_s << true << u"long x"_s
                                       << qsizetype(4);
    QTest::newRow("literal dollar") << u"cat x"_s << u"cat"_s << u"$1$1"_s << false << u"$1$1 x"_s << qsizetype(4);
}

void TestFindReplace::replaceCaretFollowsTheExpandedText()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);

    Panes panes({text});
    EditorTextView* view = panes.view();
    // Replace acts on a selected match, so a Next goes first. The check below makes sure it
    // selected the match at 0; without that, the Replace would merely select.
    panes.find().find(FindRequest{query, replacement, false, false, regex, Direction::next});
    QCOMPARE(view->selectedRange().location, qsizetype(0));
    panes.find().find(FindRequest{query, replacement, false, false, regex, Direction::replace});
    QCOMPARE(view->documentText(), expected);
    QCOMPARE(view->selectedRange(), (TextRange{caret, 0}));
}

void TestFindReplace::replaceNeedsTheSelectionToBeAMatchInPlace()
{
    // "cat" selected inside "concat" is no whole-word match: Replace moves on instead.
    Panes panes({u"concat cat"_s});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{3, 3});
    panes.find().find(FindRequest{u"cat"_s, u"dog"_s, false, true, false, Direction::replace});
    QCOMPARE(view->documentText(), u"concat cat"_s);
    QCOMPARE(view->selectedRange(), (TextRange{7, 3}));
}

// --- Stepping --------------------------------------------------------------------------------

void TestFindReplace::stepping_data()
{
    // The selection column is where the step starts from, and the expected column is the match it
    // must select, each as start and length.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<TextRange>("expected");

    // "one" is at 0, 8 and 16, "two" at 4 and 12, and the text ends at 19.
    const QString text = u"one two one two one"_s;
    QTest::newRow("next from the start") << text << u"two"_s << TextRange{0, 0} << Direction::next << TextRange{4, 3};
    QTest::newRow("next after a match") << text << u"two"_s << TextRange{4, 3} << Direction::next << TextRange{12, 3};
    QTest::newRow("next wraps around") << text << u"two"_s << TextRange{19, 0} << Direction::next << TextRange{4, 3};
    // The search starts at the caret, so the "one" at 0 that the caret is already inside is passed
    // over, and the match at 8 follows.
    QTest::newRow("next from inside a match")
        << text << u"one"_s << TextRange{1, 0} << Direction::next << TextRange{8, 3};
    // Going back starts from the beginning of the selection. Starting from its end would find the
    // selected match at 16 again and never leave it.
    QTest::newRow("previous") << text << u"one"_s << TextRange{16, 3} << Direction::previous << TextRange{8, 3};
    QTest::newRow("previous wraps around")
        << text << u"two"_s << TextRange{0, 0} << Direction::previous << TextRange{12, 3};
    // Ranges count CR and LF as two characters, so the two "b" are at 3 and 6, although a text
    // document stores a line break as a single separator.
    QTest::newRow("CR LF offsets") << u"a\r\nb\r\nb"_s << u"b"_s << TextRange{3, 1} << Direction::next
                                   << TextRange{6, 1};
}

void TestFindReplace::stepping()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(TextRange, selection);
    QFETCH(Direction, direction);
    QFETCH(TextRange, expected);

    Panes panes({text});
    EditorTextView* view = panes.view();
    view->setSelectedRange(selection);
    panes.find().find(FindRequest{query, {}, false, false, false, direction});
    QCOMPARE(view->selectedRange(), expected);
    QCOMPARE(view->documentText(), text);
    QCOMPARE(beeps, 0);
}

void TestFindReplace::emptyMatchesAreSteppedOver_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QList<qsizetype>>("caretPositions");

    // The line starts are 0, 3 and 6. From the caret at 0 the match right there must be skipped,
    // giving 3, then 6, then round to 0 and 3 again. Taking the match at the caret would leave
    // every step stuck in place.
    QTest::newRow("line starts forwards") << u"ab\ncd\nef"_s << u"(?m)^"_s << true << QList<qsizetype>{3, 6, 0, 3};
    QTest::newRow("line starts backwards") << u"ab\ncd\nef"_s << u"(?m)^"_s << false << QList<qsizetype>{6, 3, 0, 6};
    QTest::newRow("empty star") << u"ab"_s << u"x*"_s << true << QList<qsizetype>{1, 2, 0, 1};
    // "$" matches at 1, before the line break, and at 3, the end of the text; the third step wraps
    // back to 1.
    QTest::newRow("line ends") << u"a\nb"_s << u"(?m)$"_s << true << QList<qsizetype>{1, 3, 1};
}

void TestFindReplace::emptyMatchesAreSteppedOver()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, forward);
    QFETCH(QList<qsizetype>, caretPositions);

    Panes panes({text});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{0, 0});
    // The caret is not reset between the steps: each one starts where the last left it, so the
    // list is a walk through the text and ends with a step past the wrap.
    for (const qsizetype caret : caretPositions) {
        const Direction direction = forward ? Direction::next : Direction::previous;
        panes.find().find(FindRequest{pattern, {}, false, false, true, direction});
        QCOMPARE(view->selectedRange(), (TextRange{caret, 0}));
    }
    QCOMPARE(beeps, 0);
}

void TestFindReplace::invalidExpressionBeepsAndChangesNothing_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWord");

    // The four directions share the same rule for a broken expression, so each gets both queries.
    // The direction's name makes the row names distinct.
    for (const Direction direction :
         {Direction::next, Direction::previous, Direction::replace, Direction::replaceAll}) {
        const QString name = FindNotifications::directionName(direction);
        QTest::addRow("%s, open group", qPrintable(name)) << direction << u"(one"_s << false;
        // "(*UCP)" is accepted by PCRE only at the very start of a pattern. The query is valid by
        // itself but stops compiling once whole word puts a boundary in front of it, so validity
        // has to be judged on the final expression.
        QTest::addRow("%s, verb broken by whole word", qPrintable(name)) << direction << u"(*UCP)one"_s << true;
    }
}

void TestFindReplace::invalidExpressionBeepsAndChangesNothing()
{
    QFETCH(Direction, direction);
    QFETCH(QString, query);
    QFETCH(bool, wholeWord);

    Panes panes({u"one two one"_s});
    EditorTextView* view = panes.view();
    // A valid search first sets up a selection and two highlights; without them there would be
    // nothing that the failing request could wrongly change.
    panes.find().find(FindRequest{u"one"_s});
    const TextRange selection = view->selectedRange();
    QCOMPARE(view->highlights(EditorTextView::findHighlightKind).size(), 2);

    const FindRequest request{query, u"x"_s, false, wholeWord, true, direction};
    // A broken expression gives 0, the same value as no match. The beep and the untouched
    // highlights are what set it apart from a Replace All that finds nothing, which clears them
    // quietly.
    QCOMPARE(panes.find().find(request), qsizetype(0));
    QCOMPARE(beeps, 1);
    QCOMPARE(view->documentText(), u"one two one"_s);
    QCOMPARE(view->selectedRange(), selection);
    QCOMPARE(view->highlights(EditorTextView::findHighlightKind).size(), 2);
    QCOMPARE(panes.find().countMatches(request), qsizetype(0));
}

// Each of the three directions beeps once, so the counter ends at 3. Replace belongs here because
// it falls back to searching when the selection is not a match. The selection from 1 to 3 must
// survive every one of them.
void TestFindReplace::noMatchBeepsAndKeepsTheSelection()
{
    Panes panes({u"one two"_s});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{1, 2});
    for (const Direction direction : {Direction::next, Direction::previous, Direction::replace}) {
        panes.find().find(FindRequest{u"three"_s, u"3"_s, false, false, false, direction});
        QCOMPARE(view->selectedRange(), (TextRange{1, 2}));
    }
    QCOMPARE(beeps, 3);
    QCOMPARE(view->documentText(), u"one two"_s);
}

void TestFindReplace::highlightsMarkTheCurrentMatch()
{
    Panes panes({u"an apple and an ant"_s});
    EditorTextView* view = panes.view();
    view->setSelectedRange(TextRange{0, 0});
    // Whole word leaves the "an" at 0 and the one at 13; those in "and" and "ant" do not count.
    // The step starts with the caret at 0 and takes the match beginning right there.
    panes.find().find(FindRequest{u"an"_s, {}, false, true, false, Direction::next});
    QCOMPARE(view->selectedRange(), (TextRange{0, 2}));

    const QList<QTextEdit::ExtraSelection> highlights = view->highlights(EditorTextView::findHighlightKind);
    QCOMPARE(highlights.size(), 2);
    QCOMPARE(highlights[0].cursor.selectionStart(), 0);
    QCOMPARE(highlights[0].cursor.selectionEnd(), 2);
    QCOMPARE(highlights[0].format.background().color(), FindHighlights::currentMatchColor());
    QCOMPARE(highlights[1].cursor.selectionStart(), 13);
    QCOMPARE(highlights[1].format.background().color(), FindHighlights::otherMatchColor());
    // QCOMPARE compares floats with a tolerance. That is needed here, because a QColor stores its
    // alpha as an integer and 0.95 does not come back exactly.
    QCOMPARE(FindHighlights::currentMatchColor().alphaF(), 0.95f);
    QCOMPARE(FindHighlights::otherMatchColor().alphaF(), 0.55f);
}

void TestFindReplace::highlightsInSightFollowTheView()
{
    Panes panes({u"word\n"_s.repeated(3000)});
    EditorTextView* view = panes.view();
    // Which matches are in sight depends on the size and layout of the viewport, which are settled
    // once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&panes.window));
    view->setSelectedRange(TextRange{0, 0});
    panes.find().find(FindRequest{u"word"_s});
    // The marks cover the full text, one per line, while the view gets only a part of them as
    // extra selections. This keeps a text with thousands of matches cheap to draw.
    QCOMPARE(panes.marks().size(), 3000);
    QCOMPARE(panes.marks().first(), (FindHighlights::Mark{0, 4, true}));
    const QList<QTextEdit::ExtraSelection> top = view->highlights(EditorTextView::findHighlightKind);
    QVERIFY(!top.isEmpty());
    QVERIFY(top.size() < 3000);
    QCOMPARE(top.first().cursor.selectionStart(), 0);

    // Scrolling alone must bring the highlights of the new place into the view; no search is made
    // in between.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const QList<QTextEdit::ExtraSelection> bottom = view->highlights(EditorTextView::findHighlightKind);
    QVERIFY(!bottom.isEmpty());
    QVERIFY(bottom.size() < 3000);
    QCOMPARE(bottom.last().cursor.selectionStart(), 2999 * 5);
    QCOMPARE(bottom.last().format.background().color(), FindHighlights::otherMatchColor());

    // An edit moves the marks after it and drops the one it touches.
    QVERIFY(view->replaceCharacters(TextRange{0, 0}, u"x"_s));
    // The "x" inserted before moved the marks to 1 to 5, 6 to 10, 11 to 15 and so on. This edit at
    // 7 falls into the second one and removes it, so the old third mark is now marks[1] and 2999
    // remain.
    QVERIFY(view->replaceCharacters(TextRange{7, 1}, u"W"_s));
    const QList<FindHighlights::Mark>& marks = panes.marks();
    QCOMPARE(marks.size(), 2999);
    QCOMPARE(marks[0], (FindHighlights::Mark{1, 5, true}));
    QCOMPARE(marks[1], (FindHighlights::Mark{11, 15, false}));
}

void TestFindReplace::highlightsClearedElsewhereAreForgotten()
{
    Panes panes({u"word\n"_s.repeated(3000)});
    EditorTextView* view = panes.view();
    QVERIFY(QTest::qWaitForWindowExposed(&panes.window));
    panes.find().find(FindRequest{u"word"_s});
    QVERIFY(!view->highlights(EditorTextView::findHighlightKind).isEmpty());

    // Clears the view directly, without telling the find controller. The scroll that follows would
    // normally fetch the highlights for the new place; instead the controller has to notice they
    // were removed and drop its marks.
    view->clearHighlights(EditorTextView::findHighlightKind);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
    QVERIFY(panes.marks().isEmpty());

    // The clear command forgets all of them, also those out of sight.
    panes.find().find(FindRequest{u"word"_s});
    QCOMPARE(panes.marks().size(), 3000);
    // The null object and the column name address every pane of that column, here the one untagged
    // pane.
    CommandBus::shared().post(FindNotifications::clearFindHighlights, nullptr, {{u"column"_s, u"single"_s}});
    QVERIFY(panes.marks().isEmpty());
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
    // Back at the top the marks would be in sight again, so this scroll shows that none was kept.
    view->verticalScrollBar()->setValue(0);
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
}

void TestFindReplace::stepMovesFocusIntoTheText()
{
    Panes panes({u"find me"_s});
    // An ordinary widget in the same window plays the part of the bar's input field that has the
    // focus before the step.
    auto* field = new QWidget(&panes.window);
    field->setFocusPolicy(Qt::StrongFocus);
    panes.window.layout()->addWidget(field);
    // focusWidget() reports nothing while no window of the application is active, so the test
    // waits for activation before it relies on the focus.
    QApplication::setActiveWindow(&panes.window);
    QVERIFY(QTest::qWaitForWindowActive(&panes.window));
    field->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);

    FindPaneState state;
    state.query = u"me"_s;
    state.visible = true;
    // The bar is given no pane. It finds the right one because both use the column "single", and
    // the step has moved selection and focus by the time post() returns.
    FindReplaceBarModel bar(&state, u"single"_s);
    bar.post(Direction::next);
    QCOMPARE(panes.view()->selectedRange(), (TextRange{5, 2}));
    QCOMPARE(QApplication::focusWidget(), panes.view());
}

// --- Notifications ---------------------------------------------------------------------------

void TestFindReplace::stepRequestFromUserInfo_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<std::optional<FindRequest>>("expected");
    // The warning a mistyped entry leaves in the log; none for the others.
    QTest::addColumn<QString>("warning");

    // No value means the command is not a usable step. The rows separate this from commands that
    // are merely incomplete and get defaults.
    const std::optional<FindRequest> none;
    QTest::newRow("every entry") << query(u"single"_s, u"a.b"_s, u"replaceAll"_s, u"x"_s, true)
                                 << std::optional(
                                        FindRequest{u"a.b"_s, u"x"_s, false, false, true, Direction::replaceAll})
                                 << QString();
    // In a command the backward direction is written "prev", not "previous".
    QTest::newRow("prev") << query(u"left"_s, u"a"_s, u"prev"_s)
                          << std::optional(FindRequest{u"a"_s, {}, false, false, false, Direction::previous})
                          << QString();
    QTest::newRow("replace") << query(u"left"_s, u"a"_s, u"replace"_s, u"b"_s)
                             << std::optional(FindRequest{u"a"_s, u"b"_s, false, false, false, Direction::replace})
                             << QString();
    // A direction that is a text but not a known one falls back to next, whereas a missing
    // direction, or one that is not a text, gives no request at all.
    QTest::newRow("unknown direction is next")
        << query(u"left"_s, u"a"_s, u"sideways"_s) << std::optional(FindRequest{u"a"_s}) << QString();
    QTest::newRow("only query and direction") << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, u"next"_s}}
                                              << std::optional(FindRequest{u"q"_s}) << QString();
    QTest::newRow("options set") << QVariantMap{{u"query"_s, u"q"_s},
                                                {u"direction"_s, u"next"_s},
                                                {u"caseSensitive"_s, true},
                                                {u"wholeWord"_s, true}}
                                 << std::optional(FindRequest{u"q"_s, {}, true, true, false}) << QString();
    // A value of the wrong type is not converted: the integer 1 does not switch the option on. It
    // is logged and then treated as if the entry were absent.
    QTest::newRow("option of another kind counts as false")
        << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, u"next"_s}, {u"caseSensitive"_s, 1}}
        << std::optional(FindRequest{u"q"_s})
        << u"findReplaceQuery: \"caseSensitive\" is int, not a flag; taken as missing"_s;
    QTest::newRow("replacement of another kind counts as empty")
        << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, u"replace"_s}, {u"replacement"_s, 5}}
        << std::optional(FindRequest{u"q"_s, {}, false, false, false, Direction::replace})
        << u"findReplaceQuery: \"replacement\" is int, not a text; taken as missing"_s;
    // An empty query is an ordinary state of the bar, so it yields no request and also no warning.
    QTest::newRow("empty query") << query(u"single"_s, u""_s, u"next"_s) << none << QString();
    QTest::newRow("query not a text") << QVariantMap{{u"query"_s, 5}, {u"direction"_s, u"next"_s}} << none
                                      << u"findReplaceQuery: \"query\" is int, not a text; taken as missing"_s;
    QTest::newRow("no direction") << QVariantMap{{u"query"_s, u"q"_s}} << none << QString();
    QTest::newRow("direction not a text") << QVariantMap{{u"query"_s, u"q"_s}, {u"direction"_s, 1}} << none
                                          << u"findReplaceQuery: \"direction\" is int, not a text; taken as missing"_s;
}

void TestFindReplace::stepRequestFromUserInfo()
{
    QFETCH(QVariantMap, info);
    QFETCH(std::optional<FindRequest>, expected);
    QFETCH(QString, warning);

    // Both calls have to come before the code under test. With no warning expected, any warning
    // fails the row; otherwise the named message is required, because ignoreMessage() fails a test
    // in which it does not appear.
    if (warning.isEmpty())
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    else
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(FindNotifications::stepRequest(info), expected);
}

void TestFindReplace::queryReachesOnlyItsColumn()
{
    Panes panes({u"a b a"_s, u"a b a"_s}, {u"left"_s, u"right"_s});
    Recorder counts(FindNotifications::findMatchCount);

    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr,
                              query(u"left"_s, u"a"_s, u"replaceAll"_s, u"c"_s));
    QCOMPARE(panes.view(0)->documentText(), u"c b c"_s);
    QCOMPARE(panes.documents[0]->content(), u"c b c"_s);
    QCOMPARE(panes.view(1)->documentText(), u"a b a"_s);
    // One answer arrives, from the left pane. Its count is taken after the replacement: "c b c"
    // holds no "a", so it is 0.
    QCOMPARE(counts.received.size(), 1);
    QCOMPARE(counts.received[0].value(u"column"_s).toString(), u"left"_s);
    QCOMPARE(counts.received[0].value(u"count"_s).toLongLong(), 0);

    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, query(u"right"_s, u"a"_s, u"next"_s));
    QCOMPARE(panes.view(1)->selectedRange(), (TextRange{0, 1}));
    // The step selects one match but highlights and counts both. The left pane stays without
    // highlights because the command was not meant for it.
    QCOMPARE(panes.view(1)->highlights(EditorTextView::findHighlightKind).size(), 2);
    QVERIFY(panes.view(0)->highlights(EditorTextView::findHighlightKind).isEmpty());
    QCOMPARE(counts.received.size(), 2);
    QCOMPARE(counts.received[1].value(u"column"_s).toString(), u"right"_s);
    QCOMPARE(counts.received[1].value(u"count"_s).toLongLong(), 2);
}

void TestFindReplace::queryWithoutColumnReachesEveryPane()
{
    Panes panes({u"x y"_s, u"y x"_s}, {u"left"_s, u"right"_s});
    Recorder counts(FindNotifications::findMatchCount);
    QVariantMap info = query({}, u"x"_s, u"next"_s);
    // Without a column a step is for everyone: both panes select their own "x", at 0 and at 2, and
    // each sends an answer. A count request without a column behaves differently and gets none.
    info.remove(u"column"_s);
    info.remove(u"caseSensitive"_s); // missing options count as false
    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, info);
    QCOMPARE(panes.view(0)->selectedRange(), (TextRange{0, 1}));
    QCOMPARE(panes.view(1)->selectedRange(), (TextRange{2, 1}));
    QCOMPARE(counts.received.size(), 2);
}

// Two windows each have a single editor: a bar names its own pane's text view, and only
// that pane steps, counts and answers, as the only pane of the column would.
void TestFindReplace::queryNamingItsEditorReachesOnlyThatPane()
{
    // Both panes have the same column name, so that alone cannot tell them apart; the object sent
    // with a command has to.
    Panes panes({u"a b a"_s, u"a a a a"_s}, {u"single"_s, u"single"_s});
    Recorder counts(FindNotifications::findMatchCount);
    // Recorder keeps no sender, so a second observer notes which view each answer came from.
    QList<QObject*> answeredBy;
    QObject guard;
    CommandBus::shared().observe(FindNotifications::findMatchCount, &guard,
                                 [&answeredBy](const CommandNotification& n) { answeredBy << n.object.data(); });

    // The two answers arrive in the order of the requests: 4 for the untouched "a a a a", then 0
    // for the pane whose "a" were replaced. The clear command sends no answer, so it stays at two.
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

void TestFindReplace::malformedQueriesAreIgnored_data()
{
    QTest::addColumn<QVariantMap>("info");

    QVariantMap emptyQuery = query(u"single"_s, u""_s, u"next"_s);
    QVariantMap numberQuery = query(u"single"_s, u"x"_s, u"next"_s);
    numberQuery.insert(u"query"_s, 5);
    QVariantMap noDirection = query(u"single"_s, u"x"_s, u"next"_s);
    noDirection.remove(u"direction"_s);
    // This one is well formed but addressed to the left column, while the pane in the test is
    // "single".
    QVariantMap otherColumn = query(u"left"_s, u"x"_s, u"next"_s);

    QTest::newRow("empty query") << emptyQuery;
    QTest::newRow("query not a text") << numberQuery;
    QTest::newRow("no direction") << noDirection;
    QTest::newRow("another column") << otherColumn;
}

void TestFindReplace::malformedQueriesAreIgnored()
{
    QFETCH(QVariantMap, info);

    Panes panes({u"x x"_s});
    Recorder counts(FindNotifications::findMatchCount);
    panes.view()->setSelectedRange(TextRange{0, 0});
    CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, info);
    QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 0}));
    // No answer and no beep: such a command is dropped before any search begins, unlike a search
    // that runs and finds nothing.
    QVERIFY(counts.received.isEmpty());
    QCOMPARE(beeps, 0);
}

void TestFindReplace::countRequestAnswersWithoutSelecting()
{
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
    // Counting is passive. It neither moves the selection nor creates highlights, so it may run
    // while the user is still typing.
    QCOMPARE(panes.view(0)->selectedRange(), (TextRange{0, 0}));
    QVERIFY(panes.view(0)->highlights(EditorTextView::findHighlightKind).isEmpty());

    QVariantMap withoutColumn = request;
    withoutColumn.remove(u"column"_s);
    CommandBus::shared().post(FindNotifications::requestFindMatchCount, nullptr, withoutColumn);
    // A count request without a column is answered by no pane, so the total is still the one
    // answer from before.
    QCOMPARE(counts.received.size(), 1);

    QVariantMap invalid = request;
    invalid.insert(u"query"_s, u"("_s);
    invalid.insert(u"regex"_s, true);
    CommandBus::shared().post(FindNotifications::requestFindMatchCount, nullptr, invalid);
    QCOMPARE(counts.received.size(), 2);
    // A broken expression is answered with 0 and without a beep. Half-typed expressions such as
    // "(" are normal while typing, and a step is the place where they beep.
    QCOMPARE(counts.received[1].value(u"count"_s).toLongLong(), 0);
    QCOMPARE(beeps, 0);
}

// Shown marks follow a change of the query or an option as soon as the bar counts
// again: they never show matches of options no longer set.
void TestFindReplace::highlightsFollowTheQueryAndOptions()
{
    Panes panes({u"one One ONE two one"_s});
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"single"_s);
    bar.setQuery(u"one"_s);
    // The count needs a wait, since the request goes out after a delay. "one" occurs at 0, 4, 8
    // and 16 when case is ignored.
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(4));
    // Counting alone highlights nothing.
    QVERIFY(panes.marks().isEmpty());

    bar.post(Direction::next);
    QCOMPARE(panes.marks().size(), 4);
    QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 3}));

    bar.setCaseSensitive(true);
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(2));
    // With case matched, "One" and "ONE" drop out and the marks at 0 and 16 remain. The first is
    // still the current one because the selection is on it.
    QCOMPARE(panes.marks(),
             (QList<FindHighlights::Mark>{FindHighlights::Mark{0, 3, true}, FindHighlights::Mark{16, 19, false}}));
    QCOMPARE(panes.view()->highlights(EditorTextView::findHighlightKind).size(), 2);
    // The selection stays where the step put it.
    QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 3}));

    bar.setWholeWord(true);
    // Both changes are made before waiting. As a whole word "on" does not occur, so the count is 0
    // and the marks disappear with it.
    bar.setQuery(u"on"_s);
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(0));
    QVERIFY(panes.marks().isEmpty());
    QVERIFY(panes.view()->highlights(EditorTextView::findHighlightKind).isEmpty());

    // Gone until the next step: a count does not bring them back.
    bar.setQuery(u"one"_s);
    QTRY_COMPARE(bar.matchCount(), std::optional<qint64>(2));
    QVERIFY(panes.marks().isEmpty());

    // A query that does not compile removes them as well.
    bar.post(Direction::next);
    QCOMPARE(panes.marks().size(), 2);
    bar.setUseRegex(true);
    bar.setQuery(u"(one"_s);
    // Waits until the request has been sent rather than for a particular count. The panes handle
    // it at once, so the marks can be checked directly afterwards.
    QTRY_VERIFY(!bar.isCountRequestPending());
    QVERIFY(panes.marks().isEmpty());
    QCOMPARE(beeps, 0);
}

// --- The bar ---------------------------------------------------------------------------------

void TestFindReplace::barDebouncesCountRequests()
{
    // There is no pane in this test, so the requests are recorded but nobody answers them.
    Recorder requests(FindNotifications::requestFindMatchCount);
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"left"_s);
    // Three quick changes lead to one request that carries the last text. Nothing is sent at the
    // time of typing, which the next check confirms.
    bar.setQuery(u"a"_s);
    bar.setQuery(u"ab"_s);
    bar.setQuery(u"abc"_s);
    QVERIFY(requests.received.isEmpty());
    QVERIFY(bar.isCountRequestPending());
    QTRY_COMPARE(requests.received.size(), 1);
    QVERIFY(!bar.isCountRequestPending());
    const QVariantMap& request = requests.received[0];
    QCOMPARE(request.value(u"column"_s).toString(), u"left"_s);
    QCOMPARE(request.value(u"query"_s).toString(), u"abc"_s);
    // The type matters, not just the value: readers of a command take an option that is not a bool
    // as missing.
    QCOMPARE(request.value(u"regex"_s).typeId(), QMetaType::Bool);
    // The bar works on the caller's state through the pointer, so the text is there without a
    // separate save.
    QCOMPARE(state.query, u"abc"_s);

    // An option schedules a count; the replacement does not.
    bar.setReplacement(u"x"_s);
    QVERIFY(!bar.isCountRequestPending());
    bar.setWholeWord(true);
    QVERIFY(bar.isCountRequestPending());
    QTRY_COMPARE(requests.received.size(), 2);
    QCOMPARE(requests.received[1].value(u"wholeWord"_s).toBool(), true);
}

void TestFindReplace::barEmptyQueryRequestsNothing()
{
    Recorder requests(FindNotifications::requestFindMatchCount);
    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"single"_s);
    QSignalSpy changes(&bar, &FindReplaceBarModel::matchCountChanged);
    bar.setQuery(u"ab"_s);
    // The test plays the pane and sends the answer itself, before the delayed request has gone
    // out.
    CommandBus::shared().post(FindNotifications::findMatchCount, nullptr,
                              {{u"column"_s, u"single"_s}, {u"count"_s, 4}});
    QCOMPARE(bar.matchCount(), std::optional<qint64>(4));

    bar.setQuery(u"a"_s);
    // Emptying the query cancels the request still waiting and discards the old count. A leftover
    // 4 next to an empty field would be wrong, and canStep() turns false for the same reason.
    bar.setQuery(QString());
    QVERIFY(!bar.isCountRequestPending());
    QVERIFY(!bar.matchCount());
    QVERIFY(!bar.matchCountText());
    QVERIFY(!bar.canStep());
    // The count appeared once and vanished once, so there are two signals; the change from "ab" to
    // "a" and then to nothing does not add a third.
    QCOMPARE(changes.size(), 2);
    QVERIFY(requests.received.isEmpty());
}

void TestFindReplace::barTakesOnlyItsColumnsCount_data()
{
    QTest::addColumn<QVariantMap>("info");
    // The answering editor the answer names: "none", the bar's "own" pane's, or the
    // same column's pane of "another" window; the bar names its pane's editor unless
    // "none".
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("taken");

    // A plain int and a 64-bit integer are both accepted as counts. The text "12" and the
    // floating-point 12.0 are refused although they could be converted.
    const QVariantMap own{{u"column"_s, u"right"_s}, {u"count"_s, 12}};
    QTest::newRow("own column") << own << u"none"_s << true;
    QTest::newRow("64-bit count") << QVariantMap{{u"column"_s, u"right"_s}, {u"count"_s, qint64(12)}} << u"none"_s
                                  << true;
    QTest::newRow("other column") << QVariantMap{{u"column"_s, u"left"_s}, {u"count"_s, 12}} << u"none"_s << false;
    QTest::newRow("no column") << QVariantMap{{u"count"_s, 12}} << u"none"_s << false;
    QTest::newRow("count as text") << QVariantMap{{u"column"_s, u"right"_s}, {u"count"_s, u"12"_s}} << u"none"_s
                                   << false;
    QTest::newRow("count with fraction") << QVariantMap{{u"column"_s, u"right"_s}, {u"count"_s, 12.0}} << u"none"_s
                                         << false;
    QTest::newRow("own column, from its pane's editor") << own << u"own"_s << true;
    QTest::newRow("own column, from another window's editor") << own << u"another"_s << false;
}

void TestFindReplace::barTakesOnlyItsColumnsCount()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, from);
    QFETCH(bool, taken);

    FindPaneState state;
    FindReplaceBarModel bar(&state, u"right"_s);
    QObject ownEditor;
    QObject anotherEditor;
    QObject* answering = nullptr;
    // A bar that was given no editor goes by the column alone. Once it has one, the answer must
    // also come from that editor, so the same column in another window is turned away.
    if (from != u"none") {
        bar.setEditor(&ownEditor);
        answering = from == u"own" ? &ownEditor : &anotherEditor;
    }
    CommandBus::shared().post(FindNotifications::findMatchCount, answering, info);
    QCOMPARE(bar.matchCount().has_value(), taken);
    // The optionals may be read only where an answer was accepted; in the other rows they are
    // empty.
    if (taken) {
        QCOMPARE(*bar.matchCount(), 12);
        QCOMPARE(*bar.matchCountText(), u"12 Treffer"_s);
    }
}

void TestFindReplace::barVisibility()
{
    FindPaneState state;
    state.query = u"x"_s;
    FindReplaceBarModel bar(&state, u"single"_s);
    QVERIFY(!bar.queryFocused());

    FindPaneState shown = state;
    shown.visible = true;
    // Turning visible puts the focus into the query field. A query is already there, "x", so a
    // count is scheduled as well, without any typing.
    bar.setState(shown);
    QVERIFY(bar.queryFocused());
    QVERIFY(bar.isCountRequestPending());

    CommandBus::shared().post(FindNotifications::findMatchCount, nullptr,
                              {{u"column"_s, u"single"_s}, {u"count"_s, 1}});
    QCOMPARE(*bar.matchCountText(), u"1 Treffer"_s);
    // Copied from the state after the bar was shown, so the visible flag is the single difference
    // between the two.
    FindPaneState hidden = state;
    hidden.visible = false;
    // Hiding discards the count, so reopening the bar does not begin with an outdated number. The
    // new value is also written back to the caller's state.
    bar.setState(hidden);
    QVERIFY(!bar.matchCount());
    QVERIFY(!state.visible);
}

void TestFindReplace::barPostsTheStep()
{
    Recorder steps(FindNotifications::findReplaceQuery);
    FindPaneState state;
    state.query = u"q"_s;
    state.replacement = u"r"_s;
    state.caseSensitive = true;
    state.useRegex = true;
    FindReplaceBarModel bar(&state, u"left"_s);
    bar.post(Direction::replaceAll);
    // A step goes out at once, without the delay used for counts.
    QCOMPARE(steps.received.size(), 1);
    const QVariantMap expected{{u"column"_s, u"left"_s},         {u"query"_s, u"q"_s},    {u"replacement"_s, u"r"_s},
                               {u"caseSensitive"_s, true},       {u"wholeWord"_s, false}, {u"regex"_s, true},
                               {u"direction"_s, u"replaceAll"_s}};
    // The whole map is compared, so an entry too many fails the test just like one that is missing
    // or has a wrong value.
    QCOMPARE(steps.received[0], expected);
}

void TestFindReplace::barStepReadsBackAsItsRequest_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("name");

    // The names are the contract between bar and pane; "prev" is the one that differs from its
    // enumerator.
    QTest::newRow("next") << Direction::next << u"next"_s;
    QTest::newRow("previous") << Direction::previous << u"prev"_s;
    QTest::newRow("replace") << Direction::replace << u"replace"_s;
    QTest::newRow("replace all") << Direction::replaceAll << u"replaceAll"_s;
}

void TestFindReplace::barStepReadsBackAsItsRequest()
{
    QFETCH(Direction, direction);
    QFETCH(QString, name);

    Recorder steps(FindNotifications::findReplaceQuery);
    FindPaneState state;
    state.query = u"(\\w+)"_s;
    state.replacement = u"<$1>"_s;
    state.wholeWord = true;
    state.useRegex = true;
    FindReplaceBarModel bar(&state, u"right"_s);
    bar.post(direction);
    QCOMPARE(steps.received.size(), 1);
    QCOMPARE(steps.received[0].value(u"direction"_s), QVariant(name));
    const FindRequest expected{state.query, state.replacement, false, true, true, direction};
    // The request must survive the round trip: bar to command map and, through stepRequest(), back
    // to an equal FindRequest. The template "<$1>" and the backslash in the query have to arrive
    // unchanged.
    QCOMPARE(bar.request(direction), expected);
    QCOMPARE(FindNotifications::stepRequest(steps.received[0]), std::optional(expected));
    // The column is read separately, because a FindRequest says what to search for but not where.
    QCOMPARE(FindNotifications::column(steps.received[0], FindNotifications::findReplaceQuery),
             std::optional(u"right"_s));
}

void TestFindReplace::barReplaceRowFocusesReplacement()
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
    // The focus comes a moment after the row is opened, not within the call, so it is first
    // checked to be absent and then awaited.
    QVERIFY(!bar.replacementFocused());
    QTRY_VERIFY(bar.replacementFocused());

    // The focus flag is reset by hand, so that the check after closing the row shows whether the
    // toggle sets it again.
    bar.setReplacementFocused(false);
    bar.toggleReplaceRow();
    QVERIFY(!state.showReplaceRow);
    QVERIFY(!bar.replacementFocused());
}

void TestFindReplace::barCloseClearsHighlightsOfItsPane()
{
    Panes panes({u"a a"_s, u"a a"_s}, {u"left"_s, u"right"_s});
    // Both panes are highlighted first; otherwise the right one keeping its two highlights would
    // prove nothing.
    for (const QString& column : {u"left"_s, u"right"_s})
        CommandBus::shared().post(FindNotifications::findReplaceQuery, nullptr, query(column, u"a"_s, u"next"_s));
    QCOMPARE(panes.view(0)->highlights(EditorTextView::findHighlightKind).size(), 2);
    QCOMPARE(panes.view(1)->highlights(EditorTextView::findHighlightKind).size(), 2);

    FindPaneState state;
    state.visible = true;
    FindReplaceBarModel bar(&state, u"left"_s);
    // Closing hides the bar and sends a clear command for its own column. It works although this
    // bar did not start the search: the highlights belong to the pane, not to the bar.
    bar.close();
    QVERIFY(!state.visible);
    QVERIFY(panes.view(0)->highlights(EditorTextView::findHighlightKind).isEmpty());
    QCOMPARE(panes.view(1)->highlights(EditorTextView::findHighlightKind).size(), 2);
}

void TestFindReplace::barShowsTheCountOfItsEditor()
{
    Panes panes({u"x "_s.repeated(12), u"x"_s}, {u"left"_s, u"right"_s});
    FindPaneState left;
    left.visible = true;
    FindPaneState right;
    right.visible = true;
    FindReplaceBarModel leftBar(&left, u"left"_s);
    FindReplaceBarModel rightBar(&right, u"right"_s);
    // Both bars search for the same text, so a mix-up of columns would show as a wrong number: 12
    // on the left against 1 on the right.
    leftBar.setQuery(u"x"_s);
    rightBar.setQuery(u"x"_s);
    QTRY_COMPARE(leftBar.matchCountText(), std::optional<QString>(u"12 Treffer"_s));
    QTRY_COMPARE(rightBar.matchCountText(), std::optional<QString>(u"1 Treffer"_s));

    // A step in the left bar answers the left bar only.
    leftBar.setReplacement(u"y"_s);
    leftBar.post(Direction::replaceAll);
    // No wait is needed here: the pane answers the step before post() returns. All twelve "x" are
    // now "y", so the count is 0, and a count of 0 shows no text.
    QCOMPARE(leftBar.matchCount(), std::optional<qint64>(0));
    QVERIFY(!leftBar.matchCountText());
    QCOMPARE(rightBar.matchCount(), std::optional<qint64>(1));
    QCOMPARE(panes.view(1)->documentText(), u"x"_s);
}

// Stands inside the namespace because the class name is not known outside it.
QUILLMERE_TEST_MAIN(TestFindReplace)
} // namespace tst_findreplace
#include "tst_findreplace.moc"
