#include "testregistry.h"
#include "keystrokesfixture.h"

namespace tst_keystrokesteps {

using namespace keystrokesfixture;

// Keys that edit the text and the undo steps they make: line breaks, word deletion
// across a soft line break, typing at one, commands undone and runs of deletions.
class TestKeystrokeSteps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setWordWrap(true); }

    void returnKeysPutInTheNotesLineBreak_data();
    void returnKeysPutInTheNotesLineBreak();
    void wordDeletionAcrossACut_data();
    void wordDeletionAcrossACut();
    void wordDeletionOfAWordOfManyRows();
    void typingAtACutIsOneStep_data();
    void typingAtACutIsOneStep();
    void textOfAnyKeyIsOneStepWithItsMending_data();
    void textOfAnyKeyIsOneStepWithItsMending();
    void undoOfACommandLeavesTheCaretAtTheChange_data();
    void undoOfACommandLeavesTheCaretAtTheChange();
    void deletionRunsAreOneStepEach_data();
    void deletionRunsAreOneStepEach();
};

void TestKeystrokeSteps::returnKeysPutInTheNotesLineBreak_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("Shift+Return, CR LF") << u"alpha beta\r\ngamma\r\n"_s << qsizetype(5) << int(Qt::Key_Return) << shift
                                         << u"alpha\r\n beta\r\ngamma\r\n"_s;
    QTest::newRow("Shift+Enter of the keypad, LF")
        << u"alpha beta\ngamma\n"_s << qsizetype(5) << int(Qt::Key_Enter) << (shift | int(Qt::KeypadModifier))
        << u"alpha\n beta\ngamma\n"_s;
    // On the empty line after a CR (a break of another kind): the CR stays a CR.
    QTest::newRow("Shift+Return after a lone CR")
        << u"aa\r\rcc\ndd\nee\n"_s << qsizetype(3) << int(Qt::Key_Return) << shift << u"aa\r\r\n\rcc\ndd\nee\n"_s;
    // An LF right after the CR would read back as one CR LF with it: the new break is a
    // CR LF, so that the note keeps its four lines.
    QTest::newRow("Return after a lone CR")
        << u"aa\r\rcc\ndd\nee\n"_s << qsizetype(3) << int(Qt::Key_Return) << 0 << u"aa\r\r\n\rcc\ndd\nee\n"_s;
}

// Return and Shift+Return put in the note's common line break (never U+2028), as one
// step of their own.
void TestKeystrokeSteps::returnKeysPutInTheNotesLineBreak()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, caret);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    Pane pane(content);
    EditorTextView* view = pane.view();
    view->setSelectedRange(TextRange{caret, 0});
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY2(isOneStep(pane, content, expected), "the key's edit is not one step of its own");
}

void TestKeystrokeSteps::wordDeletionAcrossACut_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<int>("key");
    QTest::addColumn<qsizetype>("caretFromCut"); // in the file, from the cut
    QTest::addColumn<int>("side"); // the caret before (-1) or after (+1) the cut
    for (const char* lineBreak : {"\n", "\r\n"}) {
        for (const int key : {int(Qt::Key_Backspace), int(Qt::Key_Delete)}) {
            const QByteArray name = QByteArray(key == Qt::Key_Backspace ? "Ctrl+Backspace" : "Ctrl+Delete")
                + (lineBreak[1] ? ", CR LF" : ", LF");
            QTest::newRow(name + ", after the cut") << QString::fromLatin1(lineBreak) << key << qsizetype(0) << 1;
            QTest::newRow(name + ", before the cut") << QString::fromLatin1(lineBreak) << key << qsizetype(0) << -1;
            QTest::newRow(name + ", two after the cut") << QString::fromLatin1(lineBreak) << key << qsizetype(2) << 1;
            QTest::newRow(name + ", two before the cut") << QString::fromLatin1(lineBreak) << key << qsizetype(-2) << 1;
        }
    }
}

