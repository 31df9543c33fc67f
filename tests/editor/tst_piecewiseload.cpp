#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/heldinput.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/linenumberview.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_piecewiseload {

using namespace Qt::StringLiterals;

// A long text reaches the view in pieces between turns of the event loop. These tests
// give short texts in pieces of a few characters, so that every case has many pieces.
namespace {

constexpr qsizetype threshold = 40;
constexpr qsizetype pieceLength = 16;

std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, Timestamp::fromSecondsSinceReference(1000));
}

// A shown window with one pane whose view takes texts of `threshold` units and more in
// pieces; `content` is set after that.
struct PiecewisePane {
    explicit PiecewisePane(const QString& content, qsizetype from = threshold, qsizetype piece = pieceLength)
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextEditView(nullptr, nullptr, &window);
        pane->textView()->setPiecewiseLoadLengths(from, piece);
        layout->addWidget(pane);
        window.show();
        document = makeDocument(content);
        pane->setDocument(document);
    }
    EditorTextView* view() const { return pane->textView(); }
    bool waitUntilIn() const
    {
        return QTest::qWaitFor([this] { return !view()->isLoadingText(); }, 10000);
    }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// Lines of every kind of break, non-ASCII characters and a byte order mark, `count`
// times over.
QString mixedText(int count)
{
    QString text = u"\uFEFF# Titel \u00E4\u00F6\u00FC\r\n"_s;
    for (int i = 0; i < count; ++i)
        text += u"Line %1 na\u00EFve \U0001F600 caf\u00E9\r\nsecond\nthird\rfourth\u2028fifth\u2029"_s.arg(i);
    return text;
}

} // namespace

class TestPiecewiseLoad : public QObject {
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
    void inputHeldForAComingTextWaitsForIt_data();
    void inputHeldForAComingTextWaitsForIt();
    void undoRedoAndCommandsWaitInTurnWithTheKeys_data();
    void undoRedoAndCommandsWaitInTurnWithTheKeys();
    void dropsAndMiddleClicksWaitInTurnWithTheKeys_data();
    void dropsAndMiddleClicksWaitInTurnWithTheKeys();
    void inputHeldForANoteGoesWithItWhenAnotherIsShown_data();
    void inputHeldForANoteGoesWithItWhenAnotherIsShown();
    void editsAndSelectionsWaitForTheWholeText_data();
    void editsAndSelectionsWaitForTheWholeText();
    void newTextReplacesOneComingIn();
    void closingThePaneDuringTheLoad();
    void gutterAndMarginsStayWhileTheTextComesIn();
    void piecesHoldAtMostSoManyLines();
    void shortTextIsTakenAtOnce();
};

void TestPiecewiseLoad::viewEndsWithTheWholeText_data()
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
void TestPiecewiseLoad::viewEndsWithTheWholeText()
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
void TestPiecewiseLoad::keysTypedWhileTheTextComesInLandInOrder()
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

namespace {

void commitText(QWidget* view, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(view, &event);
}

void composeText(QWidget* view, const QString& preedit)
{
    QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1)});
    QCoreApplication::sendEvent(view, &event);
}

bool inputMethodEnabled(QWidget* view)
{
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(view, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// What is typed, as a script: a character is a key (an emoji, a format character or a
// letter outside ASCII goes in as an input method's commit), "<" goes left, "^z" and
// "^y" undo and redo.
void playInput(QWidget* view, const QString& script)
{
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'<') {
            QTest::keyClick(view, Qt::Key_Left);
        } else if (c == u'^' && i + 1 < script.size()) {
            const QChar command = script[++i];
            if (command == u'z')
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            else
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (c.isHighSurrogate() && i + 1 < script.size()) {
            commitText(view, script.mid(i++, 2));
        } else if (c.unicode() > 0x7F) {
            commitText(view, QString(c));
        } else {
            QTest::keyClicks(view, QString(c));
        }
    }
}

// A change made elsewhere (a property, a link rewritten by a rename, a script) to the
// note's text as it stands: the first `from` gives way to `to`, as one edit.
bool changeElsewhere(MarkdownDocument& document, const QString& from, const QString& to)
{
    const qsizetype at = document.content().indexOf(from);
    if (at < 0)
        return false;
    return document.editContent(QString(document.content()).replace(at, from.size(), to));
}

} // namespace

