/*
 * Exports Markdown to PDF and reads the result back with the poppler tools: pdfinfo for title and
 * paper, pdftotext for the text, pdfimages for the pictures. Of the raw bytes only the start and
 * the end are looked at, so the tests skip whatever needs a tool that is not installed. Ordinary
 * texts are exported directly, on the test's thread or on a worker; the extreme ones go through
 * LimitedConversion, which works from file to file under limits on memory and CPU time.
 */
#include "mdfmtexportfixture.h"
#include "testregistry.h"

namespace tst_mdfmtexportpdf {

using namespace mdfmtexportfixture;

// PDF export: the pages of a fixture and of long texts, work on another thread, what Qt
// cannot place, and images.
class TestMdfmtExportPdf : public QObject {
    Q_OBJECT
private slots:
    void pdfOfFixture();
    void pdfPaginatesWholeText();
    void pdfOnWorkerThread();
    void pdfKeepsEveryPage();
    void pdfRefusesWhatQtCannotPlace();
    void pdfLoadsOnlyDataUrls_data();
    void pdfLoadsOnlyDataUrls();
    void pdfShowsDescriptionOfImageNotDrawn_data();
    void pdfShowsDescriptionOfImageNotDrawn();
};

void TestMdfmtExportPdf::pdfOfFixture()
{
    const ExportResult pdf = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_PDF);
    QCOMPARE(pdf.status, MDFMT_OK);
    QVERIFY(pdf.bytes.startsWith("%PDF-"));
    // The end marker may be followed by a line end, so it is looked for within the last 64 bytes.
    QVERIFY(pdf.bytes.right(64).contains("%%EOF"));
    // The skip comes after the checks that need no tool, so a machine without poppler still tests
    // the status and the frame of the file.
    if (!installed(QStringLiteral("pdfinfo")) || !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("sample.pdf"), pdf.bytes);
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    // The blanks are pdfinfo's column padding and are matched exactly.
    QVERIFY2(info.contains(QStringLiteral("Title:           Quarterly Report")), qPrintable(info));
    // Sizes are in points, 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792 for Letter.
    QVERIFY2(info.contains(usPaper() ? QStringLiteral("612 x 792 pts (letter)") : QStringLiteral("595 x 842 pts (A4)")),
             qPrintable(info));
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    QVERIFY(text.contains(QStringLiteral("Quarterly Report")));
    QVERIFY(text.contains(QStringLiteral("North")));
    QVERIFY(text.contains(QStringLiteral("return 0;")));
    // Accented and Cyrillic letters have to come back as text, not merely be drawn as shapes.
    QVERIFY(text.contains(QStringLiteral("Gr\u00F6\u00DFe, na\u00EFve caf\u00E9")));
    QVERIFY(text.contains(QStringLiteral("\u0420\u0443\u0441\u0441\u043A\u0438\u0439")));
}

void TestMdfmtExportPdf::pdfPaginatesWholeText()
{
    if (!installed(QStringLiteral("pdfinfo")) || !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QTemporaryDir dir;
    // Measure how many paragraphs the first pages hold with the fonts of this machine.
    // A paragraph's place does not depend on what follows it, so a text that ends with
    // the probe's first half of page 5 fills exactly five pages.
    const ExportResult probe = exportMarkdown(longText(400), MDFMT_FORMAT_PDF);
    QCOMPARE(probe.status, MDFMT_OK);
    const QString probePath = writeTemporary(dir, QStringLiteral("probe.pdf"), probe.bytes);
    // The probe must run past page 5, or that page might not be full and half of it would mean
    // nothing.
    QVERIFY(pageCount(probePath) > 5);
    int count = 0;
    for (int page = 1; page <= 4; ++page) {
        const int onPage = paragraphsOnPage(probePath, page);
        QVERIFY(onPage > 2);
        count += onPage;
    }
    // Half a page keeps the end well away from both page edges. With 40 paragraphs on each page,
    // for example, the count would be 160 + 20 = 180.
    count += paragraphsOnPage(probePath, 5) / 2;
    const ExportResult pdf = exportMarkdown(longText(count), MDFMT_FORMAT_PDF);
    QCOMPARE(pdf.status, MDFMT_OK);
    const QString path = writeTemporary(dir, QStringLiteral("five.pdf"), pdf.bytes);
    QCOMPARE(pageCount(path), 5);
    // Paragraph numbers are padded to four digits, so 180 is looked for as "Paragraph 0180".
    const QByteArray last = "Paragraph " + QByteArray::number(count).rightJustified(4, '0');
    // The options -f and -l set the first and last page, here both 5, so the text found really
    // stands on that page.
    const QByteArray lastPage = run(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-f"), QStringLiteral("5"), QStringLiteral("-l"),
                                     QStringLiteral("5"), path, QStringLiteral("-")});
    QVERIFY2(lastPage.contains(last + " of the long export text."), lastPage.constData());
    const QByteArray fourthPage = run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QStringLiteral("4"), QStringLiteral("-l"),
                                       QStringLiteral("4"), path, QStringLiteral("-")});
    // The last paragraph must not be drawn on the page before as well.
    QVERIFY(!fourthPage.contains(last));
    // Every paragraph is on exactly one page.
    int total = 0;
    // A paragraph lost at a page break makes this sum too small, and one drawn on both sides of
    // the break makes it too large.
    for (int page = 1; page <= 5; ++page)
        total += paragraphsOnPage(path, page);
    QCOMPARE(total, count);
}

