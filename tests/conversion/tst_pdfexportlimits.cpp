/*
 * Exports documents of extreme size or depth to PDF and checks that the result is complete, stays
 * within set memory and CPU limits, or is refused with a precise error. The heavy cases write
 * Markdown to a temporary directory, convert it through LimitedConversion and read the PDF back
 * with the poppler tools, skipping when those are missing. Refusal and cancelling are tested by
 * calling PDFExportService directly and looking at its error and at the ExportProgress shared with
 * it. One test goes below the service to the renderer, to compare a layout in pieces with a layout
 * made at once.
 */
#include "testregistry.h"
#include "pdfexportservicefixture.h"

namespace tst_pdfexportlimits {

using namespace pdfexportservicefixture;

// Very long documents and the export's limits: nesting, pieces, long lists, tables
// and paragraphs, inputs too large, and cancelling.
class TestPDFExportLimits : public PDFExportServiceTest {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the first test and init before each run of a test,
    // data rows included; both hand over to the setup of the base class.
    void initTestCase() { PDFExportServiceTest::initTestCase(); }
    void init() { PDFExportServiceTest::init(); }

    void exportsVeryLongDocument();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void piecesContinueSeamlessly_data();
    void piecesContinueSeamlessly();
    void longListsAndTablesWithinLimits_data();
    void longListsAndTablesWithinLimits();
    void longParagraphInLinearTime_data();
    void longParagraphInLinearTime();
    void tooLargeFailsAtOnce_data();
    void tooLargeFailsAtOnce();
    void cancelStopsExport();
};

// Exports 900,000 one-line paragraphs, then checks that the document is long enough to matter,
// that its end is there and that the numbering runs on across the critical pages.
void TestPDFExportLimits::exportsVeryLongDocument()
{
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    // More pages than Qt can lay out as one document: its positions wrap past 2^25
    // pixels, some 35,000 pages.
    constexpr int paragraphs = 900000;
    QByteArray markdown;
    // The longest entry, "Paragraph 900000." with its two line breaks, takes 19 bytes, so 20 for
    // each is enough to avoid reallocation.
    markdown.reserve(paragraphs * 20);
    for (int i = 1; i <= paragraphs; ++i)
        markdown += "Paragraph " + QByteArray::number(i) + ".\n\n";
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("long.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("long.pdf"));
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfService, input,
                                                                      output, {.memoryMiB = 2048, .cpuSeconds = 300});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));

    const int pages = pageCount(output);
    // Guards the test itself: if the pages together were not taller than 2^25 pixels, the rest
    // would pass without reaching the point where positions wrap.
    QVERIFY2(pages * textHeightPixels(output) > double(1 << 25), qPrintable(QString::number(pages)));
    QVERIFY2(pageText(output, pages).contains("Paragraph 900000."), pageText(output, pages).constData());
    // The pages past the point where one layout would have wrapped go on from the page
    // before them.
    static const QRegularExpression paragraph(QStringLiteral("Paragraph (\\d+)\\."));
    // The page, counted from 1, that holds the pixel at 2^25. With a text height of 1,000 pixels,
    // 33,554.4 would become page 33,555. The loop reads that page and its two neighbours.
    const int beyond = int(double(1 << 25) / textHeightPixels(output)) + 1;
    int previousLast = 0;
    for (int page = beyond - 1; page <= beyond + 1; ++page) {
        QList<int> numbers;
        for (const QRegularExpressionMatch& match : paragraph.globalMatch(QString::fromUtf8(pageText(output, page))))
            numbers.append(match.captured(1).toInt());
        QVERIFY(!numbers.isEmpty());
        // The first page read has no predecessor to compare with. After that, a paragraph lost or
        // repeated at a page break shows up as a jump in the numbers.
        if (previousLast > 0)
            QCOMPARE(numbers.first(), previousLast + 1);
        previousLast = numbers.last();
    }
}

