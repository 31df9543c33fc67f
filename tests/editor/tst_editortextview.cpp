/*
 * Drives the editor pane from outside and checks that the note's text, the QTextDocument on screen
 * and the note's own bookkeeping stay in step. Many tests build a SinglePane, act through keys,
 * mouse events, commands or calls on the document, then compare content, selection, undo steps and
 * signal counts. Two kinds of offset meet here: document offsets, where CR LF takes two units, and
 * editor positions, where any line break is one block separator. Settings, the command bus and the
 * shared suggestion source belong to the whole process, so tests that change settings restore them
 * at their end.
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "conversion/mdfmt/hebrewface.h"
#include "documents/markdowndocument.h"
#include "editor/autocompletesource.h"
#include "editor/dictationanchor.h"
#include "editor/editortextview.h"
#include "editor/linenumberview.h"
#include "editor/livestyling.h"
#include "editor/markdownstyler.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_editortextview {

using namespace Qt::StringLiterals;

namespace {

// The time each test document is given as its last change. A note still showing it was never
// stored to, and an edit must give a later time, so it has to lie in the past.
constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

// Makes a new note on each call. Two panes share one text only when they are given the same
// pointer; calling this twice gives two independent notes with equal content.
std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, loadedAt);
}

// A window holding one pane, shown.
struct SinglePane {
    // Builds the pane around the note and shows the window without waiting for it. A test that
    // needs real geometry, painting or mouse positions calls qWaitForWindowExposed itself first.
    explicit SinglePane(const QString& content)
        : document(makeDocument(content))
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        // The window is the pane's parent and deletes it, so the raw pointer kept in the struct
        // must not be deleted.
        pane = new TextEditView(document, nullptr, &window);
        layout->addWidget(pane);
        window.show();
    }
    EditorTextView* view() const { return pane->textView(); }

    // Declared before the window and therefore destroyed after it: the pane goes with the window
    // while this reference still holds the note.
    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// A suggestion provider that only records what the editor asks of it.
class FakeSource : public AutocompleteSource {
public:
    QStringList texts;
    // Tests may set this directly, which emits nothing and shows how the view asks the source at
    // each key. publish() is the way that also announces the change.
    bool shown = false;
    int selected = 0;
    int nextCalls = 0;
    int previousCalls = 0;
    int clears = 0;
    int panels = 0;
    int requests = 0;
    // The arguments of the latest request, in call order: document id, text before the caret, text
    // after it, language, tone. A later request overwrites them.
    QStringList lastRequest;

    void requestSuggestions(const QString& documentId, const QString& before, const QString& after,
                            const QString& language, const QString& tone) override
    {
        ++requests;
        lastRequest = {documentId, before, after, language, tone};
    }
    QStringList suggestionTexts() const override { return texts; }
    bool showSuggestions() const override { return shown; }
    // Gives no text for an index outside the list, so an emptied list has no selected suggestion
    // whatever the index says. With " world" and " there", index 1 gives " there".
    std::optional<QString> selectedSuggestionText() const override
    {
        if (selected < 0 || selected >= texts.size())
            return std::nullopt;
        return texts[selected];
    }
    // Counts the call and leaves the index alone, so the tests see which key reached the source
    // and not a moved selection.
    void selectNext() override { ++nextCalls; }
    void selectPrevious() override { ++previousCalls; }
    // Counts each call, also one with nothing shown. The list and the flag are reset before the
    // signal goes out, so a listener that asks back finds the cleared state; after it, a Tab finds
    // nothing to insert.
    void clearSuggestions() override
    {
        ++clears;
        texts.clear();
        shown = false;
        emit showSuggestionsChanged(false);
    }
    // Ignores the apply handler and the style and returns a bare widget that belongs to the given
    // parent. The tests look at the window around the panel, not at what is drawn in it.
    QWidget* createPanel(ApplyHandler, const PanelStyle&, QWidget* parent) override
    {
        ++panels;
        return new QWidget(parent);
    }
    // Sets the texts and the flag first and then emits, so that a slot reading the source during
    // either signal already gets the new suggestions.
    void publish(const QStringList& suggestions)
    {
        texts = suggestions;
        shown = true;
        emit suggestionsChanged();
        emit showSuggestionsChanged(true);
    }
};

// The middle of the character at a document offset, in viewport coordinates.
QPoint pointOfCharacter(EditorTextView* view, qsizetype documentOffset)
{
    // Takes the caret's rectangle before the character and after it and returns the point halfway:
    // edges at 20 and 28 give x 24. The character must have the next position on the same line,
    // otherwise the second rectangle belongs to another line and the middle means nothing.
    QTextCursor cursor(view->document());
    cursor.setPosition(view->toEditorPosition(documentOffset));
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(cursor.position() + 1);
    const QRect right = view->cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
}

} // namespace

// QTest runs the private slots as test functions, and a slot named with the suffix _data fills the
// table for the function of the same name. A new test therefore needs its declaration here, and a
// table needs exactly that suffix.
class TestEditorTextView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void longSelectionCopiesAsAPlainTextEditCopies_data();
    void longSelectionCopiesAsAPlainTextEditCopies();
    void editsOfALargeTextLeaveTheDocumentEqualToTheEditor_data();
    void editsOfALargeTextLeaveTheDocumentEqualToTheEditor();

    void loadsWithoutChangingTheDocument_data();
    void loadsWithoutChangingTheDocument();
    void typingUpdatesTheDocument_data();
    void typingUpdatesTheDocument();
    void outsideChangeReplacesTheText();
    void offeredEditIsOneUndoStep_data();
    void offeredEditIsOneUndoStep();
    void offeredEditsKeepEachCaretWithItsText_data();
    void offeredEditsKeepEachCaretWithItsText();
    void sameNoteInTwoColumnsIsOneText_data();
    void sameNoteInTwoColumnsIsOneText();
    void continuingEditsJoinTheirStep_data();
    void continuingEditsJoinTheirStep();
    void documentChangesReachTheView_data();
    void documentChangesReachTheView();

    void caretRowColumn_data();
    void caretRowColumn();
    void caretIsReported_data();
    void caretIsReported();
    void jumpToReportedRowReturnsToTheLine();

    void ctrlClickOnWikilink_data();
    void ctrlClickOnWikilink();
    void plainClickOpensNothing();

    void droppedFilesAskToOpenEachFile_data();
    void droppedFilesAskToOpenEachFile();
    void droppedTextIsInserted();

    void suggestionIsOneUndoStep_data();
    void suggestionIsOneUndoStep();
    void panelHeight_data();
    void panelHeight();
    void panelShowsCentredBelowTheTop();
    void upAndDownMoveAmongSuggestions();
    void switchingAutocompleteOffClears();
    void typingAsksForSuggestions();
    void tabInsertsTheSelectedSuggestion();

    void dictationIsNotAvailable();
    void anchorSelection_data();
    void anchorSelection();
    void anchoredInsertion();
    void keyPressClearsTheAnchor();

    void noOpCommandsLeaveTheDocumentAlone_data();
    void noOpCommandsLeaveTheDocumentAlone();
    void commandThatEditsStoresOnce();
    void commandsReachOneEditor();
    void clearFindHighlightsByColumn_data();
    void clearFindHighlightsByColumn();

    void stylingStaysOutOfTheUndoHistory();
    void pointedHebrewDrawsInItsFace();
    void gutterFollowsTheSetting();
    void marginsHoldGutterAndPadding_data();
    void marginsHoldGutterAndPadding();
    void wordWrapFollowsTheSetting();
    void settingsReachOnlyTheirListeners_data();
    void settingsReachOnlyTheirListeners();
    void lineSpacingFollowsTheSetting_data();
    void lineSpacingFollowsTheSetting();
    void textLoadedBeforeShowStartsAtTheTop();
    void scrollRestore_data();
    void scrollRestore();

    void largeDocumentStaysEqualToItsText_data();
    void largeDocumentStaysEqualToItsText();
    void stylingFollowsEveryEdit();
    void stylingAcrossTheLimit();
    void keystrokeRepaintsItsLine_data();
    void keystrokeRepaintsItsLine();
    void detachedPaneKeepsTheText();
    void unreportedChangesAreCaughtUp();
    void blockquoteBarsOfARange();
    void blockquoteBarsStandBesideTheirLines();
};

// Runs once before the first test function. TextRange is registered as a meta type so that signals
// and spies can carry it where Qt looks a type up by its name.
void TestEditorTextView::initTestCase()
{
    TestEnvironment::isolate();
    qRegisterMetaType<TextRange>();
}

// --- Loading and editing ---------------------------------------------------------------------

void TestEditorTextView::loadsWithoutChangingTheDocument_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("blocks");

    QTest::newRow("CR LF") << u"# Title\r\n\r\nText\r\n"_s << 4;
    QTest::newRow("CR") << u"one\rtwo"_s << 2;
    QTest::newRow("U+2028") << u"one\u2028two"_s << 2;
    QTest::newRow("NBSP") << u"no\u00A0break\u00A0here"_s << 1;
    QTest::newRow("all together") << u"a\r\nb\rc\u2028d\u00A0e\nf\u2029g"_s << 6;
    QTest::newRow("empty") << u""_s << 1;
}

void TestEditorTextView::loadsWithoutChangingTheDocument()
{
    QFETCH(QString, content);
    QFETCH(int, blocks);

    const std::shared_ptr<MarkdownDocument> document = makeDocument(content);
    const QByteArray bytes = content.toUtf8();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The pane starts without a document so that the spy is connected before the text is loaded; a
    // report sent during loading would otherwise be missed.
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    QSignalSpy texts(pane, &TextEditView::textChanged);
    pane->setDocument(document);
    layout->addWidget(pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Gives deferred work a turn of the event loop, so that a write to the note coming late would
    // show in the checks below.
    QCoreApplication::processEvents();

    EditorTextView* view = pane->textView();
    QCOMPARE(view->blockCount(), blocks);
    QCOMPARE(view->documentText().toUtf8(), bytes);
    // toRawText is used on purpose: QTextDocument's toPlainText turns no-break spaces into plain
    // ones and would hide whether they survived loading.
    QVERIFY(view->document()->toRawText().contains(u'\u00A0') == content.contains(u'\u00A0'));
    QCOMPARE(document->content().toUtf8(), bytes);
    QCOMPARE(document->lastModified(), loadedAt);
    QVERIFY(!document->isModified());
    QCOMPARE(texts.count(), 0);
    QVERIFY(!view->document()->isUndoAvailable());
    QVERIFY(!view->document()->isModified());
}

void TestEditorTextView::editsOfALargeTextLeaveTheDocumentEqualToTheEditor_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("readEvery"); // 0: the document's text is read only at the end
    QTest::newRow("LF, read at the end") << u"\n"_s << 1u << 0;
    QTest::newRow("CR LF, read at the end") << u"\r\n"_s << 2u << 0;
    QTest::newRow("CR LF, read now and then") << u"\r\n"_s << 3u << 17;
    QTest::newRow("mixed, read after each") << u"\r"_s << 4u << 1;
}

// Key presses, Return, backspace, a pasted selection, undo and redo anywhere in a text
// far above the styling limit: the document's content is exactly the editor's text,
// however often it is read in between.
void TestEditorTextView::editsOfALargeTextLeaveTheDocumentEqualToTheEditor()
{
    QFETCH(QString, lineBreak);
    QFETCH(quint32, seed);
    QFETCH(int, readEvery);
    QString content;
    for (int i = 0; content.size() < 8 * MarkdownStyler::maximumStyledLength; ++i)
        content += u"Line %1 with **bold** and caf\u00e9"_s.arg(i) + (i % 7 == 3 ? u"\n"_s : lineBreak);
    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    // A fixed seed makes each row play the same sequence again, so a failure can be repeated.
    QRandomGenerator random(seed);
    for (int i = 0; i < 400; ++i) {
        // characterCount includes the final block separator, behind which no caret can stand; an
        // empty document counts 1 and gives length 0.
        const int length = view->document()->characterCount() - 1;
        // This is a copy. A new place takes effect only in the branches that pass it back with
        // setTextCursor; Return, Backspace, undo and redo act where the view's own caret already
        // is.
        QTextCursor cursor = view->textCursor();
        if (random.bounded(4) == 0)
            cursor.setPosition(random.bounded(length + 1));
        // Values 5 to 7 fall through to the default, so typing comes up three times in eight and
        // each other edit once.
        switch (random.bounded(8)) {
        case 0: QTest::keyClick(view, Qt::Key_Return); break;
        case 1: QTest::keyClick(view, Qt::Key_Backspace); break;
        case 2:
            // Selects up to 29 positions forward and stops at the end: from 95 in a text of 100, a
            // draw of 20 gives 100 and not 115.
            cursor.setPosition(std::min(cursor.position() + int(random.bounded(30)), length), QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
            // The pasted text brings a CR LF into every row, also where the note uses LF or CR, so
            // the insertion has to deal with a foreign break.
            view->insertPlainText(u"pasted\r\ntext \u00fc"_s);
            break;
        case 3: view->undo(); break;
        case 4: view->redo(); break;
        default:
            view->setTextCursor(cursor);
            QTest::keyClicks(view, u"ab"_s);
            break;
        }
        // Reading the content in between must not disturb the edits that follow. With 17 it is
        // read after steps 0, 17, 34 and so on; the test for zero comes first because the
        // remainder by zero is undefined.
        if (readEvery > 0 && i % readEvery == 0)
            QCOMPARE(pane.document->content(), view->documentText());
    }
    QCOMPARE(pane.document->content(), view->documentText());
    // The length is asked for separately from the text, so it is held against the real size.
    QCOMPARE(pane.document->contentLength(), pane.document->content().size());
    // A mapping built afresh from the note's content must give the raw text on screen, and so must
    // the mapping the view has carried through all the edits. The second check finds a drift that
    // the first alone would not show.
    QCOMPARE(EditorTextMapping(pane.document->content()).editorText(), view->document()->toRawText());
    QCOMPARE(view->document()->toRawText(), view->mapping().editorText());
}

void TestEditorTextView::typingUpdatesTheDocument_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn");
    QTest::addColumn<QString>("expected");

    // Carets are document offsets: in "a\r\nb" offset 1 stands before the CR LF and 4 is the end.
    QTest::newRow("letter in a CR LF text") << u"a\r\nb"_s << qsizetype(1) << u"x"_s << false << u"ax\r\nb"_s;
    // Return writes the kind of break the text already uses, CR LF here and CR in a later row. The
    // text without any break, in the last row, gets an LF.
    QTest::newRow("Return in a CR LF text") << u"a\r\nb"_s << qsizetype(1) << u""_s << true << u"a\r\n\r\nb"_s;
    QTest::newRow("Return after the last line") << u"a\r\nb"_s << qsizetype(4) << u""_s << true << u"a\r\nb\r\n"_s;
    QTest::newRow("letter beside NBSP") << u"x\u00A0y\rz"_s << qsizetype(3) << u"!"_s << false << u"x\u00A0y!\rz"_s;
    QTest::newRow("Return in a CR text") << u"a\rb"_s << qsizetype(3) << u""_s << true << u"a\rb\r"_s;
    QTest::newRow("letter after U+2028") << u"a\u2028b"_s << qsizetype(2) << u"c"_s << false << u"a\u2028cb"_s;
    // A byte order mark stays the file's first character, whatever is typed at the start.
    QTest::newRow("letter at the start of a text with a byte order mark")
        << u"\uFEFFab\r\nc"_s << qsizetype(0) << u"x"_s << false << u"\uFEFFxab\r\nc"_s;
    QTest::newRow("Return at the start of a text with a byte order mark")
        << u"\uFEFFab"_s << qsizetype(1) << u""_s << true << u"\uFEFF\nab"_s;
}

void TestEditorTextView::typingUpdatesTheDocument()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, caret);
    QFETCH(QString, typed);
    QFETCH(bool, pressReturn);
    QFETCH(QString, expected);

    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    pane.view()->setSelectedRange(TextRange{caret, 0});
    if (!typed.isEmpty())
        QTest::keyClicks(pane.view(), typed);
    if (pressReturn)
        QTest::keyClick(pane.view(), Qt::Key_Return);

    QCOMPARE(pane.document->content(), expected);
    QCOMPARE(pane.view()->documentText(), expected);
    // The note was really stored to: its time has moved on from the fixed one it was made with.
    QVERIFY(pane.document->lastModified() > loadedAt);
    // Only a lower bound, because the number of reports depends on how many keys the row presses.
    QVERIFY(texts.count() >= 1);
    // The text view keeps its text: no reload from the document after an edit.
    QCOMPARE(pane.view()->document()->availableUndoSteps() > 0, true);
}

// A text set on the document from outside is taken over by the view without a textChanged, which
// would announce the view's own edit back to where it came from. The new text ends with a break,
// so two breaks give three blocks.
void TestEditorTextView::outsideChangeReplacesTheText()
{
    SinglePane pane(u"first\r\nversion"_s);
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    pane.document->updateContent(u"second\nversion\n"_s);
    QCOMPARE(pane.view()->documentText(), u"second\nversion\n"_s);
    QCOMPARE(pane.view()->blockCount(), 3);
    QCOMPARE(texts.count(), 0);
}

void TestEditorTextView::offeredEditIsOneUndoStep_data()
{
    // Both texts are whole notes; the pane must end with exactly the second and, after one undo,
    // with exactly the first, breaks and byte order mark included.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("one word") << u"---\ntitle: A\n---\nBody\n"_s << u"---\ntitle: Bee\n---\nBody\n"_s;
    QTest::newRow("a line added, CR LF") << u"\uFEFF---\r\na: 1\r\n---\r\nBody\r\n"_s
                                         << u"\uFEFF---\r\na: 1\r\nb: 2\r\n---\r\nBody\r\n"_s;
    QTest::newRow("a line removed, CR") << u"---\ra: 1\rb: 2\r---\rBody"_s << u"---\ra: 1\r---\rBody"_s;
    // The two emoji share their first UTF-16 unit and differ in the second (D83D DE00 and D83D
    // DE01). An edit narrowed to the units that differ would cut the surrogate pair.
    QTest::newRow("emoji") << u"x: 😀\n"_s << u"x: 😁\n"_s;
    // The edit's line breaks keep their kind, also where it is not the note's common one.
    QTest::newRow("a break other than the most common added") << u"a\nb\nc\r\n"_s << u"a\nb\nc\r\nd\r\n"_s;
    QTest::newRow("links on lines of another break rewritten")
        << u"see [[Old]]\r\nand [[Old]]\r\nc\nd\ne\n"_s << u"see [[New]]\r\nand [[New]]\r\nc\nd\ne\n"_s;
    // Inserts a CR, a NEL and a U+2028 into a note of LF lines; each must come back as itself and
    // not as the note's usual break.
    QTest::newRow("a CR, a NEL and a line separator put in")
        << u"a\nb\nc\n"_s << u"a\nx\ry\u0085z\u2028w\nb\nc\n"_s;
}

// An edit the document offers reaches the view as an edit of its own: undo takes it
// back and the document follows.
void TestEditorTextView::offeredEditIsOneUndoStep()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    SinglePane pane(before);
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    QVERIFY(pane.document->editContent(after));
    QCOMPARE(pane.view()->documentText(), after);
    QCOMPARE(pane.document->content(), after);
    // The change came from the document, so the view does not report it as typed text, yet it can
    // be undone in the view.
    QCOMPARE(texts.count(), 0);
    QVERIFY(pane.view()->document()->isUndoAvailable());
    pane.view()->undo();
    QCOMPARE(pane.view()->documentText(), before);
    QCOMPARE(pane.document->content(), before);
    pane.view()->redo();
    QCOMPARE(pane.document->content(), after);
    // The same text again is no edit.
    QVERIFY(!pane.document->editContent(after));
}

namespace {

// A text with "^" where a selection's anchor stands and "@" where the caret stands (the
// anchor with it when there is no "^"): the text without them, the anchor and the caret.
struct MarkedText {
    QString text;
    qsizetype anchor = 0;
    qsizetype caret = 0;
};

// Works out both offsets as if the marks were gone: a mark loses one when the other stands before
// it. "ab^cd@e" has marks at 2 and 5 and gives anchor 2, caret 4; "a@bc^d" gives caret 1, anchor
// 3. The text must hold one "@", since a missing one would give a caret of -1. The argument is a
// copy, so removing the marks leaves the caller's string alone.
MarkedText unmarked(QString marked)
{
    const qsizetype anchorMark = marked.indexOf(u'^');
    const qsizetype caretMark = marked.indexOf(u'@');
    MarkedText result;
    result.caret = caretMark - (anchorMark >= 0 && anchorMark < caretMark ? 1 : 0);
    result.anchor = anchorMark < 0 ? result.caret : anchorMark - (caretMark < anchorMark ? 1 : 0);
    result.text = marked.remove(u'^').remove(u'@');
    return result;
}

// The caret and anchor of a view, in document offsets.
std::pair<qsizetype, qsizetype> selectionEnds(const EditorTextView& view)
{
    // Returns the two ends apart instead of a range, because a range with a start and a length
    // cannot tell a selection made backwards from one made forwards.
    const QTextCursor cursor = view.textCursor();
    return {view.toDocumentOffset(cursor.anchor()), view.toDocumentOffset(cursor.position())};
}

// Sets the anchor first and then moves with KeepAnchor, so a caret before the anchor stays there.
// setSelectedRange takes only a start and a length and could not place such a selection.
void placeSelection(EditorTextView& view, const MarkedText& marked)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(view.toEditorPosition(marked.anchor));
    cursor.setPosition(view.toEditorPosition(marked.caret), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
}

} // namespace

void TestEditorTextView::offeredEditsKeepEachCaretWithItsText_data()
{
    // The note with the caret (and anchor) before the outside change, and where they
    // belong after it, written out by hand; the change renames every "alpha" of a link
    // target to "beta", each as an edit of its own.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString note = u"First [[alpha]] line\nsecond line\nmiddle [[alpha|A]] text\nLast [[alpha]]."_s;
    // Puts the marker into a copy, so the offsets taken from the plain note stay right for each
    // row.
    const auto at = [&note](const QString& marker, qsizetype offset) {
        return QString(note).insert(offset, marker);
    };
    // Replaces every "alpha" of the note, and each stands in a link. It may run on a marked text
    // as long as no mark splits the word, so the rows with a mark inside a target write their
    // result out.
    const auto renamed = [](QString text) { return text.replace(u"alpha"_s, u"beta"_s); };
    QTest::newRow("between the links, at the end of a line")
        << at(u"@"_s, note.indexOf(u"\nmiddle"))
        << u"First [[beta]] line\nsecond line@\nmiddle [[beta|A]] text\nLast [[beta]]."_s;
    QTest::newRow("before the first link")
        << at(u"@"_s, 2) << renamed(at(u"@"_s, 2));
    // A caret at the start of the replaced word stays before the new word, while one inside it, in
    // the next row, goes to the end of the new word.
    QTest::newRow("right before a link's target")
        << at(u"@"_s, note.indexOf(u"alpha")) << u"First [[@beta]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta]]."_s;
    QTest::newRow("inside a link's target")
        << at(u"@"_s, note.indexOf(u"alpha") + 2)
        << u"First [[beta@]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta]]."_s;
    QTest::newRow("right after a link's target")
        << at(u"@"_s, note.indexOf(u"]]"))
        << u"First [[beta@]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta]]."_s;
    QTest::newRow("at the end, after the last link")
        << note + u"@"_s << renamed(note) + u"@"_s;
    // The later mark is inserted first. The other way round, the first mark would shift the second
    // offset by one and put the caret a character too early.
    QTest::newRow("a selection across a link")
        << at(u"@"_s, note.indexOf(u"text")).insert(note.indexOf(u"[[alpha|A"), u'^')
        << u"First [[beta]] line\nsecond line\nmiddle ^[[beta|A]] @text\nLast [[beta]]."_s;
    QTest::newRow("a selection across a link, made backwards")
        << at(u"^"_s, note.indexOf(u"text")).insert(note.indexOf(u"[[alpha|A"), u'@')
        << u"First [[beta]] line\nsecond line\nmiddle @[[beta|A]] ^text\nLast [[beta]]."_s;
    // Both ends lie inside replaced words, so each moves to the end of its own "beta", and the
    // selection still spans the text between.
    QTest::newRow("a selection from inside one target into another")
        << at(u"@"_s, note.lastIndexOf(u"alpha") + 1).insert(note.indexOf(u"alpha") + 3, u'^')
        << u"First [[beta^]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta@]]."_s;
    // The marker goes in while the text still has LF, since the offset was found there; the breaks
    // are made CR LF afterwards and carry the marker along.
    QTest::newRow("CR LF lines, between the links")
        << QString(at(u"@"_s, note.indexOf(u"\nmiddle"))).replace(u"\n"_s, u"\r\n"_s)
        << u"First [[beta]] line\r\nsecond line@\r\nmiddle [[beta|A]] text\r\nLast [[beta]]."_s;
}

// A change made elsewhere of several stretches at once (the links a rename rewrites)
// reaches the view as those edits, one undo step: the caret and the selection stay with
// the text they stood in, so that the keys typed next land as they land in a note whose
// links were changed by hand.
void TestEditorTextView::offeredEditsKeepEachCaretWithItsText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The marks are split off first: the pane gets the bare text, and the offsets are applied as a
    // selection.
    const MarkedText start = unmarked(before);
    const MarkedText expected = unmarked(after);

    SinglePane changed(start.text);
    // The reference pane holds the finished text with the caret where it belongs. The same key
    // typed in both panes must then give the same note.
    SinglePane byHand(expected.text);
    placeSelection(*changed.view(), start);
    placeSelection(*byHand.view(), expected);
    QList<TextEdit> edits;
    // Each edit gives its place in the text as it was before any of them. The first "[[alpha" is
    // at 6, so its edit replaces 5 units at 8; the later places are not corrected for "beta" being
    // one shorter.
    for (qsizetype at = start.text.indexOf(u"[[alpha"_s); at >= 0; at = start.text.indexOf(u"[[alpha"_s, at + 1))
        edits.append(TextEdit{at + 2, 5, u"beta"_s});
    QCOMPARE(edits.size(), 3);
    const quint64 revision = changed.document->contentRevision();
    QSignalSpy contentChanges(changed.document.get(), &MarkdownDocument::contentChanged);
    const qsizetype vertical = changed.view()->verticalScrollBar()->value();
    QVERIFY(changed.document->editContent(edits));
    // Three edits count as one change of the note: the revision goes up by one and contentChanged
    // comes once. A listener never sees a note with only some of its links renamed.
    QCOMPARE(changed.document->contentRevision(), revision + 1);
    QCOMPARE(contentChanges.count(), 1);
    // The view takes the edits from here; had they been merged into one large replacement, the
    // carets between the links would have lost their place.
    QCOMPARE(changed.document->offeredEdit()->edits, edits);
    QCOMPARE(changed.document->content(), expected.text);
    QCOMPARE(changed.view()->documentText(), expected.text);
    QCOMPARE(selectionEnds(*changed.view()), selectionEnds(*byHand.view()));
    // Taking the edits in must not scroll the view to the place of the last one.
    QCOMPARE(changed.view()->verticalScrollBar()->value(), vertical);

    // Each view gets the focus before its key, as it would have with a user typing there.
    for (SinglePane* pane : {&changed, &byHand}) {
        pane->view()->setFocus();
        QTest::keyClicks(pane->view(), u"Q"_s);
    }
    QCOMPARE(changed.document->content(), byHand.document->content());
    QCOMPARE(changed.view()->documentText(), byHand.document->content());

    // Undo takes back the key, then the whole change at once.
    QTest::keyClick(changed.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(changed.document->content(), expected.text);
    QTest::keyClick(changed.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(changed.document->content(), start.text);
    QCOMPARE(changed.view()->documentText(), start.text);
    // After the key and the rename are taken back nothing is left, so the rename was one step and
    // loading the note none.
    QVERIFY(!changed.view()->document()->isUndoAvailable());
    // The first redo brings back the rename alone; the typed key was a step of its own.
    QTest::keyClick(changed.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(changed.document->content(), expected.text);
}

void TestEditorTextView::sameNoteInTwoColumnsIsOneText_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<qsizetype>("tailLines"); // lines after the two the keys go to
    // With no tail the text is just the two lines the keys go to. The third row adds 120,000 more,
    // so a view that took the whole text again for each key would be caught on a long note too.
    QTest::newRow("LF") << u"\n"_s << qsizetype(0);
    QTest::newRow("CR LF") << u"\r\n"_s << qsizetype(0);
    QTest::newRow("a long note") << u"\n"_s << qsizetype(120'000);
}

// One note shown in two panes (the split's columns): what is typed, undone and redone
// in either reaches the other as that edit, at its place and with its caret kept, never as
// the note's text taken afresh; an undo in one column takes back the step last made in
// either, as in one history.
void TestEditorTextView::sameNoteInTwoColumnsIsOneText()
{
    QFETCH(QString, lineBreak);
    QFETCH(qsizetype, tailLines);
    QString tail;
    for (qsizetype i = 0; i < tailLines; ++i)
        tail += u"more text on line "_s + QString::number(i) + lineBreak;
    // Builds the whole expected note from its first two lines, with the same tail each time.
    const auto text = [&](const QString& first, const QString& second) {
        return first + lineBreak + second + lineBreak + tail;
    };
    // One pointer goes to both panes. Two notes with equal text would not pass edits on to each
    // other.
    const auto document = makeDocument(text(u"alpha beta"_s, u"gamma delta"_s));
    QWidget window;
    window.resize(1000, 420);
    auto* layout = new QHBoxLayout(&window);
    auto* left = new TextEditView(document, nullptr, &window);
    auto* right = new TextEditView(document, nullptr, &window);
    layout->addWidget(left);
    layout->addWidget(right);
    window.show();
    EditorTextView* a = left->textView();
    EditorTextView* b = right->textView();
    // A long text may still be coming in. The counts of taken texts are read only afterwards, so
    // that loading is not mistaken for a reload caused by an edit.
    QTRY_VERIFY_WITH_TIMEOUT(!a->isLoadingText() && !b->isLoadingText(), 60000);
    const quint64 takenA = a->takenTexts();
    const quint64 takenB = b->takenTexts();
    // "alpha beta" has 10 units, so the second line starts at 11 with LF and at 12 with CR LF.
    const qsizetype secondLine = 10 + lineBreak.size();
    a->setSelectedRange({5, 0});
    b->setSelectedRange({secondLine + 5, 0});
    // Compares the note and both views with one text and checks that neither view took a whole
    // text since the start. A failed QCOMPARE in here returns from the lambda only; the test is
    // marked as failed but goes on to its next step.
    const auto bothShow = [&](const QString& expected) {
        QCOMPARE(document->content(), expected);
        QCOMPARE(a->documentText(), expected);
        QCOMPARE(b->documentText(), expected);
        QCOMPARE(a->takenTexts(), takenA);
        QCOMPARE(b->takenTexts(), takenB);
    };

    a->setFocus();
    QTest::keyClicks(a, u"XY"_s);
    bothShow(text(u"alphaXY beta"_s, u"gamma delta"_s));
    // Two units typed in the line above push this caret from 5 to 7 within its line's offsets; it
    // still stands behind "gamma".
    QCOMPARE(b->selectedRange(), (TextRange{secondLine + 7, 0}));
    b->setFocus();
    QTest::keyClicks(b, u"Q"_s);
    bothShow(text(u"alphaXY beta"_s, u"gammaQ delta"_s));
    // The other column's key came later in the text, so this caret stays at 7, behind its own
    // "XY".
    QCOMPARE(a->selectedRange(), (TextRange{7, 0}));
    // Typed on in the first column: its place moved with the other column's key.
    a->setFocus();
    QTest::keyClicks(a, u"Z"_s);
    bothShow(text(u"alphaXYZ beta"_s, u"gammaQ delta"_s));

    // Undo in either takes back the last step made in either.
    QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier);
    bothShow(text(u"alphaXY beta"_s, u"gammaQ delta"_s));
    QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier);
    bothShow(text(u"alphaXY beta"_s, u"gamma delta"_s));
    QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier);
    bothShow(text(u"alpha beta"_s, u"gamma delta"_s));
    // Three undos empty the shared history: "Z", then "Q", then "XY" as one step. Neither view may
    // offer a step of its own after that.
    QVERIFY(!a->document()->isUndoAvailable());
    QVERIFY(!b->document()->isUndoAvailable());
    QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    bothShow(text(u"alphaXY beta"_s, u"gamma delta"_s));
    QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    bothShow(text(u"alphaXY beta"_s, u"gammaQ delta"_s));
    // A key after the redo lands in both.
    b->setSelectedRange({0, 0});
    // The caret was set to the start explicitly, so this shows that typing after a redo still
    // reaches both views at the right place.
    QTest::keyClicks(b, u"#"_s);
    bothShow(text(u"#alphaXY beta"_s, u"gammaQ delta"_s));
}

void TestEditorTextView::continuingEditsJoinTheirStep_data()
{
    // What comes between the first edit and the two that continue it.
    QTest::addColumn<QString>("between");
    // The texts each undo leaves, back to the start.
    QTest::addColumn<QStringList>("afterUndos");
    const QString start = u"---\ntitle: A\n---\nBody\n"_s;
    // All three edits form one step, so a single undo leads from "ABCD" straight back to "A".
    QTest::newRow("nothing") << QString() << QStringList{start};
    // The typed "!" cuts the chain. The first undo takes back "ABC" and "ABCD" together, the
    // second the "!", the third the first title.
    QTest::newRow("a key typed in the view")
        << u"typed"_s << QStringList{u"---\ntitle: AB\n---\nBody!\n"_s, u"---\ntitle: AB\n---\nBody\n"_s, start};
    // The text is the same after the undo and the redo, but the first edit is no longer simply the
    // last change, so the next one starts its own step and two undos are needed.
    QTest::newRow("an undo and a redo") << u"undone"_s << QStringList{u"---\ntitle: AB\n---\nBody\n"_s, start};
}

// Edits offered as continuing the one before (keys typed into a property's field) are
// one undo step with it, as long as that edit is still the last change: anything between
// starts a step of its own.
void TestEditorTextView::continuingEditsJoinTheirStep()
{
    QFETCH(QString, between);
    QFETCH(QStringList, afterUndos);
    using Step = MarkdownDocument::EditStep;
    SinglePane pane(u"---\ntitle: A\n---\nBody\n"_s);
    // Swaps the word after "title: " in the current content and offers the whole note as an edit.
    // Starting from the current content keeps a "!" typed in between.
    const auto edit = [&](const QString& title, Step step) {
        QString text = pane.document->content();
        text.replace(QRegularExpression(u"title: \\w*"_s), u"title: "_s + title);
        QVERIFY(pane.document->editContent(text, nullptr, step));
        QCOMPARE(pane.view()->documentText(), pane.document->content());
    };
    edit(u"AB"_s, Step::own);
    if (between == u"typed") {
        pane.view()->setFocus();
        // One before the end is in front of the final LF, so the key lands at the end of the
        // "Body" line.
        pane.view()->setSelectedRange({pane.view()->documentLength() - 1, 0});
        QTest::keyClicks(pane.view(), u"!"_s);
    } else if (between == u"undone") {
        pane.view()->undo();
        pane.view()->redo();
    }
    edit(u"ABC"_s, Step::continuing);
    // Joins the edit just before it in every row; only the edit above it depends on what came
    // between.
    edit(u"ABCD"_s, Step::continuing);
    for (const QString& expected : afterUndos) {
        QVERIFY(pane.view()->document()->isUndoAvailable());
        pane.view()->undo();
        QCOMPARE(pane.view()->documentText(), expected);
        QCOMPARE(pane.document->content(), expected);
    }
    QVERIFY(!pane.view()->document()->isUndoAvailable());
}

// --- Caret -------------------------------------------------------------------------------------

void TestEditorTextView::caretRowColumn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("location");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");

    // Rows and columns count from 1, and the column is the offset minus the line's start plus one.
    QTest::newRow("start of the text") << u"abc"_s << qsizetype(0) << qint64(1) << qint64(1);
    QTest::newRow("empty text") << u""_s << qsizetype(0) << qint64(1) << qint64(1);
    // The second line starts at 3, so offset 4 is column 4 - 3 + 1 = 2.
    QTest::newRow("end of two lines") << u"ab\nc"_s << qsizetype(4) << qint64(2) << qint64(2);
    QTest::newRow("start of the second line") << u"ab\nc"_s << qsizetype(3) << qint64(2) << qint64(1);
    QTest::newRow("end of the first line") << u"ab\nc"_s << qsizetype(2) << qint64(1) << qint64(3);
    // The second line starts at 4, behind both units of the break, so offset 5 is column 2 and the
    // pair counts as one row.
    QTest::newRow("CR LF counts once") << u"ab\r\ncd"_s << qsizetype(5) << qint64(2) << qint64(2);
    QTest::newRow("CR") << u"a\rb"_s << qsizetype(2) << qint64(2) << qint64(1);
    QTest::newRow("U+2028") << u"a\u2028b"_s << qsizetype(3) << qint64(2) << qint64(2);
    QTest::newRow("U+2029") << u"a\u2029b"_s << qsizetype(3) << qint64(2) << qint64(2);
    QTest::newRow("NEL") << u"a\u0085b"_s << qsizetype(2) << qint64(2) << qint64(1);
    QTest::newRow("after a final break") << u"a\n"_s << qsizetype(2) << qint64(2) << qint64(1);
    // Columns count UTF-16 units: the emoji takes two, so the end of the text at offset 3 is
    // column 4.
    QTest::newRow("emoji is two units") << u"😀x"_s << qsizetype(3) << qint64(1) << qint64(4);
    // A byte order mark takes an offset but no column: offset 1, just behind it, is still column
    // 1, and offset 3 is column 3. It counts in the first line only, as the row for the second
    // line shows.
    QTest::newRow("after a byte order mark") << u"\uFEFFab\ncd"_s << qsizetype(1) << qint64(1) << qint64(1);
    QTest::newRow("first line after a byte order mark") << u"\uFEFFab\ncd"_s << qsizetype(3) << qint64(1) << qint64(3);
    QTest::newRow("second line of a text with a byte order mark")
        << u"\uFEFFab\ncd"_s << qsizetype(5) << qint64(2) << qint64(2);
    QTest::newRow("two empty lines") << u"\n\n"_s << qsizetype(2) << qint64(3) << qint64(1);
}

void TestEditorTextView::caretRowColumn()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, location);
    QFETCH(qint64, row);
    QFETCH(qint64, column);

    // Works on a text and an offset without any view, so it can serve as the yardstick for the
    // positions a view reports.
    const auto [gotRow, gotColumn] = TextEditCoordinator::caretRowColumn(text, location);
    QCOMPARE(gotRow, row);
    QCOMPARE(gotColumn, column);
}

void TestEditorTextView::caretIsReported_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("location");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");

    QTest::newRow("end of two lines") << u"ab\nc"_s << qsizetype(4) << qint64(2) << qint64(2);
    // The lines start at 0, 4 and 8, so offset 9 is row 3, column 2.
    QTest::newRow("CR LF") << u"ab\r\ncd\r\nef"_s << qsizetype(9) << qint64(3) << qint64(2);
    QTest::newRow("CR") << u"one\rtwo"_s << qsizetype(6) << qint64(2) << qint64(3);
    QTest::newRow("U+2028") << u"x\u2028yz"_s << qsizetype(4) << qint64(2) << qint64(3);
}

void TestEditorTextView::caretIsReported()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, location);
    QFETCH(qint64, row);
    QFETCH(qint64, column);

    SinglePane pane(content);
    QSignalSpy carets(pane.pane, &TextEditView::cursorChanged);
    pane.view()->setSelectedRange(TextRange{location, 0});
    // Placing the caret may be reported more than once; the last report is the one that must be
    // right.
    QVERIFY(carets.count() >= 1);
    QCOMPARE(carets.last().at(0).toLongLong(), row);
    QCOMPARE(carets.last().at(1).toLongLong(), column);
    // The note keeps the caret's place too, but a moved caret is no change of the text: content
    // and time stay as they were.
    QCOMPARE(pane.document->cursorRow(), row);
    QCOMPARE(pane.document->cursorColumn(), column);
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(pane.document->lastModified(), loadedAt);
}

void TestEditorTextView::jumpToReportedRowReturnsToTheLine()
{
    // Five lines parted by four different breaks, so a jump that knows only some of them ends in a
    // wrong line.
    const QString content = u"one\r\ntwo\rthree\u2028four\nfive"_s;
    SinglePane pane(content);
    QSignalSpy carets(pane.pane, &TextEditView::cursorChanged);
    for (qint64 line = 1; line <= 5; ++line) {
        // Starts each round at the end of the text, so that the jump has to move the caret and
        // report it, also to the line reached in the round before.
        pane.view()->setSelectedRange(TextRange{content.size(), 0});
        TextEditCoordinator::jumpToLine(line, *pane.view());
        QVERIFY(!carets.isEmpty());
        QCOMPARE(carets.last().at(0).toLongLong(), line);
        QCOMPARE(carets.last().at(1).toLongLong(), qint64(1));
    }
    // There are only five lines. A number past them puts the caret at the end, offset 24 of this
    // text.
    TextEditCoordinator::jumpToLine(9, *pane.view());
    QCOMPARE(pane.view()->selectedRange(), (TextRange{content.size(), 0}));
    QCOMPARE(pane.document->content(), content);
}

// --- Wikilinks ---------------------------------------------------------------------------------

void TestEditorTextView::ctrlClickOnWikilink_data()
{
    QTest::addColumn<QString>("content");
    // The document offset of the character that is clicked, not of a caret place: in "see [[Note]]
    // now" 7 is the "o" of the link and 4 its first bracket.
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("target");

    QTest::newRow("plain link") << u"see [[Note]] now"_s << qsizetype(7) << true << u"Note"_s;
    QTest::newRow("on the brackets") << u"see [[Note]] now"_s << qsizetype(4) << true << u"Note"_s;
    // A click on the shown text opens the target, with the spaces around it removed.
    QTest::newRow("alias, clicked on the alias") << u"[[ Target | shown ]]"_s << qsizetype(14) << true << u"Target"_s;
    QTest::newRow("after a CR LF line") << u"first\r\nx [[Deep/Note]]"_s << qsizetype(12) << true << u"Deep/Note"_s;
    // The link opens with an empty target. That differs from no link at all, which is why the
    // table has a column for opening beside the one for the target.
    QTest::newRow("white space target") << u"[[   ]]"_s << qsizetype(3) << true << u""_s;
    // The spaces around the "#" go as well, so the note and the heading arrive as "a#b".
    QTest::newRow("link to a heading") << u"[[a # b]]"_s << qsizetype(3) << true << u"a#b"_s;
    QTest::newRow("link to a block, clicked on the alias")
        << u"x [[Folder/Note#^id-1|see]]"_s << qsizetype(23) << true << u"Folder/Note#^id-1"_s;
    QTest::newRow("heading of the same note") << u"[[#Part two]]"_s << qsizetype(5) << true << u"#Part two"_s;
    QTest::newRow("a fragment holds no bracket") << u"[[a#b[c]]"_s << qsizetype(3) << false << u""_s;
    QTest::newRow("beside the link") << u"text [[Note]]"_s << qsizetype(1) << false << u""_s;
    // A "[[" written before a link, in code or bare, is no part of it.
    QTest::newRow("a code span's [[ before a link, clicked on the link")
        << u"type `[[`.\n[[Note]]"_s << qsizetype(13) << true << u"Note"_s;
    QTest::newRow("a code span's [[ before a link, clicked on the code")
        << u"type `[[`.\n[[Note]]"_s << qsizetype(6) << false << u""_s;
    QTest::newRow("a bare [[ before a link, clicked before the link")
        << u"[[ a [[B]]"_s << qsizetype(3) << false << u""_s;
    QTest::newRow("a bare [[ before a link, clicked on the link") << u"[[ a [[B]]"_s << qsizetype(7) << true << u"B"_s;
    // The brackets open on one line and close on the next; the click must then do nothing.
    QTest::newRow("a link across lines is none") << u"[[Not\na link]]"_s << qsizetype(2) << false << u""_s;
}

void TestEditorTextView::ctrlClickOnWikilink()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, offset);
    QFETCH(bool, opens);
    QFETCH(QString, target);

    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QSignalSpy opened(pane.pane, &TextEditView::openWikilink);
    // The click goes to the viewport, the widget of a scroll area that gets the mouse, in whose
    // coordinates the point was worked out.
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pointOfCharacter(pane.view(), offset));
    QCOMPARE(opened.count(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(opened.first().first().toString(), target);
        // The click is consumed: the caret stays where it was.
        QCOMPARE(pane.view()->selectedRange(), (TextRange{0, 0}));
    }
    QCOMPARE(pane.document->content(), content);
}

void TestEditorTextView::plainClickOpensNothing()
{
    SinglePane pane(u"see [[Note]] now"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QSignalSpy opened(pane.pane, &TextEditView::openWikilink);
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, Qt::NoModifier, pointOfCharacter(pane.view(), 7));
    QCOMPARE(opened.count(), 0);
    // A click in the middle of a character may put the caret on either side of it, so 7 and 8 are
    // both right. The point is that an ordinary click moves the caret.
    QVERIFY(pane.view()->selectedRange().location >= 7);
}

// --- Drops ---------------------------------------------------------------------------------------

void TestEditorTextView::droppedFilesAskToOpenEachFile_data()
{
    // Without a column the command must not carry the key at all; an absent key and an empty value
    // are not the same to a receiver.
    QTest::addColumn<std::optional<QString>>("column");
    QTest::addColumn<bool>("identity");

    QTest::newRow("single editor") << std::optional<QString>() << false;
    QTest::newRow("left pane, window known") << std::optional<QString>(u"left"_s) << true;
}

void TestEditorTextView::droppedFilesAskToOpenEachFile()
{
    QFETCH(std::optional<QString>, column);
    QFETCH(bool, identity);

    SinglePane pane(u"text\r\n"_s);
    pane.pane->setSplitColumnTag(column);
    // The hook that names a window is shared by all editors. A fixed number lets the test find it
    // again in the command.
    if (identity)
        EditorTextView::setWindowIdentity([](QWidget*) { return quint64(77); });
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));

    QList<QVariantMap> received;
    // Declared after the list, so it is destroyed first; the observer tied to it writes into that
    // list by reference.
    QObject context;
    CommandBus::shared().observe(EditorTextView::dropFileNotification, &context,
                                 [&received](const CommandNotification& n) { received.append(n.userInfo); });

    const QList<QUrl> urls{QUrl::fromLocalFile(u"/tmp/first.md"_s), QUrl::fromLocalFile(u"/tmp/second.txt"_s)};
    QMimeData mime;
    mime.setUrls(urls);
    // The drag offers both copying and moving. The editor must settle on copying, because a source
    // that is told its files were moved may delete them.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The events are sent by hand in the order a real drag has, entering first and then dropping,
    // and to the viewport, which receives them in a scroll area.
    QApplication::sendEvent(pane.view()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &drop);
    // Put back before the checks on the drop, since a failed check leaves the function at once and
    // the hook would stay set for later tests.
    EditorTextView::setWindowIdentity({});

    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // Two files make two commands, in the order of the list, instead of one command holding both.
    QCOMPARE(received.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(received[i].value(u"url"_s).toUrl(), urls[i]);
        QCOMPARE(received[i].contains(u"column"_s), column.has_value());
        if (column)
            QCOMPARE(received[i].value(u"column"_s).toString(), *column);
        QCOMPARE(received[i].contains(u"targetWindowID"_s), identity);
        if (identity)
            QCOMPARE(received[i].value(u"targetWindowID"_s).toULongLong(), quint64(77));
    }
    // The files are opened, not written into the text: no path or address ends up in the note, and
    // its time stays.
    QCOMPARE(pane.view()->documentText(), u"text\r\n"_s);
    QCOMPARE(pane.document->lastModified(), loadedAt);
}

void TestEditorTextView::droppedTextIsInserted()
{
    SinglePane pane(u"end"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QList<QVariantMap> received;
    QObject context;
    CommandBus::shared().observe(EditorTextView::dropFileNotification, &context,
                                 [&received](const CommandNotification& n) { received.append(n.userInfo); });
    QMimeData mime;
    mime.setText(u"dropped "_s);
    // The caret's rectangle at position 0 gives a point that surely lies over the text.
    const QPoint start = pane.view()->cursorRect(QTextCursor(pane.view()->document())).center();
    QDragEnterEvent enter(start, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &enter);
    QDropEvent drop(QPointF(start), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &drop);
    // A drag with text and no file addresses is left to the ordinary insertion; no command to open
    // a file may go out.
    QCOMPARE(received.size(), 0);
    QVERIFY(pane.document->content().contains(u"dropped "_s));
}

// --- Suggestions -----------------------------------------------------------------------------

void TestEditorTextView::suggestionIsOneUndoStep_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<QString>("suggestion");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextRange>("caret");

    // Inserted at offset 5, the six units of ", dear" leave the caret at 11.
    QTest::newRow("at the caret") << u"Hello world\r\nend"_s << TextRange{5, 0} << u", dear"_s
                                  << u"Hello, dear world\r\nend"_s << TextRange{11, 0};
    // The selection covers " world", from 5 to 11. Only its start counts: "!" goes in there, the
    // selected words stay, and the caret stands behind the new text at 6 with no selection.
    QTest::newRow("selection kept, not replaced")
        << u"Hello world"_s << TextRange{5, 6} << u"!"_s << u"Hello! world"_s << TextRange{6, 0};
    // The suggestion uses LF and the note CR LF. What goes in is "1\r\n2", four units, so the
    // caret goes from 1 to 5 and the note keeps one kind of break.
    QTest::newRow("two lines into a CR LF text")
        << u"a\r\nb"_s << TextRange{1, 0} << u"1\n2"_s << u"a1\r\n2\r\nb"_s << TextRange{5, 0};
}

void TestEditorTextView::suggestionIsOneUndoStep()
{
    QFETCH(QString, content);
    QFETCH(TextRange, selection);
    QFETCH(QString, suggestion);
    QFETCH(QString, expected);
    QFETCH(TextRange, caret);

    SinglePane pane(content);
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    pane.view()->setSelectedRange(selection);
    pane.view()->insertAutocompleteSuggestion(suggestion);
    QCOMPARE(pane.document->content(), expected);
    QCOMPARE(pane.view()->selectedRange(), caret);
    // The insertion is reported once although it may span two lines; a report per line would make
    // the pane store a half-inserted text.
    QCOMPARE(texts.count(), 1);
    // The flag that marks the insertion is down again afterwards, or typing would be taken for
    // part of the suggestion.
    QVERIFY(!pane.view()->isInsertingSuggestion());

    // One undo takes the whole insertion back, and there was nothing before it.
    pane.view()->undo();
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(pane.view()->documentText(), content);
    QVERIFY(!pane.view()->document()->isUndoAvailable());
}

void TestEditorTextView::panelHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    // Each suggestion adds 44 to a base of 50, so the first three rows give 94, 138 and 182.
    QTest::newRow("one") << 1 << 94;
    QTest::newRow("two") << 2 << 138;
    QTest::newRow("three") << 3 << 182;
    // Four suggestions would need 50 + 4 * 44 = 226; the height is held at 220, and more
    // suggestions do not change it.
    QTest::newRow("four") << 4 << 220;
    QTest::newRow("ten") << 10 << 220;
}

void TestEditorTextView::panelHeight()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QCOMPARE(EditorTextView::autocompletePanelHeight(count), height);
}

void TestEditorTextView::panelShowsCentredBelowTheTop()
{
    FakeSource source;
    // Set before the pane exists, so that the view finds this source from the start. It points at
    // a local object and is set back to null before that object ends.
    AutocompleteSource::setShared(&source);
    {
        // The inner block decides the lifetime: the window and its view are destroyed at its
        // closing brace, while the source is still there for them.
        SinglePane pane(u"text"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        // Emits the signals of a real provider; setting the fields alone would not bring up the
        // panel.
        source.publish({u"one"_s, u"two"_s});
        QWidget* panel = pane.view()->autocompleteWindow();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        // The height is the one for two suggestions, 50 + 2 * 44 = 138.
        QCOMPARE(panel->size(), QSize(380, 138));
        const QRect frame = pane.window.frameGeometry();
        // Measured against the frame of the window with its title bar, not against the text area.
        // Half of 380 is 190, which centres the panel.
        QCOMPARE(panel->geometry().left(), frame.center().x() - 190);
        QCOMPARE(panel->geometry().top(), frame.top() + 60);
        // A lower bound only: the test does not fix how often the panel may be built again for a
        // new list.
        QCOMPARE(source.panels >= 1, true);
        QVERIFY(!EditorTextView::isAccentDark(QColor(u"#FFFFFF"_s)));
        QVERIFY(EditorTextView::isAccentDark(QColor(u"#0A3D91"_s)));
    }
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextView::upAndDownMoveAmongSuggestions()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    {
        SinglePane pane(u"one\ntwo\nthree"_s);
        // The field is set without a signal, so no panel is announced. The keys are still taken,
        // which shows that the view asks the source at each press.
        source.shown = true;
        source.texts = {u"x"_s, u"y"_s};
        QTest::keyClick(pane.view(), Qt::Key_Down);
        QTest::keyClick(pane.view(), Qt::Key_Down);
        QTest::keyClick(pane.view(), Qt::Key_Up);
        // The two Down presses and the one Up press reach the source, and the caret stays in the
        // first line. A view that did both would have moved it.
        QCOMPARE(source.nextCalls, 2);
        QCOMPARE(source.previousCalls, 1);
        QCOMPARE(pane.view()->selectedRange(), (TextRange{0, 0}));

        source.shown = false;
        QTest::keyClick(pane.view(), Qt::Key_Down);
        QCOMPARE(source.nextCalls, 2);
        // With the suggestions hidden, Down is an ordinary caret move again: from column one of
        // "one" to offset 4, the start of "two".
        QCOMPARE(pane.view()->selectedRange().location, qsizetype(4));
    }
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextView::switchingAutocompleteOffClears()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.enableAutocomplete();
    {
        SinglePane pane(u"text"_s);
        settings.setEnableAutocomplete(true);
        // Switching on must not clear, whatever the setting was before; neither must setting the
        // same value once more.
        QCOMPARE(source.clears, 0);
        settings.setEnableAutocomplete(true);
        QCOMPARE(source.clears, 0);
        settings.setEnableAutocomplete(false);
        // The view reacts to the change from on to off with exactly one clear. The font size set
        // below sends its own notice, which must not be read as a second switching off.
        QCOMPARE(source.clears, 1);
        // An unrelated assignment does not count as switching off again.
        settings.setFontSize(settings.fontSize());
        QCOMPARE(source.clears, 1);
    }
    settings.setEnableAutocomplete(before);
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextView::typingAsksForSuggestions()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.enableAutocomplete();
    settings.setEnableAutocomplete(true);
    // Autocompletion runs only if the setting is on and the platform can serve it. This replaces
    // the check of the platform, so the test does not depend on the machine; an empty function
    // takes the replacement away.
    AppSettings::setPlatformServingProbe([] { return true; });
    {
        SinglePane pane(u"ab\r\ncd"_s);
        QCOMPARE(source.requests, 0); // showing a text asks nothing
        // Moving the caret by itself asks for nothing: the one request counted below belongs to
        // the key.
        pane.view()->setSelectedRange(TextRange{4, 0});
        QTest::keyClicks(pane.view(), u"x"_s);
        QCOMPARE(source.requests, 1);
        // The first argument is the note's id: 36 characters, with no lower-case letter.
        QCOMPARE(source.lastRequest.at(0).size(), 36);
        QCOMPARE(source.lastRequest.at(0), source.lastRequest.at(0).toUpper());
        // The text is cut at the caret after the key has been taken in, so "x" is already in the
        // first part; the CR LF is sent as the note has it. Language and tone are the values in
        // force when nothing else was chosen.
        QCOMPARE(source.lastRequest.mid(1), (QStringList{u"ab\r\nx"_s, u"cd"_s, u"auto"_s, u"neutral"_s}));

        // Inserting a suggestion asks for no new one.
        pane.view()->insertAutocompleteSuggestion(u"yz"_s);
        // Without this rule each accepted suggestion would at once call for another one.
        QCOMPARE(source.requests, 1);
        QCOMPARE(pane.document->content(), u"ab\r\nxyzcd"_s);
    }
    AppSettings::setPlatformServingProbe({});
    settings.setEnableAutocomplete(before);
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextView::tabInsertsTheSelectedSuggestion()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.enableAutocomplete();
    {
        SinglePane pane(u"Hello"_s);
        pane.view()->setSelectedRange(TextRange{5, 0});
        source.texts = {u" world"_s, u" there"_s};
        source.shown = true;
        // The second suggestion is selected, so that inserting the first by mistake would be
        // noticed.
        source.selected = 1;
        // Not while autocompletion may not run.
        QVERIFY(!pane.view()->handleAutocompleteTab());
        QCOMPARE(pane.document->content(), u"Hello"_s);

        settings.setEnableAutocomplete(true);
        AppSettings::setPlatformServingProbe([] { return true; });
        // True means that the Tab was used up by the suggestion. False, before and after, leaves
        // the key to its ordinary meaning.
        QVERIFY(pane.view()->handleAutocompleteTab());
        QCOMPARE(pane.document->content(), u"Hello there"_s);
        // Taking a suggestion clears the source, which also lowers its shown flag; that is why the
        // next Tab finds nothing.
        QCOMPARE(source.clears, 1);
        // Nothing shown: the tab is not taken.
        QVERIFY(!pane.view()->handleAutocompleteTab());
    }
    AppSettings::setPlatformServingProbe({});
    settings.setEnableAutocomplete(before);
    AutocompleteSource::setShared(nullptr);
}

// --- Dictation -------------------------------------------------------------------------------

void TestEditorTextView::dictationIsNotAvailable()
{
    SinglePane pane(u"text"_s);
    // Set in advance to show that a failed start removes an anchor that is already there.
    pane.view()->setDictationAnchor(TextRange{2, 0});
    const std::expected<void, QString> started = pane.view()->startDictation();
    QVERIFY(!started.has_value());
    QCOMPARE(started.error(), L10n::f(u"editor.dictation.not_available"_s));
    // The message must be a real text. Were the key missing from the texts and handed back as it
    // is, the comparison above could still hold.
    QVERIFY(started.error() != u"editor.dictation.not_available"_s);
    QVERIFY(!pane.view()->dictationAnchor().has_value());
}

void TestEditorTextView::anchorSelection_data()
{
    QTest::addColumn<std::optional<TextRange>>("anchor");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<TextRange>("requested");
    QTest::addColumn<TextRange>("expected");

    const std::optional<TextRange> at5 = TextRange{5, 0};
    // The rule is narrow: the selection must be empty, stand exactly at the end, and there must be
    // an anchor. Here 20 of 20 becomes 5.
    QTest::newRow("caret at the end goes to the anchor") << at5 << qsizetype(20) << TextRange{20, 0} << TextRange{5, 0};
    QTest::newRow("other caret stands") << at5 << qsizetype(20) << TextRange{12, 0} << TextRange{12, 0};
    // The range ends at 18 + 2 = 20 as well, but it has a length; a selection made on purpose is
    // not moved.
    QTest::newRow("selection to the end stands") << at5 << qsizetype(20) << TextRange{18, 2} << TextRange{18, 2};
    QTest::newRow("no anchor") << std::optional<TextRange>() << qsizetype(20) << TextRange{20, 0} << TextRange{20, 0};
    // The anchor is itself the end, so moving the caret there changes nothing.
    QTest::newRow("anchor at the end") << std::optional<TextRange>(TextRange{20, 0}) << qsizetype(20)
                                       << TextRange{20, 0} << TextRange{20, 0};
}

void TestEditorTextView::anchorSelection()
{
    QFETCH(std::optional<TextRange>, anchor);
    QFETCH(qsizetype, length);
    QFETCH(TextRange, requested);
    QFETCH(TextRange, expected);

    // Tries the rule by itself and then, with the same row, in a view. If only the second part
    // fails, the fault is in how the view applies it.
    QCOMPARE(DictationAnchor::adjustedSelection(requested, anchor, length), expected);

    SinglePane pane(QString(length, u'a'));
    pane.view()->setDictationAnchor(anchor);
    pane.view()->setSelectedRange(requested);
    QCOMPARE(pane.view()->selectedRange(), expected);
}

void TestEditorTextView::anchoredInsertion()
{
    SinglePane pane(u"abcdefghij\r\nklmnopqr"_s);
    EditorTextView* view = pane.view();
    view->setDictationAnchor(TextRange{5, 0});
    // The text has 10 + 2 + 8 = 20 units, the two in the middle being the CR LF.
    const qsizetype end = view->documentLength();

    // False says that the insertion was not made where it was asked for: it went to the anchor at
    // 5. The anchor then moves behind the new text, 5 + 2 = 7, so that pieces of dictation follow
    // one another.
    QVERIFY(!view->replaceCharacters(TextRange{end, 0}, u"XY"_s));
    QCOMPARE(pane.document->content(), u"abcdeXYfghij\r\nklmnopqr"_s);
    QCOMPARE(view->dictationAnchor(), std::optional<TextRange>(TextRange{7, 0}));
    // The end is read again, as the text is two units longer now. Only an insertion at the current
    // end is led to the anchor, and "Z" lands at 7.
    QVERIFY(!view->replaceCharacters(TextRange{view->documentLength(), 0}, u"Z"_s));
    QCOMPARE(pane.document->content(), u"abcdeXYZfghij\r\nklmnopqr"_s);
    QCOMPARE(view->dictationAnchor(), std::optional<TextRange>(TextRange{8, 0}));

    // Insertions elsewhere and empty ones are not redirected.
    QVERIFY(view->replaceCharacters(TextRange{0, 0}, u">"_s));
    QCOMPARE(pane.document->content(), u">abcdeXYZfghij\r\nklmnopqr"_s);
    // An empty text is not led anywhere and makes no undo step; the undo below therefore finds the
    // ">" as the last one.
    QVERIFY(view->replaceCharacters(TextRange{view->documentLength(), 0}, u""_s));

    // Undo takes back one insertion at a time.
    view->undo();
    QCOMPARE(pane.document->content(), u"abcdeXYZfghij\r\nklmnopqr"_s);
}

void TestEditorTextView::keyPressClearsTheAnchor()
{
    SinglePane pane(u"some text"_s);
    pane.view()->setDictationAnchor(TextRange{3, 0});
    // A caret moved by hand means the user is working elsewhere, so the anchor goes.
    QTest::keyClick(pane.view(), Qt::Key_Right);
    QVERIFY(!pane.view()->dictationAnchor().has_value());
    // The key has already cleared the anchor, so it is set again to test the click on its own.
    pane.view()->setDictationAnchor(TextRange{3, 0});
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    QVERIFY(!pane.view()->dictationAnchor().has_value());
}

// --- Commands --------------------------------------------------------------------------------

void TestEditorTextView::noOpCommandsLeaveTheDocumentAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<TextRange>("selection");

    QTest::newRow("jump to line 2") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 2}} << TextRange{5, 0};
    // A line past the last one goes to the end, while 0, negative numbers and values that are not
    // whole numbers leave the caret at 1, where the test put it.
    QTest::newRow("jump past the end") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 99}} << TextRange{12, 0};
    QTest::newRow("jump to line 0") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 0}} << TextRange{1, 0};
    QTest::newRow("jump to a negative line") << u"jumpToLine"_s << QVariantMap{{u"line"_s, -3}} << TextRange{1, 0};
    QTest::newRow("line as text") << u"jumpToLine"_s << QVariantMap{{u"line"_s, u"2"_s}} << TextRange{1, 0};
    QTest::newRow("line as fraction") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 2.5}} << TextRange{1, 0};
    QTest::newRow("line missing") << u"jumpToLine"_s << QVariantMap{} << TextRange{1, 0};
    QTest::newRow("jump to a range") << u"jumpToCharRange"_s << QVariantMap{{u"location"_s, 5}, {u"length"_s, 3}}
                                     << TextRange{5, 3};
    // A range that starts past the end is cut to an empty one at 12 instead of being ignored. A
    // missing length, in the next row, makes the command do nothing.
    QTest::newRow("range past the end") << u"jumpToCharRange"_s << QVariantMap{{u"location"_s, 50}, {u"length"_s, 3}}
                                        << TextRange{12, 0};
    QTest::newRow("range without length") << u"jumpToCharRange"_s << QVariantMap{{u"location"_s, 5}} << TextRange{1, 0};
    QTest::newRow("undo with nothing to undo") << u"applyUndo"_s << QVariantMap{} << TextRange{1, 0};
    QTest::newRow("redo with nothing to redo") << u"applyRedo"_s << QVariantMap{} << TextRange{1, 0};
    QTest::newRow("command without an action") << u"applyHorizontalRule"_s << QVariantMap{} << TextRange{1, 0};
}

void TestEditorTextView::noOpCommandsLeaveTheDocumentAlone()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, userInfo);
    QFETCH(TextRange, selection);

    const QString content = u"one\r\ntwo\rend"_s;
    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    pane.view()->setSelectedRange(TextRange{1, 0});
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);

    // Every command has an action; the row without one takes it out of this editor.
    QVERIFY(pane.pane->coordinator()->commandAction(name));
    // An empty function takes the action out for this pane only. Posting the command must then
    // pass without effect, even though other rows show that the name is known.
    if (QByteArrayView(QTest::currentDataTag()) == "command without an action")
        pane.pane->coordinator()->setCommandAction(name, {});
    CommandBus::shared().post(name, nullptr, userInfo);

    QCOMPARE(pane.view()->selectedRange(), selection);
    // Moving the caret, or a command that finds nothing to do, must not store the text: otherwise
    // a jump would mark the note as modified and change its time.
    QCOMPARE(texts.count(), 0);
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(pane.document->lastModified(), loadedAt);
    QVERIFY(!pane.document->isModified());
}

void TestEditorTextView::commandThatEditsStoresOnce()
{
    const QString name = u"applyHorizontalRule"_s;
    SinglePane pane(u"a\r\nb"_s);
    // Replaces the command's action in this pane by one that edits the QTextDocument with a
    // cursor, so the test covers actions that do not go through replaceCharacters.
    pane.pane->coordinator()->setCommandAction(name, [](EditorTextView& view, const QVariantMap&) {
        const TextRange selection = view.selectedRange();
        // Written the way direct edits of the text are: not through the change check.
        QTextCursor cursor(view.document());
        cursor.setPosition(view.toEditorPosition(selection.location));
        // Inserted behind "a", in front of the existing break. Both LF become CR LF, and with the
        // break that was there the note reads "a", "---", an empty line and "b".
        cursor.insertText(u"\n---\n"_s);
        return true;
    });
    pane.view()->setSelectedRange(TextRange{1, 0});
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    CommandBus::shared().post(name);

    // The insertion makes two new blocks but is stored and reported once, after the action is
    // done.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(pane.document->content(), u"a\r\n---\r\n\r\nb"_s);

    // Undo reaches the document through the same path.
    CommandBus::shared().post(u"applyUndo"_s);
    QCOMPARE(pane.document->content(), u"a\r\nb"_s);
    QCOMPARE(texts.count(), 2);
}

void TestEditorTextView::commandsReachOneEditor()
{
    const QString content = u"line one\nline two\nline three"_s;
    QWidget first;
    first.resize(800, 400);
    auto* firstLayout = new QHBoxLayout(&first);
    // Each pane has its own note here, so a command that reaches the wrong editor shows in that
    // pane's selection alone.
    auto* left = new TextEditView(makeDocument(content), nullptr, &first);
    auto* right = new TextEditView(makeDocument(content), nullptr, &first);
    left->setSplitColumnTag(u"left"_s);
    right->setSplitColumnTag(u"right"_s);
    firstLayout->addWidget(left);
    firstLayout->addWidget(right);
    QWidget second;
    second.resize(400, 400);
    auto* secondLayout = new QVBoxLayout(&second);
    auto* single = new TextEditView(makeDocument(content), nullptr, &second);
    secondLayout->addWidget(single);
    first.show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QVERIFY(QTest::qWaitForWindowExposed(&second));

    // With no editor named, a command goes to the active window and in it to the editor focused
    // last, so both are set first.
    QApplication::setActiveWindow(&first);
    right->textView()->setFocus();
    QCOMPARE(EditorTextView::lastFocused(&first), right->textView());
    QCOMPARE(EditorTextView::activeEditor(), right->textView());

    // The first line and its LF take 9 units, so this selects the "line" of the second line.
    const QVariantMap range{{u"location"_s, 9}, {u"length"_s, 4}};
    CommandBus::shared().post(u"jumpToCharRange"_s, nullptr, range);
    QCOMPARE(right->textView()->selectedRange(), (TextRange{9, 4}));
    QCOMPARE(left->textView()->selectedRange(), (TextRange{0, 0}));
    QCOMPARE(single->textView()->selectedRange(), (TextRange{0, 0}));

    // A command that names its editor reaches that one, whichever is focused.
    CommandBus::shared().post(u"jumpToCharRange"_s, left->textView(),
                              QVariantMap{{u"location"_s, 5}, {u"length"_s, 3}});
    // The second argument of post names the editor. The left one acts although the right one has
    // the focus, and the right one keeps its selection.
    QCOMPARE(left->textView()->selectedRange(), (TextRange{5, 3}));
    QCOMPARE(right->textView()->selectedRange(), (TextRange{9, 4}));
    QCOMPARE(single->textView()->selectedRange(), (TextRange{0, 0}));

    // Another active window, with no editor focused in it yet: its own editor acts.
    QApplication::setActiveWindow(&second);
    CommandBus::shared().post(u"jumpToLine"_s, nullptr, QVariantMap{{u"line"_s, 3}});
    // Two lines of 9 units each lie before the third, so it starts at 18.
    QCOMPARE(single->textView()->selectedRange(), (TextRange{18, 0}));
    QCOMPARE(right->textView()->selectedRange(), (TextRange{9, 4}));
    QCOMPARE(left->textView()->selectedRange(), (TextRange{5, 3}));

    for (TextEditView* pane : {left, right, single}) {
        QCOMPARE(pane->document()->content(), content);
        QVERIFY(!pane->document()->isModified());
        QCOMPARE(pane->document()->lastModified(), loadedAt);
    }
}

void TestEditorTextView::clearFindHighlightsByColumn_data()
{
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<bool>("leftCleared");
    QTest::addColumn<bool>("rightCleared");

    QTest::newRow("no column: every pane") << QVariantMap{} << true << true;
    QTest::newRow("left only") << QVariantMap{{u"column"_s, u"left"_s}} << true << false;
    // The column must be a text. A number in its place is read as if the key were missing, so both
    // panes are cleared.
    QTest::newRow("column of another kind counts as absent") << QVariantMap{{u"column"_s, 3}} << true << true;
}

void TestEditorTextView::clearFindHighlightsByColumn()
{
    QFETCH(QVariantMap, userInfo);
    QFETCH(bool, leftCleared);
    QFETCH(bool, rightCleared);

    // The window is never shown and no editor is focused: this command finds its panes by their
    // column and not by who is active.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* left = new TextEditView(makeDocument(u"abc"_s), nullptr, &window);
    auto* right = new TextEditView(makeDocument(u"abc"_s), nullptr, &window);
    left->setSplitColumnTag(u"left"_s);
    right->setSplitColumnTag(u"right"_s);
    layout->addWidget(left);
    layout->addWidget(right);
    for (TextEditView* pane : {left, right}) {
        // Marks the first character in each pane as a search match, so that an empty list
        // afterwards can only come from the clearing.
        QTextEdit::ExtraSelection match;
        match.cursor = QTextCursor(pane->textView()->document());
        match.cursor.setPosition(1, QTextCursor::KeepAnchor);
        match.format.setBackground(Qt::yellow);
        pane->textView()->setHighlights(EditorTextView::findHighlightKind, {match});
    }
    CommandBus::shared().post(u"clearFindHighlights"_s, nullptr, userInfo);
    QCOMPARE(left->textView()->extraSelections().isEmpty(), leftCleared);
    QCOMPARE(right->textView()->extraSelections().isEmpty(), rightCleared);
}

// --- Styling and gutter ------------------------------------------------------------------------

void TestEditorTextView::stylingStaysOutOfTheUndoHistory()
{
    AppSettings& settings = AppSettings::shared();
    const double size = settings.fontSize();
    {
        SinglePane pane(u"# Heading\r\nbody with **bold**\r\n> quote"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        QSignalSpy texts(pane.pane, &TextEditView::textChanged);
        QTextDocument* document = pane.view()->document();

        const QTextBlock heading = document->firstBlock();
        // A copy of the ranges, taken before the font is changed, so the sizes can be compared
        // later.
        const QList<QTextLayout::FormatRange> formats = heading.layout()->formats();
        QVERIFY(formats.size() >= 2);
        QCOMPARE(formats.first().start, 0);
        // The length of a block counts its separator, hence the minus one: the first range is the
        // base format and covers the whole line, with the heading's own ranges laid over it.
        QCOMPARE(formats.first().length, heading.length() - 1);
        QVERIFY(formats.first().format.foreground().color().isValid());
        QVERIFY(formats.last().format.font().pixelSize() > formats.first().format.font().pixelSize());
        // Blocks count from 0, so the quote in the third line is block 2.
        QCOMPARE(pane.view()->blockquoteBarBlocks(), QList<int>{2});

        settings.setFontSize(size + 3);
        // The layout is asked again here, while the list on the other side still holds the old
        // size. A new font size must show at once, without an edit.
        QVERIFY(heading.layout()->formats().first().format.font().pixelSize()
                > formats.first().format.font().pixelSize());
        QVERIFY(!document->isUndoAvailable());
        // The styles lie in the block layouts and not in the document's own formats. Were they
        // written as character formats, they would fill the undo history and mark the text as
        // modified.
        QVERIFY(!document->isModified());
        QCOMPARE(texts.count(), 0);
        QCOMPARE(pane.document->content(), u"# Heading\r\nbody with **bold**\r\n> quote"_s);
        QCOMPARE(pane.document->lastModified(), loadedAt);

        // Typing restyles without recording formats either: one step, the typing.
        pane.view()->setSelectedRange(TextRange{0, 0});
        QTest::keyClicks(pane.view(), u"#"_s);
        QCOMPARE(document->availableUndoSteps(), 1);
    }
    settings.setFontSize(size);
}

// The families that draw the characters of a block's text from `start` on, `length` long.
QStringList familiesDrawing(const QTextBlock& block, int start, int length)
{
    // Looks only at the first laid-out line, so the characters asked for must not have wrapped to
    // a second one. A family is listed once, in the order it first appears; one entry means that a
    // single face draws the whole stretch.
    QStringList families;
    for (const QTextLine line = block.layout()->lineAt(0); const QGlyphRun& run : line.glyphRuns(start, length))
        if (!families.contains(run.rawFont().familyName()))
            families.append(run.rawFont().familyName());
    return families;
}

void TestEditorTextView::pointedHebrewDrawsInItsFace()
{
    // Hebrew with points is drawn in the face whose points stand on their letters, bold
    // too; Hebrew without points and Latin keep the editor's face.
    const QString family = mdfmt::HebrewFace::family();
    if (family.isEmpty())
        QSKIP("the Culmus fonts (Simple CLM) are not installed");
    SinglePane pane(u"Latin line\n"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    pane.view()->setSelectedRange(TextRange{11, 11});
    // Each character as the key that types it (a point as its own key press, as a
    // Hebrew keyboard sends it).
    const auto type = [&](const QString& text) {
        // Keys below 0x80 get the key code of their capital letter; others are sent as an unknown
        // key with their text. One QChar for each key is enough, since the Hebrew letters and
        // points are single UTF-16 units.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, pane.view(), c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    };
    const QString pointed = u"**שָׁלוֹם** עוֹלָם Latin"_s;
    type(pointed);
    QTest::keyClick(pane.view(), Qt::Key_Return);
    type(u"שלום Latin"_s);
    QTextDocument* document = pane.view()->document();
    const QTextBlock line = document->findBlockByNumber(1);
    QCOMPARE(line.text(), pointed);
    // Polls while the event loop runs until the face is there. The plain comparisons after it rely
    // on this wait.
    QTRY_COMPARE(familiesDrawing(line, 2, 6), QStringList{family});
    QCOMPARE(familiesDrawing(line, 11, 6), QStringList{family});
    QVERIFY(!familiesDrawing(line, int(pointed.indexOf(u"Latin"_s)), 5).contains(family));
    // The bold word stays bold in that face: every one of its characters lies in a bold
    // range, however the styling cut the ranges.
    const auto boldAt = [&line](int position) {
        // The ranges are read afresh on each call, since the styling may replace them between two
        // tries. A range covers its start and ends before start + length.
        const QList<QTextLayout::FormatRange> formats = line.layout()->formats();
        return std::any_of(formats.begin(), formats.end(), [position](const QTextLayout::FormatRange& range) {
            return range.start <= position && position < range.start + range.length
                && range.format.fontWeight() >= QFont::Bold;
        });
    };
    // Asks for each position by itself, so it does not matter whether one range or several cover
    // the word.
    const auto wordBold = [&boldAt] {
        for (int position = 2; position < 8; ++position) {
            if (!boldAt(position))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(wordBold());
    const QTextBlock plain = document->findBlockByNumber(2);
    QVERIFY(!familiesDrawing(plain, 0, 4).contains(family));
    // Taking the typing back leaves no trace of the face.
    while (document->isUndoAvailable())
        document->undo();
    // The face must not have left characters or formats in the text: after the last undo the note
    // reads as it was loaded.
    QCOMPARE(document->toPlainText(), u"Latin line\n"_s);
    QTRY_VERIFY(!familiesDrawing(document->firstBlock(), 0, 10).contains(family));
}

void TestEditorTextView::gutterFollowsTheSetting()
{
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.showLineNumbers();
    {
        settings.setShowLineNumbers(false);
        SinglePane pane(u"1\n2\n3"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        LineNumberView* gutter = pane.pane->lineNumberView();
        QVERIFY(!gutter->isVisible());
        // Where the text area begins without the gutter, as the base for the shift below.
        const int without = pane.view()->viewport()->geometry().left();

        settings.setShowLineNumbers(true);
        QVERIFY(gutter->isVisible());
        // The gutter takes its place from the text area, which moves right by exactly the width of
        // the numbers. Their tops must match as well, or the numbers would not stand beside their
        // lines.
        QCOMPARE(pane.view()->viewport()->geometry().left(), without + gutter->computedWidth());
        QCOMPARE(gutter->geometry().top(), pane.view()->viewport()->geometry().top());
        // Showing the numbers is a matter of layout and must not enter the text's history.
        QVERIFY(!pane.view()->document()->isUndoAvailable());
    }
    settings.setShowLineNumbers(before);
}

void TestEditorTextView::marginsHoldGutterAndPadding_data()
{
    QTest::addColumn<double>("padding");
    QTest::addColumn<bool>("lineNumbers");
    // 10 is the text's own margin: no margin outside it.
    for (const double padding : {10.0, 40.0})
        for (const bool lineNumbers : {true, false})
            QTest::addRow("padding %g, %s", padding, lineNumbers ? "numbers" : "no numbers") << padding << lineNumbers;
}

// A pane made with any padding and gutter setting, and changed later, leaves room
// for both; a value set again changes nothing.
void TestEditorTextView::marginsHoldGutterAndPadding()
{
    QFETCH(double, padding);
    QFETCH(bool, lineNumbers);
    AppSettings& settings = AppSettings::shared();
    const double paddingBefore = settings.editorPadding();
    const bool numbersBefore = settings.showLineNumbers();
    const double sizeBefore = settings.fontSize();
    {
        settings.setEditorPadding(padding);
        settings.setShowLineNumbers(lineNumbers);
        SinglePane pane(u"1\n2\n3"_s);
        EditorTextView* view = pane.view();
        LineNumberView* gutter = pane.pane->lineNumberView();
        const auto expectMargins = [&](double withPadding, bool withNumbers) {
            // The text has a margin of its own inside the view, so only the rest of the padding
            // lies outside: 40 gives 30, 10 gives 0, and a smaller padding is held at 0. The
            // gutter's width comes on top, on the left only.
            const int outer = std::max(0, int(std::lround(withPadding)) - EditorTextView::innerMargin);
            const int left = outer + (withNumbers ? gutter->computedWidth() : 0);
            // The scroll bars may take the right and bottom edges.
            const QRect port = view->viewport()->geometry();
            const QRect area = view->contentsRect();
            return port.left() - area.left() == left && port.top() - area.top() == outer;
        };
        QVERIFY(expectMargins(padding, lineNumbers));
        QCOMPARE(gutter->isVisibleTo(view), lineNumbers);

        // A larger font widens the gutter.
        const int widthBefore = gutter->computedWidth();
        // The gutter is measured from the font, so its width has to be taken into the margins
        // again when the size changes.
        settings.setFontSize(sizeBefore + 30);
        QVERIFY(gutter->computedWidth() > widthBefore);
        QVERIFY(expectMargins(padding, lineNumbers));

        // From here the view is set directly, past the settings. Setting the values it already has
        // must not add the margins a second time.
        view->setTextPadding(padding);
        view->setGutterVisible(lineNumbers);
        QVERIFY(expectMargins(padding, lineNumbers));
        view->setTextPadding(padding + 20);
        QVERIFY(expectMargins(padding + 20, lineNumbers));
        // Switches the gutter after the padding, which shows that each of the two keeps the
        // other's share of the margin.
        view->setGutterVisible(!lineNumbers);
        QVERIFY(expectMargins(padding + 20, !lineNumbers));
        QCOMPARE(gutter->isVisibleTo(view), !lineNumbers);
    }
    settings.setFontSize(sizeBefore);
    settings.setShowLineNumbers(numbersBefore);
    settings.setEditorPadding(paddingBefore);
}

void TestEditorTextView::wordWrapFollowsTheSetting()
{
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.wordWrap();
    {
        settings.setWordWrap(true);
        SinglePane pane(u"a long line"_s);
        // The signature stands for the styling last applied. It must be the same after the
        // wrapping changes, since wrapping needs a new layout but no new styles.
        const std::optional<QString> signature = pane.pane->coordinator()->styling().lastStyleSignature();
        QCOMPARE(pane.view()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        settings.setWordWrap(false);
        QCOMPARE(pane.view()->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Lines that do not wrap can be wider than the view and need the horizontal bar; wrapped
        // ones never do, and the bar is switched off.
        QCOMPARE(pane.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(pane.pane->coordinator()->styling().lastStyleSignature(), signature);
        settings.setWordWrap(true);
        QCOMPARE(pane.view()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(pane.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    settings.setWordWrap(before);
}

void TestEditorTextView::settingsReachOnlyTheirListeners_data()
{
    QTest::addColumn<QString>("setting");
    // What the pane brings back in line with the settings after the change: the gutter,
    // the wrapping and the styling.
    QTest::addColumn<bool>("gutter");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("restyled");

    // Each setting brings back only the part that depends on it; the three columns say which of
    // gutter, wrapping and styling must follow.
    QTest::newRow("line numbers") << SettingKey::showLineNumbers << true << false << false;
    QTest::newRow("word wrap") << SettingKey::wordWrap << false << true << false;
    for (const QString& style :
         {SettingKey::currentTemplate, SettingKey::fontSize, SettingKey::lineSpacing, SettingKey::editorPadding,
          SettingKey::colorScheme, SettingKey::templatesFollowSystemAppearance})
        QTest::newRow(qPrintable(style)) << style << false << false << true;
    QTest::newRow("a setting the pane does not show") << SettingKey::autoSave << false << false << false;
    QTest::newRow("autocompletion") << SettingKey::enableAutocomplete << false << false << false;
    // A notice without a name says that anything may have changed, so all three parts are brought
    // in line.
    QTest::newRow("no name: everything") << QString() << true << true << true;
}

void TestEditorTextView::settingsReachOnlyTheirListeners()
{
    QFETCH(QString, setting);
    QFETCH(bool, gutter);
    QFETCH(bool, wrap);
    QFETCH(bool, restyled);

    SinglePane pane(u"# Title\nbody"_s);
    AppSettings& settings = pane.pane->settings();
    EditorTextView* view = pane.view();
    LiveStyling& styling = pane.pane->coordinator()->styling();
    const QString signature = pane.pane->styleSignature();
    QCOMPARE(styling.lastStyleSignature(), signature);
    // Reads the setting at the time of the call, so it gives the mode the view should have and not
    // the one it has.
    const auto wrapMode = [&settings] {
        return settings.wordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    };

    // The pane is put out of line with the settings behind their back, then hears of one.
    view->setGutterVisible(!settings.showLineNumbers());
    view->setLineWrapMode(settings.wordWrap() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    styling.setLastStyleSignature(u"stale"_s);
    // The signal is sent without changing any value, so the name alone decides what the pane does.
    emit settings.changed(setting);

    // Each line compares two truths: the part agrees with the settings again exactly when the row
    // says that this setting concerns it.
    QCOMPARE(view->gutterVisible() == settings.showLineNumbers(), gutter);
    QCOMPARE(view->lineWrapMode() == wrapMode(), wrap);
    QCOMPARE(styling.lastStyleSignature() == signature, restyled);
}

namespace {

// Where the lines of a view lie: per block, the top of each line and the block's height.
struct LinePlaces {
    QList<QList<qreal>> lineTops;
    QList<qreal> blockHeights;
};

LinePlaces linePlaces(const EditorTextView* view)
{
    LinePlaces places;
    const QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next()) {
        // The height is asked for first, because QPlainTextDocumentLayout lays a block out when
        // its rectangle is needed; the lines counted below exist only after that.
        places.blockHeights.append(layout->blockBoundingRect(block).height());
        QList<qreal> tops;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            tops.append(block.layout()->lineAt(i).y());
        places.lineTops.append(tops);
    }
    return places;
}

} // namespace

void TestEditorTextView::lineSpacingFollowsTheSetting_data()
{
    QTest::addColumn<double>("lineSpacing");
    QTest::addColumn<double>("space"); // below every line, in units of the base font size
    // Half of what the spacing has above 1: 1.6 gives 0.3 and 2.5 gives 0.75. At 1 and below there
    // is no extra space, so 0.8 does not push the lines together.
    QTest::newRow("the default, 1.6") << 1.6 << 0.3;
    QTest::newRow("2.5") << 2.5 << 0.75;
    QTest::newRow("single") << 1.0 << 0.0;
    QTest::newRow("below single") << 0.8 << 0.0;
}

void TestEditorTextView::lineSpacingFollowsTheSetting()
{
    QFETCH(double, lineSpacing);
    QFETCH(double, space);
    AppSettings& settings = AppSettings::shared();
    const double spacingBefore = settings.lineSpacing();
    const bool wrapBefore = settings.wordWrap();
    {
        // The lines are measured at single spacing first; all later places are compared with
        // these.
        settings.setLineSpacing(1.0);
        settings.setWordWrap(true);
        const QString content = u"# Title\r\n"_s + u"word "_s.repeated(80) + u"\r\n\r\nlast"_s;
        SinglePane pane(content);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        QSignalSpy texts(pane.pane, &TextEditView::textChanged);
        const LinePlaces single = linePlaces(pane.view());
        QVERIFY(single.lineTops[1].size() > 2); // the long line wraps

        // The setting takes effect at once, below every line, wrapped lines included.
        settings.setLineSpacing(lineSpacing);
        const double base = MarkdownStyler::baseFontSize(settings.currentTemplate().id, settings.fontSize());
        // The space is counted in the base size of the current template: with a base of 14, a
        // spacing of 1.6 would add 4.2 below each line.
        const double expected = space * base;
        const LinePlaces spaced = linePlaces(pane.view());
        QCOMPARE(spaced.lineTops.size(), single.lineTops.size());
        for (qsizetype b = 0; b < spaced.lineTops.size(); ++b) {
            const QList<qreal>& lines = spaced.lineTops[b];
            QCOMPARE(lines.size(), single.lineTops[b].size());
            // A block of three lines grows by three times the space, because the last line has it
            // too. The small tolerance allows for rounding in the layout.
            QVERIFY2(qAbs(spaced.blockHeights[b] - single.blockHeights[b] - lines.size() * expected) < 0.1,
                     qPrintable(u"block %1: %2 instead of %3"_s.arg(b)
                                    .arg(spaced.blockHeights[b])
                                    .arg(single.blockHeights[b] + lines.size() * expected)));
            // Line i has i spaces above it, so the first line of a block stays where it was and
            // the third moves by two spaces.
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY(qAbs(lines[i] - single.lineTops[b][i] - i * expected) < 0.1);
        }

        // The space is no part of the text, its formats or its history.
        QVERIFY(!pane.view()->document()->isUndoAvailable());
        QVERIFY(!pane.view()->document()->isModified());
        QCOMPARE(texts.count(), 0);
        QCOMPARE(pane.document->content(), content);
        // Typing lays out the edited block with the same space.
        pane.view()->setSelectedRange(TextRange{2, 0});
        QTest::keyClicks(pane.view(), u"x"_s);
        QCOMPARE(pane.view()->document()->availableUndoSteps(), 1);
        // The heading stays one line after the key, so its block must keep the height it had with
        // the spacing.
        QVERIFY(qAbs(linePlaces(pane.view()).blockHeights[0] - spaced.blockHeights[0]) < 0.1);
    }
    settings.setLineSpacing(spacingBefore);
    settings.setWordWrap(wrapBefore);
}

void TestEditorTextView::textLoadedBeforeShowStartsAtTheTop()
{
    // A window loads its file before it is shown, while the view is still small: the
    // text must not be laid out to that size (the long heading would wrap, and the
    // caret's line would be scrolled to).
    QWidget window;
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    layout->addWidget(pane);
    pane->setDocument(
        makeDocument(u"# A heading long enough to wrap in a small view\n\n"_s + u"Some text.\n"_s.repeated(200)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(pane->textView()->verticalScrollBar()->value(), 0);
}

void TestEditorTextView::scrollRestore_data()
{
    // Counted in lines and not in pixels, as the vertical bar of a QPlainTextEdit counts: 3.0
    // leaves the bar at 3.
    QTest::addColumn<double>("initial");
    QTest::addColumn<bool>("toBottom");
    QTest::addColumn<int>("expected");

    QTest::newRow("none") << 0.0 << false << 0;
    QTest::newRow("a few lines") << 3.0 << false << 3;
    // The largest value of the bar is known only once the text is laid out, so the row asks for
    // the bottom instead of a number.
    QTest::newRow("beyond the end") << 1e9 << true << 0;
}

void TestEditorTextView::scrollRestore()
{
    QFETCH(double, initial);
    QFETCH(bool, toBottom);
    QFETCH(int, expected);

    QString content;
    for (int i = 1; i <= 200; ++i)
        content += u"line %1\r\n"_s.arg(i);
    QWidget window;
    window.resize(500, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    layout->addWidget(pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The place is given before the document, because it is applied when the text arrives.
    pane->setInitialScrollY(initial);
    pane->setDocument(makeDocument(content));
    QCoreApplication::processEvents();
    QScrollBar* bar = pane->textView()->verticalScrollBar();
    // Makes sure that there is something to scroll; in a text that fits the window, the place of 3
    // could not be reached.
    QVERIFY(bar->maximum() > 10);
    QCOMPARE(bar->value(), toBottom ? bar->maximum() : expected);
}

// --- Long texts: edits taken in one by one ------------------------------------------------------

namespace {

// Every block's formats, for comparing the styling of two views.
QList<QList<QTextLayout::FormatRange>> blockFormats(const EditorTextView* view)
{
    // Reads the ranges from the block layouts, one list for each block, empty ones included, so
    // that two views differ also when only their block counts do.
    QList<QList<QTextLayout::FormatRange>> formats;
    for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next())
        formats.append(block.layout()->formats());
    return formats;
}

// One edit of the kinds typing and commands make, somewhere in the text.
void randomEdit(EditorTextView* view, QRandomGenerator& random, const QString& lineBreak)
{
    // The draw includes the end of the text, hence the plus one. The line's start is worked out by
    // way of the block and turned back into a document offset.
    const qsizetype length = view->documentLength();
    const qsizetype location = random.bounded(int(length) + 1);
    QTextBlock block = view->document()->findBlock(view->toEditorPosition(location));
    const qsizetype lineStart = view->toDocumentOffset(block.position());
    // Cases 0 and 1 are the same, so plain typing comes up twice in nine and the other edits once
    // each.
    switch (random.bounded(9)) {
    case 0:
    case 1:
        view->setSelectedRange(TextRange{location, 0});
        QTest::keyClicks(view, u"ab"_s);
        break;
    case 2: // Return, which continues a list item
        view->setSelectedRange(TextRange{location, 0});
        QTest::keyClick(view, Qt::Key_Return);
        break;
    case 3: // Backspace at the start of a line joins it to the one before
        view->setSelectedRange(TextRange{lineStart, 0});
        QTest::keyClick(view, Qt::Key_Backspace);
        break;
    case 4: // a selection over a few lines replaced by typing
        view->setSelectedRange(TextRange{lineStart, qsizetype(random.bounded(80))});
        QTest::keyClicks(view, u"z"_s);
        break;
    case 5: // text with line breaks of both kinds put in by a command
        view->replaceCharacters(TextRange{location, qsizetype(random.bounded(3))},
                                u"one"_s + lineBreak + u"two\nthree\r\nfour"_s);
        break;
    case 6: view->undo(); break;
    case 7: view->redo(); break;
    case 8: { // a stretch replaced by the same text, line breaks and all
        // At most 40 units, and fewer when the line starts near the end of the text, so that the
        // slice taken below stays inside it.
        const qsizetype count = std::min<qsizetype>(40, length - lineStart);
        // No character changes, but the replacement runs the full path of an edit, and the note,
        // the mapping and the caret's place must agree afterwards as after any other.
        view->replaceCharacters(TextRange{lineStart, count}, view->documentText().sliced(lineStart, count));
        break;
    }
    }
}

// The blocks with a block-quote bar, as one match over the whole text finds them.
QList<int> barsOfWholeText(const QString& editorText)
{
    // The white space after ">" may include line breaks: a line with only ">" matches together
    // with the next line that has text. In ">\n> b" there is one match, at the first line, and the
    // second line gets none of its own. The pattern is built once and kept.
    static const QRegularExpression quote(
        u"^>\\s*.+$"_s, QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString text = EditorTextMapping::lineFeedText(editorText);
    QList<int> blocks;
    for (const QRegularExpressionMatch& match : quote.globalMatch(text))
        blocks.append(int(QStringView(text).first(match.capturedStart()).count(u'\n')));
    return blocks;
}

} // namespace

void TestEditorTextView::largeDocumentStaysEqualToItsText_data()
{
    QTest::addColumn<QString>("lineBreak");

    QTest::newRow("LF") << u"\n"_s;
    QTest::newRow("CR LF") << u"\r\n"_s;
}

void TestEditorTextView::largeDocumentStaysEqualToItsText()
{
    QFETCH(QString, lineBreak);

    // 200,000 lines, far above the styling limit; every 50th a list item.
    QString content;
    for (int i = 0; i < 200'000; ++i)
        content += (i % 50 == 7 ? u"- item "_s : u"line "_s) + QString::number(i) + lineBreak;
    SinglePane pane(content);
    content.clear();
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    // A text this long comes into the view in pieces; the edits begin once it is in.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isLoadingText(), 60000);
    // The text ends with a break, and the empty block behind it makes 200,001.
    QCOMPARE(view->blockCount(), 200'001);

    // The fixed seed gives the same 120 edits in each run.
    QRandomGenerator random(20240612);
    for (int step = 0; step < 120; ++step) {
        randomEdit(view, random, lineBreak);
        if (step == 60) {
            // A change from outside (the workspace, say) in between.
            pane.document->updateContent(0, 0, u"# Title"_s + lineBreak);
            // A text this long is shown again in pieces; the view catches up at once here.
            view->finishLoadingText();
            QCOMPARE(view->documentText(), pane.document->content());
        }
        // After every edit, with no turn of the event loop: what a save or the
        // workspace reads is the text on screen.
        QCOMPARE(pane.document->content().size(), view->documentLength());
        QVERIFY(pane.document->content() == view->documentText());
        // Row and column are worked out anew from the whole text and held against those the note
        // was told, which finds a count that went wrong when lines were added or joined.
        const auto [row, column] =
            TextEditCoordinator::caretRowColumn(view->documentText(), view->selectedRange().location);
        QCOMPARE(pane.document->cursorRow(), row);
        QCOMPARE(pane.document->cursorColumn(), column);
    }

    // The document's content is the editor's text with its separators mapped back, byte
    // for byte.
    const QString raw = view->document()->toRawText();
    QCOMPARE(view->mapping().editorText(), raw);
    QString mapped = raw;
    // One kind of break is enough to rebuild the note, although the edits put in LF and CR LF: an
    // inserted break is written as the note's own kind.
    mapped.replace(EditorTextMapping::blockSeparator, lineBreak);
    QVERIFY(pane.document->content().toUtf8() == mapped.toUtf8());
    QVERIFY(EditorTextMapping(pane.document->content()).editorText() == raw);
    // Every block in sight has its colour: the base format covers it, wherever the view
    // shows the text (blocks out of sight get it when they come into sight).
    QScrollBar* bar = view->verticalScrollBar();
    // The top, a third, the half and the end of the text, most of it never shown before the bar is
    // moved there.
    for (const int value : {0, bar->maximum() / 3, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        // Paints at once instead of waiting for the event loop, so that the blocks now in sight
        // are complete when they are checked.
        view->viewport()->repaint();
        const QList<QTextBlock> shown = view->blocksInSight();
        // Without this the loop below could pass by finding no blocks at all.
        QVERIFY(shown.size() > 5);
        for (const QTextBlock& block : shown) {
            const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
            QVERIFY(!formats.isEmpty());
            QCOMPARE(formats.first().start, 0);
            QVERIFY(formats.first().length >= block.length() - 1);
        }
    }
}

void TestEditorTextView::stylingFollowsEveryEdit()
{
    // Only the blocks an edit changes are styled again; every block must look as it
    // does in a view that styles the edited text afresh.
    QString content;
    // Headings, emphasis, code, links, quotes, a fenced block, lists and a rule, twelve times
    // over, so that an edit near one kind can spill into another.
    for (int i = 0; i < 12; ++i)
        content += u"# Title\n\nSome **bold** and *italic* text with `code` and [[Link]].\n\n> quote\n>\n"
                   u"```js\nconst a = 1; // one\n```\n\n- item\n- item two\n\n---\n"_s;
    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();

    // A line put in front of an equal line: QTextDocument gives the old text a new
    // block, which needs its styles although no line's text differs from before.
    view->replaceCharacters(TextRange{0, 0}, u"# Title\n"_s);
    {
        // A second pane styles the edited text from nothing and serves as the reference; its block
        // ends so that the window is closed before the edits go on.
        SinglePane fresh(pane.document->content());
        QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
    }

    QRandomGenerator random(11);
    // Mostly characters with a meaning in Markdown, so that single keys open and close emphasis,
    // code, links, quotes and headings.
    const QStringList keys{u"`"_s, u"*"_s, u"#"_s, u">"_s, u" "_s, u"_"_s, u"["_s, u"]"_s, u"x"_s, u"-"_s};
    for (int step = 0; step < 50; ++step) {
        const qsizetype location = random.bounded(int(view->documentLength()) + 1);
        view->setSelectedRange(TextRange{location, 0});
        switch (random.bounded(4)) {
        case 0: QTest::keyClick(view, Qt::Key_Return); break;
        case 1: QTest::keyClick(view, Qt::Key_Backspace); break;
        case 2: // an opening fence
            // A new fence turns the lines below it into code up to the next fence, far beyond the
            // line that was edited. Styling only that line again would differ from the fresh pane
            // here.
            QTest::keyClicks(view, u"```"_s);
            QTest::keyClick(view, Qt::Key_Return);
            break;
        default: QTest::keyClicks(view, keys[random.bounded(int(keys.size()))]); break;
        }
        SinglePane fresh(pane.document->content());
        QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
    }
}

void TestEditorTextView::stylingAcrossTheLimit()
{
    // Typing past the styling limit keeps the styles there; coming back styles afresh.
    QString content = u"> quote\n# Heading\n"_s;
    // Fills the text to two units below the limit: the loop stops at or past that size and the cut
    // makes it exact.
    while (content.size() < MarkdownStyler::maximumStyledLength - 2)
        content += u"word *x* "_s;
    content.truncate(MarkdownStyler::maximumStyledLength - 2);
    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    const QList<QList<QTextLayout::FormatRange>> styled = blockFormats(view);

    view->setSelectedRange(TextRange{view->documentLength(), 0});
    // Five keys take the length from the limit less 2 to the limit plus 3, so the text crosses the
    // limit while it is typed.
    QTest::keyClicks(view, u"*abc*"_s);
    QVERIFY(!MarkdownStyler::isWithinStylingLimit(view->documentLength()));
    const QList<QList<QTextLayout::FormatRange>> above = blockFormats(view);
    // Above the limit the styles already there are kept; the quote in the first line must look as
    // before.
    QCOMPARE(above.first(), styled.first());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(pane.document->content(), content);
    // Five Backspaces give the first text again, and below the limit every block must have the
    // styles it started with.
    QCOMPARE(blockFormats(view), styled);
}

void TestEditorTextView::keystrokeRepaintsItsLine_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("keys");
    // Whether the line got taller, so that every line below it moved.
    QTest::addColumn<bool>("taller");

    QString prose;
    for (int i = 0; i < 40; ++i)
        prose += u"Line %1 of plain words, with **bold** and [[a link]]\n"_s.arg(i);
    // Repeats the prose until it is over the limit, so the same key is tried where no styling
    // runs.
    QString large = prose;
    while (large.size() <= MarkdownStyler::maximumStyledLength)
        large += prose;
    QTest::newRow("styled") << prose << u"x"_s << false;
    QTest::newRow("styled, a letter into the bold") << u"Line **bold** words\n"_s + prose << u"y"_s << false;
    QTest::newRow("above the styling limit") << large << u"x"_s << false;
    // The space makes "#Line" into "# Line", a heading with a larger font. The taller line pushes
    // all others down, so here the whole view has to be painted.
    QTest::newRow("a line made a heading") << u"#Line\n"_s + prose << u" "_s << true;
}

void TestEditorTextView::keystrokeRepaintsItsLine()
{
    QFETCH(QString, content);
    QFETCH(QString, keys);
    QFETCH(bool, taller);

    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    // Into the first line, after its first character (between the "**" of the bold).
    view->setSelectedRange(TextRange{content.startsWith(u"Line **"_s) ? 7 : 1, 0});
    QCoreApplication::processEvents();
    const int lineHeight = view->cursorRect().height();
    // Three lines are allowed below. The view must be clearly higher than that, or painting all of
    // it would pass too.
    QVERIFY(view->viewport()->height() > 8 * lineHeight);

    // Connected after the caret is placed and pending events are done, so only the painting caused
    // by the keys is counted.
    QSignalSpy repaints(view, &QPlainTextEdit::updateRequest);
    QTest::keyClicks(view, keys);
    QCOMPARE(pane.document->content().size(), content.size() + keys.size());
    QRect repainted;
    // The second argument of updateRequest is the distance scrolled, and 0 means a plain repaint.
    // The rectangles of those are joined, so two small ones far apart count with all that lies
    // between them.
    for (const QList<QVariant>& request : std::as_const(repaints))
        if (request.at(1).toInt() == 0)
            repainted |= request.at(0).toRect();
    if (taller)
        QCOMPARE(repainted.height(), view->viewport()->height());
    else
        QVERIFY2(repainted.height() <= 3 * lineHeight,
                 qPrintable(u"repainted %1 of %2 pixels"_s.arg(repainted.height()).arg(view->viewport()->height())));
}

void TestEditorTextView::documentChangesReachTheView_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // Whether the view took a new text.
    QTest::addColumn<bool>("reloaded");

    // Repeated in the test below, where the edit's place is counted in it; both must be changed
    // together.
    const QString text = u"# Title\r\nbody **bold**"_s;
    QTest::newRow("content") << u"content"_s << u"> quote\n`code` and [[link]]"_s << true;
    // Replaces the 4 units at 9, which is "body": "# Title" has 7 and its CR LF 2.
    QTest::newRow("edit of the content") << u"edit"_s << u"# Title\r\ntext **bold**"_s << true;
    // An equal text is no change, so the view must keep its own, and with it the caret and the
    // undo history.
    QTest::newRow("the same content again") << u"same content"_s << text << false;
    QTest::newRow("title") << u"title"_s << text << false;
    QTest::newRow("file") << u"file"_s << text << false;
    QTest::newRow("mode") << u"mode"_s << text << false;
    QTest::newRow("modified flag") << u"modified"_s << text << false;
    QTest::newRow("caret") << u"caret"_s << text << false;
}

void TestEditorTextView::documentChangesReachTheView()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QFETCH(bool, reloaded);

    const QString text = u"# Title\r\nbody **bold**"_s;
    SinglePane pane(text);
    EditorTextView* view = pane.view();
    MarkdownDocument& document = *pane.document;
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    // Goes up when the view takes a new text, which tells a reload apart from a text that merely
    // looks the same.
    const quint64 generation = view->textGeneration();

    if (change == u"content")
        document.setContent(expected);
    else if (change == u"edit")
        document.updateContent(9, 4, u"text");
    else if (change == u"same content")
        document.setContent(QString(text.constData(), text.size()));
    else if (change == u"title")
        document.setTitle(u"Other"_s);
    else if (change == u"file")
        document.setFileURL(u"/tmp/other.md"_s);
    else if (change == u"mode")
        document.setMode(DocumentMode::plainText);
    else if (change == u"modified")
        document.setIsModified(true);
    else if (change == u"caret")
        document.updateCursorPosition(1, 3);

    QCOMPARE(view->documentText(), expected);
    QCOMPARE(view->textGeneration() != generation, reloaded);
    QCOMPARE(texts.count(), 0);
    SinglePane fresh(expected);
    // A change that leaves the text alone must leave its styles alone too; a new text must be
    // styled as in a pane that has just loaded it.
    QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
    // Typing after the change reaches the document.
    QTest::keyClicks(view, u"!"_s);
    // After a reload the view and the note must still be connected in the other direction.
    QCOMPARE(document.content(), view->documentText());
}

void TestEditorTextView::detachedPaneKeepsTheText()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // There is no document at all: the pane has nowhere to store and has to keep what is typed in
    // its view.
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    layout->addWidget(pane);
    window.show();
    QSignalSpy texts(pane, &TextEditView::textChanged);
    QTest::keyClicks(pane->textView(), u"one"_s);
    QTest::keyClick(pane->textView(), Qt::Key_Return);
    QTest::keyClicks(pane->textView(), u"two"_s);
    pane->textView()->setSelectedRange(TextRange{1, 0});
    QTest::keyClicks(pane->textView(), u"n"_s);
    // Each key reports once: three letters, Return, three letters and the "n" make eight.
    QCOMPARE(texts.count(), 8);
    QCOMPARE(pane->textView()->documentText(), u"onne\ntwo"_s);
    // Nothing new to store.
    QVERIFY(!pane->storeViewText());
    // The same text as in the view counts as already stored, with no document to compare it with.
    QVERIFY(!pane->storeEditedText(u"onne\ntwo"_s));
}

void TestEditorTextView::unreportedChangesAreCaughtUp()
{
    // An edit QTextDocument did not report (its signals blocked) leaves the next
    // reported one out of step with the text: the view then reads the text whole.
    SinglePane pane(u"# one\r\ntwo **b**\r\nthree"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->document()->blockSignals(true);
    // A new cursor stands at position 0, so the line goes in at the start of the text while the
    // view hears nothing of it.
    QTextCursor(view->document()).insertText(u"zero\n"_s);
    view->document()->blockSignals(false);
    // The key is typed at the end, far from the unreported line. A view that trusted the reported
    // place alone would store a text without "zero", or with the "!" misplaced.
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    QTest::keyClicks(view, u"!"_s);
    // The missed line is in the note as well, and its break has become the note's CR LF.
    QCOMPARE(pane.document->content(), u"zero\r\n# one\r\ntwo **b**\r\nthree!"_s);
    QCOMPARE(view->documentText(), pane.document->content());
    QCOMPARE(view->mapping().editorText(), view->document()->toRawText());
    SinglePane fresh(pane.document->content());
    QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
}

void TestEditorTextView::blockquoteBarsOfARange()
{
    QRandomGenerator random(99);
    // The line feed stands three times among thirteen pieces, which keeps the lines short. The
    // others are quote marks, text and several kinds of white space, the cases in which the
    // pattern's white space and its end of line matter.
    const QStringList pieces{u">"_s,  u"> "_s, u">x"_s,     u"x"_s,      u" "_s,      u"\t"_s, u"\n"_s,
                             u"\n"_s, u"\n"_s, u"\u00A0"_s, u"\u000B"_s, u"\u000C"_s, u"a b"_s};
    // A bare view without a pane or a window is enough, since the bars are found from the text
    // alone.
    EditorTextView view;
    for (int round = 0; round < 600; ++round) {
        QString text;
        // Up to 23 pieces, and also none, so the empty text is covered.
        const int count = random.bounded(24);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        view.setDocumentText(text);
        if (random.bounded(3) == 0) {
            // Characters that QTextDocument keeps within a block.
            QTextCursor cursor(view.document());
            cursor.setPosition(random.bounded(view.document()->characterCount()));
            cursor.insertText(u"\u2028 "_s);
        }
        // Read from the view's own text after the insertion, so that the reference sees the
        // characters put in by the cursor too.
        const QList<int> whole = barsOfWholeText(view.mapping().editorText());
        QCOMPARE(view.blockquoteBarBlocks(), whole);
        const int blocks = view.blockCount();
        for (int i = 0; i < 4; ++i) {
            const int first = random.bounded(blocks);
            // Drawn so that the last block never lies past the end: with 5 blocks and a first of
            // 3, the last is 3 or 4.
            const int last = first + random.bounded(blocks - first);
            QList<int> expected;
            for (const int block : whole)
                if (block >= first && block <= last)
                    expected.append(block);
            // Both ends belong to the range. Asking for a part must give the same blocks as
            // picking them out of the whole, also when a match starts before the range and reaches
            // into it.
            QCOMPARE(view.blockquoteBarBlocks(first, last), expected);
        }
    }
}

void TestEditorTextView::blockquoteBarsStandBesideTheirLines()
{
    // Headings, wrapped paragraphs and quotes of different heights above the quotes, the
    // view scrolled into the middle of a block: each bar by the first line of its block,
    // however far down the view.
    QString text;
    // Each round adds a heading, a paragraph long enough to wrap and an empty line, so the blocks
    // above the quotes differ in height and a bar placed by counting lines would miss.
    for (int i = 0; i < 6; ++i)
        text += u"# Heading %1\n"_s.arg(i) + QString(u"word "_s).repeated(40) + u"\n\n"_s;
    text += u"> first quote\n\nplain\n\n> second quote\n"_s;
    for (int i = 0; i < 30; ++i)
        text += u"line %1\n"_s.arg(i);
    SinglePane pane(text);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    const QList<int> bars = view->blockquoteBarBlocks();
    QCOMPARE(bars.size(), 2);
    // The bars are found by their colour in a picture of the view, so it is taken from the theme
    // in use.
    const QColor colour = nsColorFromHex(AppSettings::shared().resolvedThemeColors().blockquoteBorder);
    int checked = 0;
    // Every place the view scrolls to, some inside a wrapped paragraph.
    for (int scroll = 0; scroll <= view->verticalScrollBar()->maximum(); ++scroll) {
        view->verticalScrollBar()->setValue(scroll);
        QCoreApplication::processEvents();
        const QImage shot = view->viewport()->grab().toImage();
        for (const int number : bars) {
            // Where the first line of the block is, as the caret at its start shows it.
            const QRect line = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(number)));
            // A quote scrolled out of the picture has no pixel to look at.
            if (line.bottom() < 0 || line.top() >= shot.height())
                continue;
            // Eight pixels left of where the text starts, at half the line's height, is where the
            // bar runs.
            const QPoint middle(line.left() - 8, line.center().y());
            QCOMPARE(shot.pixelColor(middle).rgb(), colour.rgb());
            ++checked;
            // Not a line lower.
            const QPoint below(middle.x(), line.bottom() + line.height() / 2 + 1);
            // Looks only where the next line is in the picture, exists, and is no quote with a bar
            // of its own.
            if (below.y() < shot.height() && number + 1 < view->blockCount() && !bars.contains(number + 1))
                QVERIFY(shot.pixelColor(below).rgb() != colour.rgb());
        }
    }
    // Counts the bars really looked at, as the loop could otherwise pass by skipping them all.
    QVERIFY(checked >= 10);
}

void TestEditorTextView::longSelectionCopiesAsAPlainTextEditCopies_data()
{
    QTest::addColumn<QString>("piece");
    // An editor position, so a line break counts as one. In the second row 5 is just behind the
    // five Arabic letters.
    QTest::addColumn<int>("from"); // where the selection starts, from the start
    QTest::newRow("every break, no-break spaces, emoji, tabs")
        << u"Zeile \u00E4 na\u00EFve\u00A0\U0001F600\tcaf\u00E9\r\nsecond\nthird\rfourth\u2028fifth\u2029"_s << 0;
    QTest::newRow("right-to-left text, joiners, from the middle of a line")
        << u"\u0645\u0631\u062D\u0628\u0627 Notion \u200D\u200C\uFEFF x\n"_s << 5;
}

// Select All in a long note, then Copy: the copy is the text a bare QPlainTextEdit copies
// of the same editor text, though the view reads it off its mapping.
void TestEditorTextView::longSelectionCopiesAsAPlainTextEditCopies()
{
    QFETCH(QString, piece);
    QFETCH(int, from);
    // About twice the length from which a selection counts as large, so that leaving out the first
    // few characters still keeps it above.
    const QString text = piece.repeated(int(2 * EditorTextView::largeSelectionLength / piece.size()));
    EditorTextView view;
    view.setDocumentText(text);
    // A long text is taken in by pieces; the selection must not be made before the last one is in.
    view.finishLoadingText();
    QVERIFY(!view.isLoadingText());
    QPlainTextEdit bare;
    // Given the raw text, so both editors hold the same blocks and characters and differ only in
    // how they copy.
    QTextCursor(bare.document()).insertText(view.document()->toRawText());
    // Both get the same selection, from the given place to the end. The view is named by its base
    // class so that one list can hold the two.
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&view), &bare}) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(from);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
    // Proves that the selection is long enough for the way of copying meant here; a shorter one
    // would test the ordinary way only.
    QVERIFY(view.textCursor().selectedText().size() >= EditorTextView::largeSelectionLength);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    bare.copy();
    const QString expected = clipboard->text();
    // Emptied between the two copies. If the view copied nothing, the text of the bare editor
    // would still be there and the comparison would pass.
    clipboard->clear();
    QVERIFY(clipboard->text().isEmpty());
    view.copy();
    const QString copied = clipboard->text();
    // The size comes first, so a lost or doubled character shows as two numbers before the long
    // texts are compared.
    QCOMPARE(copied.size(), expected.size());
    QVERIFY(copied == expected);
}

QUILLMERE_TEST_MAIN(TestEditorTextView)
} // namespace tst_editortextview
#include "tst_editortextview.moc"