void TestMdfmtExportPdf::pdfOnWorkerThread()
{
    // A large document is exported off the window's thread; the PDF is whole.
    const QByteArray markdown = longText(400);
    // The handle is made on this thread, used on the worker and freed here after the join, so it
    // must not be bound to the thread that created it.
    const uint64_t handle = mdfmt_document_create(markdown.constData());
    ExportResult pdf;
    int32_t htmlStatus = -1;
    // The lambda writes to locals by reference, and they are read only after the join. The checks
    // wait until then too, as a failing QCOMPARE would leave just the lambda and not the test.
    std::thread worker([&] {
        uint8_t* bytes = nullptr;
        int64_t length = 0;
        pdf.status = mdfmt_document_export(handle, MDFMT_FORMAT_PDF, &bytes, &length);
        // A failed export leaves a null pointer, and then there is nothing to copy.
        if (bytes)
            pdf.bytes = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
        // The first buffer is released before the next export overwrites its pointer; otherwise it
        // would leak.
        mdfmt_free_bytes(bytes, length);
        htmlStatus = mdfmt_document_export(handle, MDFMT_FORMAT_HTML, &bytes, &length);
        mdfmt_free_bytes(bytes, length);
    });
    worker.join();
    mdfmt_document_free(handle);
    QCOMPARE(pdf.status, MDFMT_OK);
    QCOMPARE(htmlStatus, MDFMT_OK);
    QVERIFY(pdf.bytes.startsWith("%PDF-"));
    QVERIFY(pdf.bytes.right(64).contains("%%EOF"));
    if (!installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdftotext) are not installed");
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("worker.pdf"), pdf.bytes);
    const QByteArray text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY(text.contains("Long export"));
    // The last of the 400 paragraphs shows that the text was not cut short.
    QVERIFY(text.contains("Paragraph 0400 of the long export text."));
}