// Deep nesting of three kinds, and one list that is long but flat. Each row names words from its
// innermost or last element, which must still be in the PDF.
void TestPDFExportLimits::nestingIsBounded_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("innermost");
    // The blank line keeps these words from being taken as a continuation of the innermost
    // paragraph.
    const QByteArray after = "\n\nafter the nesting\n";
    QTest::newRow("list 20,000 deep") << QByteArray("- ").repeated(20000) + "deepest words" + after
                                      << QByteArray("deepest words");
    QTest::newRow("quotes 100,000 deep") << QByteArray(">").repeated(100000) + " deepest words" + after
                                         << QByteArray("deepest words");
    QTest::newRow("tables 1,000 deep") << QByteArray("<table><tr><td>").repeated(1000) + "deepest words"
            + QByteArray("</td></tr></table>").repeated(1000)
            + after << QByteArray("deepest words");
    QByteArray list;
    for (int i = 1; i <= 100000; ++i)
        list += "- item " + QByteArray::number(i) + "\n";
    QTest::newRow("100,000 list items") << list + after << QByteArray("item 100000");
}

// Passes when the conversion stays within 1024 MiB and 30 CPU seconds and loses no text; how the
// deep levels are drawn is not checked.
void TestPDFExportLimits::nestingIsBounded()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, innermost);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("nested.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("nested.pdf"));
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfService, input,
                                                                      output, {.memoryMiB = 1024, .cpuSeconds = 30});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    // The dash makes pdftotext write to standard output, which is where the text is read from.
    const QByteArray text = run(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
    QVERIFY2(text.contains(innermost), text.left(2000).constData());
    QVERIFY(text.contains("after the nesting"));
}

void TestPDFExportLimits::piecesContinueSeamlessly_data()
{
    QTest::addColumn<qsizetype>("pieceLength");
    QTest::addColumn<int>("pieceListItems");
    // With a million items allowed per piece, the length of 300 is left to decide the cuts; the
    // second row allows two items, which forces cuts inside lists as well.
    QTest::newRow("cut between blocks") << qsizetype(300) << 1000000;
    QTest::newRow("cut between list items too") << qsizetype(300) << 2;
}

void TestPDFExportLimits::piecesContinueSeamlessly()
{
    // A document laid out in many small pieces puts every word where the whole
    // document laid out at once puts it.
    QFETCH(qsizetype, pieceLength);
    QFETCH(int, pieceListItems);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    // The handle is freed before the result is checked, because a failing QVERIFY returns at once
    // and would skip the release.
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    const MdfmtBridge::DocumentHandle document = bridge.createDocument(mixedDocument());
    const std::optional<QByteArray> html = bridge.exportDocument(document, MdfmtBridge::ExportFormat::html);
    bridge.freeDocument(document);
    QVERIFY(html);
    // Both renderings below use this same page, so the piece limits are the one thing that differs
    // between them.
    const std::string page = PreviewHTMLRenderer::preparePrintableHTML(QString::fromUtf8(*html)).toStdString();

    mdfmt::HtmlPieces::Limits small;
    small.pieceLength = pieceLength;
    small.pieceListItems = pieceListItems;
    const QString text = QString::fromStdString(page);
    // Counts the pieces first. If the small limits did not really split the page, the comparison
    // below would set two equal layouts side by side and prove nothing.
    mdfmt::HtmlPieces pieces(text, small);
    int count = 0;
    while (pieces.next())
        ++count;
    QVERIFY2(count > 40, qPrintable(QString::number(count)));

    mdfmt::HtmlPieces::Limits whole;
    // Limits too high to be reached, so the page stays in one piece. A quarter of the largest
    // value leaves headroom for sums made with it.
    whole.pieceLength = std::numeric_limits<qsizetype>::max() / 4;
    whole.pieceListItems = std::numeric_limits<int>::max();
    const mdfmt::PageGeometry geometry(QPageSize::A4);
    const auto inPieces = mdfmt::PdfRenderer::render(page, "Mixed", geometry, small);
    const auto atOnce = mdfmt::PdfRenderer::render(page, "Mixed", geometry, whole);
    QVERIFY(inPieces && atOnce);
    QTemporaryDir dir;
    // The length is passed along because PDF data may contain zero bytes, at which a plain C
    // string would end.
    const QList<Word> expected = words(
        writeFile(dir.filePath(QStringLiteral("whole.pdf")), QByteArray(atOnce->data(), qsizetype(atOnce->size()))));
    const QList<Word> actual = words(writeFile(dir.filePath(QStringLiteral("pieces.pdf")),
                                               QByteArray(inPieces->data(), qsizetype(inPieces->size()))));
    // Two empty word lists would also be equal, so a minimum is asked for. The sizes are compared
    // before the loop because it indexes both lists with one counter.
    QVERIFY(expected.size() > 2000);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Word& want = expected[i];
        const Word& got = actual[i];
        // Page and text must match exactly; the coordinates may differ by 0.01 to allow for
        // rounding in the output.
        if (got.page != want.page || got.text != want.text || std::abs(got.x - want.x) > 0.01
            || std::abs(got.y - want.y) > 0.01)
            QFAIL(qPrintable(QStringLiteral("\"%1\" on page %2 at %3, %4; expected \"%5\" on page %6 at %7, %8")
                                 .arg(got.text)
                                 .arg(got.page)
                                 .arg(got.x)
                                 .arg(got.y)
                                 .arg(want.text)
                                 .arg(want.page)
                                 .arg(want.x)
                                 .arg(want.y)));
    }
}

