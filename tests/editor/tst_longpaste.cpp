#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/heldinput.h"
#include "editor/texteditview.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_longpaste {

using namespace Qt::StringLiterals;

// A text of EditorTextView::longPasteLength units or more, pasted or dropped, goes in
// over several turns of the event loop. These tests paste texts just over that length
// in pieces of a few thousand units, one piece a turn, and check the outcome against a
// reference built here from the note's text and the pasted text.
namespace {

constexpr qsizetype pieceLength = 4096;

std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, Timestamp::fromSecondsSinceReference(1000));
}

// A shown window with one pane; texts of `loadFrom` units and more come into it in
// pieces, and a long paste goes in one piece a turn.
struct PastePane {
    explicit PastePane(const QString& content, qsizetype loadFrom = qsizetype(1) << 30)
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextEditView(nullptr, nullptr, &window);
        view()->setPiecewiseLoadLengths(loadFrom, pieceLength, 64);
        view()->setEditTurnBudget(0);
        layout->addWidget(pane);
        window.show();
        document = makeDocument(content);
        pane->setDocument(document);
        view()->setFocus();
    }
    EditorTextView* view() const { return pane->textView(); }
    // Until the text is in, the paste too, and what waited has landed.
    // A bound on the wait, not a measure: the line of colour emoji takes long to lay out,
    // the more so on a busy machine.
    bool settle() const
    {
        return QTest::qWaitFor(
            [this] { return !view()->isLoadingText() && !view()->pasteUnderWay() && !view()->holdsWaitingInput(); },
            300000);
    }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// What a pasted text becomes in a note: every line break of it (CR LF, LF, CR, a
// paragraph separator) is the note's own.
QString asNoteText(const QString& pasted, const QString& noteBreak)
{
    QString text = pasted;
    text.replace(QRegularExpression(u"\r\n|\r|\n|\u2029"_s), noteBreak);
    return text;
}

// A key that types a character QTest::keyClicks does not know (a letter with an accent).
void typeKey(EditorTextView* view, Qt::Key key, const QString& text)
{
    QTest::sendKeyEvent(QTest::Press, view, key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, view, key, text, Qt::NoModifier);
}

void pasteKey(EditorTextView* view)
{
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
}

// Drags a text from elsewhere and drops it at the start of the text.
void dropText(EditorTextView* view, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at = view->cursorRect(QTextCursor(view->document())).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
}

// Markdown lines of every kind of break the clipboard may bring.
QString markdownLines(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += u"- item %1 with **bold** and [[Link %1]]\n## Heading %1\r\nplain line\rlast\u2029"_s.arg(i);
    return text;
}

} // namespace

class TestLongPaste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void longPasteIsOneStepWithKeysAfterIt_data();
    void longPasteIsOneStepWithKeysAfterIt();
    void saveAndScriptWaitForTheWholePaste();
    void changeMadeElsewhereWaitsBehindThePaste();
    void noteLeftWhilePastingKeepsTheWholePaste();
    void otherColumnFollowsAndWaits();
    void shortPasteGoesInAtOnce();
};

void TestLongPaste::longPasteIsOneStepWithKeysAfterIt_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("noteBreak");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("loading"); // Ctrl+V given while the note's text comes in
    QTest::addColumn<bool>("dropped"); // dropped instead of pasted

    const QString lfNote = u"# Note\nfirst line\nsecond line\n"_s.repeated(400);
    const QString crlfNote = u"\uFEFF# Notiz \u00E4\u00F6\u00FC\r\nZeile eins\r\n"_s.repeated(600);
    const qsizetype length = EditorTextView::longPasteLength + 3 * pieceLength;
    const QString lines = markdownLines(length);
    // A line longer than a piece, a CR LF at every piece's end: the piece takes the LF.
    const QString crlfAtCuts = (u"y"_s.repeated(pieceLength - 1) + u"\r\n"_s).repeated(length / pieceLength + 1);
    // A line with an emoji every 33 units (an odd number): the pieces' ends fall on every
    // place among them in turn, between the halves of a pair too. (Lines of plain text
    // before it fill the view; colour emoji are slow to lay out and draw.)
    QString emoji = u"plain line\n"_s.repeated(200) + u"x"_s;
    while (emoji.size() < length)
        emoji += u"\U0001F600"_s + u"a"_s.repeated(31);
    emoji += u"\U0001F9D1\u200D\U0001F4BB"_s;

    for (const bool loading : {false, true}) {
        const char* where = loading ? "while the note comes in" : "into a loaded note";
        QTest::addRow("Markdown lines, %s", where) << lfNote << u"\n"_s << lines << loading << false;
        QTest::addRow("into a CR LF note with a BOM, %s", where) << crlfNote << u"\r\n"_s << lines << loading << false;
        QTest::addRow("CR LF at every cut, %s", where) << lfNote << u"\n"_s << crlfAtCuts << loading << false;
        QTest::addRow("emoji on one line, %s", where) << crlfNote << u"\r\n"_s << emoji << loading << false;
    }
    QTest::addRow("dropped") << lfNote << u"\n"_s << lines << false << true;
}

