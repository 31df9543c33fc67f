// What keys and input methods put into a note and take out of it: the bytes a save
// writes after each key, and what each Ctrl+Z and Ctrl+Shift+Z gives back, one action at
// a time. Line breaks typed are the note's own; text typed next to a line break of
// another kind takes nothing of it; a cut of a long line is no place of the file, for
// word deletion, typing and the clipboard alike.

#include <QtTest>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/separatormarks.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "markcheck.h"
#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "testenvironment.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// The editor offset of the first soft break of the view: the caret before it there, after
// it one further.
int firstCut(const EditorTextView* view)
{
    const QList<EditorTextMapping::Break>& breaks = view->mapping().breaks();
    const qsizetype index = breaks.indexOf(EditorTextMapping::Break::soft);
    return index < 0 ? -1 : int(view->mapping().separatorOffset(index));
}

// Words and spaces, as long as asked; the words hold letters and digits only.
QString words(qsizetype length)
{
    QString text;
    int word = 0;
    while (text.size() < length)
        text += u"word%1 "_s.arg(word++ % 89);
    text.truncate(length);
    return text;
}

// A key press with the text a keyboard (a layout, a compose sequence, AltGr) gives it.
void typeKey(QWidget* widget, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             int key = Qt::Key_unknown)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void undoKey(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
}

void redoKey(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// The word edges Ctrl+Backspace and Ctrl+Delete find in a line of words and spaces:
// back over spaces, then over the word; on over the word, then over the spaces.
qsizetype wordStartBefore(const QString& text, qsizetype caret)
{
    qsizetype i = caret;
    while (i > 0 && text.at(i - 1) == u' ')
        --i;
    while (i > 0 && text.at(i - 1) != u' ' && text.at(i - 1) != u'\n')
        --i;
    return i;
}

qsizetype wordEndAfter(const QString& text, qsizetype caret)
{
    qsizetype i = caret;
    while (i < text.size() && text.at(i) != u' ' && text.at(i) != u'\r' && text.at(i) != u'\n')
        ++i;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return i;
}

} // namespace

class TestKeystrokes : public QObject {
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
    void selectionOfOnlyACutCopiesNothing();
};

void TestKeystrokes::returnKeysPutInTheNotesLineBreak_data()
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
void TestKeystrokes::returnKeysPutInTheNotesLineBreak()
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
    QCOMPARE(pane.saved(), expected.toUtf8());
    QVERIFY(marksAreTheText(view));
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    redoKey(view);
    QCOMPARE(pane.saved(), expected.toUtf8());
}

void TestKeystrokes::wordDeletionAcrossACut_data()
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
void TestKeystrokes::wordDeletionAcrossACut()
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
    QCOMPARE(pane.saved(), expected.toUtf8());
    QVERIFY(marksAreTheText(view));
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    redoKey(view);
    QCOMPARE(pane.saved(), expected.toUtf8());
}

// A word of 20,000 letters (five rows of the editor) is one word for Ctrl+Delete at its
// start and Ctrl+Backspace at its end.
void TestKeystrokes::wordDeletionOfAWordOfManyRows()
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

void TestKeystrokes::typingAtACutIsOneStep_data()
{
    QTest::addColumn<int>("side");
    // Before the cut the row grows past the longest an edit may leave and is cut again
    // while the typing goes on.
    QTest::newRow("the caret before the cut") << 0;
    QTest::newRow("the caret after the cut") << 1;
}

// 4,200 characters typed at a cut are undone with one Ctrl+Z, as typing anywhere is, and
// redone with one Ctrl+Shift+Z.
void TestKeystrokes::typingAtACutIsOneStep()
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
    QCOMPARE(pane.saved(), expected.toUtf8());
    QCOMPARE(view->mapping().softBreakCount(), side == 0 ? 3 : 1);
    QVERIFY(marksAreTheText(view));
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    redoKey(view);
    QCOMPARE(pane.saved(), expected.toUtf8());
    QVERIFY(!view->document()->isRedoAvailable());
}

void TestKeystrokes::textOfAnyKeyIsOneStepWithItsMending_data()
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
void TestKeystrokes::textOfAnyKeyIsOneStepWithItsMending()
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

void TestKeystrokes::undoOfACommandLeavesTheCaretAtTheChange_data()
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
void TestKeystrokes::undoOfACommandLeavesTheCaretAtTheChange()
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

// A selection of nothing but a cut copies nothing, however the copy or cut is asked for:
// the keys, the context menu; and one made by Shift+Right or the mouse is no selection.
void TestKeystrokes::selectionOfOnlyACutCopiesNothing()
{
    const QString content = u"# H\n"_s + words(width + 300) + u"\nend\n"_s;
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    const int cut = firstCut(view); // the caret before the soft break
    QCOMPARE(view->toDocumentOffset(cut), 4 + width);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"kept"_s);
    const auto selectCut = [&] {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(cut);
        cursor.setPosition(cut + 1, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    };

    for (const QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::Cut}) {
        selectCut();
        const QKeySequence sequence(key);
        QTest::keyClick(view, Qt::Key(sequence[0].key()), sequence[0].keyboardModifiers());
        QCOMPARE(clipboard->text(), u"kept"_s);
        QCOMPARE(pane.saved(), content.toUtf8());
    }

    // The context menu offers no Copy or Cut of it.
    selectCut();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, view->cursorRect().center(),
                                view->viewport()->mapToGlobal(view->cursorRect().center()));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == u"edit-copy" || action->objectName() == u"edit-cut") {
            QVERIFY(!action->isEnabled());
            action->trigger();
        }
    }
    menu->close();
    QCOMPARE(clipboard->text(), u"kept"_s);
    QCOMPARE(pane.saved(), content.toUtf8());

    // Shift+Right from before the cut selects the character beyond it.
    pane.caretAt(cut);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view->selectedRange(), (TextRange{4 + width, 1}));
    // And back: nothing of the file is selected, the caret stands there.
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(!view->textCursor().hasSelection());

    // Dragged over the cut alone with the mouse: a caret when the button is let go.
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(cut);
    view->setTextCursor(cursor);
    selectCut();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cursorRect().center());
    QVERIFY(!view->textCursor().hasSelection());
    QCOMPARE(clipboard->text(), u"kept"_s);
}

QTEST_MAIN(TestKeystrokes)
#include "tst_keystrokes.moc"