void TestPDFExportLimits::longListsAndTablesWithinLimits_data()
{
    // Qt takes the items of a list in time growing with the square of their number, and a
    // table whole; both are laid out in pieces here, within a fraction of the memory and
    // time that one layout of them took.
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QList<QByteArray>>("expected");
    // Each item repeats its number in its text, so the printed number can be checked against the
    // item it belongs to.
    QByteArray list;
    for (int i = 1; i <= 100000; ++i)
        list += QByteArray::number(i) + ". item " + QByteArray::number(i) + "\n";
    QTest::newRow("100,000 numbered items") << list + "\nafter the list\n"
                                            << QList<QByteArray>{"1. item 1", "501. item 501", "100000. item 100000",
                                                                 "after the list"};
    // A list that starts at 7 and runs to 1000. The last number comes out right only if the count
    // is carried from one piece to the next, start value included.
    QByteArray started = "7. seventh\n";
    for (int i = 8; i <= 1000; ++i)
        started += QByteArray::number(i) + ". next\n";
    QTest::newRow("numbering from a start") << started << QList<QByteArray>{"7. seventh", "1000. next"};
    QByteArray table = "| Name | Value |\n|---|---|\n";
    for (int i = 1; i <= 20000; ++i)
        table += "| row " + QByteArray::number(i) + " | v |\n";
    // The line break after "row 1" keeps rows such as 10 or 100 from passing for it.
    QTest::newRow("20,000 table rows") << table + "\nafter the table\n"
                                       << QList<QByteArray>{"Name", "row 1\n", "row 500\n", "row 20000\n",
                                                            "after the table"};
}

// First looks for the expected parts, then walks through the numbered lines in order. Items
// missing at the very end would not disturb that order, but the last item or row is among the
// expected parts.
void TestPDFExportLimits::longListsAndTablesWithinLimits()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QList<QByteArray>, expected);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("long.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("long.pdf"));
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfService, input,
                                                                      output, {.memoryMiB = 512, .cpuSeconds = 60});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    const QByteArray text = run(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
    for (const QByteArray& part : expected)
        QVERIFY2(text.contains(part), part.constData());
    // Every row and item once, in order.
    static const QRegularExpression numbered(QStringLiteral("^(?:(\\d+)\\. item \\1|row (\\d+))$"),
                                             QRegularExpression::MultilineOption);
    // Starting from 0 makes the first match have to be 1. The list that starts at 7 has neither
    // "item" nor "row" in its lines, so the loop finds nothing there.
    int previous = 0;
    // A page's text begins with a form feed.
    for (const QRegularExpressionMatch& match :
         numbered.globalMatch(QString::fromUtf8(text).replace(u'\f', u'\n'))) {
        // Group 1 is filled by a list item, whose printed number the pattern requires to equal the
        // one in its text; group 2 is filled by a table row.
        const int number = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
        QCOMPARE(number, previous + 1);
        previous = number;
    }
}

