#include "testregistry.h"
#include "editortextviewfixture.h"

namespace tst_editortextedits {

using namespace editortextviewfixture;

// Edits in the text view and the document they reach: loading, typing, offered edits,
// two columns of one note, and the steps of undo.
class TestEditorTextEdits : public EditorTextViewTest {
    Q_OBJECT
private slots:
    void initTestCase() { EditorTextViewTest::initTestCase(); }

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
};

// --- Loading and editing ---------------------------------------------------------------------

void TestEditorTextEdits::loadsWithoutChangingTheDocument_data()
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

void TestEditorTextEdits::loadsWithoutChangingTheDocument()
{
    QFETCH(QString, content);
    QFETCH(int, blocks);

    const std::shared_ptr<MarkdownDocument> document = makeDocument(content);
    const QByteArray bytes = content.toUtf8();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    QSignalSpy texts(pane, &TextEditView::textChanged);
    pane->setDocument(document);
    layout->addWidget(pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    EditorTextView* view = pane->textView();
    QCOMPARE(view->blockCount(), blocks);
    QCOMPARE(view->documentText().toUtf8(), bytes);
    QVERIFY(view->document()->toRawText().contains(u'\u00A0') == content.contains(u'\u00A0'));
    QCOMPARE(document->content().toUtf8(), bytes);
    QCOMPARE(document->lastModified(), loadedAt);
    QVERIFY(!document->isModified());
    QCOMPARE(texts.count(), 0);
    QVERIFY(!view->document()->isUndoAvailable());
    QVERIFY(!view->document()->isModified());
}

void TestEditorTextEdits::editsOfALargeTextLeaveTheDocumentEqualToTheEditor_data()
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
void TestEditorTextEdits::editsOfALargeTextLeaveTheDocumentEqualToTheEditor()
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
    QRandomGenerator random(seed);
    for (int i = 0; i < 400; ++i) {
        const int length = view->document()->characterCount() - 1;
        QTextCursor cursor = view->textCursor();
        if (random.bounded(4) == 0)
            cursor.setPosition(random.bounded(length + 1));
        switch (random.bounded(8)) {
        case 0: QTest::keyClick(view, Qt::Key_Return); break;
        case 1: QTest::keyClick(view, Qt::Key_Backspace); break;
        case 2:
            cursor.setPosition(std::min(cursor.position() + int(random.bounded(30)), length), QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
            view->insertPlainText(u"pasted\r\ntext \u00fc"_s);
            break;
        case 3: view->undo(); break;
        case 4: view->redo(); break;
        default:
            view->setTextCursor(cursor);
            QTest::keyClicks(view, u"ab"_s);
            break;
        }
        if (readEvery > 0 && i % readEvery == 0)
            QCOMPARE(pane.document->content(), view->documentText());
    }
    QCOMPARE(pane.document->content(), view->documentText());
    QCOMPARE(pane.document->contentLength(), pane.document->content().size());
    QCOMPARE(EditorTextMapping(pane.document->content()).editorText(), view->document()->toRawText());
    QCOMPARE(view->document()->toRawText(), view->mapping().editorText());
}

void TestEditorTextEdits::typingUpdatesTheDocument_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("letter in a CR LF text") << u"a\r\nb"_s << qsizetype(1) << u"x"_s << false << u"ax\r\nb"_s;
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

void TestEditorTextEdits::typingUpdatesTheDocument()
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
    QVERIFY(pane.document->lastModified() > loadedAt);
    QVERIFY(texts.count() >= 1);
    // The text view keeps its text: no reload from the document after an edit.
    QCOMPARE(pane.view()->document()->availableUndoSteps() > 0, true);
}

void TestEditorTextEdits::outsideChangeReplacesTheText()
{
    SinglePane pane(u"first\r\nversion"_s);
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    pane.document->updateContent(u"second\nversion\n"_s);
    QCOMPARE(pane.view()->documentText(), u"second\nversion\n"_s);
    QCOMPARE(pane.view()->blockCount(), 3);
    QCOMPARE(texts.count(), 0);
}

void TestEditorTextEdits::offeredEditIsOneUndoStep_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("one word") << u"---\ntitle: A\n---\nBody\n"_s << u"---\ntitle: Bee\n---\nBody\n"_s;
    QTest::newRow("a line added, CR LF") << u"\uFEFF---\r\na: 1\r\n---\r\nBody\r\n"_s
                                         << u"\uFEFF---\r\na: 1\r\nb: 2\r\n---\r\nBody\r\n"_s;
    QTest::newRow("a line removed, CR") << u"---\ra: 1\rb: 2\r---\rBody"_s << u"---\ra: 1\r---\rBody"_s;
    QTest::newRow("emoji") << u"x: 😀\n"_s << u"x: 😁\n"_s;
    // The edit's line breaks keep their kind, also where it is not the note's common one.
    QTest::newRow("a break other than the most common added") << u"a\nb\nc\r\n"_s << u"a\nb\nc\r\nd\r\n"_s;
    QTest::newRow("links on lines of another break rewritten")
        << u"see [[Old]]\r\nand [[Old]]\r\nc\nd\ne\n"_s << u"see [[New]]\r\nand [[New]]\r\nc\nd\ne\n"_s;
    QTest::newRow("a CR, a NEL and a line separator put in")
        << u"a\nb\nc\n"_s << u"a\nx\ry\u0085z\u2028w\nb\nc\n"_s;
}

