#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextLayout>
#include <optional>

#include "editor/linespacinglayout.h"
#include "testregistry.h"

namespace tst_linespacinglayout {

// New formats laid on a block (the live styling does so after every keystroke): the
// block is laid out again and only it is repainted, unless its height changed. A block
// too long to lay out at an edit waits until it is asked for, and the edit forgets no
// more lines than those of the blocks it reached.
class TestLineSpacingLayout : public QObject {
    Q_OBJECT

private slots:
    void formatsOfOneBlock_data();
    void formatsOfOneBlock();
    void formatsOfSeveralBlocksRepaintEverything();
    void longBlockOfAnEdit_data();
    void longBlockOfAnEdit();
};

namespace {

struct Fixture {
    QTextDocument document;
    LineSpacingLayout* layout = nullptr;

    Fixture()
    {
        layout = new LineSpacingLayout(&document);
        layout->setLineSpacing(4);
        document.setDocumentLayout(layout);
        document.setPlainText(QStringLiteral("first line\nsecond line\nthird line\nfourth line"));
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
            layout->blockBoundingRect(block);
    }

    // Lays one format over the whole of each block from `first` to `last` and marks
    // them for layout together, as the live styling does with a run of blocks.
    void format(int first, int last, const QTextCharFormat& format)
    {
        const QTextBlock from = document.findBlockByNumber(first);
        const QTextBlock to = document.findBlockByNumber(last);
        for (QTextBlock block = from; block.isValid(); block = block.next()) {
            block.layout()->setFormats({QTextLayout::FormatRange{0, block.length() - 1, format}});
            if (block == to)
                break;
        }
        document.markContentsDirty(from.position(), to.position() + to.length() - from.position());
    }
};

} // namespace

void TestLineSpacingLayout::formatsOfOneBlock_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("heightKnown");
    QTest::addColumn<bool>("taller");

    QTest::newRow("a colour, first block") << 0 << 0 << true << false;
    QTest::newRow("a colour, middle block") << 1 << 0 << true << false;
    QTest::newRow("a colour, last block") << 3 << 0 << true << false;
    QTest::newRow("a larger font") << 1 << 40 << true << true;
    QTest::newRow("height before not known") << 1 << 0 << false << false;
}

void TestLineSpacingLayout::formatsOfOneBlock()
{
    QFETCH(int, block);
    QFETCH(int, pointSize);
    QFETCH(bool, heightKnown);
    QFETCH(bool, taller);

    Fixture fixture;
    const QTextBlock formatted = fixture.document.findBlockByNumber(block);
    const qreal heightBefore = fixture.layout->blockBoundingRect(formatted).height();
    QSignalSpy blockUpdates(fixture.layout, &QAbstractTextDocumentLayout::updateBlock);
    QSignalSpy updates(fixture.layout, &QAbstractTextDocumentLayout::update);

    QTextCharFormat format;
    format.setForeground(Qt::red);
    if (pointSize > 0)
        format.setFontPointSize(pointSize);
    formatted.layout()->setFormats({QTextLayout::FormatRange{0, formatted.length() - 1, format}});
    fixture.layout->relayoutFormattedBlock(formatted, heightKnown ? std::optional(heightBefore) : std::nullopt);

    // Laid out again at once, with its new format.
    const QTextLayout* layout = formatted.layout();
    QVERIFY(layout->lineCount() > 0);
    QCOMPARE(layout->formats().size(), 1);
    QCOMPARE(layout->formats().first().format.foreground().color(), QColor(Qt::red));
    QCOMPARE(fixture.layout->blockBoundingRect(formatted).height() > heightBefore, taller);
    // The block after it keeps its lines.
    if (const QTextBlock next = formatted.next(); next.isValid())
        QVERIFY(next.layout()->lineCount() > 0);

    if (taller || !heightKnown) {
        // Everything below it may have moved.
        QVERIFY(!updates.isEmpty());
    } else {
        QCOMPARE(updates.size(), 0);
        QCOMPARE(blockUpdates.size(), 1);
        QCOMPARE(blockUpdates.first().first().value<QTextBlock>().blockNumber(), block);
    }

    // The next edit of the block is reported as that edit alone.
    QTextCursor cursor(formatted);
    cursor.insertText(QStringLiteral("x"));
    if (!taller) {
        QCOMPARE(blockUpdates.last().first().value<QTextBlock>().blockNumber(), block);
        if (heightKnown)
            QCOMPARE(updates.size(), 0);
    }
}

