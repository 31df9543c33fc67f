// Lines longer than a block of the editor: cut by soft breaks that the file never sees.
// Typing, deleting, copying, finding and counting lines act on the document's lines.

#include <QTest>

#include <QClipboard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/linenumberview.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_softbreaks {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// A line without a break, its letters varied.
QString longLine(qsizetype length)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int(i % 23));
    return line;
}

// Whether every block of the editor is at most as long as an edit may leave one, no cut
// parts a surrogate pair, and the widget's blocks are the mapping's.
bool blocksAreCut(const EditorTextView* view)
{
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.size() > EditorTextMapping::longestEditedBlock || (!text.isEmpty() && text.front().isLowSurrogate()))
            return false;
    }
    return view->document()->blockCount() == view->mapping().breaks().size() + 1
        && view->document()->toRawText() == view->mapping().editorText();
}

// The editor position where the n-th block of the text starts.
int blockStart(const EditorTextView* view, int n)
{
    return view->document()->findBlockByNumber(n).position();
}

} // namespace

class TestSoftBreaks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void typingKeepsEveryByte_data();
    void typingKeepsEveryByte();
    void copyAndCutAcrossASoftBreak();
    void indentKeepsALongLineWhole();
    void linesAreTheDocumentsLines();
    void findAndReplaceAcrossASoftBreak_data();
    void findAndReplaceAcrossASoftBreak();
    void aLongLineAnEditBringsIsCut_data();
    void aLongLineAnEditBringsIsCut();
    void typingOnInAFullBlockCutsItAgain();
    void arrowKeysStepOverACut_data();
    void arrowKeysStepOverACut();
};

void TestSoftBreaks::typingKeepsEveryByte_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("a note of one 1 MB line") << QString() << QString() << u"\n"_s;
    QTest::newRow("byte order mark and CR LF") << u"\uFEFF# T\r\n"_s << u"\r\nend\r\n"_s << u"\r\n"_s;
}

void TestSoftBreaks::typingKeepsEveryByte()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, lineBreak);
    const QString line = longLine(qsizetype(1) << 20);
    const QString content = before + line + after;
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->finishLoadingText();
    QVERIFY(view->mapping().softBreakCount() >= line.size() / width - 1);
    QCOMPARE(view->document()->blockCount(), view->mapping().breaks().size() + 1);
    const int first = before.isEmpty() ? 0 : 1; // the long line's first block
    QString expected = content;

    // Typed at the start of a block after a soft break: on the line, nothing between.
    pane.caretAt(blockStart(view, first + 1));
    QTest::keyClicks(view, u"Q"_s);
    expected.insert(before.size() + width, u'Q');
    QCOMPARE(pane.document->content(), expected);

    // Backspace there takes the character before the soft break.
    pane.caretAt(blockStart(view, first + 2));
    QTest::keyClick(view, Qt::Key_Backspace);
    expected.remove(before.size() + 2 * width, 1);
    QCOMPARE(pane.document->content(), expected);

    // Delete at a block's end takes the character after the soft break.
    pane.caretAt(blockStart(view, first + 4) - 1);
    QTest::keyClick(view, Qt::Key_Delete);
    expected.remove(before.size() + 4 * width, 1);
    QCOMPARE(pane.document->content(), expected);

    // Return typed over a selection across a soft break is a line break of the file.
    const qsizetype at = before.size() + 6 * width - 2;
    view->setSelectedRange(TextRange{at, 4});
    QTest::keyClick(view, Qt::Key_Return);
    expected.replace(at, 4, lineBreak);
    QCOMPARE(pane.document->content(), expected);

    // And in the middle of the line, with the viewport painted.
    view->setSelectedRange(TextRange{500'001, 0});
    QTest::keyClicks(view, u"xyz"_s);
    view->viewport()->repaint();
    expected.insert(500'001, u"xyz"_s);

    // What a save writes is the document text, every byte.
    QCOMPARE(pane.document->content().toUtf8(), expected.toUtf8());
    QCOMPARE(view->documentText().toUtf8(), expected.toUtf8());
    // Undone all the way, the note is the file as it was.
    while (view->document()->isUndoAvailable())
        view->undo();
    QCOMPARE(pane.document->content().toUtf8(), content.toUtf8());
}

void TestSoftBreaks::copyAndCutAcrossASoftBreak()
{
    const QString content = u"# T\r\n"_s + longLine(2 * width + 10) + u"\r\nend"_s;
    Pane pane(content);
    EditorTextView* view = pane.view();
    const qsizetype from = 5 + width - 3;
    view->setSelectedRange(TextRange{from, 8});
    QCOMPARE(view->selectedRange(), (TextRange{from, 8}));
    view->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), content.mid(from, 8));

    // Across a soft break and a line break: the line break as a line feed, as copies have it.
    view->setSelectedRange(TextRange{5 + 2 * width - 2, 20});
    view->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), content.mid(5 + 2 * width - 2, 20).remove(u'\r'));

    view->setSelectedRange(TextRange{from, 8});
    view->cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), content.mid(from, 8));
    QCOMPARE(pane.document->content(), QString(content).remove(from, 8));
    view->paste();
    QCOMPARE(pane.document->content().toUtf8(), content.toUtf8());
}