// Ctrl+Backspace and Ctrl+Delete take the word before or after the caret as on a short
// line, whether a cut lies in it or at the caret: one step, undone and redone whole.
void TestKeystrokeSteps::wordDeletionAcrossACut()
{
    QFETCH(QString, lineBreak);
    QFETCH(int, key);
    QFETCH(qsizetype, caretFromCut);
    QFETCH(int, side);
    // The cut falls inside a word: "word" and its number run on over it.
    QString line = words(2 * width + 500);
    const QString head = u"# Title"_s + lineBreak;
    const QString content = head + line + lineBreak + u"end"_s + lineBreak;
    Pane pane(content);
    EditorTextView* view = pane.view();
    QVERIFY(view->mapping().softBreakCount() >= 2);
    const qsizetype cut = head.size() + width;
    QVERIFY(content.at(cut - 1) != u' ' && content.at(cut) != u' ');
    const qsizetype caret = cut + caretFromCut;
    // The caret on the side of the cut asked for: the editor positions on either side
    // of a soft break are one place of the file.
    const int editorCut = firstCut(view);
    QCOMPARE(view->toDocumentOffset(editorCut), cut);
    pane.caretAt(caretFromCut == 0 ? editorCut + (side > 0 ? 1 : 0) : view->toEditorPosition(caret));
    QCOMPARE(view->selectedRange().location, caret);

    QTest::keyClick(view, Qt::Key(key), Qt::ControlModifier);
    QString expected = content;
    if (key == Qt::Key_Backspace) {
        const qsizetype from = wordStartBefore(content, caret);
        expected.remove(from, caret - from);
    } else {
        const qsizetype to = wordEndAfter(content, caret);
        expected.remove(caret, to - caret);
    }
    QVERIFY(expected != content);
    QVERIFY2(isOneStep(pane, content, expected), "the key's edit is not one step of its own");
}

// A word of 20,000 letters (five rows of the editor) is one word for Ctrl+Delete at its
// start and Ctrl+Backspace at its end.
void TestKeystrokeSteps::wordDeletionOfAWordOfManyRows()
{
    QString word(20'000, u'a');
    for (qsizetype i = 0; i < word.size(); ++i)
        word[i] = QChar(u'a' + int(i % 26));
    const QString content = u"# H\r\n"_s + word + u" tail\r\nend\r\n"_s;
    Pane pane(content);
    EditorTextView* view = pane.view();
    QVERIFY(view->mapping().softBreakCount() >= 4);
    view->setSelectedRange(TextRange{5, 0});
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(pane.saved(), u"# H\r\ntail\r\nend\r\n"_s.toUtf8());
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    view->setSelectedRange(TextRange{5 + word.size(), 0});
    QTest::keyClick(view, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(pane.saved(), u"# H\r\n tail\r\nend\r\n"_s.toUtf8());
    QVERIFY(marksAreTheText(view));
}

void TestKeystrokeSteps::typingAtACutIsOneStep_data()
{
    QTest::addColumn<int>("side");
    // Before the cut the row grows past the longest an edit may leave and is cut again
    // while the typing goes on.
    QTest::newRow("the caret before the cut") << 0;
    QTest::newRow("the caret after the cut") << 1;
}

// 4,200 characters typed at a cut are undone with one Ctrl+Z, as typing anywhere is, and
// redone with one Ctrl+Shift+Z.
void TestKeystrokeSteps::typingAtACutIsOneStep()
{
    QFETCH(int, side);
    const QString head = u"# H\r\n"_s;
    const QString content = head + words(width + 1) + u"\nC\r\nD\r\n"_s;
    Pane pane(content);
    EditorTextView* view = pane.view();
    QCOMPARE(view->mapping().softBreakCount(), 1);
    const qsizetype cut = head.size() + width;
    QCOMPARE(view->toDocumentOffset(firstCut(view)), cut);
    pane.caretAt(firstCut(view) + side);
    QString typed;
    for (int i = 0; i < 4200; ++i)
        typed += QChar(u'a' + i % 26);
    QTest::keyClicks(view, typed);
    const QString expected = QString(content).insert(cut, typed);
    QCOMPARE(view->mapping().softBreakCount(), side == 0 ? 3 : 1);
    QVERIFY2(isOneStep(pane, content, expected), "the typing is not one step");
}

void TestKeystrokeSteps::textOfAnyKeyIsOneStepWithItsMending_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("how"); // key, alt, ime, drop
    QTest::addColumn<QString>("text");
    const QString loneCr = u"aa\r\rcc\ndd\nee\n"_s;
    // On the empty line after a lone CR: the caret's format there is the mark of the CR.
    QTest::newRow("emoji after a lone CR") << loneCr << qsizetype(3) << u"key"_s << u"😀"_s;
    QTest::newRow("zero-width non-joiner after a lone CR") << loneCr << qsizetype(3) << u"key"_s << u"\u200C"_s;
    QTest::newRow("Alt text after a lone CR") << loneCr << qsizetype(3) << u"alt"_s << u"å"_s;
    QTest::newRow("a composed letter after a lone CR") << loneCr << qsizetype(3) << u"key"_s << u"é"_s;
    QTest::newRow("input method commit after a lone CR") << loneCr << qsizetype(3) << u"ime"_s << u"日本"_s;
    QTest::newRow("text dropped after a lone CR") << loneCr << qsizetype(3) << u"drop"_s << u"dropped"_s;
    // An emoji that makes a row longer than an edit may leave: cut again in its step.
    const QString full = u"# H\n"_s + words(EditorTextMapping::longestEditedBlock) + u"\r\nend\n"_s;
    QTest::newRow("emoji past the longest row") << full << qsizetype(4 + 100) << u"key"_s << u"😀"_s;
    QTest::newRow("input method commit past the longest row") << full << qsizetype(4 + 100) << u"ime"_s << u"日本"_s;
}

// Text that reaches the view from a key (an emoji, a format character, Alt text, a
// composed letter), an input method or a drop goes in without a mark and in one step
// with whatever the view mends after it: one Ctrl+Z takes it back whole, redo brings it
// back, and neither makes a step of its own.
void TestKeystrokeSteps::textOfAnyKeyIsOneStepWithItsMending()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, caret);
    QFETCH(QString, how);
    QFETCH(QString, text);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setSelectedRange(TextRange{caret, 0});
    if (how == u"key") {
        typeKey(view, text);
    } else if (how == u"alt") {
        typeKey(view, text, Qt::AltModifier, Qt::Key_A);
    } else if (how == u"ime") {
        QInputMethodEvent composing(text.left(1), {});
        QApplication::sendEvent(view, &composing);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(view, &commit);
    } else {
        QMimeData mime;
        mime.setText(text);
        const QPoint at = view->cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
    }
    const QString expected = QString(content).insert(caret, text);
    QCOMPARE(pane.saved(), expected.toUtf8());
    QVERIFY(marksAreTheText(view));
    for (int round = 0; round < 2; ++round) {
        undoKey(view);
        QCOMPARE(pane.saved(), content.toUtf8());
        QVERIFY(!view->document()->isUndoAvailable());
        QVERIFY(view->document()->isRedoAvailable());
        redoKey(view);
        QCOMPARE(pane.saved(), expected.toUtf8());
        QVERIFY(!view->document()->isRedoAvailable());
    }
    // A third Ctrl+Z after two leaves the file as it was: nothing is mended again.
    undoKey(view);
    undoKey(view);
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(view->document()->isRedoAvailable());
}

