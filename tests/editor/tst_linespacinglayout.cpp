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
// block is laid out again and only it is repainted, unless its height changed.
class TestLineSpacingLayout : public QObject {
    Q_OBJECT

private slots:
    void formatsOfOneBlock_data();
    void formatsOfOneBlock();
    void formatsOfSeveralBlocksRepaintEverything();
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

QUILLMERE_TEST_MAIN(TestLineSpacingLayout)
} // namespace tst_linespacinglayout
#include "tst_linespacinglayout.moc"