// Tab and Shift+Tab over lines, one of them cut: each of the file's lines gets its two
// spaces once, at its start, and no line break appears where a cut was.
void TestSoftBreaks::indentKeepsALongLineWhole()
{
    const QString line = longLine(2 * width + 10);
    const QString content = u"short\r\n"_s + line + u"\r\nend"_s;
    Pane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    view->setSelectedRange(TextRange{0, content.size()});
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(pane.document->content().toUtf8(), (u"  short\r\n  "_s + line + u"\r\n  end"_s).toUtf8());
    view->setSelectedRange(TextRange{0, pane.document->content().size()});
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(pane.document->content().toUtf8(), content.toUtf8());

    // A selection inside the cut line's second piece indents the line, not the piece.
    view->setSelectedRange(TextRange{7 + width + 5, 3});
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(pane.document->content().toUtf8(), content.toUtf8());
}

void TestSoftBreaks::linesAreTheDocumentsLines()
{
    // Nine lines, the first cut into four blocks: twelve blocks.
    const QString first = longLine(3 * width + 50);
    QString content = first;
    for (int i = 2; i <= 9; ++i)
        content += u"\nline %1"_s.arg(i);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    QCOMPARE(view->document()->blockCount(), 12);

    // The ruler counts nine lines, one digit.
    LineNumberView ruler(view, view->font(), Qt::gray, Qt::white);
    QCOMPARE(ruler.computedWidth(), ruler.requiredWidth(9));
    QVERIFY(ruler.requiredWidth(9) != ruler.requiredWidth(12));

    // The caret's row and column are the document's.
    QSignalSpy cursor(pane.pane, &TextEditView::cursorChanged);
    view->setSelectedRange(TextRange{2 * width + 7, 0});
    QVERIFY(!cursor.isEmpty());
    QCOMPARE(cursor.last().at(0).toLongLong(), 1);
    QCOMPARE(cursor.last().at(1).toLongLong(), 2 * width + 8);
    const qsizetype third = content.indexOf(u"line 3"_s);
    view->setSelectedRange(TextRange{third + 2, 0});
    QCOMPARE(cursor.last().at(0).toLongLong(), 3);
    QCOMPARE(cursor.last().at(1).toLongLong(), 3);

    // Jumping to a line counts the document's lines.
    TextEditCoordinator::jumpToLine(3, *view);
    QCOMPARE(view->selectedRange(), (TextRange{third, 0}));
    TextEditCoordinator::jumpToLine(2, *view);
    QCOMPARE(view->selectedRange(), (TextRange{first.size() + 1, 0}));
}

void TestSoftBreaks::findAndReplaceAcrossASoftBreak_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::newRow("a word") << u"pin"_s;
    QTest::newRow("two lines") << u"p\nq"_s;
    QTest::newRow("nothing") << QString();
}

void TestSoftBreaks::findAndReplaceAcrossASoftBreak()
{
    QFETCH(QString, replacement);
    // "NEEDLE" straddles the first soft break.
    QString content = longLine(3 * width);
    content.replace(width - 3, 6, u"NEEDLE"_s);
    Pane pane(content);
    EditorTextView* view = pane.view();
    FindController& find = pane.pane->coordinator()->findController();
    find.setBeep([] {});
    using Direction = FindRequest::Direction;
    QCOMPARE(find.find(FindRequest{u"needle"_s, {}, false, false, false, Direction::next}), 1);
    QCOMPARE(view->selectedRange(), (TextRange{width - 3, 6}));
    QCOMPARE(view->textCursor().selectedText(), u"NEE\u2029DLE"_s);

    find.find(FindRequest{u"needle"_s, replacement, false, false, false, Direction::replaceAll});
    QString expected = content;
    expected.replace(width - 3, 6, replacement);
    QCOMPARE(pane.document->content(), expected);
    // One undo step gives back the file as it was.
    view->undo();
    QCOMPARE(pane.document->content(), content);
}