void TestKeystrokeSteps::undoOfACommandLeavesTheCaretAtTheChange_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("inserted"); // before the word
    QTest::newRow("Bold") << u"applyBold"_s << u"**"_s;
    QTest::newRow("Italic") << u"applyItalic"_s << u"*"_s;
    QTest::newRow("Heading") << u"applyHeading2"_s << u"## "_s;
    QTest::newRow("Quote") << u"applyQuote"_s << u"> "_s;
}

// Undo and redo of a formatting command leave the caret at the change (the row of the
// word), as undo of typing does, not at the start of the note.
void TestKeystrokeSteps::undoOfACommandLeavesTheCaretAtTheChange()
{
    QFETCH(QString, command);
    QFETCH(QString, inserted);
    QString content;
    for (int i = 1; i <= 80; ++i)
        content += u"line %1 with a word\r\n"_s.arg(i);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    const qsizetype word = content.indexOf(u"line 60 with"_s) + 13;
    view->setSelectedRange(TextRange{word, 4});
    CommandBus::shared().post(command, view);
    QVERIFY(pane.saved() != content.toUtf8());
    const auto row = [&pane] { return pane.document->cursorRow(); };
    QCOMPARE(row(), qint64(60));

    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QCOMPARE(row(), qint64(60));
    QVERIFY(view->verticalScrollBar()->value() > 0);
    redoKey(view);
    QVERIFY(pane.saved() != content.toUtf8());
    QCOMPARE(row(), qint64(60));
    CommandBus::shared().post(u"applyUndo"_s, view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QCOMPARE(row(), qint64(60));
    CommandBus::shared().post(u"applyRedo"_s, view);
    QCOMPARE(row(), qint64(60));
    QVERIFY(pane.document->content().contains(inserted));
}

void TestKeystrokeSteps::deletionRunsAreOneStepEach_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("caret"); // an editor position; -1: right after the first cut, -2: right before it
    QTest::addColumn<bool>("wrap");
    // Letters typed, B Backspace, D Delete, < Left.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("steps"); // the file at each step of the history, from the first

    QTest::newRow("three Backspaces after typing in a short line")
        << u"ab\n"_s << 2 << true << u"xyzBBB"_s << QStringList{u"ab\n"_s, u"abxyz\n"_s, u"ab\n"_s};
    QTest::newRow("three Backspaces at a line's end, nothing typed before")
        << u"abcdef\nx\n"_s << 6 << true << u"BBB"_s << QStringList{u"abcdef\nx\n"_s, u"abc\nx\n"_s};
    QTest::newRow("three Deletes in a line") << u"abcdef\n"_s << 1 << true << u"DDD"_s
                                             << QStringList{u"abcdef\n"_s, u"aef\n"_s};
    QTest::newRow("three Deletes from a line's end over its line break")
        << u"ab\ncd\nef\n"_s << 2 << true << u"DDD"_s << QStringList{u"ab\ncd\nef\n"_s, u"ab\nef\n"_s};
    QTest::newRow("three Backspaces over line breaks of another kind")
        << u"a\r\nb\nc\nd\n"_s << 4 << true << u"BBB"_s << QStringList{u"a\r\nb\nc\nd\n"_s, u"ac\nd\n"_s};
    QTest::newRow("Backspaces over emoji") << u"a\U0001F600\U0001F4DDb\n"_s << 5 << true << u"BB"_s
                                           << QStringList{u"a\U0001F600\U0001F4DDb\n"_s, u"ab\n"_s};
    QTest::newRow("Backspaces, then Deletes") << u"abcdef\n"_s << 3 << true << u"BBDD"_s
                                              << QStringList{u"abcdef\n"_s, u"adef\n"_s, u"af\n"_s};
    QTest::newRow("Backspaces, the caret moved, a Backspace")
        << u"abcdef\n"_s << 6 << true << u"BB<B"_s << QStringList{u"abcdef\n"_s, u"abcd\n"_s, u"abd\n"_s};
    QTest::newRow("Backspaces, typing, a Backspace")
        << u"abc\n"_s << 3 << true << u"BBxB"_s << QStringList{u"abc\n"_s, u"a\n"_s, u"ax\n"_s, u"a\n"_s};
    const QString head = u"# H\n"_s;
    const QString line = words(width + 300);
    const QString longLine = head + line + u"\nend\n"_s;
    const qsizetype cut = head.size() + width;
    for (const bool wrap : {false, true}) {
        const char* wrapping = wrap ? "word wrap on" : "word wrap off";
        QTest::addRow("three Backspaces right after a cut (%s)", wrapping)
            << longLine << -1 << wrap << u"BBB"_s << QStringList{longLine, QString(longLine).remove(cut - 3, 3)};
        QTest::addRow("three Backspaces right before a cut (%s)", wrapping)
            << longLine << -2 << wrap << u"BBB"_s << QStringList{longLine, QString(longLine).remove(cut - 3, 3)};
        QTest::addRow("three Deletes right before a cut (%s)", wrapping)
            << longLine << -2 << wrap << u"DDD"_s << QStringList{longLine, QString(longLine).remove(cut, 3)};
        QTest::addRow("typing right after a cut, three Backspaces (%s)", wrapping)
            << longLine << -1 << wrap << u"xyBBB"_s
            << QStringList{longLine, QString(longLine).insert(cut, u"xy"_s), QString(longLine).remove(cut - 1, 1)};
    }
}

