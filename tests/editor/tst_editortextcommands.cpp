/*
 * Checks how commands posted by name on the shared command bus take effect in text editors. The
 * tests build panes over in-memory documents, post a command with a map of arguments, and then
 * compare selections, document content and highlights. A command posted without a target goes by
 * window activation and focus for the jumps, while clearing find highlights goes by split column.
 * Ranges are counted in the document's own characters, so a CR LF takes two places. The checks
 * follow the post directly, so a command has to finish its work inside that call.
 */
#include "testregistry.h"
#include "editortextviewfixture.h"

namespace tst_editortextcommands {

using namespace editortextviewfixture;

// Commands sent to editors: which editor they reach, and what they store.
class TestEditorTextCommands : public EditorTextViewTest {
    Q_OBJECT
private slots:
    // Qt Test calls a private slot of this name once, before the first test function.
    void initTestCase() { EditorTextViewTest::initTestCase(); }

    // Qt Test pairs this with the slot of the same name without the suffix, and runs that one once
    // for each row added here.
    void noOpCommandsLeaveTheDocumentAlone_data();
    void noOpCommandsLeaveTheDocumentAlone();
    void commandThatEditsStoresOnce();
    void commandsReachOneEditor();
    void clearFindHighlightsByColumn_data();
    void clearFindHighlightsByColumn();
};

// --- Commands --------------------------------------------------------------------------------

void TestEditorTextCommands::noOpCommandsLeaveTheDocumentAlone_data()
{
    // Column names and types have to match the QFETCH lines of the test, or fetching fails at run
    // time.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<TextRange>("selection");

    QTest::newRow("jump to line 2") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 2}} << TextRange{5, 0};
    // A line beyond the last puts the caret at the end of the text, 12, not at the start of the
    // last line, 9.
    QTest::newRow("jump past the end") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 99}} << TextRange{12, 0};
    // A refused jump leaves the caret at 1, where the test put it. Treating 0 as the first line
    // would move it to 0.
    QTest::newRow("jump to line 0") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 0}} << TextRange{1, 0};
    QTest::newRow("jump to a negative line") << u"jumpToLine"_s << QVariantMap{{u"line"_s, -3}} << TextRange{1, 0};
    // The number has to arrive as a whole number: neither the text "2" nor 2.5 is converted or
    // rounded.
    QTest::newRow("line as text") << u"jumpToLine"_s << QVariantMap{{u"line"_s, u"2"_s}} << TextRange{1, 0};
    QTest::newRow("line as fraction") << u"jumpToLine"_s << QVariantMap{{u"line"_s, 2.5}} << TextRange{1, 0};
    QTest::newRow("line missing") << u"jumpToLine"_s << QVariantMap{} << TextRange{1, 0};
    QTest::newRow("jump to a range") << u"jumpToCharRange"_s << QVariantMap{{u"location"_s, 5}, {u"length"_s, 3}}
                                     << TextRange{5, 3};
    // The location is brought back to the text's length, 12, and as no characters remain after it
    // the length becomes 0.
    QTest::newRow("range past the end") << u"jumpToCharRange"_s << QVariantMap{{u"location"_s, 50}, {u"length"_s, 3}}
                                        << TextRange{12, 0};
    // Both values are required: a location alone does not become a caret at 5.
    QTest::newRow("range without length") << u"jumpToCharRange"_s << QVariantMap{{u"location"_s, 5}} << TextRange{1, 0};
    QTest::newRow("undo with nothing to undo") << u"applyUndo"_s << QVariantMap{} << TextRange{1, 0};
    QTest::newRow("redo with nothing to redo") << u"applyRedo"_s << QVariantMap{} << TextRange{1, 0};
    QTest::newRow("command without an action") << u"applyHorizontalRule"_s << QVariantMap{} << TextRange{1, 0};
}

void TestEditorTextCommands::noOpCommandsLeaveTheDocumentAlone()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, userInfo);
    QFETCH(TextRange, selection);

    // Mixes CR LF with a lone CR, so that a command which normalised line breaks would show up in
    // the content comparison.
    const QString content = u"one\r\ntwo\rend"_s;
    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    // Position 1 is the start of no line, which tells an ignored command from a jump to the start
    // of the text.
    pane.view()->setSelectedRange(TextRange{1, 0});
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);

    // Every command has an action; the row without one takes it out of this editor.
    QVERIFY(pane.pane->coordinator()->commandAction(name));
    // The tag must equal the row's name in the data function exactly, otherwise that row would run
    // with its action still in place. The removal comes after the check above, which needs the
    // action.
    if (QByteArrayView(QTest::currentDataTag()) == "command without an action")
        pane.pane->coordinator()->setCommandAction(name, {});
    CommandBus::shared().post(name, nullptr, userInfo);

    QCOMPARE(pane.view()->selectedRange(), selection);
    QCOMPARE(texts.count(), 0);
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(pane.document->lastModified(), loadedAt);
    QVERIFY(!pane.document->isModified());
}

