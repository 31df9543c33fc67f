#include "testregistry.h"
#include "piecewiseloadfixture.h"

namespace tst_piecewisekeys {

using namespace piecewiseloadfixture;

// A text that comes in pieces ends whole in the view; keys typed and changes made
// while it comes in land in order, in the column they were meant for.
class TestPiecewiseKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void viewEndsWithTheWholeText_data();
    void viewEndsWithTheWholeText();
    void keysTypedWhileTheTextComesInLandInOrder();
    void changesMadeElsewhereWaitInTurnBehindTheKeys_data();
    void changesMadeElsewhereWaitInTurnBehindTheKeys();
    void keysForTheOtherColumnLandThere();
    void fileTextChosenWhileAChangeWaitsReplacesAll();
    void composedTextTypedWhileTheTextComesInLandsInOrder();
};

void TestPiecewiseKeys::viewEndsWithTheWholeText_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("LF lines") << u"one line\n"_s.repeated(40);
    QTest::newRow("CR LF lines") << u"one line\r\n"_s.repeated(40);
    QTest::newRow("CR LF without a final break") << u"one line\r\n"_s.repeated(40) + u"last"_s;
    QTest::newRow("BOM, non-ASCII and every break") << mixedText(12);
    QTest::newRow("a line longer than a piece") << u"short\n"_s + u"x"_s.repeated(300) + u"\r\nend\n"_s;
    QTest::newRow("one line") << u"y"_s.repeated(200);
    QTest::newRow("breaks only") << u"\r\n"_s.repeated(60);
}

// The widget ends holding what the same text taken whole gives, the view's and the
// document's text stay the file's byte for byte, and nothing counts as an edit.
void TestPiecewiseKeys::viewEndsWithTheWholeText()
{
    QFETCH(QString, content);
    PiecewisePane pieces(content);
    QSignalSpy edits(pieces.pane, &TextEditView::textChanged);
    QVERIFY(pieces.view()->isLoadingText());
    QVERIFY(pieces.waitUntilIn());

    PiecewisePane whole(content, content.size() + 1);
    QVERIFY(!whole.view()->isLoadingText());
    QCOMPARE(pieces.view()->document()->toRawText(), whole.view()->document()->toRawText());
    QCOMPARE(pieces.view()->blockCount(), whole.view()->blockCount());
    QCOMPARE(pieces.view()->documentText(), content);
    QCOMPARE(pieces.document->content(), content);
    QVERIFY(!pieces.document->isModified());
    QCOMPARE(edits.count(), 0);
    QVERIFY(!pieces.view()->document()->isUndoAvailable());
    QVERIFY(!pieces.view()->isReadOnly());
    // The caret stands at the start of the text (after a byte order mark, which is no
    // character of the first line).
    QCOMPARE(pieces.view()->textCursor().position(), 0);
    QCOMPARE(pieces.view()->textCursor().anchor(), 0);
    QCOMPARE(pieces.view()->selectedRange(), (TextRange{content.startsWith(QChar(0xFEFF)) ? 1 : 0, 0}));
}