void TestLineSpacingLayout::formatsOfSeveralBlocksRepaintEverything()
{
    Fixture fixture;
    QSignalSpy updates(fixture.layout, &QAbstractTextDocumentLayout::update);
    QTextCharFormat format;
    format.setForeground(Qt::red);
    fixture.format(1, 2, format);
    QCOMPARE(updates.size(), 1);
    // Laid out again when next asked for.
    const QTextBlock second = fixture.document.findBlockByNumber(1);
    QVERIFY(fixture.layout->blockBoundingRect(second).height() > 0);
    QCOMPARE(second.layout()->formats().first().format.foreground().color(), QColor(Qt::red));
}

void TestLineSpacingLayout::longBlockOfAnEdit_data()
{
    QTest::addColumn<int>("block"); // where the long text goes, at the start of the block
    QTest::addColumn<bool>("lineBreak"); // the text holds a line break: two long blocks
    QTest::addColumn<int>("firstKept"); // the first block whose lines the edit keeps; -1: none
    // Twelve blocks; the edit reaches into the block after the edited ones, and the lines
    // of those after that are kept, however many there are.
    QTest::newRow("first block") << 0 << false << 2;
    QTest::newRow("middle block") << 5 << false << 7;
    QTest::newRow("middle block, with a line break") << 5 << true << 8;
    // Reaching the last block, it forgets the lines from the edit on, the last one's too.
    QTest::newRow("block before the last") << 10 << false << -1;
    QTest::newRow("last block") << 11 << false << -1;
    QTest::newRow("last block, with a line break") << 11 << true << -1;
}

void TestLineSpacingLayout::longBlockOfAnEdit()
{
    QFETCH(int, block);
    QFETCH(bool, lineBreak);
    QFETCH(int, firstKept);
    constexpr int longest = 500;
    const auto laidOut = [](LineSpacingLayout* layout) {
        layout->setLineSpacing(4);
        layout->setLongestBlockLaidOutAtEdit(longest);
    };
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines.append(QStringLiteral("line %1 of a few words").arg(i));
    QTextDocument document;
    auto* layout = new LineSpacingLayout(&document);
    document.setDocumentLayout(layout);
    laidOut(layout);
    document.setPlainText(lines.join(u'\n'));
    for (QTextBlock each = document.firstBlock(); each.isValid(); each = each.next())
        layout->blockBoundingRect(each);

    QString words;
    while (words.size() < 3 * longest)
        words += QStringLiteral("words on words ");
    const QString inserted = lineBreak ? words + u'\n' + words : words;
    QSignalSpy sizes(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    // In an edit block, as the editor edits: the cursor does not lay its block out to
    // find its place then.
    QTextCursor cursor(document.findBlockByNumber(block));
    cursor.beginEditBlock();
    cursor.insertText(inserted);
    cursor.endEditBlock();
    lines[block].prepend(inserted);

    // The long blocks wait until asked for; the blocks past the edit's reach keep their
    // lines; the size is told in the next turn.
    const int longBlocks = lineBreak ? 2 : 1;
    for (int i = 0; i < longBlocks; ++i)
        QCOMPARE(document.findBlockByNumber(block + i).layout()->lineCount(), 0);
    for (QTextBlock each = document.firstBlock(); each.isValid(); each = each.next()) {
        const bool kept = each.blockNumber() < block || (firstKept >= 0 && each.blockNumber() >= firstKept);
        QVERIFY2((each.layout()->lineCount() > 0) == kept, qPrintable(QString::number(each.blockNumber())));
    }
    QVERIFY(sizes.isEmpty());
    QTRY_VERIFY(!sizes.isEmpty());

    // Once asked for, every block lies where a layout given the same text whole puts it.
    QTextDocument whole;
    auto* wholeLayout = new LineSpacingLayout(&whole);
    whole.setDocumentLayout(wholeLayout);
    laidOut(wholeLayout);
    whole.setPlainText(lines.join(u'\n'));
    QCOMPARE(document.toPlainText(), whole.toPlainText());
    QTextBlock reference = whole.firstBlock();
    for (QTextBlock each = document.firstBlock(); each.isValid(); each = each.next(), reference = reference.next()) {
        QCOMPARE(layout->blockBoundingRect(each), wholeLayout->blockBoundingRect(reference));
        QCOMPARE(each.lineCount(), reference.lineCount());
    }
    QCOMPARE(layout->documentSize(), wholeLayout->documentSize());
}

QUILLMERE_TEST_MAIN(TestLineSpacingLayout)
} // namespace tst_linespacinglayout
#include "tst_linespacinglayout.moc"