// Keys typed before a long paste and while it goes in land in order, the paste between
// them; the paste is one step of the undo history between the keys' steps, and Undo and
// Redo walk them one at a time, the note's text following.
void TestLongPaste::longPasteIsOneStepWithKeysAfterIt()
{
    QFETCH(QString, content);
    QFETCH(QString, noteBreak);
    QFETCH(QString, pasted);
    QFETCH(bool, loading);
    QFETCH(bool, dropped);
    QVERIFY(pasted.size() >= EditorTextView::longPasteLength);
    QGuiApplication::clipboard()->setText(pasted);
    PastePane pane(content, loading ? 1000 : qsizetype(1) << 30);
    EditorTextView* view = pane.view();
    QCOMPARE(view->isLoadingText(), loading);
    if (!loading) {
        // Typed first, a step of its own.
        QTest::keyClicks(view, u"ab"_s);
        QTest::keyClick(view, Qt::Key_Return);
    }
    dropped ? dropText(view, pasted) : pasteKey(view);
    if (!loading) {
        QVERIFY(view->pasteUnderWay());
        // A note whose paste goes in holds back what is given to it.
        QVERIFY(pane.document->pendingInput()->holdsBack());
    }
    QTest::keyClicks(view, u"cd"_s);
    QCoreApplication::processEvents();
    QTest::keyClick(view, Qt::Key_Return);
    typeKey(view, Qt::Key_Eacute, u"\u00E9"_s);
    QTest::keyClicks(view, u"f"_s);
    QVERIFY(pane.settle());

    // The caret stands after a byte order mark, which is no character of the first line.
    const QString bom = content.startsWith(QChar(0xFEFF)) ? u"\uFEFF"_s : QString();
    const QString body = content.sliced(bom.size());
    const QString typedBefore = loading ? QString() : u"ab"_s + noteBreak;
    const QString typedAfter = u"cd"_s + noteBreak + u"\u00E9f"_s;
    // Dropped at the start of the text, before what was typed.
    const QString whole = dropped ? bom + asNoteText(pasted, noteBreak) + typedAfter + typedBefore + body
                                  : bom + typedBefore + asNoteText(pasted, noteBreak) + typedAfter + body;
    QCOMPARE(view->documentText(), whole);
    QCOMPARE(pane.document->content(), whole);
    QVERIFY(!pane.document->pendingInput()->holdsBack());

    // Back: the keys after the paste (Return and the run after it are steps of their
    // own), the paste whole, the keys before it.
    QStringList steps{whole};
    const auto undo = [&] {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        steps.prepend(view->documentText());
        QCOMPARE(pane.document->content(), steps.first());
    };
    undo(); // é f
    undo(); // Return
    undo(); // c d
    const QString beforeKeys = dropped ? bom + asNoteText(pasted, noteBreak) + typedBefore + body
                                       : bom + typedBefore + asNoteText(pasted, noteBreak) + body;
    QCOMPARE(steps.first(), beforeKeys);
    undo(); // the paste
    QCOMPARE(steps.first(), bom + typedBefore + body);
    if (!loading) {
        undo(); // Return
        undo(); // a b
        QCOMPARE(steps.first(), content);
    }
    QVERIFY(!view->document()->isUndoAvailable());
    // And forward again, one step at a time, to the whole text.
    for (qsizetype step = 1; step < steps.size(); ++step) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->documentText(), steps.at(step));
        QCOMPARE(pane.document->content(), steps.at(step));
    }
    QVERIFY(!view->document()->isRedoAvailable());
}

// A save asked while a long paste goes in (it runs in its turn, as Ctrl+S and the window's
// Save do) writes the whole paste, and so does a script's edit and save given meanwhile
// (held back by the note's queue): each lands after the paste, in order.
void TestLongPaste::saveAndScriptWaitForTheWholePaste()
{
    const QString content = u"one\ntwo\n"_s.repeated(100);
    const QString pasted = markdownLines(EditorTextView::longPasteLength + 10 * pieceLength);
    QGuiApplication::clipboard()->setText(pasted);
    PastePane pane(content);
    EditorTextView* view = pane.view();
    pasteKey(view);
    QVERIFY(view->pasteUnderWay());
    QString saved;
    view->runInTurn([&] { saved = pane.document->contentSnapshot().text(); });
    QTest::keyClicks(view, u"k"_s);
    // A script's InsertText and Save, as the scripting bridge gives them to a note that
    // holds back.
    PendingInput* pending = pane.document->pendingInput();
    QVERIFY(pending->holdsBack());
    pending->appendEdit([](MarkdownDocument& note, TextRange selection) {
        note.editContent(QString(note.content()).insert(selection.location, u"S"_s));
    });
    QString scriptSaved;
    pending->appendEdit([&](MarkdownDocument& note, TextRange) { scriptSaved = note.contentSnapshot().text(); });
    QCoreApplication::processEvents();
    QVERIFY(view->pasteUnderWay());
    QVERIFY(saved.isEmpty());
    QVERIFY(pane.settle());

    const QString withPaste = asNoteText(pasted, u"\n"_s) + content;
    QCOMPARE(saved, withPaste);
    const QString withScript = asNoteText(pasted, u"\n"_s) + u"kS"_s + content;
    QCOMPARE(scriptSaved, withScript);
    QCOMPARE(pane.document->content(), withScript);
    QCOMPARE(view->documentText(), withScript);
}