// A long line pasted, put in by a script or made by Replace All in an open note is cut
// into blocks as a loaded one is; the file gets exactly the text, one Undo takes the
// edit back whole, Redo brings it back, and typing after it lands where it should.
void TestSoftBreaks::aLongLineAnEditBringsIsCut_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("at"); // document offset of the edit
    QTest::addColumn<qsizetype>("length"); // of the text it replaces
    QTest::addColumn<QString>("text");
    const QString line = longLine(qsizetype(1) << 20);
    const QString note = u"# Note\nfirst line\nlast"_s;
    QTest::newRow("paste into a line") << u"paste"_s << note << qsizetype(10) << qsizetype(0) << line;
    QTest::newRow("paste over a selection, CR LF")
        << u"paste"_s << u"# Note\r\nfirst line\r\nlast"_s << qsizetype(8) << qsizetype(12) << line;
    QTest::newRow("paste of lines at the end") << u"paste"_s << note + u'\n' << qsizetype(note.size() + 1)
                                               << qsizetype(0) << u"a\n"_s + line + u"\nb\n"_s + line + u'\n';
    QTest::newRow("paste of surrogate pairs")
        << u"paste"_s << note << qsizetype(3) << qsizetype(0)
        << QString(20'000, u'x') + QString(9'000, u' ').replace(u" "_s, u"\U0001F600"_s);
    QTest::newRow("paste into a cut line")
        << u"paste"_s << longLine(3 * width) << qsizetype(width + 7) << qsizetype(0) << line;
    QTest::newRow("script insert") << u"applyEdit"_s << note << qsizetype(7) << qsizetype(5) << line;
    QTest::newRow("replace characters") << u"replaceCharacters"_s << note << qsizetype(note.size()) << qsizetype(0)
                                        << u"\n"_s + line;
    // Each "|" of the line becomes 5,000 characters: a line of 20,000 in one edit.
    QTest::newRow("replace all") << u"replaceAll"_s << u"# Note\na|b|c|d|e\nend"_s << qsizetype(0) << qsizetype(0)
                                 << QString(5'000, u'=');
}

void TestSoftBreaks::aLongLineAnEditBringsIsCut()
{
    QFETCH(QString, edit);
    QFETCH(QString, content);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, length);
    QFETCH(QString, text);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    const int blocksBefore = view->document()->blockCount();
    QString expected = content;
    if (edit == u"paste") {
        view->setSelectedRange(TextRange{at, length});
        QGuiApplication::clipboard()->setText(text);
        view->paste();
        // A text this long goes in over several turns of the event loop.
        QVERIFY(QTest::qWaitFor([view] { return !view->pasteUnderWay(); }, 60000));
        // A pasted line break is a line feed; the note's line breaks are as they were.
        expected.replace(at, length, text);
    } else if (edit == u"applyEdit") {
        view->applyEdit(TextRange{at, length}, text);
        expected.replace(at, length, text);
    } else if (edit == u"replaceCharacters") {
        QVERIFY(view->replaceCharacters(TextRange{at, length}, text));
        expected.replace(at, length, text);
    } else {
        FindController& find = pane.pane->coordinator()->findController();
        find.setBeep([] {});
        find.find(FindRequest{u"|"_s, text, false, false, false, FindRequest::Direction::replaceAll});
        expected.replace(u'|', text);
    }
    QVERIFY(view->mapping().softBreakCount() > 0);
    QVERIFY(blocksAreCut(view));
    // What a save writes is the text as edited, every byte, and no cut in it.
    QCOMPARE(pane.document->content().toUtf8(), expected.toUtf8());
    QCOMPARE(view->documentText().toUtf8(), expected.toUtf8());

    // Typed on after the edit: lands in the file where the caret stands.
    if (edit == u"paste" || edit == u"replaceCharacters") {
        const qsizetype caret = view->selectedRange().location;
        QCOMPARE(caret, at + text.size());
        QTest::keyClicks(view, u"Zz"_s);
        QCOMPARE(pane.document->content().toUtf8(), QString(expected).insert(caret, u"Zz"_s).toUtf8());
        view->undo();
        QCOMPARE(pane.document->content().toUtf8(), expected.toUtf8());
    }

    // One Undo takes the edit back whole, cuts and all; Redo brings it back.
    view->undo();
    QCOMPARE(pane.document->content().toUtf8(), content.toUtf8());
    QCOMPARE(view->document()->blockCount(), blocksBefore);
    QVERIFY(blocksAreCut(view));
    view->redo();
    QCOMPARE(pane.document->content().toUtf8(), expected.toUtf8());
    QVERIFY(blocksAreCut(view));
    view->undo();
    QCOMPARE(pane.document->content().toUtf8(), content.toUtf8());
}