void TestMdfmtExportPdf::pdfKeepsEveryPage()
{
    if (!installed(QStringLiteral("pdfinfo")) || !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    // More pages than Qt can lay out as one document: its positions wrap past 2^25
    // pixels, some 35,000 pages.
    constexpr int paragraphs = 900000;
    QByteArray markdown;
    // The longest paragraph, "Paragraph 900000." with two line feeds, takes 19 bytes, so 20 for
    // each is enough to avoid regrowing.
    markdown.reserve(paragraphs * 20);
    for (int i = 1; i <= paragraphs; ++i)
        markdown += "Paragraph " + QByteArray::number(i) + ".\n\n";
    QTemporaryDir dir;
    const QString input = writeTemporary(dir, QStringLiteral("long.md"), markdown);
    const QString output = dir.filePath(QStringLiteral("long.pdf"));
    // Nearly a million paragraphs need far wider limits than the other cases get.
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfExport, input,
                                                                      output, {.memoryMiB = 2048, .cpuSeconds = 300});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));

    const int pages = pageCount(output);
    // Makes sure the text is long enough to matter: pages times text height has to pass 2^25 =
    // 33,554,432 pixels. If smaller fonts or larger pages make this fail, raise the number of
    // paragraphs.
    QVERIFY2(pages * textHeightPixels(output) > double(1 << 25), qPrintable(QString::number(pages)));
    const QByteArray lastPage = run(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"),
                                     QString::number(pages), output, QStringLiteral("-")});
    QVERIFY2(lastPage.contains("Paragraph 900000."), lastPage.constData());
    // Every paragraph, once and in order.
    const QString textPath = dir.filePath(QStringLiteral("long.txt"));
    // The whole text goes to a file this time, not to standard output.
    run(QStringLiteral("pdftotext"), {output, textPath});
    const QString text = QString::fromUtf8(readAll(textPath));
    static const QRegularExpression paragraph(QStringLiteral("Paragraph (\\d+)\\."));
    int expected = 1;
    for (const QRegularExpressionMatch& match : paragraph.globalMatch(text)) {
        // Stops at the first number that is missing, repeated or out of order, so the message
        // names the place and not just a wrong total.
        if (match.captured(1).toInt() != expected)
            QFAIL(qPrintable(QStringLiteral("paragraph %1 where %2 belongs").arg(match.captured(1)).arg(expected)));
        ++expected;
    }
    // The counter ends one past the last paragraph found, so this also catches a text that breaks
    // off early without a gap.
    QCOMPARE(expected - 1, paragraphs);
}

void TestMdfmtExportPdf::pdfRefusesWhatQtCannotPlace()
{
    // One block that no cut can split, placed past the range of Qt's layout: the export
    // fails plainly instead of giving a PDF without that block.
    QTemporaryDir dir;
    // The margin of 40,000,000 pixels lies beyond the 2^25 = 33,554,432 that the layout can reach.
    const QString input = writeTemporary(dir, QStringLiteral("gap.md"),
                                         "first\n\n<p style=\"margin-top: 40000000px\">after the gap</p>\n\nlast\n");
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(LimitedConversion::Operation::PdfExport, input, dir.filePath(QStringLiteral("gap.pdf")),
                               {.memoryMiB = 1024, .cpuSeconds = 30});
    QVERIFY2(outcome.refused(), qPrintable(outcome.describe()));
    // The status is compared as well, so a refusal for some other reason does not pass.
    QCOMPARE(outcome.status, MDFMT_ERROR_CONVERSION_FAILED);
}

void TestMdfmtExportPdf::pdfLoadsOnlyDataUrls_data()
{
    QTest::addColumn<QString>("source");
    // The number of images expected in the PDF: 0 means none at all, 1 means at least one.
    QTest::addColumn<int>("images");
    QTest::addColumn<bool>("onWorker");
    // Off the application's thread Qt reads images another way (QImage, not QPixmap).
    for (const bool onWorker : {false, true}) {
        const char* thread = onWorker ? " on a worker thread" : "";
        QTest::addRow("data URL%s", thread) << QString::fromLatin1(pngDataUrl()) << 1 << onWorker;
        // A data URL alone is not enough, it has to hold an image. Its content here is the name of
        // a file that does exist in the working directory, so falling back to that file would show
        // up as an image.
        QTest::addRow("data URL that is no image%s", thread) << QStringLiteral("data:text/plain,red.png") << 0
                                                              << onWorker;
        // The braces are filled in by the test itself, because the directory and the port do not
        // exist yet when the rows are made.
        QTest::addRow("file URL%s", thread) << QStringLiteral("file://{dir}/red.png") << 0 << onWorker;
        QTest::addRow("absolute path%s", thread) << QStringLiteral("{dir}/red.png") << 0 << onWorker;
        QTest::addRow("relative path%s", thread) << QStringLiteral("red.png") << 0 << onWorker;
        QTest::addRow("remote URL%s", thread) << QStringLiteral("http://127.0.0.1:{port}/red.png") << 0 << onWorker;
        QTest::addRow("resource%s", thread) << QStringLiteral("qrc:/red.png") << 0 << onWorker;
    }
}

