#include "testregistry.h"
#include "piecewiseloadfixture.h"

namespace tst_piecewiseheldinput {

using namespace piecewiseloadfixture;

// Input held for a text that is coming in: keys, undo and redo, commands, drops and
// middle clicks wait in turn, and go with their note when another is shown.
class TestPiecewiseHeldInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void inputHeldForAComingTextWaitsForIt_data();
    void inputHeldForAComingTextWaitsForIt();
    void undoRedoAndCommandsWaitInTurnWithTheKeys_data();
    void undoRedoAndCommandsWaitInTurnWithTheKeys();
    void dropsAndMiddleClicksWaitInTurnWithTheKeys_data();
    void dropsAndMiddleClicksWaitInTurnWithTheKeys();
    void inputHeldForANoteGoesWithItWhenAnotherIsShown_data();
    void inputHeldForANoteGoesWithItWhenAnotherIsShown();
};

void TestPiecewiseHeldInput::inputHeldForAComingTextWaitsForIt_data()
{
    // 0: the coming text is short, 1: it comes in pieces, 2: none comes
    QTest::addColumn<int>("coming");
    QTest::addColumn<bool>("shownTextLoading");
    QTest::newRow("a short text") << 0 << false;
    QTest::newRow("a text in pieces") << 1 << false;
    QTest::newRow("no text") << 2 << false;
    QTest::newRow("a short text, the shown one still coming in") << 0 << true;
    QTest::newRow("a text in pieces, the shown one still coming in") << 1 << true;
    QTest::newRow("no text, the shown one still coming in") << 2 << true;
}

// While the window waits for a text to show in the view (a long file read away from it),
// what is typed waits for that text: the keys and commits land in it, in order, as if it
// had been there at once. What was typed before the wait stays with the text it was
// typed for.
void TestPiecewiseHeldInput::inputHeldForAComingTextWaitsForIt()
{
    QFETCH(int, coming);
    QFETCH(bool, shownTextLoading);
    const QString shown = shownTextLoading ? u"shown text\n"_s.repeated(40) : u"shown"_s;
    PiecewisePane pane(shown);
    EditorTextView* view = pane.view();
    view->setFocus();
    QCOMPARE(view->isLoadingText(), shownTextLoading);
    QTest::keyClick(view, Qt::Key_S);
    view->setAwaitingText(true);
    QVERIFY(view->isAwaitingText());
    QTest::keyClick(view, Qt::Key_A);
    commitText(view, u"\u00E9"_s);
    QCoreApplication::processEvents();
    QTest::keyClick(view, Qt::Key_B);
    // Nothing typed since the wait began reached the text shown.
    QCOMPARE(pane.document->content(), shownTextLoading ? shown : u"s"_s + shown);

    const QString next = coming == 0 ? u"next"_s : u"next text\r\n"_s.repeated(30);
    std::shared_ptr<MarkdownDocument> other;
    if (coming != 2) {
        // The text shown is replaced; one still coming in takes what was typed for it
        // along.
        other = makeDocument(next);
        pane.pane->setDocument(other);
        QCOMPARE(view->isLoadingText(), coming == 1);
        QTest::keyClick(view, Qt::Key_C);
        QCOMPARE(other->content(), next);
    }
    view->setAwaitingText(false);
    QVERIFY(!view->isAwaitingText());
    QVERIFY(pane.waitUntilIn());
    if (coming == 2) {
        QCOMPARE(pane.document->content(), u"sa\u00E9b"_s + shown);
        QCOMPARE(view->documentText(), pane.document->content());
    } else {
        QCOMPARE(other->content(), u"a\u00E9bc"_s + next);
        QCOMPARE(view->documentText(), other->content());
        QCOMPARE(pane.document->content(), shownTextLoading ? shown : u"s"_s + shown);
    }
    QTest::keyClick(view, Qt::Key_D);
    QVERIFY(view->documentText().contains(u"d"_s));
}