// An edit the document offers reaches the view as an edit of its own: undo takes it
// back and the document follows.
void TestEditorTextEdits::offeredEditIsOneUndoStep()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    SinglePane pane(before);
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    QVERIFY(pane.document->editContent(after));
    QCOMPARE(pane.view()->documentText(), after);
    QCOMPARE(pane.document->content(), after);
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

void TestEditorTextEdits::offeredEditsKeepEachCaretWithItsText_data()
{
    // The note with the caret (and anchor) before the outside change, and where they
    // belong after it, written out by hand; the change renames every "alpha" of a link
    // target to "beta", each as an edit of its own.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString note = u"First [[alpha]] line\nsecond line\nmiddle [[alpha|A]] text\nLast [[alpha]]."_s;
    const auto at = [&note](const QString& marker, qsizetype offset) {
        return QString(note).insert(offset, marker);
    };
    const auto renamed = [](QString text) { return text.replace(u"alpha"_s, u"beta"_s); };
    QTest::newRow("between the links, at the end of a line")
        << at(u"@"_s, note.indexOf(u"\nmiddle"))
        << u"First [[beta]] line\nsecond line@\nmiddle [[beta|A]] text\nLast [[beta]]."_s;
    QTest::newRow("before the first link")
        << at(u"@"_s, 2) << renamed(at(u"@"_s, 2));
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
    QTest::newRow("a selection across a link")
        << at(u"@"_s, note.indexOf(u"text")).insert(note.indexOf(u"[[alpha|A"), u'^')
        << u"First [[beta]] line\nsecond line\nmiddle ^[[beta|A]] @text\nLast [[beta]]."_s;
    QTest::newRow("a selection across a link, made backwards")
        << at(u"^"_s, note.indexOf(u"text")).insert(note.indexOf(u"[[alpha|A"), u'@')
        << u"First [[beta]] line\nsecond line\nmiddle @[[beta|A]] ^text\nLast [[beta]]."_s;
    QTest::newRow("a selection from inside one target into another")
        << at(u"@"_s, note.lastIndexOf(u"alpha") + 1).insert(note.indexOf(u"alpha") + 3, u'^')
        << u"First [[beta^]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta@]]."_s;
    QTest::newRow("CR LF lines, between the links")
        << QString(at(u"@"_s, note.indexOf(u"\nmiddle"))).replace(u"\n"_s, u"\r\n"_s)
        << u"First [[beta]] line\r\nsecond line@\r\nmiddle [[beta|A]] text\r\nLast [[beta]]."_s;
}