// While the text comes in, a key press changes nothing: the document keeps the whole
// text, and a save of it could never write part of it. Once it is in, typing works.
void TestPiecewiseKeys::keysTypedWhileTheTextComesInLandInOrder()
{
    const QString content = u"line of text\r\n"_s.repeated(50);
    PiecewisePane pane(content);
    QSignalSpy loading(pane.view(), &EditorTextView::textLoadingChanged);
    pane.view()->setFocus();
    QVERIFY(pane.view()->isLoadingText());
    QVERIFY(pane.view()->isReadOnly());
    QVERIFY(pane.pane->loadingStrip()->isVisibleTo(pane.pane));
    // Letters, a shifted one, a line break, a deletion and a caret move, each after a
    // piece or two has come in.
    QTest::keyClick(pane.view(), Qt::Key_A);
    QCoreApplication::processEvents();
    QTest::keyClick(pane.view(), 'B', Qt::ShiftModifier);
    QTest::keyClick(pane.view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::keyClick(pane.view(), Qt::Key_C);
    QTest::keyClick(pane.view(), Qt::Key_Backspace);
    QTest::keyClick(pane.view(), Qt::Key_D);
    QTest::keyClick(pane.view(), Qt::Key_Right);
    QTest::keyClick(pane.view(), Qt::Key_E);
    QVERIFY(pane.view()->isLoadingText());
    // Nothing is stored while the text comes in.
    QCOMPARE(pane.document->content(), content);
    QVERIFY(!pane.document->isModified());

    QVERIFY(pane.waitUntilIn());
    QCOMPARE(loading.count(), 1);
    QCOMPARE(loading.first().first().toBool(), false);
    QVERIFY(!pane.pane->loadingStrip()->isVisibleTo(pane.pane));
    // Every key, in order, at the caret where the text starts; the new line break is the
    // text's own.
    const QString typed = u"aB\r\nd"_s + content.first(1) + u"e"_s + content.sliced(1);
    QCOMPARE(pane.document->content(), typed);
    QCOMPARE(pane.view()->documentText(), typed);
    QTest::keyClick(pane.view(), Qt::Key_X);
    QCOMPARE(pane.document->content(), QString(typed).insert(7, u'x'));
}

void TestPiecewiseKeys::changesMadeElsewhereWaitInTurnBehindTheKeys_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("after");

    const QString body = u"Some text [[Old]] here.\r\nMore text \u00E9t\u00E9.\r\n"_s.repeated(6);
    const QString frontMatter = u"---\nstatus: draft\ntags: a\n---\n"_s;
    QTest::newRow("a property below the caret")
        << frontMatter + body << u"abc"_s << u"status: draft"_s << u"status: done"_s << u"XY"_s;
    QTest::newRow("a link rewritten, emoji and a joiner typed")
        << body << u"\U0001F600\u200Dx"_s << u"[[Old]]"_s << u"[[New Name]]"_s << u"\u00E9!"_s;
    QTest::newRow("a line taken out, then undo and redo")
        << frontMatter + body << u"ab"_s << u"tags: a\n"_s << QString() << u"^z^z^yq"_s;
    QTest::newRow("right-to-left text put in, keys after")
        << body << u"k"_s << u"here"_s << u"\u0647\u0646\u0627 here"_s << u"<<m"_s;
    // Nothing typed before: the change (a rename's) waits for the text all the same.
    QTest::newRow("a link rewritten before any key, then undo and redo")
        << body << QString() << u"[[Old]]"_s << u"[[New Name]]"_s << u"q^z^z^y^y"_s;
}

// A change that reaches a note from elsewhere while its text still comes into the view
// waits behind what was typed before it, and what is typed after it follows: the note
// ends as the same input leaves a note whose text was in.
void TestPiecewiseKeys::changesMadeElsewhereWaitInTurnBehindTheKeys()
{
    QFETCH(QString, content);
    QFETCH(QString, before);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, after);

    PiecewisePane loaded(content, qsizetype(1) << 30);
    QVERIFY(!loaded.view()->isLoadingText());
    loaded.view()->setFocus();
    playInput(loaded.view(), before);
    QVERIFY(changeElsewhere(*loaded.document, from, to));
    playInput(loaded.view(), after);
    const QString expected = loaded.document->content();

    PiecewisePane pane(content);
    pane.view()->setFocus();
    QVERIFY(pane.view()->isLoadingText());
    playInput(pane.view(), before);
    QVERIFY(changeElsewhere(*pane.document, from, to));
    QVERIFY(pane.view()->isLoadingText());
    playInput(pane.view(), after);
    QVERIFY(pane.waitUntilIn());
    QTRY_COMPARE(pane.document->content(), expected);
    QCOMPARE(pane.view()->documentText(), expected);
}

// The user chooses the file's text (Load from Disk) while keys and a change made elsewhere
// wait for the note's text: both go, and the view shows the file's text.
void TestPiecewiseKeys::fileTextChosenWhileAChangeWaitsReplacesAll()
{
    PiecewisePane pane(u"---\nstatus: draft\n---\n"_s + u"Body line\r\n"_s.repeated(20));
    pane.view()->setFocus();
    QVERIFY(pane.view()->isLoadingText());
    QTest::keyClicks(pane.view(), u"abc"_s);
    QVERIFY(changeElsewhere(*pane.document, u"draft"_s, u"done"_s));
    const QString onDisk = u"From disk\r\n"_s.repeated(30);
    HeldInput::of(*pane.document).clear();
    pane.document->setContent(onDisk);
    QVERIFY(pane.waitUntilIn());
    QTRY_COMPARE(pane.view()->documentText(), onDisk);
    QCOMPARE(pane.document->content(), onDisk);
    QTest::keyClicks(pane.view(), u"x"_s);
    QCOMPARE(pane.document->content(), u"x"_s + onDisk);
}