void TestPiecewiseHeldInput::undoRedoAndCommandsWaitInTurnWithTheKeys_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("typed"); // in front of the text once all is in
    QTest::addColumn<bool>("awaited");
    const QList<std::tuple<const char*, QString, QString>> rows{
        {"Undo key", u"a b ^Z c d"_s, u"cd"_s},
        {"Undo and Redo keys", u"a b ^Z ^+Z c d"_s, u"abcd"_s},
        {"Undo by name, twice", u"a b Return undo c undo d"_s, u"abd"_s},
        {"Redo by name", u"a b undo redo c"_s, u"abc"_s},
        {"Undo and Redo posted", u"a b applyUndo c applyUndo applyRedo d"_s, u"cd"_s},
        {"command in its turn", u"a mark b ^Z mark c"_s, u"c"_s},
        {"paste", u"a paste b ^Z c"_s, u"aPc"_s},
        {"Edit menu Copy and Select All after keys", u"a b selectAll copy c paste"_s, u"cab"_s},
        {"Edit menu Cut after keys", u"a b Return c selectAll cut d paste"_s, u"dab"_s},
        {"context menu Select All, Cut and Paste", u"a b ctx:select-all ctx:edit-cut c ctx:edit-paste"_s, u"cab"_s},
        {"context menu Paste and Undo", u"a ctx:edit-paste b ctx:edit-undo c"_s, u"aPc"_s},
    };
    for (const auto& [name, script, typed] : rows) {
        QTest::addRow("%s, text in pieces", name) << script << typed << false;
        QTest::addRow("%s, text awaited", name) << script << typed << true;
    }
    // Clicks on the text coming in, where the user sees it.
    const QList<std::tuple<const char*, QString, QString>> clicks{
        {"click after keys", u"a b click:of c d"_s, u"abline cdof"_s},
        {"click, keys, click back", u"a click:text b click:line c"_s, u"acline of btext"_s},
        {"Shift+click selects from the keys' caret", u"a b shift:of c"_s, u"abcof text"_s},
        {"drag selects, keys replace it", u"a drag:line-of Return c"_s, u"a\r\ncof text"_s},
        {"double-click selects a word", u"a b dblclick:text c"_s, u"abline of c\r\n"_s},
        {"click, then Undo", u"a b click:of c ^Z d"_s, u"abline dof"_s},
    };
    for (const auto& [name, script, typed] : clicks)
        QTest::addRow("%s, text in pieces", name) << script << typed << false;
}

// Undo, Redo and commands given while the text comes in (or while the view waits for
// it) wait with the keys: the text ends as the same script leaves a text that was in
// at once, and a command run in its turn finds what the keys before it left.
void TestPiecewiseHeldInput::undoRedoAndCommandsWaitInTurnWithTheKeys()
{
    QFETCH(QString, script);
    QFETCH(QString, typed);
    QFETCH(bool, awaited);
    const QStringList steps = script.split(u' ');
    QGuiApplication::clipboard()->setText(u"P"_s);
    // Where the desktop has a primary selection, a middle-click pastes it.
    QGuiApplication::clipboard()->setText(u"M"_s, QClipboard::Selection);
    const QString content = u"line of text\r\n"_s.repeated(50);

    // What the script leaves in a text that is in at once.
    PiecewisePane loaded(content, content.size() + 1);
    loaded.view()->setFocus();
    QVERIFY(!loaded.view()->isLoadingText());
    QStringList loadedMarks;
    play(loaded.view(), steps, loadedMarks);
    const QString expected = loaded.view()->documentText();
    QVERIFY(expected.startsWith(typed));

    // The same while the text comes in, or while the view waits for it.
    PiecewisePane pane(awaited ? QString() : content);
    EditorTextView* view = pane.view();
    view->setFocus();
    std::shared_ptr<MarkdownDocument> next;
    if (awaited)
        view->setAwaitingText(true);
    QStringList marks;
    play(view, steps, marks);
    if (awaited) {
        next = makeDocument(content);
        pane.pane->setDocument(next);
        view->setAwaitingText(false);
    } else {
        QVERIFY(view->isLoadingText());
    }
    QVERIFY(marks.isEmpty());
    QCOMPARE(pane.document->content(), awaited ? QString() : content);
    QVERIFY(pane.waitUntilIn());
    QCOMPARE(view->documentText(), expected);
    QCOMPARE((awaited ? next : pane.document)->content(), expected);
    QCOMPARE(marks, loadedMarks);
    // Undo and Redo go on from there as in the text that was in at once.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(loaded.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->documentText(), loaded.view()->documentText());
}

void TestPiecewiseHeldInput::dropsAndMiddleClicksWaitInTurnWithTheKeys_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("put"); // what the step puts in
    QTest::newRow("a text dropped") << u"drop"_s << u"D"_s;
    // A desktop without a primary selection pastes nothing on a middle-click.
    QTest::newRow("a middle-click")
        << u"middle"_s << (QGuiApplication::clipboard()->supportsSelection() ? u"M"_s : QString());
}

