/*
 * Checks FindEngine's counting on plain strings, then runs replacements through the find() of a
 * Panes fixture and reads the results from its EditorTextView and document. Replace All is judged
 * by the text it leaves, the count it returns, its single undo step and the final caret. A single
 * Replace depends on the selection: if that is a match it is replaced, otherwise the next match is
 * selected, so a replacement usually takes two calls. Most cases are rows of a _data function,
 * with offsets and lengths in UTF-16 units.
 */
#include "testregistry.h"
#include "findreplacefixture.h"

namespace tst_findcountreplace {

using namespace findreplacefixture;

// Counting the matches of a query, and replacing them one at a time or all at once.
class TestFindCountReplace : public FindReplaceTest {
    Q_OBJECT
private slots:
    void initTestCase() { FindReplaceTest::initTestCase(); }
    void init() { FindReplaceTest::init(); }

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
};

// --- Expressions and counts ------------------------------------------------------------------

void TestFindCountReplace::countMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<qsizetype>("count");

    // Ignoring case, all four words match, "hellos" by its beginning. Case sensitive leaves
    // "hello" and "hellos", which is 2; whole word drops "hellos", which is 3.
    const QString hello = u"hello Hello HELLO hellos"_s;
    QTest::newRow("case ignored") << hello << u"hello"_s << false << false << false << qsizetype(4);
    QTest::newRow("case sensitive") << hello << u"hello"_s << true << false << false << qsizetype(2);
    QTest::newRow("whole word") << hello << u"hello"_s << false << true << false << qsizetype(3);
    QTest::newRow("whole word and case") << hello << u"Hello"_s << true << true << false << qsizetype(1);
    // The word boundaries have to enclose the alternation as a group. Put merely at both ends, as
    // in \bcat|dog\b, they would also hit "category" and "hotdog" and give 4 instead of 2.
    QTest::newRow("whole word around every alternative")
        << u"category dog cat hotdog"_s << u"cat|dog"_s << false << true << true << qsizetype(2);
    QTest::newRow("not inside a longer word")
        << u"cat concat cats"_s << u"cat"_s << false << true << false << qsizetype(1);
    QTest::newRow("literal dot") << u"a.c abc"_s << u"a.c"_s << false << false << false << qsizetype(1);
    QTest::newRow("regex dot") << u"a.c abc"_s << u"a.c"_s << false << false << true << qsizetype(2);
    QTest::newRow("regex class") << u"a1 b22 c333"_s << u"\\d+"_s << false << false << true << qsizetype(3);
    // An expression that does not compile counts as no match instead of failing; the next row
    // finds the same character three times as literal text.
    QTest::newRow("invalid regex") << u"((("_s << u"("_s << false << false << true << qsizetype(0);
    QTest::newRow("literal parenthesis") << u"((("_s << u"("_s << false << false << false << qsizetype(3);
    QTest::newRow("empty query") << u"abc"_s << u""_s << false << false << false << qsizetype(0);
    // Ignoring case has to work beyond ASCII, since the words differ in Ü and ü.
    QTest::newRow("umlaut case") << u"Über über ÜBER"_s << u"über"_s << false << false << false << qsizetype(3);
    QTest::newRow("umlaut word") << u"Straße Straßenbahn"_s << u"Straße"_s << false << true << false << qsizetype(1);
    // The mark occupies index 0, yet ^ has to match right after it. "# Two" is not counted because
    // ^ without (?m) means the start of the text, not of each line.
    QTest::newRow("text start after a byte order mark")
        << u"\uFEFF# Title\n# Two"_s << u"^# "_s << false << false << true << qsizetype(1);
    // The first b is followed by CR and the second by the end of the text. If the dot excluded
    // only LF, "b\r" would match and the count would be 1.
    QTest::newRow("dot stops at CR") << u"ab\r\nab"_s << u"b."_s << false << false << true << qsizetype(0);
    QTest::newRow("twelve") << u"x "_s.repeated(12) << u"x"_s << false << false << false << qsizetype(12);
}

void TestFindCountReplace::countMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(qsizetype, count);

    // The replacement is empty and the direction stays at its default, because neither affects a
    // count.
    QCOMPARE(FindEngine::countMatches(text, FindRequest{query, {}, caseSensitive, wholeWord, regex}), count);
}

void TestFindCountReplace::matchCountText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");

    // The column holds a plain qint64, so -1 stands for "no count"; the test function turns it
    // into an empty optional.
    QTest::newRow("none") << qint64(-1) << false << QString();
    QTest::newRow("zero") << qint64(0) << false << QString();
    QTest::newRow("one") << qint64(1) << true << u"1 Treffer"_s;
    QTest::newRow("two") << qint64(2) << true << u"2 Treffer"_s;
    QTest::newRow("twelve") << qint64(12) << true << u"12 Treffer"_s;
    // The number is written without a thousands separator.
    QTest::newRow("thousands") << qint64(12345) << true << u"12345 Treffer"_s;
}

