// What keys, pastes, drops and input methods put into a note and take out of it: the
// bytes a save writes after each key, and what each Ctrl+Z and Ctrl+Shift+Z gives back,
// one action at a time. Line breaks typed or pasted are the note's own; text typed next
// to a line break of another kind takes nothing of it; a cut of a long line is no place
// of the file, for word deletion, typing, overwriting and the clipboard alike. A paste
// of a source without text puts nothing in, and an input method's commit edits what it
// edits in a bare QPlainTextEdit.

#include <QTest>

#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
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
#include "testregistry.h"

namespace tst_keystrokes {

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

// Whether the note holds `after`, its marks those of its text, and the history's last
// step takes it back to `before` (the first step) and brings it again, with Ctrl+Z and
// Ctrl+Shift+Z.
bool isOneStep(const Pane& pane, const QString& before, const QString& after)
{
    EditorTextView* view = pane.view();
    const auto holds = [&pane](const QString& text, const char* when) {
        if (pane.saved() == text.toUtf8())
            return true;
        qWarning() << when << "a save writes" << pane.saved().left(200) << "not" << text.toUtf8().left(200);
        return false;
    };
    if (!holds(after, "after the edit") || !marksAreTheText(view))
        return false;
    undoKey(view);
    if (!holds(before, "after Ctrl+Z") || view->document()->isUndoAvailable())
        return false;
    redoKey(view);
    return holds(after, "after Ctrl+Shift+Z") && !view->document()->isRedoAvailable() && marksAreTheText(view);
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

// A source of a kind a paste or a drop may bring; none for "nothing".
std::unique_ptr<QMimeData> pasteSource(const QString& kind)
{
    if (kind == u"nothing")
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    if (kind == u"HTML only") {
        data->setHtml(u"<p>bold <b>text</b></p>"_s);
    } else if (kind == u"an image only") {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
    } else if (kind == u"a file list only") {
        data->setUrls({QUrl::fromLocalFile(u"/tmp/dropped note.md"_s)});
    } else if (kind == u"CR LF text") {
        data->setText(u"p\r\nq\r\n"_s);
    } else if (kind == u"Markdown first, with text") {
        data->setData(u"text/markdown"_s, "# T\n\n- a\n- b\n");
        data->setText(u"# T\n- a\n"_s);
    }
    return data;
}

// A bare QPlainTextEdit holding a note's text (each line break a line feed), with the
// anchor and the caret at editor positions: the reference the view's editing keeps to.
struct BareEdit {
    BareEdit(const QString& content, int anchor, int caret)
    {
        QString text = content;
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        edit.setPlainText(text);
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    // Its text in the note's line break.
    QString text(const QString& lineBreak) const { return edit.toPlainText().replace(u"\n"_s, lineBreak); }
    QPlainTextEdit edit;
};

void selectEditorRange(EditorTextView* view, int anchor, int caret)
{
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

// The composed text each block of a view draws (its layout's preedit area), by block.
QStringList composedTexts(const QPlainTextEdit& edit)
{
    QStringList texts;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        texts.append(block.layout() ? block.layout()->preeditAreaText() : QString());
    return texts;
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
    void pasteOfAnySource_data();
    void pasteOfAnySource();
    void inputMethodEditsAsQtDoes_data();
    void inputMethodEditsAsQtDoes();
    void typingInOverwriteMode_data();
    void typingInOverwriteMode();
    void deletionRunsAreOneStepEach_data();
    void deletionRunsAreOneStepEach();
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
    QVERIFY2(isOneStep(pane, content, expected), "the key's edit is not one step of its own");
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
    QVERIFY2(isOneStep(pane, content, expected), "the key's edit is not one step of its own");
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
    QCOMPARE(view->mapping().softBreakCount(), side == 0 ? 3 : 1);
    QVERIFY2(isOneStep(pane, content, expected), "the typing is not one step");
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

void TestKeystrokes::pasteOfAnySource_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("pasted"); // what goes in, written as the note's (LF)
    const QStringList hows{u"Ctrl+V"_s,          u"Shift+Insert"_s, u"Edit > Paste"_s,
                           u"context menu Paste"_s, u"middle-click"_s, u"drop"_s};
    const QList<std::pair<QString, QString>> sources{
        {u"nothing"_s, {}},
        {u"empty data"_s, {}},
        {u"HTML only"_s, {}},
        {u"an image only"_s, {}},
        {u"a file list only"_s, {}},
        {u"CR LF text"_s, u"p\nq\n"_s},
        {u"Markdown first, with text"_s, u"# T\n- a\n"_s},
    };
    for (const QString& how : hows) {
        for (const auto& [source, pasted] : sources) {
            QTest::addRow("%s, %s", qPrintable(how), qPrintable(source)) << how << source << true << pasted;
            if (source == u"nothing")
                QTest::addRow("%s, %s, word wrap off", qPrintable(how), qPrintable(source))
                    << how << source << false << pasted;
        }
    }
}

// A note "ab", Ctrl+End, "unsaved" typed, then a paste or a drop of a source of each
// kind: the program lives, the typing stays, and only text goes in (files dropped are
// handed to the window), as one step of its own.
void TestKeystrokes::pasteOfAnySource()
{
    QFETCH(QString, how);
    QFETCH(QString, source);
    QFETCH(bool, wrap);
    QFETCH(QString, pasted);
    AppSettings::shared().setWordWrap(wrap);
    const QString content = u"ab\n"_s;
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, u"unsaved"_s);
    const QString typed = content + u"unsaved"_s;
    QCOMPARE(pane.saved(), typed.toUtf8());

    QList<QVariantMap> dropped;
    QObject context;
    CommandBus::shared().observe(EditorTextView::dropFileNotification, &context,
                                 [&dropped](const CommandNotification& n) { dropped.append(n.userInfo); });
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool middle = how == u"middle-click";
    // Without a primary selection on this platform a middle-click pastes nothing.
    if (middle && !clipboard->supportsSelection())
        pasted.clear();
    const QClipboard::Mode mode = middle && clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
    std::unique_ptr<QMimeData> data = pasteSource(source);
    if (how != u"drop") {
        if (data)
            clipboard->setMimeData(data.release(), mode);
        else
            clipboard->clear(mode);
    }
    const QPoint caret = view->cursorRect().center();
    if (how == u"Ctrl+V") {
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"Shift+Insert") {
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == u"Edit > Paste") {
        // As the Edit menu asks the window's focused widget.
        QCOMPARE(pane.window.focusWidget(), view);
        QVERIFY(QMetaObject::invokeMethod(pane.window.focusWidget(), "paste"));
    } else if (how == u"context menu Paste") {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, caret, view->viewport()->mapToGlobal(caret));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName() == u"edit-paste")
                paste = action;
        QVERIFY(paste);
        // Offered only when there is text to paste.
        QCOMPARE(paste->isEnabled(), !pasted.isEmpty());
        paste->trigger();
        menu->close();
    } else if (middle) {
        QTest::mouseClick(view->viewport(), Qt::MiddleButton, Qt::NoModifier, caret);
    } else {
        QDragEnterEvent enter(caret, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(caret, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(caret), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
    }

    const QString expected = typed + pasted;
    QCOMPARE(pane.saved(), expected.toUtf8());
    QCOMPARE(view->documentText(), expected);
    QVERIFY(marksAreTheText(view));
    QCOMPARE(dropped.size(), how == u"drop" && source == u"a file list only" ? 1 : 0);
    // What went in is one step; the typing before it another.
    if (!pasted.isEmpty()) {
        undoKey(view);
        QCOMPARE(pane.saved(), typed.toUtf8());
    }
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    // And the view still takes keys.
    QTest::keyClicks(view, u"z"_s);
    QCOMPARE(pane.saved(), (content + u"z"_s).toUtf8());
}

void TestKeystrokes::inputMethodEditsAsQtDoes_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("anchor"); // editor positions
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("composing"); // composed before the commit; none when empty
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QString>("composingOn"); // what the commit's event goes on composing

    QTest::newRow("a replacement with a selection") << u"hello world\n"_s << 6 << 11 << QString() << u"Q"_s << -1 << 1
                                                    << QString();
    QTest::newRow("a selection, no replacement") << u"hello world\n"_s << 5 << 0 << QString() << u"Hi"_s << 0 << 0
                                                 << QString();
    QTest::newRow("a replacement before the caret") << u"hello\n"_s << 5 << 5 << QString() << u"p"_s << -2 << 2
                                                    << QString();
    QTest::newRow("a replacement after the caret") << u"abcdef\n"_s << 2 << 2 << QString() << u"X"_s << 1 << 2
                                                   << QString();
    QTest::newRow("a replacement, nothing committed") << u"abcdef\n"_s << 3 << 3 << QString() << QString() << -1 << 1
                                                      << QString();
    QTest::newRow("a replacement over an emoji") << u"a\U0001F600b\n"_s << 3 << 3 << QString() << u"c"_s << -2 << 2
                                                 << QString();
    QTest::newRow("composed, then a commit") << u"ab\ncd\n"_s << 2 << 2 << u"xyz"_s << u"X"_s << 0 << 0 << QString();
    QTest::newRow("composed, then a commit ending in a line feed")
        << u"ab\ncd\n"_s << 2 << 2 << u"xyz"_s << u"X\n"_s << 0 << 0 << QString();
    QTest::newRow("composed, a commit ending in a line feed, composing on")
        << u"ab\ncd\n"_s << 2 << 2 << u"xyz"_s << u"X\n"_s << 0 << 0 << u"k"_s;
    QTest::newRow("composed, a commit replacing the word before")
        << u"ab cd\n"_s << 5 << 5 << u"xyz"_s << u"EF"_s << -2 << 2 << QString();
    QTest::newRow("lines committed into a CR LF note")
        << u"a\r\nb\r\n"_s << 1 << 1 << QString() << u"x\ny"_s << 0 << 0 << QString();
    QTest::newRow("a commit ending in a line feed, over a selection, with a replacement")
        << u"one two three\n"_s << 4 << 7 << QString() << u"2\n"_s << -1 << 1 << QString();
}

// Input method events on the view edit what they edit in a bare QPlainTextEdit (the
// selection goes first, the replacement is counted from the caret there), draw no
// composed text but what the input method still composes, at the caret, and are undone
// with one Ctrl+Z.
void TestKeystrokes::inputMethodEditsAsQtDoes()
{
    QFETCH(QString, content);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, composing);
    QFETCH(QString, commit);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QString, composingOn);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    selectEditorRange(view, anchor, caret);
    BareEdit bare(content, anchor, caret);