void TestPiecewiseLoad::changesMadeElsewhereWaitInTurnBehindTheKeys_data()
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
void TestPiecewiseLoad::changesMadeElsewhereWaitInTurnBehindTheKeys()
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
void TestPiecewiseLoad::fileTextChosenWhileAChangeWaitsReplacesAll()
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
void TestPiecewiseLoad::keysForTheOtherColumnLandThere()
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
        QTest::qWaitFor([&] { return !right->textView()->isLoadingText(); }, 10000);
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
void TestPiecewiseLoad::composedTextTypedWhileTheTextComesInLandsInOrder()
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

void TestPiecewiseLoad::inputHeldForAComingTextWaitsForIt_data()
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
void TestPiecewiseLoad::inputHeldForAComingTextWaitsForIt()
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

namespace {

// The point of the viewport where the text starts.
QPoint textStart(EditorTextView* view)
{
    return view->cursorRect(QTextCursor(view->document())).center();
}

// Opens the view's context menu at the start of the text and chooses the item of that
// name ("edit-paste", "edit-cut", "select-all", ...).
void chooseFromContextMenu(EditorTextView* view, const QString& item)
{
    const QPoint at = textStart(view);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    const QList<QMenu*> menus = view->findChildren<QMenu*>();
    QMenu* menu = nullptr;
    for (QMenu* candidate : menus)
        if (candidate->isVisible())
            menu = candidate;
    QVERIFY(menu);
    QAction* chosen = menu->findChild<QAction*>(item);
    if (!chosen)
        for (QAction* action : menu->actions())
            if (action->objectName() == item)
                chosen = action;
    QVERIFY2(chosen && chosen->isEnabled(), qPrintable(item));
    menu->close();
    chosen->trigger();
}

// Drags a text from elsewhere and drops it at the start of the text.
void dropText(EditorTextView* view, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at = textStart(view);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
}

// The viewport point of the caret before the first `text` in what the view shows, and
// `into` characters further; the user clicks there once the text is on screen.
QPoint pointBefore(EditorTextView* view, const QString& text, int into = 0)
{
    qsizetype at = -1;
    if (!QTest::qWaitFor([&] { return (at = view->document()->toPlainText().indexOf(text)) >= 0; }, 10000))
        return {};
    QTextCursor cursor(view->document());
    cursor.setPosition(int(at) + into);
    return view->cursorRect(cursor).center();
}

// Gives a view what a script names, one step at a time: a character is typed, and so is
// "Return"; "^Z" and "^+Z" are the Undo and Redo keys; "undo", "redo", "cut", "copy",
// "paste" and "selectAll" are the view's slots called by name, as the Edit menu calls
// them; "ctx:" and an item's name chooses it from the context menu; "middle" pastes the
// primary selection with the middle button, and "drop" drops a "D", both at the start of
// the text; "applyUndo" and "applyRedo" are posted for the view; "mark" is a command run
// in its turn, which notes the text it finds. The left button clicks before a text the
// view shows ("click:of"), Shift+clicks there ("shift:of"), double-clicks inside a
// word ("dblclick:text") or drags from before one text to before another
// ("drag:line-of").
void play(EditorTextView* view, const QStringList& script, QStringList& marks)
{
    for (const QString& step : script) {
        if (step == u"^Z")
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        else if (step == u"^+Z")
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else if (step == u"undo" || step == u"redo" || step == u"paste" || step == u"cut" || step == u"copy"
                 || step == u"selectAll")
            QVERIFY(QMetaObject::invokeMethod(view, step.toLatin1().constData()));
        else if (step.startsWith(u"ctx:"))
            chooseFromContextMenu(view, step.sliced(4));
        else if (step == u"middle")
            QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, textStart(view));
        else if (step.startsWith(u"click:"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointBefore(view, step.sliced(6)));
        else if (step.startsWith(u"shift:"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointBefore(view, step.sliced(6)));
        else if (step.startsWith(u"dblclick:"))
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointBefore(view, step.sliced(9), 1));
        else if (step.startsWith(u"drag:")) {
            const QStringList ends = step.sliced(5).split(u'-');
            const QPoint from = pointBefore(view, ends.first());
            const QPoint to = pointBefore(view, ends.last());
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(view->viewport(), (from + to) / 2);
            QTest::mouseMove(view->viewport(), to);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        }
        else if (step == u"drop")
            dropText(view, u"D"_s);
        else if (step == u"applyUndo" || step == u"applyRedo")
            CommandBus::shared().post(step, view);
        else if (step == u"Return")
            QTest::keyClick(view, Qt::Key_Return);
        else if (step == u"mark")
            view->runInTurn([&marks](EditorTextView& shows) { marks << shows.documentText(); });
        else
            QTest::keyClicks(view, step);
        QCoreApplication::processEvents();
    }
}

} // namespace