void TestPDFExportLimits::longParagraphInLinearTime_data()
{
    // One paragraph over hundreds of pages. Qt shaped such a paragraph again for every
    // page it reaches, so the time grew with the square of its length (1 MB took 19 s,
    // 2 MB 66 s, against about a second for the same text in paragraphs). The limit
    // leaves several times the linear time and is far below the square's.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("cpuSeconds");
    // From 2 MB to 4 MB the length doubles and the limit grows from 35 to 60 seconds, while
    // quadratic time would grow fourfold. The 66 seconds named above for 2 MB would already break
    // its limit.
    QTest::newRow("256 KB") << (256 << 10) << 20;
    QTest::newRow("2 MB") << (2 << 20) << 35;
    QTest::newRow("4 MB") << (4 << 20) << 60;
}

void TestPDFExportLimits::longParagraphInLinearTime()
{
    QFETCH(int, bytes);
    QFETCH(int, cpuSeconds);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QByteArray markdown = "First ";
    const QByteArray words = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
    // The loop can overshoot by at most 54 bytes and "Last" with its line break adds 5, so 64
    // extra bytes cover both. There is no line break before the end, which keeps the text one
    // paragraph.
    markdown.reserve(bytes + 64);
    while (markdown.size() < bytes)
        markdown += words;
    markdown += "Last\n";
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("paragraph.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("paragraph.pdf"));
    const LimitedConversion::Outcome outcome = LimitedConversion::run(
        LimitedConversion::Operation::PdfService, input, output, {.memoryMiB = 1024, .cpuSeconds = cpuSeconds});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    // The whole paragraph is there, from its first word on the first page to its last.
    const int pages = pageCount(output);
    // Asks for fewer than about 8,000 bytes of text per page: 256 KB must fill at least 33 pages.
    // Text squeezed together or cut short would fall below that.
    QVERIFY(pages > bytes / 8000);
    QVERIFY(pageText(output, 1).startsWith("First lorem"));
    // The text of a page ends in white space, which is trimmed so that the last word can be
    // compared.
    QVERIFY2(pageText(output, pages).trimmed().endsWith("Last"), pageText(output, pages).right(80).constData());
}

void TestPDFExportLimits::tooLargeFailsAtOnce_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("key");
    // One item more than the limit, so the border itself is tested and not just some huge
    // document.
    QString items;
    for (int i = 0; i < 500001; ++i)
        items += QStringLiteral("- a\n");
    QTest::newRow("500,001 list items") << items << int(PDFExportError::Kind::tooManyListItems) << qint64(500001)
                                        << qint64(500000) << QStringLiteral("views.contentview.pdf_too_many_list_items");
    // The header counts as a row: 100,000 lines below it make 100,001. The line of dashes is not a
    // row.
    QString rows = QStringLiteral("| A |\n|---|\n");
    for (int i = 0; i < 100000; ++i)
        rows += QStringLiteral("| r |\n");
    QTest::newRow("100,001 table rows") << rows << int(PDFExportError::Kind::tooManyTableRows) << qint64(100001)
                                        << qint64(100000) << QStringLiteral("views.contentview.pdf_too_many_table_rows");
    // Six bytes repeated 12 * 2^20 times are 72 MiB, against a limit of 64 MiB. The count of -1
    // means that the exact size is not compared, just that it lies above the limit.
    const QString text = QString(QStringLiteral("words ")).repeated(12 << 20);
    QTest::newRow("72 MiB of text") << text << int(PDFExportError::Kind::tooMuchText) << qint64(-1)
                                    << qint64(64 << 20) << QStringLiteral("views.contentview.pdf_too_much_text");
}