void TestMdfmtExportPdf::pdfLoadsOnlyDataUrls()
{
    QFETCH(QString, source);
    QFETCH(int, images);
    QFETCH(bool, onWorker);
    if (!installed(QStringLiteral("pdfimages")))
        QSKIP("poppler-utils (pdfimages) is not installed");
    QTemporaryDir dir;
    // A real image is put where the path rows point, so an empty result means that the source was
    // not loaded, not that the file was missing.
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath(QStringLiteral("red.png"))));
    QTcpServer server;
    // No port is given, so the system picks a free one. The server never answers; it is there only
    // to notice an attempt to connect.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    source.replace(QStringLiteral("{dir}"), dir.path())
        .replace(QStringLiteral("{port}"), QString::number(server.serverPort()));
    const QString previous = QDir::currentPath();
    // A relative path resolves against the working directory, so it has to be the one that holds
    // the image.
    QDir::setCurrent(dir.path());
    // The source is used twice, once as a Markdown image and once as a raw HTML tag, since both
    // can lead to a load.
    const QByteArray markdown =
        "# Picture\n\n![red](" + source.toUtf8() + ")\n\n<img src=\"" + source.toUtf8() + "\">\n";
    ExportResult pdf;
    if (onWorker) {
        std::thread worker([&] { pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF); });
        worker.join();
    } else {
        pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF);
    }
    // The directory is restored before the first check, because a failing check returns at once
    // and would leave later tests in a folder that is about to be removed.
    QDir::setCurrent(previous);
    QCOMPARE(pdf.status, MDFMT_OK);
    // A wait of 0 returns immediately and tells whether a connection is already pending.
    QVERIFY(!server.waitForNewConnection(0));
    const QString path = writeTemporary(dir, QStringLiteral("picture.pdf"), pdf.bytes);
    const QByteArray list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Two header lines, then one line per image drawn.
    const int drawn = int(list.trimmed().count('\n')) - 1;
    // The source stands twice in the text, so the number listed may be above 1 and only a lower
    // bound is checked.
    QVERIFY2(images == 0 ? drawn == 0 : drawn >= images, list.constData());
}

void TestMdfmtExportPdf::pdfShowsDescriptionOfImageNotDrawn_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QString>("description");
    // The angle brackets let a Markdown image path contain a space.
    QTest::newRow("relative path with a space")
        << QByteArray("Before\n\n![Sales chart 2024](<images/sales chart.png>)\n\nAfter\n")
        << QStringLiteral("Sales chart 2024");
    // The path mixes percent-encoded and raw UTF-8 bytes. The literals are split where the letter
    // e would otherwise join the hex escape.
    QTest::newRow("non-ASCII path and text") << QByteArray("Before ![Gr\xC3\xBC\xC3\x9F"
                                                           "e aus K\xC3\xB6ln](bilder/gr%C3%BC\xC3\x9F"
                                                           "e.png) after\n")
                                             << QStringLiteral("Grüße aus Köln");
    // The image is the link's only content, so without its description the link would have no text
    // left.
    QTest::newRow("remote image inside a link")
        << QByteArray("[![Build status](https://ci.example/badge.svg)](https://ci.example)\n")
        << QStringLiteral("Build status");
    // The reference in the alt attribute has to be decoded before the text is shown.
    QTest::newRow("raw HTML image") << QByteArray("<p><img src=\"logo.png\" alt=\"Company &amp; logo\"></p>\n")
                                    << QStringLiteral("Company & logo");
}

// An image the PDF does not draw (only data: URLs are drawn) leaves its description in
// the text, as the DOCX export and a browser show it.
void TestMdfmtExportPdf::pdfShowsDescriptionOfImageNotDrawn()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QString, description);
    if (!installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdftotext) are not installed");
    const ExportResult pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF);
    QCOMPARE(pdf.status, MDFMT_OK);
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("described.pdf"), pdf.bytes);
    // Runs of white space become single spaces, so a description that wraps onto a second line is
    // still found.
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})).simplified();
    QVERIFY2(text.contains(description), qPrintable(text));
}

QUILLMERE_TEST_MAIN(TestMdfmtExportPdf)
} // namespace tst_mdfmtexportpdf
#include "tst_mdfmtexportpdf.moc"