    const auto send = [&](QWidget* to) {
        if (!composing.isEmpty()) {
            QInputMethodEvent composed(composing, {});
            QApplication::sendEvent(to, &composed);
        }
        QInputMethodEvent event(composingOn, {});
        event.setCommitString(commit, replacementStart, replacementLength);
        QApplication::sendEvent(to, &event);
    };
    send(view);
    send(&bare.edit);

    const QString lineBreak = content.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    QCOMPARE(pane.saved(), bare.text(lineBreak).toUtf8());
    QCOMPARE(view->document()->toPlainText(), bare.edit.toPlainText());
    QCOMPARE(view->textCursor().position(), bare.edit.textCursor().position());
    QVERIFY(marksAreTheText(view));
    // Nothing composed is drawn but what is still being composed, in the caret's line.
    QStringList drawn(view->document()->blockCount());
    drawn[view->textCursor().blockNumber()] = composingOn;
    QCOMPARE(composedTexts(*view), drawn);

    // The composition ends without a commit: nothing is drawn, nothing changes.
    QInputMethodEvent ended;
    QApplication::sendEvent(view, &ended);
    QCOMPARE(composedTexts(*view), QStringList(view->document()->blockCount()));
    QCOMPARE(pane.saved(), bare.text(lineBreak).toUtf8());
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
}

