/*
 * Exercises the mdfmt C interface from outside: Markdown goes in through a document handle, and
 * the HTML, PDF or DOCX bytes that come back are checked by string searches, an XML reader, libzip
 * and the poppler and pandoc programs. The helpers in the unnamed namespace copy an export into Qt
 * types, unpack archives and run those programs on files in temporary directories. A slot whose
 * name ends in _data fills a table, and Qt Test runs the slot of the same name once per row. Very
 * long, badly placed or deeply nested inputs go through LimitedConversion with memory and CPU
 * limits instead of being exported in this process.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "limitedconversion.h"
#include "mdfmt.h"
#include "testregistry.h"

#include <zip.h>

#include <thread>
#include <tuple>

namespace tst_mdfmtexport {

namespace {

// One export's outcome, held in Qt memory so that it outlives both the document and the library's
// buffer. The bytes stay null when the export hands back no buffer.
struct ExportResult {
    int status = -1;
    QByteArray bytes;
};

// Runs the whole life of a document: create, export, copy, free. The text is passed as a C string,
// so a NUL inside it ends it early. The handle is not checked here; a bad one shows up in the
// status that callers compare.
ExportResult exportMarkdown(const QByteArray& markdown, uint8_t format)
{
    const uint64_t handle = mdfmt_document_create(markdown.constData());
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    ExportResult result;
    result.status = mdfmt_document_export(handle, format, &bytes, &length);
    if (bytes) {
        // This constructor makes a deep copy, which has to happen before the buffer goes back to
        // the library on the next line.
        result.bytes = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
        mdfmt_free_bytes(bytes, length);
    }
    mdfmt_document_free(handle);
    return result;
}

QByteArray fixture(const QString& name)
{
    // MDFMT_FIXTURES has to be a string literal, since it is joined to the slash at compile time.
    // A missing fixture ends the whole run through qFatal rather than failing one test.
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

bool isUtf8(const QByteArray& bytes)
{
    // The decoder works lazily: calling it returns a proxy, and the bytes are decoded only when
    // that is converted to a QString. The otherwise unused variable below forces this, so that
    // hasError has something to report.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Runs a checker program on a file and returns what it printed; null when the program
// is not installed or fails.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The arguments go to the program as a list, without a shell, so paths with spaces need no
    // quoting. A program that cannot start makes waitForFinished return false, which leads to the
    // null result below.
    process.start(program, arguments);
    // No deadline of its own: a loaded machine reads a PDF of 35,000 pages slowly, and
    // ctest bounds the whole test.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Searches the PATH, as QProcess does for a bare name. Tests ask this first, because a missing
// program and a failing one give the same null result from run.
bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Unpacks a ZIP archive held in memory into a map from entry name to content. An archive that
// libzip rejects gives an empty map, so callers that look up an entry get empty content and fail
// on it. The map sorts its keys, which docxPackage relies on when it compares the list of names.
QMap<QByteArray, QByteArray> zipEntries(const QByteArray& archive)
{
    QMap<QByteArray, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it still belongs to the caller's QByteArray,
    // which must stay alive and unchanged until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    // ZIP_CHECKCONS asks for stricter consistency checks on opening, so an archive whose headers
    // contradict each other is refused rather than read leniently.
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // Opening takes over the source only when it succeeds. After a failure it still belongs to
        // this function and has to be freed here; after a success zip_discard releases it.
        if (source)
            zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        // The size is that of the uncompressed data, so a single read can fill the whole array.
        QByteArray content(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        // The name belongs to the archive and dies with it; making the QByteArray key copies it
        // before the archive is closed.
        entries.insert(stat.name, content);
    }
    // Closes the archive without trying to write anything back.
    zip_discard(zip);
    return entries;
}

// Writes the bytes into the temporary directory and returns the full path. The file is closed by
// the time the caller has the path, so another program can read it; it vanishes with the
// directory, which therefore has to outlive its use. A second write under the same name replaces
// the first.
QString writeTemporary(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Builds a heading and numbered paragraphs of equal length. Numbers are padded to four digits, so
// 7 becomes 0007; paragraphsOnPage matches exactly four digits, which limits its use to 9999
// paragraphs.
QByteArray longText(int paragraphs)
{
    QByteArray text = "# Long export\n\n";
    for (int i = 1; i <= paragraphs; ++i)
        text += "Paragraph " + QByteArray::number(i).rightJustified(4, '0') + " of the long export text.\n\n";
    return text;
}

// Counts the numbered paragraphs of longText that begin on one page, counted from 1. Giving the
// same number as first and last page limits pdftotext to that page, and the dash sends the text to
// standard output. If the program fails, the count is 0.
int paragraphsOnPage(const QString& pdf, int page)
{
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                QString::number(page), pdf, QStringLiteral("-")}));
    static const QRegularExpression paragraph(QStringLiteral("Paragraph \\d{4} "));
    return int(text.count(paragraph));
}

// Reads the count from the Pages line of pdfinfo. The result is -1 when there is no such line, as
// when the program fails, so it cannot be taken for a real count. The multiline option lets the
// anchors match at each line rather than only at the ends of the output.
int pageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The height in pixels (96 per inch) of a page's text area: the page less its margins of
// 22 mm at top and bottom.
double textHeightPixels(const QString& pdf)
{
    // For A4, pdfinfo reports a height of 842 points: 842 / 72 is 11.694 inches, less 44 mm or
    // 1.732 inches leaves 9.962, and times 96 that is about 956 pixels. Without a Page size line
    // the result is 0, which makes the caller's comparison fail.
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^Page size:\\s+[\\d.]+ x ([\\d.]+) pts"),
                                                            QRegularExpression::MultilineOption)
                                             .match(info);
    return size.hasMatch() ? (size.captured(1).toDouble() / 72.0 - 44.0 / 25.4) * 96.0 : 0.0;
}

// A file that cannot be opened reads as empty, so a caller that searches the content for expected
// text fails there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Encodes a small red square as PNG in memory and wraps it in a data: URL, so the picture travels
// inside the Markdown and needs no file or network.
QByteArray pngDataUrl()
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

// Printed output uses US Letter where the system locale measures in US units, else A4.
bool usPaper()
{
    // Only the US system counts; the British imperial one gives A4. The tests use this to choose
    // the page size they expect in both PDF and DOCX, so the result depends on the locale of the
    // machine.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
}

} // namespace

// Qt Test calls the private slots as tests in the order declared here, and a slot ending in _data
// before the test it feeds. Each test makes and frees its own documents, so none depends on what
// an earlier one left behind.
class TestMdfmtExport : public QObject {
    Q_OBJECT
private slots:
    void versionIsText();
    void htmlIsCompleteDocument();
    void htmlShapes_data();
    void htmlShapes();
    void exportStatus_data();
    void exportStatus();
    void textEndsAtNul();
    void pdfOfFixture();
    void pdfPaginatesWholeText();
    void pdfOnWorkerThread();
    void titles_data();
    void titles();
    void titleOfUnknownDocument();
    void pdfKeepsEveryPage();
    void pdfRefusesWhatQtCannotPlace();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void pdfLoadsOnlyDataUrls_data();
    void pdfLoadsOnlyDataUrls();
    void pdfShowsDescriptionOfImageNotDrawn_data();
    void pdfShowsDescriptionOfImageNotDrawn();
    void docxPackage();
    void docxContent_data();
    void docxContent();
    void docxOpensInPandoc();
    void docxKeepsXmlWellFormed();
};

void TestMdfmtExport::versionIsText()
{
    const char* version = mdfmt_version();
    QVERIFY(version);
    QVERIFY(qstrlen(version) > 0);
    // QCOMPARE on two C strings compares their text, not their addresses. A second call must give
    // the same version while the first pointer is still readable.
    QCOMPARE(mdfmt_version(), version);
}

// Checks the frame of the HTML page and one sample of each kind of content from the fixture. The
// searches are for exact bytes, so a change in the exporter's spacing or attribute order fails
// here even where a browser would show the same page.
void TestMdfmtExport::htmlIsCompleteDocument()
{
    const ExportResult html = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_HTML);
    QCOMPARE(html.status, MDFMT_OK);
    QVERIFY(isUtf8(html.bytes));
    QVERIFY(html.bytes.startsWith("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"));
    QVERIFY(html.bytes.contains("<title>Quarterly Report</title>"));
    QVERIFY(html.bytes.contains("<style>"));
    // Exactly one closing head tag, placed before the body, shows that title and style ended up
    // inside the head and that nothing was appended as a second page.
    QCOMPARE(html.bytes.count("</head>"), 1);
    QVERIFY(html.bytes.indexOf("</head>") < html.bytes.indexOf("<body>"));
    QVERIFY(html.bytes.trimmed().endsWith("</body>\n</html>"));
    QVERIFY(html.bytes.contains("<h1>Quarterly Report</h1>"));
    QVERIFY(html.bytes.contains("<table>"));
    QVERIFY(html.bytes.contains("<th align=\"right\">Revenue</th>"));
    // The literal is split because a hex escape takes in every hex digit that follows it: without
    // the break, the letter d would be read as part of the escape for the last byte.
    QVERIFY(html.bytes.contains("<td align=\"left\">S\xC3\xBC"
                                "d</td>"));
    QVERIFY(html.bytes.contains("<a href=\"https://example.com/quillmere?a=1&amp;b=2\">the project page</a>"));
    QVERIFY(html.bytes.contains("<del>struck text</del>"));
    // Matches only the end of the checkbox tag and the text right after it, so the other
    // attributes of the input element are left open.
    QVERIFY(html.bytes.contains("checked>Finished task"));
    QVERIFY(html.bytes.contains("<code class=\"language-cpp\">"));
    QVERIFY(html.bytes.contains("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and Linked Note."));
}

void TestMdfmtExport::htmlShapes_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("present");
    // An empty value means that nothing is required to be absent; htmlShapes then leaves out the
    // second search.
    QTest::addColumn<QByteArray>("absent");
    QTest::newRow("wikilink shows its target") << QByteArray("See [[Project Plan]] now.")
                                               << QByteArray("<p>See Project Plan now.</p>") << QByteArray("wikilink");
    QTest::newRow("wikilink shows its label")
        << QByteArray("See [[plan-2024|the plan]].") << QByteArray("<p>See the plan.</p>") << QByteArray("plan-2024");
    // The first heading in reading order wins, not the highest level: the level 2 heading beats
    // the later level 1. Its reference is decoded to an ampersand and its tags are dropped, then
    // the ampersand is escaped again for the title element.
    QTest::newRow("title from first heading, entities decoded and escaped")
        << QByteArray("Intro\n\n## R&amp;D <b>x</b>\n\n# Later") << QByteArray("<title>R&amp;D x</title>")
        << QByteArray("<title>Later");
    QTest::newRow("title without heading")
        << QByteArray("Just text.") << QByteArray("<title>Document</title>") << QByteArray("<title></title>");
    QTest::newRow("bare www link") << QByteArray("Go to www.example.org today.")
                                   << QByteArray("<a href=\"http://www.example.org\">www.example.org</a>")
                                   << QByteArray();
    // The byte C3 opens a two-byte sequence, but 28 is a plain parenthesis and cannot continue it.
    // So C3 alone becomes the replacement character EF BF BD, and the parenthesis stays. The
    // cut-off four-byte sequence later in the text is covered by the check that the whole page is
    // valid UTF-8.
    QTest::newRow("invalid UTF-8 replaced") << QByteArray("Bad \xC3\x28 byte and \xF0\x9F end")
                                            << QByteArray("Bad \xEF\xBF\xBD( byte") << QByteArray("\xC3\x28");
    QTest::newRow("empty document") << QByteArray("") << QByteArray("<body>\n</body>") << QByteArray("<p>");
}

void TestMdfmtExport::htmlShapes()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, present);
    QFETCH(QByteArray, absent);
    const ExportResult html = exportMarkdown(markdown, MDFMT_FORMAT_HTML);
    QCOMPARE(html.status, MDFMT_OK);
    QVERIFY(isUtf8(html.bytes));
    // The page itself is the failure message, so a mismatch can be read straight from the test
    // log.
    QVERIFY2(html.bytes.contains(present), html.bytes.constData());
    if (!absent.isEmpty())
        QVERIFY2(!html.bytes.contains(absent), html.bytes.constData());
}

// Each row changes one thing about an otherwise valid call: the format, the handle or the output
// addresses. The handle rows tell a number that never named a document from one that no longer
// does.
void TestMdfmtExport::exportStatus_data()
{
    QTest::addColumn<bool>("validHandle");
    QTest::addColumn<bool>("freedFirst");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("withOutputs");
    QTest::addColumn<int>("status");
    QTest::newRow("html") << true << false << MDFMT_FORMAT_HTML << true << MDFMT_OK;
    QTest::newRow("docx") << true << false << MDFMT_FORMAT_DOCX << true << MDFMT_OK;
    QTest::newRow("pdf") << true << false << MDFMT_FORMAT_PDF << true << MDFMT_OK;
    QTest::newRow("format 0") << true << false << 0 << true << MDFMT_ERROR_UNKNOWN_FORMAT;
    QTest::newRow("format 4") << true << false << 4 << true << MDFMT_ERROR_UNKNOWN_FORMAT;
    QTest::newRow("format 255") << true << false << 255 << true << MDFMT_ERROR_UNKNOWN_FORMAT;
    QTest::newRow("handle 0") << false << false << MDFMT_FORMAT_HTML << true << MDFMT_ERROR_UNKNOWN_DOCUMENT;
    QTest::newRow("freed handle") << true << true << MDFMT_FORMAT_HTML << true << MDFMT_ERROR_UNKNOWN_DOCUMENT;
    QTest::newRow("no output addresses") << true << false << MDFMT_FORMAT_HTML << false << MDFMT_ERROR_INVALID_ARGUMENT;
}

void TestMdfmtExport::exportStatus()
{
    QFETCH(bool, validHandle);
    QFETCH(bool, freedFirst);
    QFETCH(int, format);
    QFETCH(bool, withOutputs);
    QFETCH(int, status);
    // Handle 0 stands for no document; create returns it for a null text, as textEndsAtNul checks.
    const uint64_t handle = validHandle ? mdfmt_document_create("# Title\n\nText") : 0;
    if (validHandle)
        QVERIFY(handle != 0);
    if (freedFirst)
        mdfmt_document_free(handle);
    // Stale values that the call must reset.
    uint8_t stale = 7;
    // Pointing at a local variable rather than at null lets the checks below tell an address that
    // the call reset from one it never touched.
    uint8_t* bytes = &stale;
    int64_t length = 99;
    const int32_t result = withOutputs ? mdfmt_document_export(handle, uint8_t(format), &bytes, &length)
                                       : mdfmt_document_export(handle, uint8_t(format), nullptr, nullptr);
    QCOMPARE(result, status);
    if (withOutputs && status == MDFMT_OK) {
        // A successful call must hand over a buffer of its own with at least one byte. The test
        // then owns it and gives it back together with its length.
        QVERIFY(bytes && bytes != &stale);
        QVERIFY(length >= 1);
        mdfmt_free_bytes(bytes, length);
    } else if (withOutputs) {
        // A failed call must leave null and 0, so that a caller who frees or reads by these values
        // never acts on stale ones. The row without output addresses has nothing to look at and
        // takes neither branch.
        QVERIFY(bytes == nullptr);
        QCOMPARE(length, int64_t(0));
    }
    // Rows that freed the handle before the export skip this, so that the last line is the second
    // free in every row.
    if (!freedFirst)
        mdfmt_document_free(handle);
    mdfmt_document_free(handle); // a second free is harmless
}

void TestMdfmtExport::textEndsAtNul()
{
    // Text crosses the interface NUL-terminated: whatever follows a NUL never arrives.
    QCOMPARE(mdfmt_document_create(nullptr), uint64_t(0));
    // The length 12 is 6 letters, the NUL and 5 letters. It has to be given, since the constructor
    // would otherwise stop at the NUL itself and the test would no longer show where the text is
    // cut.
    const ExportResult html = exportMarkdown(QByteArray("before\0after", 12), MDFMT_FORMAT_HTML);
    QCOMPARE(html.status, MDFMT_OK);
    QVERIFY(html.bytes.contains("<p>before</p>"));
    QVERIFY(!html.bytes.contains("after"));
    // Two handles made from the same text are distinct.
    const uint64_t first = mdfmt_document_create("x");
    const uint64_t second = mdfmt_document_create("x");
    QVERIFY(first != 0 && second != 0 && first != second);
    mdfmt_document_free(first);
    mdfmt_document_free(second);
}

// Checks the raw PDF first, which needs no outside program, and only then skips if poppler is
// missing. A broken export is therefore still found on a machine without it.
void TestMdfmtExport::pdfOfFixture()
{
    const ExportResult pdf = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_PDF);
    QCOMPARE(pdf.status, MDFMT_OK);
    QVERIFY(pdf.bytes.startsWith("%PDF-"));
    // The end marker must stand within the last 64 bytes, which a file cut short would lack.
    QVERIFY(pdf.bytes.right(64).contains("%%EOF"));
    if (!installed(QStringLiteral("pdfinfo")) || !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("sample.pdf"), pdf.bytes);
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    QVERIFY2(info.contains(QStringLiteral("Title:           Quarterly Report")), qPrintable(info));
    // Qt lays the page out for the paper of the system locale, so the expected size is chosen by
    // the same rule instead of being fixed.
    QVERIFY2(info.contains(usPaper() ? QStringLiteral("612 x 792 pts (letter)") : QStringLiteral("595 x 842 pts (A4)")),
             qPrintable(info));
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    QVERIFY(text.contains(QStringLiteral("Quarterly Report")));
    QVERIFY(text.contains(QStringLiteral("North")));
    QVERIFY(text.contains(QStringLiteral("return 0;")));
    // Accented and Cyrillic letters must come back as the same characters, which needs the PDF to
    // map its glyphs to Unicode and not merely to draw the right shapes.
    QVERIFY(text.contains(QStringLiteral("Gr\u00F6\u00DFe, na\u00EFve caf\u00E9")));
    QVERIFY(text.contains(QStringLiteral("\u0420\u0443\u0441\u0441\u043A\u0438\u0439")));
}

void TestMdfmtExport::pdfPaginatesWholeText()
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
    // The probe has to run past page 5, so that page 5 is a full one and half of its paragraphs
    // surely fit on it.
    QVERIFY(pageCount(probePath) > 5);
    int count = 0;
    for (int page = 1; page <= 4; ++page) {
        const int onPage = paragraphsOnPage(probePath, page);
        QVERIFY(onPage > 2);
        count += onPage;
    }
    // If pages 1 to 4 held 30, 33, 33 and 33 paragraphs and page 5 held 33, the count would be 129
    // + 16 = 145. Stopping in the middle of page 5 keeps clear of both page breaks, so small
    // differences in layout cannot change the number of pages.
    count += paragraphsOnPage(probePath, 5) / 2;
    const ExportResult pdf = exportMarkdown(longText(count), MDFMT_FORMAT_PDF);
    QCOMPARE(pdf.status, MDFMT_OK);
    const QString path = writeTemporary(dir, QStringLiteral("five.pdf"), pdf.bytes);
    QCOMPARE(pageCount(path), 5);
    const QByteArray last = "Paragraph " + QByteArray::number(count).rightJustified(4, '0');
    const QByteArray lastPage = run(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-f"), QStringLiteral("5"), QStringLiteral("-l"),
                                     QStringLiteral("5"), path, QStringLiteral("-")});
    QVERIFY2(lastPage.contains(last + " of the long export text."), lastPage.constData());
    const QByteArray fourthPage = run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QStringLiteral("4"), QStringLiteral("-l"),
                                       QStringLiteral("4"), path, QStringLiteral("-")});
    // Together with the check on page 5 this shows that the last paragraph really moved to the new
    // page and was not drawn on both sides of the break.
    QVERIFY(!fourthPage.contains(last));
    // Every paragraph is on exactly one page.
    int total = 0;
    // Adding up the pages finds what the page count cannot: a paragraph lost at a break makes the
    // total too small, and one repeated on the next page makes it too large.
    for (int page = 1; page <= 5; ++page)
        total += paragraphsOnPage(path, page);
    QCOMPARE(total, count);
}

void TestMdfmtExport::pdfOnWorkerThread()
{
    // A large document is exported off the window's thread; the PDF is whole.
    const QByteArray markdown = longText(400);
    const uint64_t handle = mdfmt_document_create(markdown.constData());
    ExportResult pdf;
    int32_t htmlStatus = -1;
    // The lambda writes to local variables of this function by reference. They may be read only
    // after the join, which also orders the worker's writes before the checks.
    std::thread worker([&] {
        uint8_t* bytes = nullptr;
        int64_t length = 0;
        pdf.status = mdfmt_document_export(handle, MDFMT_FORMAT_PDF, &bytes, &length);
        if (bytes)
            pdf.bytes = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
        // The PDF buffer goes back before the HTML export stores a new address in the same two
        // variables; otherwise the first address would be lost.
        mdfmt_free_bytes(bytes, length);
        // A second export from the same handle shows that making the PDF leaves the document
        // usable for another format.
        htmlStatus = mdfmt_document_export(handle, MDFMT_FORMAT_HTML, &bytes, &length);
        mdfmt_free_bytes(bytes, length);
    });
    worker.join();
    // The document may go only after the worker has joined, since both exports read it through
    // this handle.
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
    QVERIFY(text.contains("Paragraph 0400 of the long export text."));
}

void TestMdfmtExport::titles_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("title"); // set on the document; null: none
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("title set") << QByteArray("# Heading\n") << QByteArray("Set <&> \"Title\"")
                               << QByteArray("Set <&> \"Title\"");
    // The carriage return and the line feed each turn into a space, which gives the two spaces
    // between the words, while the blanks and the tab at the ends are trimmed.
    QTest::newRow("title on one line, trimmed") << QByteArray("# Heading\n") << QByteArray("  Two\r\nlines\t")
                                                << QByteArray("Two  lines");
    QTest::newRow("first heading") << QByteArray("Intro\n\n## The *first* heading\n") << QByteArray()
                                   << QByteArray("The first heading");
    // A title of blanks alone is accepted when set but counts as no title, so the heading is used
    // as if none had been given.
    QTest::newRow("empty title: first heading") << QByteArray("# Heading\n") << QByteArray("   ")
                                                << QByteArray("Heading");
    QTest::newRow("neither") << QByteArray("Text only.\n") << QByteArray() << QByteArray("Document");
}

void TestMdfmtExport::titles()
{
    // The title an export carries: in the HTML page, the PDF's information and the DOCX
    // core properties alike.
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    // Each format gets a new document, so that a title set for one export cannot carry over to the
    // next.
    for (const uint8_t format : {MDFMT_FORMAT_HTML, MDFMT_FORMAT_PDF, MDFMT_FORMAT_DOCX}) {
        const uint64_t handle = mdfmt_document_create(markdown.constData());
        // The test is for null, not empty: a null title means that the setter is not called at
        // all, which differs from setting a title that turns out to be blank.
        if (!title.isNull())
            QCOMPARE(mdfmt_document_set_title(handle, title.constData()), MDFMT_OK);
        uint8_t* bytes = nullptr;
        int64_t length = 0;
        QCOMPARE(mdfmt_document_export(handle, format, &bytes, &length), MDFMT_OK);
        const QByteArray output(reinterpret_cast<const char*>(bytes), qsizetype(length));
        mdfmt_free_bytes(bytes, length);
        mdfmt_document_free(handle);
        if (format == MDFMT_FORMAT_HTML) {
            const qsizetype open = output.indexOf("<title>");
            const qsizetype close = output.indexOf("</title>");
            QVERIFY(open >= 0 && close > open);
            // The 7 is the length of the opening title tag, so this cuts out exactly the text
            // between the two tags.
            const QByteArray escaped = output.mid(open + 7, close - open - 7);
            // The ampersand has to be restored last. A title with the literal text &lt; is escaped
            // as &amp;lt;, and restoring the ampersand first would turn it into &lt; and then
            // wrongly into a less-than sign.
            QCOMPARE(QByteArray(escaped).replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"")
                         .replace("&amp;", "&"),
                     expected);
        } else if (format == MDFMT_FORMAT_DOCX) {
            const QByteArray core = zipEntries(output).value("docProps/core.xml");
            QXmlStreamReader xml(core);
            QString found;
            while (!xml.atEnd()) {
                // The qualified name includes the prefix, so the part must use dc for this
                // element. Reading goes on to the end of the part, so that a fault after the title
                // is still reported below.
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == u"dc:title")
                    found = xml.readElementText();
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(found.toUtf8(), expected);
        } else if (installed(QStringLiteral("pdfinfo"))) {
            // Without pdfinfo only this format's check is left out; the loop still goes on, where
            // a skip would give up the DOCX check as well.
            const QString path = writeTemporary(dir, QStringLiteral("title.pdf"), output);
            const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption).match(info);
            QVERIFY2(match.hasMatch(), qPrintable(info));
            QCOMPARE(match.captured(1).toUtf8(), expected);
        }
    }
}

// The setter must refuse a handle that never named a document and one that was already freed with
// the same status, as the export does.
void TestMdfmtExport::titleOfUnknownDocument()
{
    QCOMPARE(mdfmt_document_set_title(0, "T"), MDFMT_ERROR_UNKNOWN_DOCUMENT);
    const uint64_t handle = mdfmt_document_create("# H");
    mdfmt_document_free(handle);
    QCOMPARE(mdfmt_document_set_title(handle, "T"), MDFMT_ERROR_UNKNOWN_DOCUMENT);
}

void TestMdfmtExport::pdfKeepsEveryPage()
{
    if (!installed(QStringLiteral("pdfinfo")) || !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    // More pages than Qt can lay out as one document: its positions wrap past 2^25
    // pixels, some 35,000 pages.
    constexpr int paragraphs = 900000;
    QByteArray markdown;
    // The longest paragraph, with number 900000, takes 10 + 6 + 1 + 2 = 19 bytes, so 20 for each
    // is enough to build the text without moving it.
    markdown.reserve(paragraphs * 20);
    for (int i = 1; i <= paragraphs; ++i)
        markdown += "Paragraph " + QByteArray::number(i) + ".\n\n";
    QTemporaryDir dir;
    const QString input = writeTemporary(dir, QStringLiteral("long.md"), markdown);
    const QString output = dir.filePath(QStringLiteral("long.pdf"));
    // The conversion runs under its own limits of memory and processor time, so an export that
    // grows out of hand ends as a failed outcome with a description instead of exhausting the
    // machine.
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfExport, input,
                                                                      output, {.memoryMiB = 2048, .cpuSeconds = 300});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));

    const int pages = pageCount(output);
    // Confirms that the test reaches the range it is about. 2^25 is 33,554,432 pixels, which at
    // about 956 pixels per A4 page is some 35,085 pages; a shorter result would pass the other
    // checks without ever crossing the limit.
    QVERIFY2(pages * textHeightPixels(output) > double(1 << 25), qPrintable(QString::number(pages)));
    const QByteArray lastPage = run(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"),
                                     QString::number(pages), output, QStringLiteral("-")});
    QVERIFY2(lastPage.contains("Paragraph 900000."), lastPage.constData());
    // Every paragraph, once and in order.
    const QString textPath = dir.filePath(QStringLiteral("long.txt"));
    run(QStringLiteral("pdftotext"), {output, textPath});
    const QString text = QString::fromUtf8(readAll(textPath));
    static const QRegularExpression paragraph(QStringLiteral("Paragraph (\\d+)\\."));
    // Holds the number that must come next. A lost paragraph shows as a jump ahead and a repeated
    // one as a step back, and the loop stops at the first of either, so one fault does not fill
    // the log.
    int expected = 1;
    for (const QRegularExpressionMatch& match : paragraph.globalMatch(text)) {
        if (match.captured(1).toInt() != expected)
            QFAIL(qPrintable(QStringLiteral("paragraph %1 where %2 belongs").arg(match.captured(1)).arg(expected)));
        ++expected;
    }
    // The counter ends one past the last number found, hence the 1 taken off. This catches
    // paragraphs missing at the end, which the loop cannot notice.
    QCOMPARE(expected - 1, paragraphs);
}

void TestMdfmtExport::pdfRefusesWhatQtCannotPlace()
{
    // One block that no cut can split, placed past the range of Qt's layout: the export
    // fails plainly instead of giving a PDF without that block.
    QTemporaryDir dir;
    // The margin of 40,000,000 pixels lies beyond the limit of 33,554,432, and being empty space
    // inside one block it offers no place to divide the text. The plain paragraphs around it would
    // still fit, so a PDF without the middle one would look like a success.
    const QString input = writeTemporary(dir, QStringLiteral("gap.md"),
                                         "first\n\n<p style=\"margin-top: 40000000px\">after the gap</p>\n\nlast\n");
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(LimitedConversion::Operation::PdfExport, input, dir.filePath(QStringLiteral("gap.pdf")),
                               {.memoryMiB = 1024, .cpuSeconds = 30});
    QVERIFY2(outcome.refused(), qPrintable(outcome.describe()));
    // The failure has to arrive as the library's own status, not merely as the absence of an
    // output file.
    QCOMPARE(outcome.status, MDFMT_ERROR_CONVERSION_FAILED);
}

void TestMdfmtExport::nestingIsBounded_data()
{
    // Exports of nesting that Qt's rich text reads in time growing with the square of
    // the depth (with the exponent of it, for tables), of a long list, whose items Qt
    // takes in time growing with the square of their number, and of their HTML. The
    // innermost text is kept and readable.
    QTest::addColumn<LimitedConversion::Operation>("operation");
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("innermost");

    // Stands behind every shape, so that nestingIsBounded can tell whether the text after the deep
    // part survived as well as the text within it.
    const QByteArray after = "\n\nafter the nesting\n";
    const QList<std::tuple<const char*, QByteArray, QByteArray>> shapes = {
        {"list 20,000 deep", QByteArray("- ").repeated(20000) + "deepest words" + after, "deepest words"},
        {"quotes 100,000 deep", QByteArray(">").repeated(100000) + " deepest words" + after, "deepest words"},
        {"divisions 100,000 deep",
         QByteArray("<div>").repeated(100000) + "deepest words" + QByteArray("</div>").repeated(100000) + after,
         "deepest words"},
        {"spans 100,000 deep",
         QByteArray("<span>").repeated(100000) + "deepest words" + QByteArray("</span>").repeated(100000) + after,
         "deepest words"},
        {"unclosed elements 100,000 deep",
         "text " + QByteArray("<x-unknown>").repeated(100000) + "deepest words" + after, "deepest words"},
        {"tables 1,000 deep",
         QByteArray("<table><tr><td>").repeated(1000) + "deepest words"
             + QByteArray("</td></tr></table>").repeated(1000) + after,
         "deepest words"},
        {"100,000 list items",
         [] {
             // The items are numbered so that the last one, item 100000, can be searched for;
             // finding it shows that the list was not cut off on the way.
             QByteArray list;
             for (int i = 1; i <= 100000; ++i)
                 list += "- item " + QByteArray::number(i) + "\n";
             return list;
         }() + after,
         "item 100000"},
        {"table 10,000 columns wide",
         [] {
             QByteArray header;
             QByteArray delimiter;
             QByteArray row;
             // Header, delimiter and body row grow together because a pipe table is recognised
             // only when the delimiter row has as many cells as the header. The closing pipes are
             // added once at the end.
             for (int i = 1; i <= 10000; ++i) {
                 header += "| c" + QByteArray::number(i) + ' ';
                 delimiter += "|---";
                 row += "| v" + QByteArray::number(i) + ' ';
             }
             return header + "|\n" + delimiter + "|\n" + row + "|\n";
         }() + after,
         "v10000"},
        {"a line of 1 MB of pipes", QByteArray(1 << 20, '|') + "end" + after, QByteArray(64, '|')},
    };
    // Gives two rows for each shape, one per format, since the HTML export and the PDF layout may
    // each fail on depth in their own way.
    for (const auto& [name, markdown, innermost] : shapes) {
        QTest::addRow("%s, PDF", name) << LimitedConversion::Operation::PdfExport << markdown << innermost;
        QTest::addRow("%s, HTML", name) << LimitedConversion::Operation::HtmlExport << markdown << innermost;
    }
}

void TestMdfmtExport::nestingIsBounded()
{
    QFETCH(LimitedConversion::Operation, operation);
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, innermost);
    const bool pdf = operation == LimitedConversion::Operation::PdfExport;
    // Only the PDF rows need pdftotext; the HTML rows read the output directly and run on any
    // machine.
    if (pdf && !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdftotext) are not installed");
    QTemporaryDir dir;
    const QString input = writeTemporary(dir, QStringLiteral("nested.md"), markdown);
    const QString output = dir.filePath(QStringLiteral("nested.out"));
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(operation, input, output, {.memoryMiB = 1024, .cpuSeconds = 30});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    const QByteArray text = pdf ? run(QStringLiteral("pdftotext"), {output, QStringLiteral("-")}) : readAll(output);
    // The message is cut to 2000 bytes, because the output of these inputs can run to megabytes.
    QVERIFY2(text.contains(innermost), text.left(2000).constData());
    QVERIFY(text.contains("after the nesting"));
}

void TestMdfmtExport::pdfLoadsOnlyDataUrls_data()
{
    // The names in braces are placeholders. The temporary directory and the server's port exist
    // only once the test runs, so pdfLoadsOnlyDataUrls fills them in.
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("images");
    QTest::addColumn<bool>("onWorker");
    // Off the application's thread Qt reads images another way (QImage, not QPixmap).
    for (const bool onWorker : {false, true}) {
        const char* thread = onWorker ? " on a worker thread" : "";
        QTest::addRow("data URL%s", thread) << QString::fromLatin1(pngDataUrl()) << 1 << onWorker;
        // A data: URL passes the rule on addresses but holds plain text, so nothing can be drawn
        // from it; the export must still succeed.
        QTest::addRow("data URL that is no image%s", thread) << QStringLiteral("data:text/plain,red.png") << 0
                                                              << onWorker;
        QTest::addRow("file URL%s", thread) << QStringLiteral("file://{dir}/red.png") << 0 << onWorker;
        QTest::addRow("absolute path%s", thread) << QStringLiteral("{dir}/red.png") << 0 << onWorker;
        QTest::addRow("relative path%s", thread) << QStringLiteral("red.png") << 0 << onWorker;
        QTest::addRow("remote URL%s", thread) << QStringLiteral("http://127.0.0.1:{port}/red.png") << 0 << onWorker;
        QTest::addRow("resource%s", thread) << QStringLiteral("qrc:/red.png") << 0 << onWorker;
    }
}

void TestMdfmtExport::pdfLoadsOnlyDataUrls()
{
    QFETCH(QString, source);
    QFETCH(int, images);
    QFETCH(bool, onWorker);
    if (!installed(QStringLiteral("pdfimages")))
        QSKIP("poppler-utils (pdfimages) is not installed");
    QTemporaryDir dir;
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    // A real picture lies where the file URL and both paths point. A count of 0 therefore means
    // that the exporter declined to load it, not that there was nothing to find.
    QVERIFY(image.save(dir.filePath(QStringLiteral("red.png"))));
    // The remote row points at this server, so the test can see whether the export tried to
    // connect without using a real network.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    source.replace(QStringLiteral("{dir}"), dir.path())
        .replace(QStringLiteral("{port}"), QString::number(server.serverPort()));
    const QString previous = QDir::currentPath();
    // The relative path could be found only from this directory. The setting belongs to the whole
    // process, so it is put back right after the export, before the first check that could leave
    // the function early.
    QDir::setCurrent(dir.path());
    // The same source appears once as a Markdown image and once as a raw HTML tag, since both ways
    // must follow the same rule.
    const QByteArray markdown =
        "# Picture\n\n![red](" + source.toUtf8() + ")\n\n<img src=\"" + source.toUtf8() + "\">\n";
    ExportResult pdf;
    if (onWorker) {
        std::thread worker([&] { pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF); });
        worker.join();
    } else {
        pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF);
    }
    QDir::setCurrent(previous);
    QCOMPARE(pdf.status, MDFMT_OK);
    // With a timeout of 0 this only looks for a connection that is already waiting, so the test
    // does not pause when there is none, as it should be.
    QVERIFY(!server.waitForNewConnection(0));
    const QString path = writeTemporary(dir, QStringLiteral("picture.pdf"), pdf.bytes);
    const QByteArray list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Two header lines, then one line per image drawn.
    const int drawn = int(list.trimmed().count('\n')) - 1;
    // With n images the trimmed list has n + 1 line breaks, so the count is n. If pdfimages fails,
    // the empty list gives -1, which passes neither test. The source stands in the document twice
    // and may be drawn twice, hence at least rather than exactly.
    QVERIFY2(images == 0 ? drawn == 0 : drawn >= images, list.constData());
}

void TestMdfmtExport::pdfShowsDescriptionOfImageNotDrawn_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QString>("description");
    // The angle brackets are Markdown's way to allow a space in a link target; without them this
    // would not be an image at all.
    QTest::newRow("relative path with a space")
        << QByteArray("Before\n\n![Sales chart 2024](<images/sales chart.png>)\n\nAfter\n")
        << QStringLiteral("Sales chart 2024");
    QTest::newRow("non-ASCII path and text") << QByteArray("Before ![Gr\xC3\xBC\xC3\x9F"
                                                           "e aus K\xC3\xB6ln](bilder/gr%C3%BC\xC3\x9F"
                                                           "e.png) after\n")
                                             << QStringLiteral("Grüße aus Köln");
    QTest::newRow("remote image inside a link")
        << QByteArray("[![Build status](https://ci.example/badge.svg)](https://ci.example)\n")
        << QStringLiteral("Build status");
    // The reference in the alt attribute must come out decoded, since the reader of the PDF sees
    // text and not HTML.
    QTest::newRow("raw HTML image") << QByteArray("<p><img src=\"logo.png\" alt=\"Company &amp; logo\"></p>\n")
                                    << QStringLiteral("Company & logo");
}

// An image the PDF does not draw (only data: URLs are drawn) leaves its description in
// the text, as the DOCX export and a browser show it.
void TestMdfmtExport::pdfShowsDescriptionOfImageNotDrawn()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QString, description);
    if (!installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdftotext) are not installed");
    const ExportResult pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF);
    QCOMPARE(pdf.status, MDFMT_OK);
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("described.pdf"), pdf.bytes);
    // A description may wrap across lines in the PDF; simplified turns each run of white space
    // into one space, so it is still found as one phrase.
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})).simplified();
    QVERIFY2(text.contains(description), qPrintable(text));
}

void TestMdfmtExport::docxPackage()
{
    const ExportResult docx = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    QVERIFY(docx.bytes.startsWith("PK\x03\x04"));
    const auto entries = zipEntries(docx.bytes);
    // The map returns its keys in byte order, so the expected names are written in that order too.
    // Comparing the full list also catches a part that was added, not only one that is missing.
    QCOMPARE(entries.keys(),
             (QList<QByteArray>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/_rels/document.xml.rels",
                                "word/document.xml", "word/numbering.xml", "word/styles.xml"}));
    // Reading each part to its end is the check itself: the reader reports a fault in the XML only
    // when it gets there.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        QXmlStreamReader xml(it.value());
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(it.key() + ": " + xml.errorString()));
    }
    const QByteArray styles = entries.value("word/styles.xml");
    // Paragraphs and runs refer to styles by these ids. A reference to an id that is not defined
    // raises no error when the file is opened; the formatting is just missing, so the ids are
    // checked here.
    for (const char* id : {"Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6", "Title",
                           "SourceCode", "VerbatimChar", "Quote", "Hyperlink"})
        QVERIFY2(styles.contains("w:styleId=\"" + QByteArray(id) + "\""), id);
    const QByteArray rels = entries.value("word/_rels/document.xml.rels");
    QVERIFY(rels.contains("Target=\"https://example.com/quillmere?a=1&amp;b=2\" TargetMode=\"External\""));
    QVERIFY(rels.contains("Target=\"http://www.example.org\" TargetMode=\"External\""));
    const QByteArray document = entries.value("word/document.xml");
    QVERIFY(document.contains("<w:pStyle w:val=\"Heading1\"/>"));
    QVERIFY(document.contains("<w:tbl>"));
    // List levels count from 0, so the value 1 is an item nested inside another list.
    QVERIFY(document.contains("<w:numPr><w:ilvl w:val=\"1\"/>"));
    QVERIFY(document.contains("<w:strike/>"));
    QVERIFY(document.contains("Gr\xC3\xB6\xC3\x9F"
                              "e"));
    // DOCX gives page sizes in twentieths of a point: 12240 / 20 = 612 and 15840 / 20 = 792 for
    // Letter, and 11906 / 20 is about 595 for A4, the same sizes that pdfOfFixture expects.
    QVERIFY(document.contains(usPaper() ? "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
                                        : "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"));
    const QByteArray numbering = entries.value("word/numbering.xml");
    QVERIFY(numbering.contains("<w:numFmt w:val=\"bullet\"/>"));
    QVERIFY(numbering.contains("<w:numFmt w:val=\"decimal\"/>"));
}

void TestMdfmtExport::docxContent_data()
{
    QTest::addColumn<QByteArray>("markdown");
    // Names the part of the package to search, since links and list numbering are stored outside
    // the main document.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("present");
    QTest::addColumn<QByteArray>("absent");
    const QByteArray document = "word/document.xml";
    QTest::newRow("html comment shows nothing") << QByteArray("Before\n\n<!-- hidden note -->\n\nAfter") << document
                                                << QByteArray(">After<") << QByteArray("hidden note");
    QTest::newRow("html block shows its text")
        << QByteArray("<div align=\"center\">\n<b>Centered</b> &amp; bold\n<script>alert(1)</script>\n</div>")
        << document << QByteArray(">Centered &amp; bold<") << QByteArray("div");
    // With the script dropped nothing remains of the block, so the section properties must follow
    // the opening of the body directly, without an empty paragraph in between.
    QTest::newRow("html block shows no script") << QByteArray("<div>\n<script>alert(1)</script>\n</div>") << document
                                                << QByteArray("<w:body><w:sectPr>") << QByteArray("alert");
    // The break becomes a run of its own between two text runs, while the span tags vanish without
    // splitting the text around them: two kept stays in one run.
    QTest::newRow("inline break tag")
        << QByteArray("one<br/>two <span>kept</span>") << document
        << QByteArray(">one</w:t></w:r><w:r><w:br/></w:r><w:r><w:t xml:space=\"preserve\">two kept<")
        << QByteArray("span");
    QTest::newRow("hard break") << QByteArray("one  \ntwo") << document << QByteArray("<w:br/>") << QByteArray();
    QTest::newRow("task items") << QByteArray("- [ ] open\n- [x] done") << document
                                << QByteArray("\xE2\x98\x90 </w:t></w:r><w:r><w:t xml:space=\"preserve\">open")
                                << QByteArray("[x]");
    // A list that starts at 3 needs an override in the numbering part, as Word would otherwise
    // count from the start value of the shared definition.
    QTest::newRow("ordered list keeps its start") << QByteArray("3. three\n4. four") << QByteArray("word/numbering.xml")
                                                  << QByteArray("<w:startOverride w:val=\"3\"/>") << QByteArray();
    QTest::newRow("image shows its text") << QByteArray("![A chart](http://example.com/c.png)") << document
                                          << QByteArray(">A chart<") << QByteArray("example.com");
    // A link within the document names its target by anchor and needs no entry in the
    // relationships, so no relationship id may appear.
    QTest::newRow("anchor link") << QByteArray("[Go](#section-2)") << document
                                 << QByteArray("<w:hyperlink w:anchor=\"section-2\">") << QByteArray("r:id=\"rId3\"");
    // The target is percent-encoded byte by byte from its UTF-8 form: the space becomes %20, and
    // the two bytes C3 A4 become %C3%A4.
    QTest::newRow("link target encoded") << QByteArray("[x](<http://a.example/a b\xC3\xA4>)")
                                         << QByteArray("word/_rels/document.xml.rels")
                                         << QByteArray("Target=\"http://a.example/a%20b%C3%A4\"") << QByteArray();
    QTest::newRow("wikilink shows its label")
        << QByteArray("[[target-note|Label]]") << document << QByteArray(">Label<") << QByteArray("target-note");
    // Decimal zero becomes the replacement character, as CommonMark demands, and a name that is
    // not known stays as typed, with its ampersand escaped for XML.
    QTest::newRow("character references")
        << QByteArray("&copy; &#x1F600; &#0; &unknown;") << document
        << QByteArray("\xC2\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD &amp;unknown;") << QByteArray();
    // The indent is in twentieths of a point, so 1440 is 72 points or one inch for a quote two
    // levels deep.
    QTest::newRow("nested quote") << QByteArray("> > deep") << document
                                  << QByteArray("<w:pStyle w:val=\"Quote\"/><w:ind w:left=\"1440\"/>") << QByteArray();
    // An empty paragraph must stand between a closing table and the section properties.
    QTest::newRow("table ends the document")
        << QByteArray("| a |\n|---|\n| b |") << document << QByteArray("</w:tbl><w:p/><w:sectPr>") << QByteArray();
    // An item without text still needs its paragraph with the numbering properties, since the
    // bullet is drawn from those and not from any text.
    QTest::newRow("empty list item keeps its bullet")
        << QByteArray("- \n- b") << document << QByteArray("<w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>")
        << QByteArray();
}

void TestMdfmtExport::docxContent()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, present);
    QFETCH(QByteArray, absent);
    const ExportResult docx = exportMarkdown(markdown, MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    // An entry that is missing reads as empty content, so the search below fails and there is no
    // need to check for the entry first.
    const QByteArray content = zipEntries(docx.bytes).value(entry);
    QVERIFY2(content.contains(present), content.constData());
    if (!absent.isEmpty())
        QVERIFY2(!content.contains(absent), content.constData());
}

// Has an independent reader turn the DOCX back into Markdown, which tests what the markup means
// rather than how it is spelled. Turning off wrapping keeps each paragraph on one line, so whole
// sentences can be searched for.
void TestMdfmtExport::docxOpensInPandoc()
{
    if (!installed(QStringLiteral("pandoc")))
        QSKIP("pandoc is not installed");
    const ExportResult docx = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("sample.docx"), docx.bytes);
    const QString markdown = QString::fromUtf8(run(QStringLiteral("pandoc"),
                                                   {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                                                    QStringLiteral("markdown"), QStringLiteral("--wrap=none"), path}));
    QVERIFY(!markdown.isEmpty());
    // Headings are compared as whole lines, so a heading at the wrong level or with extra text
    // after it does not count as found.
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (const char* heading :
         {"# Quarterly Report", "## Lists", "## Table", "## Code", "### Internationale Gr\u00fc\u00dfe"})
        QVERIFY2(lines.contains(QString::fromUtf8(heading)), qPrintable(markdown));
    // The table, its header and its rows.
    QVERIFY2(markdown.contains(QRegularExpression(QStringLiteral("Region\\W+Revenue\\W+Growth"))),
             qPrintable(markdown));
    // Pandoc pads table columns with blanks to a width it chooses itself, so the cells are matched
    // with any amount of space between them.
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("North\\s+1200\\s+5%"))));
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("S\u00fcd\\s+980\\s+-2%"))));
    QVERIFY(markdown.contains(QStringLiteral("[the project page](https://example.com/quillmere?a=1&b=2)")));
    QVERIFY(markdown.contains(QStringLiteral("*emphasis*")));
    QVERIFY(markdown.contains(QStringLiteral("**strong text**")));
    QVERIFY(markdown.contains(QStringLiteral("~~struck text~~")));
    QVERIFY(markdown.contains(QStringLiteral("`inline code`")));
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("\\n-\\s+Second bullet with \\*\\*bold\\*\\*"))));
    // The four blanks before the dash show that the inner list is nested in the outer item and did
    // not turn into a list beside it.
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("\\n {4}-\\s+Nested bullet"))));
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("\\n3\\.\\s+Step three"))));
    QVERIFY(markdown.contains(QStringLiteral("> A quoted paragraph that spans two lines.")));
    QVERIFY(markdown.contains(QStringLiteral("    int main() {")));
    QVERIFY(markdown.contains(QStringLiteral("\u65e5\u672c\u8a9e and Linked Note.")));
}

void TestMdfmtExport::docxKeepsXmlWellFormed()
{
    // Characters XML 1.0 cannot carry, in text and in a link target.
    const ExportResult docx = exportMarkdown("Bell \x07 and form feed \x0C here [x](http://a.example/\x01)"
                                             "\n\n| a\x02 | b |\n|---|---|\n| \x1B | &#1; |\n",
                                             MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    const auto entries = zipEntries(docx.bytes);
    // Link targets are stored in the relationships part, so the control character in the address
    // has to be handled there as well as in the text. The numeric reference in the table reaches a
    // forbidden character by decoding, not as a raw byte.
    for (const QByteArray& name : {QByteArray("word/document.xml"), QByteArray("word/_rels/document.xml.rels")}) {
        QXmlStreamReader xml(entries.value(name));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(name + ": " + xml.errorString()));
    }
    // The forbidden character is replaced, not dropped, so the reader can see that something stood
    // there and the words around it keep their place.
    QVERIFY(entries.value("word/document.xml").contains("Bell \xEF\xBF\xBD and form feed"));
}

// Because the Q_OBJECT class is declared in a source file, its moc output has to be included here,
// after the class and outside the namespace.
QUILLMERE_TEST_MAIN(TestMdfmtExport)
} // namespace tst_mdfmtexport
#include "tst_mdfmtexport.moc"
