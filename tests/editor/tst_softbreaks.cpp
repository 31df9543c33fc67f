// Lines longer than a block of the editor: cut by soft breaks that the file never sees.
// Typing, deleting, copying, finding and counting lines act on the document's lines.

#include <QtTest>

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
#include "testenvironment.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

struct Pane {
    explicit Pane(const QString& content)
        : document(std::make_shared<MarkdownDocument>(u"Note"_s, content, Timestamp()))
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextEditView(document, nullptr, &window);
        layout->addWidget(pane);
        window.show();
    }
    EditorTextView* view() const { return pane->textView(); }
    // Puts the caret at an editor position (one side of a soft break or the other).
    void caretAt(int position) const
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position);
        view()->setTextCursor(cursor);
    }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// A line without a break, its letters varied.
QString longLine(qsizetype length)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int(i % 23));
    return line;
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

QTEST_MAIN(TestSoftBreaks)
#include "tst_softbreaks.moc"