void TestFindCountReplace::matchCountText()
{
    QFETCH(qint64, count);
    QFETCH(bool, shown);
    QFETCH(QString, text);

    const std::optional<QString> shownText =
        FindReplaceBarModel::matchCountText(count < 0 ? std::nullopt : std::optional<qint64>(count));
    QCOMPARE(shownText.has_value(), shown);
    if (shown)
        QCOMPARE(*shownText, text);
}

// --- Replacing -------------------------------------------------------------------------------

void TestFindCountReplace::replaceAll_data()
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
    QTest::newRow("group in regex mode") << u"ada@home bob@work"_s << u"(\\w+)@(\\w+)"_s << u"$2: $1"_s << false
                                         << false << true << u"home: ada work: bob"_s;
    // Outside regex mode the replacement is plain text, so $1 is inserted as it stands.
    QTest::newRow("dollar one literal without regex")
        << u"a-b"_s << u"-"_s << u"$1"_s << false << false << false << u"a$1b"_s;
    QTest::newRow("dollar one in regex mode")
        << u"a-b"_s << u"(-)"_s << u"[$1]"_s << false << false << true << u"a[-]b"_s;
    // The C++ literal is a backslash followed by $1; the backslash takes the dollar's special
    // meaning away and is itself dropped.
    QTest::newRow("escaped dollar") << u"a-b"_s << u"(-)"_s << u"\\$1"_s << false << false << true << u"a$1b"_s;
    QTest::newRow("whole match") << u"x1 y2"_s << u"\\d"_s << u"<$0>"_s << false << false << true << u"x<1> y<2>"_s;
    // The expression has one group, so $12 is read as group 1 followed by the digit 2: "a" becomes
    // "a2", and the untouched "b" follows.
    QTest::newRow("group beyond the expression")
        << u"ab"_s << u"(a)"_s << u"$12"_s << false << false << true << u"a2b"_s;
    // x* matches the empty string at 0, 1, 2 and 3, the end of the text included, so "abc"
    // receives four dashes.
    QTest::newRow("empty matches") << u"abc"_s << u"x*"_s << u"-"_s << false << false << true << u"-a-b-c-"_s;
    QTest::newRow("deletion") << u"a, b, c"_s << u", "_s << u""_s << false << false << false << u"abc"_s;
    QTest::newRow("CR LF kept") << u"one\r\ntwo\r\none\r\n"_s << u"one"_s << u"1"_s << false << false << false
                                << u"1\r\ntwo\r\n1\r\n"_s;
    // CR LF, LF and a lone CR each have to survive in their own place. A QTextDocument by itself
    // splits text into blocks and gives back LF for every break.
    QTest::newRow("mixed line breaks kept") << u"a one\r\nb one\nc one\rd one\n"_s << u"one"_s << u"1"_s << false
                                            << false << false << u"a 1\r\nb 1\nc 1\rd 1\n"_s;
    // If the dot took the CR, the replacement would swallow it and leave a bare LF on each line.
    QTest::newRow("dot stays on its line")
        << u"ab\r\nac\r\n"_s << u"a.*"_s << u"X"_s << false << false << true << u"X\r\nX\r\n"_s;
    // The insertion goes after the mark, which has to stay the first character of the text.
    QTest::newRow("start of a text with a byte order mark")
        << u"\uFEFFone\ntwo"_s << u"^"_s << u"# "_s << false << false << true << u"\uFEFF# one\ntwo"_s;
    // The group captures the first character of each line and $1 puts it back, so "one" becomes "-
    // one". With (?m) the second line matches too.
    QTest::newRow("line starts after a byte order mark")
        << u"\uFEFFone\r\ntwo"_s << u"(?m)^(\\S)"_s << u"- $1"_s << false << false << true << u"\uFEFF- one\r\n- two"_s;
    // Each emoji takes two UTF-16 units, so the "a" stands at index 2; a wrong offset would split
    // a pair.
    QTest::newRow("surrogate pairs") << u"😀a😀"_s << u"a"_s << u"🙂"_s << false << false << false << u"😀🙂😀"_s;
}

void TestFindCountReplace::replaceAll()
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
    const qsizetype remaining = panes.find().find(request);
    QCOMPARE(panes.view()->documentText(), expected);
    // What find returns is the number of matches in the new text, which need not be 0: "x1 y2"
    // becomes "x<1> y<2>" and still holds two digits.
    QCOMPARE(remaining, FindEngine::countMatches(expected, request));
    // The edit has to reach the pane's document as well as the view.
    QCOMPARE(panes.documents[0]->content(), expected);
    QCOMPARE(beeps, 0);
}