// A change of the note made elsewhere while the paste goes in (a property written from
// the inspector, a script, a rename's links) waits behind the paste and is laid onto the
// text with the whole paste in.
void TestLongPaste::changeMadeElsewhereWaitsBehindThePaste()
{
    const QString content = u"---\ntitle: A\n---\nbody\n"_s;
    const QString pasted = markdownLines(EditorTextView::longPasteLength + 10 * pieceLength);
    QGuiApplication::clipboard()->setText(pasted);
    PastePane pane(content);
    EditorTextView* view = pane.view();
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    pasteKey(view);
    QCoreApplication::processEvents();
    QVERIFY(view->pasteUnderWay());
    // The front matter's title rewritten, on the note's text as it stands now.
    QVERIFY(pane.document->editContent(QString(pane.document->content()).replace(u"title: A"_s, u"title: Bee"_s)));
    QTest::keyClicks(view, u"z"_s);
    QVERIFY(pane.settle());

    const QString whole = u"---\ntitle: Bee\n---\nbody\n"_s + asNoteText(pasted, u"\n"_s) + u"z"_s;
    QCOMPARE(view->documentText(), whole);
    QCOMPARE(pane.document->content(), whole);
}

// A note left for another one while its paste goes in takes the rest of the paste first:
// the whole paste stays in that note, none of it reaches the other.
void TestLongPaste::noteLeftWhilePastingKeepsTheWholePaste()
{
    const QString content = u"first note\n"_s;
    const QString pasted = markdownLines(EditorTextView::longPasteLength + 10 * pieceLength);
    QGuiApplication::clipboard()->setText(pasted);
    PastePane pane(content);
    EditorTextView* view = pane.view();
    pasteKey(view);
    QCoreApplication::processEvents();
    QVERIFY(view->pasteUnderWay());
    const std::shared_ptr<MarkdownDocument> first = pane.document;
    const std::shared_ptr<MarkdownDocument> other = makeDocument(u"other note\n"_s);
    pane.pane->setDocument(other);
    QVERIFY(!view->pasteUnderWay());
    QTest::keyClicks(view, u"o"_s);
    QVERIFY(pane.settle());
    QCOMPARE(first->content(), asNoteText(pasted, u"\n"_s) + content);
    QCOMPARE(other->content(), u"oother note\n"_s);
    QCOMPARE(view->documentText(), other->content());
}

// The note shown in a second column too: the other column takes the paste as it goes in,
// as one step of its history, and keys typed there meanwhile wait behind the paste.
void TestLongPaste::otherColumnFollowsAndWaits()
{
    const QString content = u"shared note\n"_s.repeated(20);
    const QString pasted = markdownLines(EditorTextView::longPasteLength + 10 * pieceLength);
    QGuiApplication::clipboard()->setText(pasted);
    PastePane left(content);
    auto* right = new TextEditView(nullptr, nullptr, &left.window);
    left.window.layout()->addWidget(right);
    right->setDocument(left.document);
    QTRY_COMPARE(right->textView()->documentText(), content);
    EditorTextView* view = left.view();
    view->setFocus();
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    pasteKey(view);
    QCoreApplication::processEvents();
    QVERIFY(view->pasteUnderWay());
    right->textView()->setFocus();
    QTest::keyClicks(right->textView(), u"r"_s);
    QCOMPARE(left.document->content().first(1), content.first(1));
    QVERIFY(left.settle());
    QVERIFY(QTest::qWaitFor([right] { return !right->textView()->holdsWaitingInput(); }, 30000));

    const QString whole = u"r"_s + content + asNoteText(pasted, u"\n"_s);
    QCOMPARE(left.document->content(), whole);
    QCOMPARE(view->documentText(), whole);
    QCOMPARE(right->textView()->documentText(), whole);
    // Undo in the other column: the key, then the paste whole.
    QTest::keyClick(right->textView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(left.document->content(), content + asNoteText(pasted, u"\n"_s));
    QTest::keyClick(right->textView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(left.document->content(), content);
    QCOMPARE(view->documentText(), content);
}

// A paste shorter than longPasteLength goes in within the key's turn.
void TestLongPaste::shortPasteGoesInAtOnce()
{
    const QString pasted = markdownLines(EditorTextView::longPasteLength).first(EditorTextView::longPasteLength - 1);
    QGuiApplication::clipboard()->setText(pasted);
    PastePane pane(u"text\n"_s);
    pasteKey(pane.view());
    QVERIFY(!pane.view()->pasteUnderWay());
    QCOMPARE(pane.document->content(), asNoteText(pasted, u"\n"_s) + u"text\n"_s);
}

QUILLMERE_TEST_MAIN(TestLongPaste)
} // namespace tst_longpaste
#include "tst_longpaste.moc"