void TestPiecewiseLoad::undoRedoAndCommandsWaitInTurnWithTheKeys_data()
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
void TestPiecewiseLoad::undoRedoAndCommandsWaitInTurnWithTheKeys()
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

void TestPiecewiseLoad::dropsAndMiddleClicksWaitInTurnWithTheKeys_data()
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
void TestPiecewiseLoad::dropsAndMiddleClicksWaitInTurnWithTheKeys()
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

void TestPiecewiseLoad::inputHeldForANoteGoesWithItWhenAnotherIsShown_data()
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
void TestPiecewiseLoad::inputHeldForANoteGoesWithItWhenAnotherIsShown()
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

void TestPiecewiseLoad::editsAndSelectionsWaitForTheWholeText_data()
{
    // 0: replaceCharacters, 1: applyEdit, 2: setSelectedRange, 3: jump to line, 4: Replace All,
    // 5: a formatting command
    QTest::addColumn<int>("kind");
    QTest::newRow("replace characters at the end") << 0;
    QTest::newRow("an offered edit at the end") << 1;
    QTest::newRow("a selection at the end") << 2;
    QTest::newRow("a jump to the last line") << 3;
    QTest::newRow("replace all of a word at the end") << 4;
    QTest::newRow("a quote at the caret") << 5;
}

// Whatever edits the text or selects in it first gives the rest of it (a formatting
// command waits for it): the edit lands where it was meant to, on the whole text.
void TestPiecewiseLoad::editsAndSelectionsWaitForTheWholeText()
{
    QFETCH(int, kind);
    const QString content = u"caf\u00E9 line\r\n"_s.repeated(30) + u"tail"_s;
    PiecewisePane pane(content);
    EditorTextView* view = pane.view();
    QVERIFY(view->isLoadingText());
    const qsizetype end = content.size();
    switch (kind) {
    case 0: QVERIFY(view->replaceCharacters(TextRange{end - 4, 4}, u"TAIL"_s)); break;
    case 1: view->applyEdit(TextRange{end - 4, 4}, u"TAIL"_s); break;
    case 2: view->setSelectedRange(TextRange{end - 4, 4}); break;
    case 3: TextEditCoordinator::jumpToLine(31, *view); break;
    case 4:
        pane.pane->coordinator()->findController().find(
            FindRequest{u"tail"_s, u"TAIL"_s, true, false, false, FindRequest::Direction::replaceAll});
        break;
    case 5:
        // A formatting command waits in turn for the text instead of forcing it in.
        CommandBus::shared().post(u"applyQuote"_s, view);
        QVERIFY(view->isLoadingText());
        QCOMPARE(pane.document->content(), content);
        QVERIFY(pane.waitUntilIn());
        break;
    }
    QVERIFY(!view->isLoadingText());
    QVERIFY(!view->isReadOnly());
    if (kind == 2) {
        QCOMPARE(view->selectedRange(), (TextRange{end - 4, 4}));
        QCOMPARE(view->textCursor().selectedText(), u"tail"_s);
        QCOMPARE(pane.document->content(), content);
    } else if (kind == 3) {
        QCOMPARE(view->selectedRange(), (TextRange{end - 4, 0}));
        QCOMPARE(pane.document->content(), content);
    } else if (kind == 5) {
        // The caret stood at the start of the text.
        const QString edited = u"> "_s + content;
        QCOMPARE(view->documentText(), edited);
        QCOMPARE(pane.document->content(), edited);
        QCOMPARE(view->document()->toRawText(), view->mapping().editorText());
    } else {
        const QString edited = content.chopped(4) + u"TAIL"_s;
        QCOMPARE(view->documentText(), edited);
        QCOMPARE(pane.document->content(), edited);
        QCOMPARE(view->document()->toRawText().right(4), u"TAIL"_s);
    }
}

