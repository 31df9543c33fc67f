#include "testregistry.h"
#include "editortextviewfixture.h"

namespace tst_editortextlarge {

using namespace editortextviewfixture;

// Large texts, styling kept up with every edit, repaints of a keystroke's line, and
// blockquote bars.
class TestEditorTextLarge : public EditorTextViewTest {
    Q_OBJECT
private slots:
    void initTestCase() { EditorTextViewTest::initTestCase(); }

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

void TestEditorTextLarge::largeDocumentStaysEqualToItsText_data()
{
    QTest::addColumn<QString>("lineBreak");

    QTest::newRow("LF") << u"\n"_s;
    QTest::newRow("CR LF") << u"\r\n"_s;
}

void TestEditorTextLarge::largeDocumentStaysEqualToItsText()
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
    QCOMPARE(view->blockCount(), 200'001);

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
    mapped.replace(EditorTextMapping::blockSeparator, lineBreak);
    QVERIFY(pane.document->content().toUtf8() == mapped.toUtf8());
    QVERIFY(EditorTextMapping(pane.document->content()).editorText() == raw);
    // Every block in sight has its colour: the base format covers it, wherever the view
    // shows the text (blocks out of sight get it when they come into sight).
    QScrollBar* bar = view->verticalScrollBar();
    for (const int value : {0, bar->maximum() / 3, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        view->viewport()->repaint();
        const QList<QTextBlock> shown = view->blocksInSight();
        QVERIFY(shown.size() > 5);
        for (const QTextBlock& block : shown) {
            const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
            QVERIFY(!formats.isEmpty());
            QCOMPARE(formats.first().start, 0);
            QVERIFY(formats.first().length >= block.length() - 1);
        }
    }
}

void TestEditorTextLarge::stylingFollowsEveryEdit()
{
    // Only the blocks an edit changes are styled again; every block must look as it
    // does in a view that styles the edited text afresh.
    QString content;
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
        SinglePane fresh(pane.document->content());
        QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
    }

    QRandomGenerator random(11);
    const QStringList keys{u"`"_s, u"*"_s, u"#"_s, u">"_s, u" "_s, u"_"_s, u"["_s, u"]"_s, u"x"_s, u"-"_s};
    for (int step = 0; step < 50; ++step) {
        const qsizetype location = random.bounded(int(view->documentLength()) + 1);
        view->setSelectedRange(TextRange{location, 0});
        switch (random.bounded(4)) {
        case 0: QTest::keyClick(view, Qt::Key_Return); break;
        case 1: QTest::keyClick(view, Qt::Key_Backspace); break;
        case 2: // an opening fence
            QTest::keyClicks(view, u"```"_s);
            QTest::keyClick(view, Qt::Key_Return);
            break;
        default: QTest::keyClicks(view, keys[random.bounded(int(keys.size()))]); break;
        }
        SinglePane fresh(pane.document->content());
        QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
    }
}

void TestEditorTextLarge::stylingAcrossTheLimit()
{
    // Typing past the styling limit keeps the styles there; coming back styles afresh.
    QString content = u"> quote\n# Heading\n"_s;
    while (content.size() < MarkdownStyler::maximumStyledLength - 2)
        content += u"word *x* "_s;
    content.truncate(MarkdownStyler::maximumStyledLength - 2);
    SinglePane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    const QList<QList<QTextLayout::FormatRange>> styled = blockFormats(view);

    view->setSelectedRange(TextRange{view->documentLength(), 0});
    QTest::keyClicks(view, u"*abc*"_s);
    QVERIFY(!MarkdownStyler::isWithinStylingLimit(view->documentLength()));
    const QList<QList<QTextLayout::FormatRange>> above = blockFormats(view);
    QCOMPARE(above.first(), styled.first());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(blockFormats(view), styled);
}

void TestEditorTextLarge::keystrokeRepaintsItsLine_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("keys");
    // Whether the line got taller, so that every line below it moved.
    QTest::addColumn<bool>("taller");

    QString prose;
    for (int i = 0; i < 40; ++i)
        prose += u"Line %1 of plain words, with **bold** and [[a link]]\n"_s.arg(i);
    QString large = prose;
    while (large.size() <= MarkdownStyler::maximumStyledLength)
        large += prose;
    QTest::newRow("styled") << prose << u"x"_s << false;
    QTest::newRow("styled, a letter into the bold") << u"Line **bold** words\n"_s + prose << u"y"_s << false;
    QTest::newRow("above the styling limit") << large << u"x"_s << false;
    QTest::newRow("a line made a heading") << u"#Line\n"_s + prose << u" "_s << true;
}

void TestEditorTextLarge::keystrokeRepaintsItsLine()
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
    QVERIFY(view->viewport()->height() > 8 * lineHeight);