void TestFindCountReplace::replaceAllIsOneUndoStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");

    QTest::newRow("lines") << u"alpha beta\nbeta gamma\n\nbeta\n"_s << u"beta"_s << u"BETA"_s << false;
    QTest::newRow("CR LF") << u"x = 1\r\ny = 2\r\nx = 3\r\n"_s << u"x"_s << u"zz"_s << false;
    QTest::newRow("template") << u"k1=v1\nk2=v2\n"_s << u"(\\w+)=(\\w+)"_s << u"$2=$1"_s << true;
    QTest::newRow("mixed line breaks") << u"x = 1\r\ny = 2\nx = 3\r\nz\n"_s << u"x"_s << u"zz"_s << false;
    // Removing the line ends merges three lines into one, so undo has to bring back the breaks and
    // not only characters.
    QTest::newRow("line ends removed") << u"a\nb\nc"_s << u"\\n"_s << u" "_s << true;
    // Five hundred replacements still have to come back with a single undo.
    QTest::newRow("many") << u"word "_s.repeated(500) << u"word"_s << u"w"_s << false;
}

void TestFindCountReplace::replaceAllIsOneUndoStep()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);

    Panes panes({text});
    EditorTextView* view = panes.view();
    // A freshly filled view has nothing to undo; otherwise the same check after the undo would say
    // nothing about the replacement.
    QVERIFY(!view->document()->isUndoAvailable());
    panes.find().find(FindRequest{query, replacement, false, false, regex, Direction::replaceAll});
    const QString replaced = view->documentText();
    // Guards the checks below: if nothing had been replaced, comparing with the original text
    // after undo would prove nothing.
    QVERIFY(replaced != text);
    QCOMPARE(panes.documents[0]->content(), replaced);

    // One undo restores the exact text, and nothing is left to undo.
    view->undo();
    QCOMPARE(view->documentText(), text);
    QCOMPARE(panes.documents[0]->content(), text);
    QVERIFY(!view->document()->isUndoAvailable());
    view->redo();
    QCOMPARE(view->documentText(), replaced);
    QVERIFY(!view->document()->isRedoAvailable());
}

void TestFindCountReplace::replaceAllLeavesTheCaretWhereEachEditWould_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    // Both offsets refer to the original text. No expected caret is listed, because the test
    // function works it out on a reference document.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    // Matches close together (joined into one edit of the widget) and far apart.
    const QString text = u"aa x aa x aa"_s + QString(600, u'.') + u"aa\nline aa"_s;
    QTest::newRow("at the very start, where a match begins") << text << u"aa"_s << u"bbb"_s << 0 << 0;
    QTest::newRow("between two close matches") << text << u"aa"_s << u"bbb"_s << 3 << 3;
    QTest::newRow("at the start of a match") << text << u"aa"_s << u"bbb"_s << 5 << 5;
    QTest::newRow("inside a match") << text << u"aa"_s << u"b"_s << 6 << 6;
    QTest::newRow("at the end of a match") << text << u"aa"_s << u"bbb"_s << 7 << 7;
    // The selection starts inside the match at 0 and ends inside the one at 10. With the matches
    // deleted, the anchor falls back to 0 and the position to 6, that is 10 less the four
    // characters removed before it.
    QTest::newRow("a selection over two matches") << text << u"aa"_s << u""_s << 1 << 11;
    QTest::newRow("between far matches") << text << u"aa"_s << u"bbb"_s << 300 << 300;
    QTest::newRow("after every match") << text << u"aa"_s << u"bbb"_s << int(text.size()) << int(text.size());
}

// Replace All makes few edits of the text widget, yet the caret and the selection end
// where the replacements made one by one (as QTextDocument moves cursors) leave them.
void TestFindCountReplace::replaceAllLeavesTheCaretWhereEachEditWould()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(int, anchor);
    QFETCH(int, position);

    QTextDocument reference;
    reference.setPlainText(text);
    // This cursor is never used for editing; the document moves it as other cursors change the
    // text, and that movement is the expected result.
    QTextCursor expected(&reference);
    expected.setPosition(anchor);
    expected.setPosition(position, QTextCursor::KeepAnchor);
    const QList<TextRange> matches = FindEngine::matchRanges(text, FindEngine::expression(FindRequest{query}));
    // Going from last to first keeps the offsets still to come valid: replacing "aa" at 0 by "bbb"
    // first would shift the match at 5 to 6.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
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
    // Anchor and position are compared separately, so the direction of the selection has to be
    // kept too.
    QCOMPARE(panes.view()->textCursor().anchor(), expected.anchor());
    QCOMPARE(panes.view()->textCursor().position(), expected.position());
}