void TestEditorTextCommands::commandThatEditsStoresOnce()
{
    const QString name = u"applyHorizontalRule"_s;
    SinglePane pane(u"a\r\nb"_s);
    pane.pane->coordinator()->setCommandAction(name, [](EditorTextView& view, const QVariantMap&) {
        const TextRange selection = view.selectedRange();
        // Written the way direct edits of the text are: not through the change check.
        QTextCursor cursor(view.document());
        // The selection counts document characters and the cursor counts editor positions, where a
        // line break is a single place even if it is CR LF. The two agree at 1 here, but differ
        // after the first break.
        cursor.setPosition(view.toEditorPosition(selection.location));
        cursor.insertText(u"\n---\n"_s);
        return true;
    });
    pane.view()->setSelectedRange(TextRange{1, 0});
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    CommandBus::shared().post(name);

    QCOMPARE(texts.count(), 1);
    // The inserted breaks take the note's CR LF: after "a" come CR LF, the dashes and CR LF, then
    // the break that was already there and "b".
    QCOMPARE(pane.document->content(), u"a\r\n---\r\n\r\nb"_s);

    // Undo reaches the document through the same path.
    CommandBus::shared().post(u"applyUndo"_s);
    QCOMPARE(pane.document->content(), u"a\r\nb"_s);
    QCOMPARE(texts.count(), 2);
}

void TestEditorTextCommands::commandsReachOneEditor()
{
    const QString content = u"line one\nline two\nline three"_s;
    QWidget first;
    first.resize(800, 400);
    auto* firstLayout = new QHBoxLayout(&first);
    // Every pane gets a document of its own with equal text, so the panes share nothing through
    // which a jump in one could move another.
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

    // The window has to be active before setFocus, because Qt gives a widget keyboard focus only
    // within the active window.
    QApplication::setActiveWindow(&first);
    right->textView()->setFocus();
    QCOMPARE(EditorTextView::lastFocused(&first), right->textView());
    QCOMPARE(EditorTextView::activeEditor(), right->textView());

    // The first line is eight characters and a break, so 9 is the start of the second line and the
    // range covers its word "line".
    const QVariantMap range{{u"location"_s, 9}, {u"length"_s, 4}};
    CommandBus::shared().post(u"jumpToCharRange"_s, nullptr, range);
    QCOMPARE(right->textView()->selectedRange(), (TextRange{9, 4}));
    QCOMPARE(left->textView()->selectedRange(), (TextRange{0, 0}));
    QCOMPARE(single->textView()->selectedRange(), (TextRange{0, 0}));

    // A command that names its editor reaches that one, whichever is focused.
    CommandBus::shared().post(u"jumpToCharRange"_s, left->textView(),
                              QVariantMap{{u"location"_s, 5}, {u"length"_s, 3}});
    QCOMPARE(left->textView()->selectedRange(), (TextRange{5, 3}));
    QCOMPARE(right->textView()->selectedRange(), (TextRange{9, 4}));
    QCOMPARE(single->textView()->selectedRange(), (TextRange{0, 0}));

    // Another active window, with no editor focused in it yet: its own editor acts.
    QApplication::setActiveWindow(&second);
    CommandBus::shared().post(u"jumpToLine"_s, nullptr, QVariantMap{{u"line"_s, 3}});
    QCOMPARE(single->textView()->selectedRange(), (TextRange{18, 0}));
    QCOMPARE(right->textView()->selectedRange(), (TextRange{9, 4}));
    QCOMPARE(left->textView()->selectedRange(), (TextRange{5, 3}));

    for (TextEditView* pane : {left, right, single}) {
        QCOMPARE(pane->document()->content(), content);
        QVERIFY(!pane->document()->isModified());
        QCOMPARE(pane->document()->lastModified(), loadedAt);
    }
}

void TestEditorTextCommands::clearFindHighlightsByColumn_data()
{
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<bool>("leftCleared");
    QTest::addColumn<bool>("rightCleared");

    QTest::newRow("no column: every pane") << QVariantMap{} << true << true;
    QTest::newRow("left only") << QVariantMap{{u"column"_s, u"left"_s}} << true << false;
    QTest::newRow("column of another kind counts as absent") << QVariantMap{{u"column"_s, 3}} << true << true;
}

void TestEditorTextCommands::clearFindHighlightsByColumn()
{
    QFETCH(QVariantMap, userInfo);
    QFETCH(bool, leftCleared);
    QFETCH(bool, rightCleared);

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* left = new TextEditView(makeDocument(u"abc"_s), nullptr, &window);
    auto* right = new TextEditView(makeDocument(u"abc"_s), nullptr, &window);
    // The command's "column" value is matched against these tags, so "left" clears this pane and
    // leaves the other's highlight standing.
    left->setSplitColumnTag(u"left"_s);
    right->setSplitColumnTag(u"right"_s);
    layout->addWidget(left);
    layout->addWidget(right);
    for (TextEditView* pane : {left, right}) {
        QTextEdit::ExtraSelection match;
        match.cursor = QTextCursor(pane->textView()->document());
        // Keeping the anchor at 0 selects the "a", giving each pane one highlight to lose.
        match.cursor.setPosition(1, QTextCursor::KeepAnchor);
        match.format.setBackground(Qt::yellow);
        pane->textView()->setHighlights(EditorTextView::findHighlightKind, {match});
    }
    // The window is not shown and no pane has been given focus, yet without a usable column both
    // panes are cleared.
    CommandBus::shared().post(u"clearFindHighlights"_s, nullptr, userInfo);
    QCOMPARE(left->textView()->extraSelections().isEmpty(), leftCleared);
    QCOMPARE(right->textView()->extraSelections().isEmpty(), rightCleared);
}

QUILLMERE_TEST_MAIN(TestEditorTextCommands)
} // namespace tst_editortextcommands
#include "tst_editortextcommands.moc"