// A text dropped, or the primary selection pasted with the middle button, while the text
// comes in waits with the keys: it lands where it was given, before the character of the
// text that was there, after the keys typed before it, and the keys after it follow it.
void TestPiecewiseHeldInput::dropsAndMiddleClicksWaitInTurnWithTheKeys()
{
    QFETCH(QString, step);
    QFETCH(QString, put);
    QGuiApplication::clipboard()->setText(u"M"_s, QClipboard::Selection);
    const QString content = u"line of text\r\n"_s.repeated(50);
    PiecewisePane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    QVERIFY(view->isLoadingText());
    QStringList marks;
    play(view, {u"a"_s, u"b"_s, step, u"c"_s}, marks);
    QVERIFY(view->isLoadingText());
    QCOMPARE(pane.document->content(), content);
    QVERIFY(pane.waitUntilIn());
    const QString landed = u"ab"_s + put + u"c"_s + content;
    QCOMPARE(view->documentText(), landed);
    QCOMPARE(pane.document->content(), landed);
    // Undo takes back the key after the step (with nothing put in, the keys make one
    // run of typing, undone at once).
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->documentText(), put.isEmpty() ? content : u"ab"_s + put + content);
}

void TestPiecewiseHeldInput::inputHeldForANoteGoesWithItWhenAnotherIsShown_data()
{
    QTest::addColumn<bool>("otherPane"); // the note is shown again in another pane
    QTest::addColumn<bool>("typedInBetween"); // keys typed into the note shown meanwhile
    QTest::newRow("shown again") << false << false;
    QTest::newRow("shown again, keys typed into the other note") << false << true;
    QTest::newRow("shown in another pane") << true << false;
    QTest::newRow("shown in another pane, keys typed into the other note") << true << true;
}

// What is typed, pasted, undone or asked for while a note's text comes in belongs to the
// note: another note shown in the view meanwhile takes none of it and takes its own keys
// at once; once the note is shown again (in this view or another) and its text is in,
// everything lands in it, in order, as in a note that was in at once.
void TestPiecewiseHeldInput::inputHeldForANoteGoesWithItWhenAnotherIsShown()
{
    QFETCH(bool, otherPane);
    QFETCH(bool, typedInBetween);
    QGuiApplication::clipboard()->setText(u"P"_s);
    const QString content = u"line of text\r\n"_s.repeated(50);
    const QStringList steps = u"a ^Z b paste ctx:edit-paste Return c mark applyUndo d"_s.split(u' ');

    PiecewisePane loaded(content, content.size() + 1);
    loaded.view()->setFocus();
    QStringList loadedMarks;
    play(loaded.view(), steps, loadedMarks);
    const QString expected = loaded.view()->documentText();

    PiecewisePane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    QVERIFY(view->isLoadingText());
    QStringList marks;
    play(view, steps, marks);
    QVERIFY(view->holdsWaitingInput());
    const std::shared_ptr<MarkdownDocument> note = pane.document;

    // Another note in the view: it takes its own keys at once, and none of the note's.
    const std::shared_ptr<MarkdownDocument> other = makeDocument(u"other"_s);
    pane.pane->setDocument(other);
    QVERIFY(!view->isLoadingText());
    QVERIFY(!view->holdsWaitingInput());
    if (typedInBetween) {
        QTest::keyClicks(view, u"xy"_s);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QCOMPARE(other->content(), typedInBetween ? u"xyother"_s : u"other"_s);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(note->content(), content);
    QVERIFY(marks.isEmpty());

    PiecewisePane second(u"second"_s);
    PiecewisePane& shows = otherPane ? second : pane;
    shows.pane->setDocument(note);
    QVERIFY(shows.view()->isLoadingText());
    QVERIFY(shows.waitUntilIn());
    QCOMPARE(shows.view()->documentText(), expected);
    QCOMPARE(note->content(), expected);
    QCOMPARE(marks, loadedMarks);
    QCOMPARE(other->content(), typedInBetween ? u"xyother"_s : u"other"_s);
    // Undo goes on from there as in the note that was in at once and shown again: its
    // history starts afresh, the caret at the start.
    loaded.pane->setDocument(makeDocument(u"another"_s));
    loaded.pane->setDocument(loaded.document);
    QVERIFY(loaded.waitUntilIn());
    QCOMPARE(loaded.view()->documentText(), expected);
    QCOMPARE(shows.view()->textCursor().position(), loaded.view()->textCursor().position());
    QTest::keyClick(shows.view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(loaded.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(shows.view()->documentText(), loaded.view()->documentText());
}

QUILLMERE_TEST_MAIN(TestPiecewiseHeldInput)
} // namespace tst_piecewiseheldinput
#include "tst_piecewiseheldinput.moc"