// A change made elsewhere of several stretches at once (the links a rename rewrites)
// reaches the view as those edits, one undo step: the caret and the selection stay with
// the text they stood in, so that the keys typed next land as they land in a note whose
// links were changed by hand.
void TestEditorTextEdits::offeredEditsKeepEachCaretWithItsText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    const MarkedText start = unmarked(before);
    const MarkedText expected = unmarked(after);

    SinglePane changed(start.text);
    SinglePane byHand(expected.text);
    placeSelection(*changed.view(), start);
    placeSelection(*byHand.view(), expected);
    QList<TextEdit> edits;
    for (qsizetype at = start.text.indexOf(u"[[alpha"_s); at >= 0; at = start.text.indexOf(u"[[alpha"_s, at + 1))
        edits.append(TextEdit{at + 2, 5, u"beta"_s});
    QCOMPARE(edits.size(), 3);
    const quint64 revision = changed.document->contentRevision();
    QSignalSpy contentChanges(changed.document.get(), &MarkdownDocument::contentChanged);
    const qsizetype vertical = changed.view()->verticalScrollBar()->value();
    QVERIFY(changed.document->editContent(edits));
    QCOMPARE(changed.document->contentRevision(), revision + 1);
    QCOMPARE(contentChanges.count(), 1);
    QCOMPARE(changed.document->offeredEdit()->edits, edits);
    QCOMPARE(changed.document->content(), expected.text);
    QCOMPARE(changed.view()->documentText(), expected.text);
    QCOMPARE(selectionEnds(*changed.view()), selectionEnds(*byHand.view()));
    QCOMPARE(changed.view()->verticalScrollBar()->value(), vertical);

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
    QVERIFY(!changed.view()->document()->isUndoAvailable());
    QTest::keyClick(changed.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(changed.document->content(), expected.text);
}

void TestEditorTextEdits::sameNoteInTwoColumnsIsOneText_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<qsizetype>("tailLines"); // lines after the two the keys go to
    QTest::newRow("LF") << u"\n"_s << qsizetype(0);
    QTest::newRow("CR LF") << u"\r\n"_s << qsizetype(0);
    QTest::newRow("a long note") << u"\n"_s << qsizetype(120'000);
}

// One note shown in two panes (the split's columns): what is typed, undone and redone
// in either reaches the other as that edit, at its place and with its caret kept, never as
// the note's text taken afresh; an undo in one column takes back the step last made in
// either, as in one history.
void TestEditorTextEdits::sameNoteInTwoColumnsIsOneText()
{
    QFETCH(QString, lineBreak);
    QFETCH(qsizetype, tailLines);
    QString tail;
    for (qsizetype i = 0; i < tailLines; ++i)
        tail += u"more text on line "_s + QString::number(i) + lineBreak;
    const auto text = [&](const QString& first, const QString& second) {
        return first + lineBreak + second + lineBreak + tail;
    };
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
    QTRY_VERIFY_WITH_TIMEOUT(!a->isLoadingText() && !b->isLoadingText(), 60000);
    const quint64 takenA = a->takenTexts();
    const quint64 takenB = b->takenTexts();
    const qsizetype secondLine = 10 + lineBreak.size();
    a->setSelectedRange({5, 0});
    b->setSelectedRange({secondLine + 5, 0});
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
    QCOMPARE(b->selectedRange(), (TextRange{secondLine + 7, 0}));
    b->setFocus();
    QTest::keyClicks(b, u"Q"_s);
    bothShow(text(u"alphaXY beta"_s, u"gammaQ delta"_s));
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
    QVERIFY(!a->document()->isUndoAvailable());
    QVERIFY(!b->document()->isUndoAvailable());
    QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    bothShow(text(u"alphaXY beta"_s, u"gamma delta"_s));
    QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    bothShow(text(u"alphaXY beta"_s, u"gammaQ delta"_s));
    // A key after the redo lands in both.
    b->setSelectedRange({0, 0});
    QTest::keyClicks(b, u"#"_s);
    bothShow(text(u"#alphaXY beta"_s, u"gammaQ delta"_s));
}

void TestEditorTextEdits::continuingEditsJoinTheirStep_data()
{
    // What comes between the first edit and the two that continue it.
    QTest::addColumn<QString>("between");
    // The texts each undo leaves, back to the start.
    QTest::addColumn<QStringList>("afterUndos");
    const QString start = u"---\ntitle: A\n---\nBody\n"_s;
    QTest::newRow("nothing") << QString() << QStringList{start};
    QTest::newRow("a key typed in the view")
        << u"typed"_s << QStringList{u"---\ntitle: AB\n---\nBody!\n"_s, u"---\ntitle: AB\n---\nBody\n"_s, start};
    QTest::newRow("an undo and a redo") << u"undone"_s << QStringList{u"---\ntitle: AB\n---\nBody\n"_s, start};
}