void TestKeystrokes::typingInOverwriteMode_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("anchor"); // editor positions; -1: right after the first cut, -2: right before it
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");

    QTest::newRow("in a line") << u"abcd\n"_s << 1 << 1 << u"XY"_s;
    QTest::newRow("at a line's end") << u"ab\ncd\n"_s << 2 << 2 << u"XY"_s;
    QTest::newRow("before a CR LF line break") << u"ab\r\ncd\r\n"_s << 1 << 1 << u"XYZ"_s;
    QTest::newRow("before an emoji") << u"a\U0001F600bc\n"_s << 1 << 1 << u"XY"_s;
    QTest::newRow("over a selection") << u"abcd\n"_s << 1 << 3 << u"XY"_s;
    QTest::newRow("at the end of the text") << u"ab"_s << 2 << 2 << u"XY"_s;
    const QString longLine = u"# H\n"_s + words(width + 300) + u"\nend\n"_s;
    QTest::newRow("right after a cut") << longLine << -1 << -1 << u"XY"_s;
    QTest::newRow("right before a cut") << longLine << -2 << -2 << u"XY"_s;
}

// With overwrite mode on, each typed character takes the place of the one after the
// caret (none at a line's end), as in a bare QPlainTextEdit; at a cut, of the file's
// next character. The typing is one step.
void TestKeystrokes::typingInOverwriteMode()
{
    QFETCH(QString, content);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    const auto resolved = [view](int position) {
        return position >= 0 ? position : firstCut(view) + (position == -1 ? 1 : 0);
    };
    if (anchor < 0)
        QVERIFY(firstCut(view) > 0);
    selectEditorRange(view, resolved(anchor), resolved(caret));
    // The reference holds the file's text uncut: the same places in the file.
    const qsizetype fileAnchor = view->toDocumentOffset(resolved(anchor));
    const qsizetype fileCaret = view->toDocumentOffset(resolved(caret));
    const auto editorOffset = [&content](qsizetype offset) {
        return int(offset - QStringView(content).first(offset).count(u"\r\n"_s));
    };
    BareEdit bare(content, editorOffset(fileAnchor), editorOffset(fileCaret));
    view->setOverwriteMode(true);
    bare.edit.setOverwriteMode(true);
    QTest::keyClicks(view, typed);
    QTest::keyClicks(&bare.edit, typed);

    const QString lineBreak = content.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    QCOMPARE(pane.saved(), bare.text(lineBreak).toUtf8());
    QCOMPARE(view->selectedRange(), (TextRange{std::min(fileAnchor, fileCaret) + typed.size(), 0}));
    QVERIFY(marksAreTheText(view));
    QVERIFY2(isOneStep(pane, content, bare.text(lineBreak)), "the typing is not one step");
}

void TestKeystrokes::deletionRunsAreOneStepEach_data()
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
void TestKeystrokes::deletionRunsAreOneStepEach()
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

QUILLMERE_TEST_MAIN(TestKeystrokes)
} // namespace tst_keystrokes
#include "tst_keystrokes.moc"