void TestPDFExportLimits::tooLargeFailsAtOnce()
{
    // Past the limits nothing is laid out: the export fails with the document's size and
    // the limit, and the user's message names both.
    QFETCH(QString, markdown);
    QFETCH(int, kind);
    QFETCH(qint64, count);
    QFETCH(qint64, limit);
    QFETCH(QString, key);
    ExportProgress progress;
    const auto pdf = PDFExportService::exportPDF(ExportSource::fromDocument(markdown, QString()), &progress);
    QVERIFY(!pdf);
    QCOMPARE(int(pdf.error().kind), kind);
    QVERIFY(pdf.error().isTooLarge());
    if (count >= 0)
        QCOMPARE(pdf.error().count, count);
    else
        QVERIFY(pdf.error().count > limit);
    QCOMPARE(pdf.error().limit, limit);
    // Progress still at zero shows that the export was refused before any of the work was reported
    // as done.
    QCOMPARE(progress.fraction(), 0.0);
    const bool text = pdf.error().kind == PDFExportError::Kind::tooMuchText;
    // The message gives text sizes in MiB, so both byte counts are shifted by 20 bits: 64 << 20
    // becomes 64. Items and rows are shown as counted.
    const qint64 shownCount = text ? pdf.error().count >> 20 : pdf.error().count;
    const qint64 shownLimit = text ? limit >> 20 : limit;
    QCOMPARE(pdf.error().message(), L10n::f(key, {shownCount, shownLimit}));
    // The user must get a real text, neither an empty one nor the bare translation key.
    QVERIFY(!pdf.error().message().isEmpty() && pdf.error().message() != key);
    // Just within them it is made.
    if (!text) {
        // Drops the last line. The search starts at the character before the final line break and
        // so finds the break before it: "- a\n- a\n" gives cut 4 and leaves one item. That brings
        // items and rows to exactly their limits. The text case is a single line without a break,
        // which is why it is left out.
        const qsizetype cut = markdown.lastIndexOf(u'\n', markdown.size() - 2) + 1;
        QVERIFY(PDFExportService::exportPDF(ExportSource::fromDocument(markdown.first(cut), QString()), nullptr));
    }
}

void TestPDFExportLimits::cancelStopsExport()
{
    // Cancelled before it starts, nothing is made; cancelled while it runs on another
    // thread, it stops where it is and says so; left alone it reports its progress to
    // the end.
    ExportProgress before;
    // The cancel request is made before the export sees the object, so it has to be noticed at the
    // start and not just between steps.
    before.cancel();
    const ExportSource source = ExportSource::fromDocument(longText(20000), QString());
    auto early = PDFExportService::exportPDF(source, &before);
    QVERIFY(!early);
    QCOMPARE(early.error().kind, PDFExportError::Kind::cancelled);

    ExportProgress during;
    // Starts out as an error, because a default std::expected would hold an empty QByteArray and
    // count as a success.
    std::expected<QByteArray, PDFExportError> stopped = std::unexpected(PDFExportError{});
    std::thread worker([&] { stopped = PDFExportService::exportPDF(source, &during); });
    // Waits until the worker has reported some progress, so that the cancel arrives in the middle
    // of the export and not before it.
    QTRY_VERIFY_WITH_TIMEOUT(during.fraction() > 0.0, 60000);
    during.cancel();
    // The worker writes to the result by reference, so it may be read only after the join.
    worker.join();
    // Both outcomes are allowed, but each must be consistent: a finished export has full progress,
    // a stopped one carries the cancelled error.
    if (stopped) // it may have finished just before the cancel came
        QCOMPARE(during.fraction(), 1.0);
    else
        QCOMPARE(stopped.error().kind, PDFExportError::Kind::cancelled);

    ExportProgress whole;
    QVERIFY(PDFExportService::exportPDF(ExportSource::fromDocument(longText(200), QString()), &whole));
    QCOMPARE(whole.fraction(), 1.0);
}

QUILLMERE_TEST_MAIN(TestPDFExportLimits)
} // namespace tst_pdfexportlimits
#include "tst_pdfexportlimits.moc"