// Edits offered as continuing the one before (keys typed into a property's field) are
// one undo step with it, as long as that edit is still the last change: anything between
// starts a step of its own.
void TestEditorTextEdits::continuingEditsJoinTheirStep()
{
    QFETCH(QString, between);
    QFETCH(QStringList, afterUndos);
    using Step = MarkdownDocument::EditStep;
    SinglePane pane(u"---\ntitle: A\n---\nBody\n"_s);
    const auto edit = [&](const QString& title, Step step) {
        QString text = pane.document->content();
        text.replace(QRegularExpression(u"title: \\w*"_s), u"title: "_s + title);
        QVERIFY(pane.document->editContent(text, nullptr, step));
        QCOMPARE(pane.view()->documentText(), pane.document->content());
    };
    edit(u"AB"_s, Step::own);
    if (between == u"typed") {
        pane.view()->setFocus();
        pane.view()->setSelectedRange({pane.view()->documentLength() - 1, 0});
        QTest::keyClicks(pane.view(), u"!"_s);
    } else if (between == u"undone") {
        pane.view()->undo();
        pane.view()->redo();
    }
    edit(u"ABC"_s, Step::continuing);
    edit(u"ABCD"_s, Step::continuing);
    for (const QString& expected : afterUndos) {
        QVERIFY(pane.view()->document()->isUndoAvailable());
        pane.view()->undo();
        QCOMPARE(pane.view()->documentText(), expected);
        QCOMPARE(pane.document->content(), expected);
    }
    QVERIFY(!pane.view()->document()->isUndoAvailable());
}

void TestEditorTextEdits::documentChangesReachTheView_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // Whether the view took a new text.
    QTest::addColumn<bool>("reloaded");

    const QString text = u"# Title\r\nbody **bold**"_s;
    QTest::newRow("content") << u"content"_s << u"> quote\n`code` and [[link]]"_s << true;
    QTest::newRow("edit of the content") << u"edit"_s << u"# Title\r\ntext **bold**"_s << true;
    QTest::newRow("the same content again") << u"same content"_s << text << false;
    QTest::newRow("title") << u"title"_s << text << false;
    QTest::newRow("file") << u"file"_s << text << false;
    QTest::newRow("mode") << u"mode"_s << text << false;
    QTest::newRow("modified flag") << u"modified"_s << text << false;
    QTest::newRow("caret") << u"caret"_s << text << false;
}

void TestEditorTextEdits::documentChangesReachTheView()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QFETCH(bool, reloaded);

    const QString text = u"# Title\r\nbody **bold**"_s;
    SinglePane pane(text);
    EditorTextView* view = pane.view();
    MarkdownDocument& document = *pane.document;
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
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
    QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
    // Typing after the change reaches the document.
    QTest::keyClicks(view, u"!"_s);
    QCOMPARE(document.content(), view->documentText());
}

void TestEditorTextEdits::longSelectionCopiesAsAPlainTextEditCopies_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("from"); // where the selection starts, from the start
    QTest::newRow("every break, no-break spaces, emoji, tabs")
        << u"Zeile \u00E4 na\u00EFve\u00A0\U0001F600\tcaf\u00E9\r\nsecond\nthird\rfourth\u2028fifth\u2029"_s << 0;
    QTest::newRow("right-to-left text, joiners, from the middle of a line")
        << u"\u0645\u0631\u062D\u0628\u0627 Notion \u200D\u200C\uFEFF x\n"_s << 5;
}

// Select All in a long note, then Copy: the copy is the text a bare QPlainTextEdit copies
// of the same editor text, though the view reads it off its mapping.
void TestEditorTextEdits::longSelectionCopiesAsAPlainTextEditCopies()
{
    QFETCH(QString, piece);
    QFETCH(int, from);
    const QString text = piece.repeated(int(2 * EditorTextView::largeSelectionLength / piece.size()));
    EditorTextView view;
    view.setDocumentText(text);
    view.finishLoadingText();
    QVERIFY(!view.isLoadingText());
    QPlainTextEdit bare;
    QTextCursor(bare.document()).insertText(view.document()->toRawText());
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&view), &bare}) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(from);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
    QVERIFY(view.textCursor().selectedText().size() >= EditorTextView::largeSelectionLength);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    bare.copy();
    const QString expected = clipboard->text();
    clipboard->clear();
    QVERIFY(clipboard->text().isEmpty());
    view.copy();
    const QString copied = clipboard->text();
    QCOMPARE(copied.size(), expected.size());
    QVERIFY(copied == expected);
}

QUILLMERE_TEST_MAIN(TestEditorTextEdits)
} // namespace tst_editortextedits
#include "tst_editortextedits.moc"