// One note in two panes, the first with its text, the second still taking it in pieces:
// keys typed into the second land there, at its caret, and keys typed into the first
// meanwhile wait behind them and land in the first, as on two panes with the text in.
void TestPiecewiseKeys::keysForTheOtherColumnLandThere()
{
    const QString content = u"First line\r\nsecond line \u0645\u0631\u062D\u0628\u0627\r\n"_s.repeated(8);
    const auto play = [&content](qsizetype rightFrom) {
        PiecewisePane left(content, qsizetype(1) << 30);
        auto* right = new TextEditView(nullptr, nullptr, &left.window);
        right->textView()->setPiecewiseLoadLengths(rightFrom, pieceLength);
        left.window.layout()->addWidget(right);
        right->setDocument(left.document);
        const bool rightWasLoading = right->textView()->isLoadingText();
        left.view()->setFocus();
        QTest::keyClick(left.view(), Qt::Key_End, Qt::ControlModifier);
        right->textView()->setFocus();
        QTest::keyClicks(right->textView(), u"xy"_s);
        commitText(right->textView(), u"\U0001F600"_s);
        left.view()->setFocus();
        QTest::keyClicks(left.view(), u"Z"_s);
        // Should the text still be coming in, the comparisons below tell.
        (void)QTest::qWaitFor([&] { return !right->textView()->isLoadingText(); }, 10000);
        QTest::qWait(50);
        return std::tuple{rightWasLoading, left.document->content(), left.view()->documentText(),
                          right->textView()->documentText()};
    };
    const auto [referenceLoading, expected, leftReference, rightReference] = play(qsizetype(1) << 30);
    QVERIFY(!referenceLoading);
    QCOMPARE(expected.count(u"xy\U0001F600"_s), 1);
    QCOMPARE(expected.count(u'Z'), 1);
    QCOMPARE(expected.size(), content.size() + 5);
    const auto [loading, text, leftText, rightText] = play(threshold);
    QVERIFY(loading);
    QCOMPARE(text, expected);
    QCOMPARE(leftText, expected);
    QCOMPARE(rightText, expected);
}

// Text an input method composes while the text comes in waits with the keys: commits
// land in order among them, and a composition still open when the text is in goes on
// there, shown but not yet part of the text.
void TestPiecewiseKeys::composedTextTypedWhileTheTextComesInLandsInOrder()
{
    const QString content = u"line of text\r\n"_s.repeated(50);
    PiecewisePane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    QVERIFY(view->isLoadingText());
    // The input method stays on for the view, so that what it composes can wait too.
    QVERIFY(inputMethodEnabled(view));
    QTest::keyClick(view, Qt::Key_A);
    commitText(view, u"\u00FC"_s);
    QCoreApplication::processEvents();
    composeText(view, u"k"_s);
    composeText(view, u"ka"_s);
    commitText(view, u"\u304B"_s);
    QCoreApplication::processEvents();
    QTest::keyClick(view, Qt::Key_B);
    composeText(view, u"\u65E5"_s);
    commitText(view, u"\u65E5\u672C"_s);
    QTest::keyClick(view, Qt::Key_Return);
    composeText(view, u"x"_s);
    QVERIFY(view->isLoadingText());
    // Nothing reached the text meanwhile, neither in the widget nor in the document.
    QCOMPARE(pane.document->content(), content);
    QVERIFY(!view->document()->toRawText().contains(u'\u00FC'));

    QVERIFY(pane.waitUntilIn());
    const QString typed = u"a\u00FC\u304Bb\u65E5\u672C\r\n"_s + content;
    QCOMPARE(view->documentText(), typed);
    QCOMPARE(pane.document->content(), typed);
    QVERIFY(inputMethodEnabled(view));
    // The open composition shows at the caret, outside the text.
    QCOMPARE(view->textCursor().block().layout()->preeditAreaText(), u"x"_s);
    commitText(view, u"X"_s);
    QCOMPARE(pane.document->content(), QString(typed).insert(8, u'X'));
    QCOMPARE(view->textCursor().block().layout()->preeditAreaText(), QString());
}

QUILLMERE_TEST_MAIN(TestPiecewiseKeys)
} // namespace tst_piecewisekeys
#include "tst_piecewisekeys.moc"