// A new text (another tab, a text replaced from outside) stops the one coming in; the
// view ends with the new one only.
void TestPiecewiseLoad::newTextReplacesOneComingIn()
{
    PiecewisePane pane(u"first text\n"_s.repeated(40));
    QSignalSpy loading(pane.view(), &EditorTextView::textLoadingChanged);
    QVERIFY(pane.view()->isLoadingText());
    const QString second = u"second text\r\n"_s.repeated(30);
    const std::shared_ptr<MarkdownDocument> other = makeDocument(second);
    pane.pane->setDocument(other);
    QVERIFY(pane.waitUntilIn());
    QCOMPARE(pane.view()->documentText(), second);
    QCOMPARE(pane.view()->document()->toRawText(), QString(second).replace(u"\r\n"_s, u"\u2029"_s));
    QCOMPARE(pane.document->content(), u"first text\n"_s.repeated(40));
    QVERIFY(!pane.document->isModified());
    QVERIFY(!other->isModified());
    QVERIFY(!pane.view()->isReadOnly());
    // Ended once for the first text, begun and ended for the second.
    QCOMPARE(loading.count(), 3);
    QCOMPARE(loading.last().first().toBool(), false);
}

// Closing the tab or window while the text comes in: the pieces stop with the view.
void TestPiecewiseLoad::closingThePaneDuringTheLoad()
{
    auto pane = std::make_unique<PiecewisePane>(u"text\n"_s.repeated(200), threshold, 4);
    QVERIFY(pane->view()->isLoadingText());
    QCoreApplication::processEvents();
    const std::shared_ptr<MarkdownDocument> document = pane->document;
    pane.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(document->content(), u"text\n"_s.repeated(200));
    QVERIFY(!document->isModified());
}

// The gutter is sized for the whole text from the first piece on, so the margins, and
// with them the layout of the lines already in, stay put while the rest comes.
void TestPiecewiseLoad::gutterAndMarginsStayWhileTheTextComesIn()
{
    PiecewisePane pane(u"l\n"_s.repeated(5000), threshold, 200);
    EditorTextView* view = pane.view();
    QVERIFY(view->isLoadingText());
    // The text is mapped away from the window first; the pieces follow.
    QDeadlineTimer deadline(10000);
    while (view->loadedShare() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QVERIFY(view->loadedShare() > 0);
    const int margin = view->viewport()->geometry().left();
    const int gutter = view->gutter()->computedWidth();
    int pieces = 0;
    while (view->isLoadingText()) {
        QCoreApplication::processEvents();
        QCOMPARE(view->viewport()->geometry().left(), margin);
        ++pieces;
    }
    QVERIFY(pieces > 5);
    QCOMPARE(view->gutter()->computedWidth(), gutter);
    QCOMPARE(view->viewport()->geometry().left(), margin);
    QCOMPARE(view->blockCount(), 5001);
}

// Many short lines make pieces of few characters: each line costs the widget a block.
void TestPiecewiseLoad::piecesHoldAtMostSoManyLines()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    pane->textView()->setPiecewiseLoadLengths(threshold, 1 << 20, 7);
    layout->addWidget(pane);
    window.show();
    QSignalSpy progress(pane->textView(), &EditorTextView::textLoadProgressed);
    const QString content = u"ab\r\n"_s.repeated(70);
    pane->setDocument(makeDocument(content));
    QVERIFY(QTest::qWaitFor([pane] { return !pane->textView()->isLoadingText(); }, 10000));
    // Seven lines a piece: ten pieces, the last one announced as the end.
    QCOMPARE(progress.count(), 10);
    QCOMPARE(progress.last().first().toDouble(), 1.0);
    QCOMPARE(pane->textView()->blockCount(), 71);
    QCOMPARE(pane->textView()->documentText(), content);
}

// Below the threshold the text is in at once, as ever.
void TestPiecewiseLoad::shortTextIsTakenAtOnce()
{
    PiecewisePane pane(u"short\r\ntext"_s);
    QVERIFY(!pane.view()->isLoadingText());
    QVERIFY(!pane.view()->isReadOnly());
    QCOMPARE(pane.view()->documentText(), u"short\r\ntext"_s);
    QCOMPARE(pane.view()->blockCount(), 2);
    QVERIFY(!pane.pane->loadingStrip()->isVisibleTo(pane.pane));
}

QUILLMERE_TEST_MAIN(TestPiecewiseLoad)
} // namespace tst_piecewiseload
#include "tst_piecewiseload.moc"