    QSignalSpy repaints(view, &QPlainTextEdit::updateRequest);
    QTest::keyClicks(view, keys);
    QCOMPARE(pane.document->content().size(), content.size() + keys.size());
    QRect repainted;
    for (const QList<QVariant>& request : std::as_const(repaints))
        if (request.at(1).toInt() == 0)
            repainted |= request.at(0).toRect();
    if (taller)
        QCOMPARE(repainted.height(), view->viewport()->height());
    else
        QVERIFY2(repainted.height() <= 3 * lineHeight,
                 qPrintable(u"repainted %1 of %2 pixels"_s.arg(repainted.height()).arg(view->viewport()->height())));
}

void TestEditorTextLarge::detachedPaneKeepsTheText()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    layout->addWidget(pane);
    window.show();
    QSignalSpy texts(pane, &TextEditView::textChanged);
    QTest::keyClicks(pane->textView(), u"one"_s);
    QTest::keyClick(pane->textView(), Qt::Key_Return);
    QTest::keyClicks(pane->textView(), u"two"_s);
    pane->textView()->setSelectedRange(TextRange{1, 0});
    QTest::keyClicks(pane->textView(), u"n"_s);
    QCOMPARE(texts.count(), 8);
    QCOMPARE(pane->textView()->documentText(), u"onne\ntwo"_s);
    // Nothing new to store.
    QVERIFY(!pane->storeViewText());
    QVERIFY(!pane->storeEditedText(u"onne\ntwo"_s));
}

void TestEditorTextLarge::unreportedChangesAreCaughtUp()
{
    // An edit QTextDocument did not report (its signals blocked) leaves the next
    // reported one out of step with the text: the view then reads the text whole.
    SinglePane pane(u"# one\r\ntwo **b**\r\nthree"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->document()->blockSignals(true);
    QTextCursor(view->document()).insertText(u"zero\n"_s);
    view->document()->blockSignals(false);
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    QTest::keyClicks(view, u"!"_s);
    QCOMPARE(pane.document->content(), u"zero\r\n# one\r\ntwo **b**\r\nthree!"_s);
    QCOMPARE(view->documentText(), pane.document->content());
    QCOMPARE(view->mapping().editorText(), view->document()->toRawText());
    SinglePane fresh(pane.document->content());
    QCOMPARE(blockFormats(view), blockFormats(fresh.view()));
}

void TestEditorTextLarge::blockquoteBarsOfARange()
{
    QRandomGenerator random(99);
    const QStringList pieces{u">"_s,  u"> "_s, u">x"_s,     u"x"_s,      u" "_s,      u"\t"_s, u"\n"_s,
                             u"\n"_s, u"\n"_s, u"\u00A0"_s, u"\u000B"_s, u"\u000C"_s, u"a b"_s};
    EditorTextView view;
    for (int round = 0; round < 600; ++round) {
        QString text;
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
        const QList<int> whole = barsOfWholeText(view.mapping().editorText());
        QCOMPARE(view.blockquoteBarBlocks(), whole);
        const int blocks = view.blockCount();
        for (int i = 0; i < 4; ++i) {
            const int first = random.bounded(blocks);
            const int last = first + random.bounded(blocks - first);
            QList<int> expected;
            for (const int block : whole)
                if (block >= first && block <= last)
                    expected.append(block);
            QCOMPARE(view.blockquoteBarBlocks(first, last), expected);
        }
    }
}

void TestEditorTextLarge::blockquoteBarsStandBesideTheirLines()
{
    // Headings, wrapped paragraphs and quotes of different heights above the quotes, the
    // view scrolled into the middle of a block: each bar by the first line of its block,
    // however far down the view.
    QString text;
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
            if (line.bottom() < 0 || line.top() >= shot.height())
                continue;
            const QPoint middle(line.left() - 8, line.center().y());
            QCOMPARE(shot.pixelColor(middle).rgb(), colour.rgb());
            ++checked;
            // Not a line lower.
            const QPoint below(middle.x(), line.bottom() + line.height() / 2 + 1);
            if (below.y() < shot.height() && number + 1 < view->blockCount() && !bars.contains(number + 1))
                QVERIFY(shot.pixelColor(below).rgb() != colour.rgb());
        }
    }
    QVERIFY(checked >= 10);
}

QUILLMERE_TEST_MAIN(TestEditorTextLarge)
} // namespace tst_editortextlarge
#include "tst_editortextlarge.moc"