// Typing on in a block at the cut length cuts it again only once it is twice that long:
// not a new block at every key.
void TestSoftBreaks::typingOnInAFullBlockCutsItAgain()
{
    const QString content = longLine(2 * width);
    Pane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    QCOMPARE(view->mapping().softBreakCount(), 1);
    // Most of it put in at once, the rest typed up to the limit and one key past it.
    const QString typed = longLine(width + 1);
    view->applyEdit(TextRange{10, 0}, typed.first(width - 20));
    view->setSelectedRange(TextRange{10 + width - 20, 0});
    QTest::keyClicks(view, typed.sliced(width - 20, 20));
    QCOMPARE(view->mapping().softBreakCount(), 1);
    QCOMPARE(view->document()->firstBlock().length() - 1, 2 * width);
    QTest::keyClicks(view, typed.sliced(width));
    QCOMPARE(view->mapping().softBreakCount(), 3);
    QVERIFY(blocksAreCut(view));
    QCOMPARE(pane.document->content(), QString(content).insert(10, typed));
    // The cuts go with the key that made them: one Undo takes both back.
    view->undo();
    QCOMPARE(view->mapping().softBreakCount(), 1);
    QVERIFY(pane.document->content().size() < content.size() + typed.size());
    while (view->document()->isUndoAvailable())
        view->undo();
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(view->mapping().softBreakCount(), 1);
}

// Left and Right move over one character of the file per key, a cut or not between;
// with Shift they select it; Backspace and Delete take one character.
void TestSoftBreaks::arrowKeysStepOverACut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("side"); // the caret's editor position: the cut's -1, 0, +1, +2
    QTest::addColumn<qsizetype>("caret"); // document offsets after the key, from the cut's
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<QString>("removed"); // by the key, of the text around the cut ("" none)
    // The cut lies at document offset 5 + width (after "# T\r\n"): editor positions
    // p (end of its block) and p + 1 (start of the next) are both that offset.
    const auto row = [](const char* name, int key, bool shift, int side, qsizetype caret, qsizetype anchor,
                        const QString& removed = QString()) {
        QTest::newRow(name) << key << shift << side << caret << anchor << removed;
    };
    row("Right before the character before it", Qt::Key_Right, false, -1, 0, 0);
    row("Right at the block's end", Qt::Key_Right, false, 0, 1, 1);
    row("Right at the next block's start", Qt::Key_Right, false, 1, 1, 1);
    row("Left at the next block's start", Qt::Key_Left, false, 1, -1, -1);
    row("Left at the block's end", Qt::Key_Left, false, 0, -1, -1);
    row("Left after the character after it", Qt::Key_Left, false, 2, 0, 0);
    row("Shift+Right at the block's end", Qt::Key_Right, true, 0, 1, 0);
    row("Shift+Left at the next block's start", Qt::Key_Left, true, 1, -1, 0);
    row("Shift+Right before the character before it", Qt::Key_Right, true, -1, 0, -1);
    row("Backspace at the next block's start", Qt::Key_Backspace, false, 1, -1, -1, u"before"_s);
    row("Backspace at the block's end", Qt::Key_Backspace, false, 0, -1, -1, u"before"_s);
    row("Delete at the block's end", Qt::Key_Delete, false, 0, 0, 0, u"after"_s);
    row("Delete at the next block's start", Qt::Key_Delete, false, 1, 0, 0, u"after"_s);
}

void TestSoftBreaks::arrowKeysStepOverACut()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(int, side);
    QFETCH(qsizetype, caret);
    QFETCH(qsizetype, anchor);
    QFETCH(QString, removed);
    const QString content = u"# T\r\n"_s + longLine(2 * width + 10) + u"\r\nend"_s;
    const qsizetype cut = 5 + width;
    Pane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    const int p = blockStart(view, 2) - 1;
    QCOMPARE(view->toDocumentOffset(p), cut);
    QCOMPARE(view->toDocumentOffset(p + 1), cut);
    pane.caretAt(p + side);
    QTest::keyClick(view, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    const QTextCursor cursor = view->textCursor();
    QCOMPARE(view->toDocumentOffset(cursor.position()), cut + caret);
    QCOMPARE(view->toDocumentOffset(cursor.anchor()), cut + anchor);
    QString expected = content;
    if (removed == u"before")
        expected.remove(cut - 1, 1);
    else if (removed == u"after")
        expected.remove(cut, 1);
    QCOMPARE(pane.document->content(), expected);
    // A step that selected, selected one character of the file.
    if (shift)
        QCOMPARE(view->selectedRange().length, 1);
}

QUILLMERE_TEST_MAIN(TestSoftBreaks)
} // namespace tst_softbreaks
#include "tst_softbreaks.moc"