// A run of Backspaces, or of Deletes, pressed one after the other from where the one
// before left the caret, is one step of the history, wherever the caret stands; typing,
// the other key or a move of the caret starts a new one. Undone and redone step by step.
void TestKeystrokeSteps::deletionRunsAreOneStepEach()
{
    QFETCH(QString, content);
    QFETCH(int, caret);
    QFETCH(bool, wrap);
    QFETCH(QString, keys);
    QFETCH(QStringList, steps);
    AppSettings::shared().setWordWrap(wrap);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    if (caret < 0) {
        QVERIFY(firstCut(view) > 0);
        caret = firstCut(view) + (caret == -1 ? 1 : 0);
    }
    pane.caretAt(caret);
    for (const QChar key : keys) {
        if (key == u'B')
            QTest::keyClick(view, Qt::Key_Backspace);
        else if (key == u'D')
            QTest::keyClick(view, Qt::Key_Delete);
        else if (key == u'<')
            QTest::keyClick(view, Qt::Key_Left);
        else
            QTest::keyClicks(view, QString(key));
    }
    QCOMPARE(pane.saved(), steps.last().toUtf8());
    QVERIFY(marksAreTheText(view));
    for (qsizetype i = steps.size() - 2; i >= 0; --i) {
        undoKey(view);
        QCOMPARE(pane.saved(), steps.at(i).toUtf8());
    }
    QVERIFY(!view->document()->isUndoAvailable());
    for (qsizetype i = 1; i < steps.size(); ++i) {
        redoKey(view);
        QCOMPARE(pane.saved(), steps.at(i).toUtf8());
    }
    QVERIFY(!view->document()->isRedoAvailable());
    QVERIFY(marksAreTheText(view));
}

QUILLMERE_TEST_MAIN(TestKeystrokeSteps)
} // namespace tst_keystrokesteps
#include "tst_keystrokesteps.moc"