void TestFindCountReplace::replaceAllWithoutMatchesOnlyClearsHighlights()
{
    Panes panes({u"one two one"_s});
    EditorTextView* view = panes.view();
    // A plain search first, so that there are two highlights for the fruitless Replace All to
    // clear.
    panes.find().find(FindRequest{u"one"_s});
    QCOMPARE(view->highlights(EditorTextView::findHighlightKind).size(), 2);

    panes.find().find(FindRequest{u"three"_s, u"3"_s, false, false, false, Direction::replaceAll});
    QCOMPARE(view->documentText(), u"one two one"_s);
    // No undo step means the document was not edited at all, not even with identical text.
    QVERIFY(!view->document()->isUndoAvailable());
    QVERIFY(view->highlights(EditorTextView::findHighlightKind).isEmpty());
    QCOMPARE(beeps, 0);
}

void TestFindCountReplace::replaceSteps()
{
    Panes panes({u"cat cat cat"_s});
    EditorTextView* view = panes.view();
    // The caret goes to the start, so the first call finds the match at 0.
    view->setSelectedRange(TextRange{0, 0});
    const auto replace = [&panes] {
        panes.find().find(FindRequest{u"cat"_s, u"lion"_s, false, false, false, Direction::replace});
    };

    replace(); // nothing selected: selects the first match, replaces nothing
    QCOMPARE(view->documentText(), u"cat cat cat"_s);
    QCOMPARE(view->selectedRange(), (TextRange{0, 3}));

    replace(); // replaces it; the caret stands after the new text
    QCOMPARE(view->documentText(), u"lion cat cat"_s);
    // A TextRange is a location and a length: "lion" ends at 4 and nothing is selected, so the
    // next call has to search again.
    QCOMPARE(view->selectedRange(), (TextRange{4, 0}));

    replace(); // selects the following match
    QCOMPARE(view->documentText(), u"lion cat cat"_s);
    QCOMPARE(view->selectedRange(), (TextRange{5, 3}));

    // Three calls made one edit. Selecting a match leaves no undo step, so a single undo restores
    // the original text.
    view->undo();
    QCOMPARE(view->documentText(), u"cat cat cat"_s);
    QVERIFY(!view->document()->isUndoAvailable());
}

void TestFindCountReplace::replaceCaretFollowsTheExpandedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");

    // The groups are "c" and "a", so the template expands to "accc" and the caret belongs at 4;
    // measured by the template's eight characters it would land at 8.
    QTest::newRow("longer expansion") << u"cat x"_s << u"(c)(a)t"_s << u"$2$1$1$1"_s << true << u"accc x"_s
                                      << qsizetype(4);
    // The match has 11 characters and shrinks to "long", so the caret has to follow the new length
    // of 4 rather than the old one.
    QTest::newRow("shorter expansion") << u"[long-word] x"_s << u"\\[(\\w+)-\\w+\\]"_s << u"$1"_s << true << u"long x"_s
                                       << qsizetype(4);
    QTest::newRow("literal dollar") << u"cat x"_s << u"cat"_s << u"$1$1"_s << false << u"$1$1 x"_s << qsizetype(4);
}

void TestFindCountReplace::replaceCaretFollowsTheExpandedText()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);

    Panes panes({text});
    EditorTextView* view = panes.view();
    // Next selects the match, which the following Replace needs in order to replace at once. The
    // check on location 0 confirms that the first match was taken.
    panes.find().find(FindRequest{query, replacement, false, false, regex, Direction::next});
    QCOMPARE(view->selectedRange().location, qsizetype(0));
    panes.find().find(FindRequest{query, replacement, false, false, regex, Direction::replace});
    QCOMPARE(view->documentText(), expected);
    QCOMPARE(view->selectedRange(), (TextRange{caret, 0}));
}

void TestFindCountReplace::replaceNeedsTheSelectionToBeAMatchInPlace()
{
    // "cat" selected inside "concat" is no whole-word match: Replace moves on instead.
    Panes panes({u"concat cat"_s});
    EditorTextView* view = panes.view();
    // Selects characters 3 to 5, the "cat" that ends "concat". On its own that text would pass as
    // a whole word, so the match has to be judged within its surroundings.
    view->setSelectedRange(TextRange{3, 3});
    panes.find().find(FindRequest{u"cat"_s, u"dog"_s, false, true, false, Direction::replace});
    QCOMPARE(view->documentText(), u"concat cat"_s);
    // The separate "cat" starts at 7, after "concat" and the blank; it is selected but not yet
    // replaced.
    QCOMPARE(view->selectedRange(), (TextRange{7, 3}));
}

QUILLMERE_TEST_MAIN(TestFindCountReplace)
} // namespace tst_findcountreplace
#include "tst_findcountreplace.moc"
