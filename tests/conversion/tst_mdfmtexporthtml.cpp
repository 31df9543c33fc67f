/*
 * Exercises the library's C functions: creating, titling, exporting and freeing documents by
 * handle, mostly for HTML output. Simple cases use exportMarkdown, while those about statuses,
 * titles and ownership call the functions directly. A document handle stays usable until it is
 * freed, and exported bytes are given back with their length through mdfmt_free_bytes. The nesting
 * test goes through files and LimitedConversion instead, so that input which takes too much time
 * or memory fails its own row.
 */
#include "mdfmtexportfixture.h"
#include "testregistry.h"

namespace tst_mdfmtexporthtml {

using namespace mdfmtexportfixture;

// The library's exports as calls: its version, HTML documents and shapes, statuses, text
// up to a NUL, titles, and nesting bounded.
class TestMdfmtExportHtml : public QObject {
    Q_OBJECT
private slots:
    void versionIsText();
    void htmlIsCompleteDocument();
    void htmlShapes_data();
    void htmlShapes();
    void exportStatus_data();
    void exportStatus();
    void textEndsAtNul();
    void titles_data();
    void titles();
    void titleOfUnknownDocument();
    void nestingIsBounded_data();
    void nestingIsBounded();
};

void TestMdfmtExportHtml::versionIsText()
{
    const char* version = mdfmt_version();
    QVERIFY(version);
    QVERIFY(qstrlen(version) > 0);
    // QCOMPARE compares C strings by content, so a second call must give the same text but not
    // necessarily the same address.
    QCOMPARE(mdfmt_version(), version);
}

void TestMdfmtExportHtml::htmlIsCompleteDocument()
{
    const ExportResult html = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_HTML);
    QCOMPARE(html.status, MDFMT_OK);
    QVERIFY(isUtf8(html.bytes));
    // The charset stands ahead of the title, so a browser knows the encoding before it meets any
    // text of the document.
    QVERIFY(html.bytes.startsWith("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"));
    QVERIFY(html.bytes.contains("<title>Quarterly Report</title>"));
    QVERIFY(html.bytes.contains("<style>"));
    // With exactly one closing head tag, the order check on the next line cannot be misled by a
    // second one.
    QCOMPARE(html.bytes.count("</head>"), 1);
    QVERIFY(html.bytes.indexOf("</head>") < html.bytes.indexOf("<body>"));
    // Trimming allows a line end after the last tag.
    QVERIFY(html.bytes.trimmed().endsWith("</body>\n</html>"));
    QVERIFY(html.bytes.contains("<h1>Quarterly Report</h1>"));
    QVERIFY(html.bytes.contains("<table>"));
    QVERIFY(html.bytes.contains("<th align=\"right\">Revenue</th>"));
    // The literal is split because d is a hex digit and would be read as part of the escape before
    // it.
    QVERIFY(html.bytes.contains("<td align=\"left\">S\xC3\xBC"
                                "d</td>"));
    QVERIFY(html.bytes.contains("<a href=\"https://example.com/quillmere?a=1&amp;b=2\">the project page</a>"));
    QVERIFY(html.bytes.contains("<del>struck text</del>"));
    QVERIFY(html.bytes.contains("checked>Finished task"));
    QVERIFY(html.bytes.contains("<code class=\"language-cpp\">"));
    QVERIFY(html.bytes.contains("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and Linked Note."));
}

// Each row gives Markdown, bytes the page must contain and bytes it must not; an empty last column
// forbids nothing.
void TestMdfmtExportHtml::htmlShapes_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("present");
    QTest::addColumn<QByteArray>("absent");
    QTest::newRow("wikilink shows its target") << QByteArray("See [[Project Plan]] now.")
                                               << QByteArray("<p>See Project Plan now.</p>") << QByteArray("wikilink");
    QTest::newRow("wikilink shows its label")
        << QByteArray("See [[plan-2024|the plan]].") << QByteArray("<p>See the plan.</p>") << QByteArray("plan-2024");
    // The first heading in the text wins, whatever its level: the second-level one comes before "#
    // Later". Its reference is decoded and its tags are dropped, giving "R&D x", and the ampersand
    // is then escaped for the page.
    QTest::newRow("title from first heading, entities decoded and escaped")
        << QByteArray("Intro\n\n## R&amp;D <b>x</b>\n\n# Later") << QByteArray("<title>R&amp;D x</title>")
        << QByteArray("<title>Later");
    // With no heading to take it from, the title falls back to "Document" and is not left empty.
    QTest::newRow("title without heading")
        << QByteArray("Just text.") << QByteArray("<title>Document</title>") << QByteArray("<title></title>");
    // The link target gains the http scheme, while the text shown stays as it was typed.
    QTest::newRow("bare www link") << QByteArray("Go to www.example.org today.")
                                   << QByteArray("<a href=\"http://www.example.org\">www.example.org</a>")
                                   << QByteArray();
    // C3 opens a two-byte sequence, but 28 is a plain parenthesis and cannot continue it, so C3
    // alone is replaced and the parenthesis stays. The cut-off F0 9F is covered only by the isUtf8
    // check in htmlShapes.
    QTest::newRow("invalid UTF-8 replaced") << QByteArray("Bad \xC3\x28 byte and \xF0\x9F end")
                                            << QByteArray("Bad \xEF\xBF\xBD( byte") << QByteArray("\xC3\x28");
    // Empty text is still a document: the export succeeds, and its body holds no paragraph.
    QTest::newRow("empty document") << QByteArray("") << QByteArray("<body>\n</body>") << QByteArray("<p>");
}

void TestMdfmtExportHtml::htmlShapes()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, present);
    QFETCH(QByteArray, absent);
    const ExportResult html = exportMarkdown(markdown, MDFMT_FORMAT_HTML);
    QCOMPARE(html.status, MDFMT_OK);
    // Checked for every row, since the output has to be valid UTF-8 even where the input is not.
    QVERIFY(isUtf8(html.bytes));
    QVERIFY2(html.bytes.contains(present), html.bytes.constData());
    if (!absent.isEmpty())
        QVERIFY2(!html.bytes.contains(absent), html.bytes.constData());
}

// Each row changes one thing about an otherwise good call. Only the first three succeed.
void TestMdfmtExportHtml::exportStatus_data()
{
    QTest::addColumn<bool>("validHandle");
    QTest::addColumn<bool>("freedFirst");
    // The handle was valid once but is freed before the export.
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("withOutputs");
    QTest::addColumn<int>("status");
    QTest::newRow("html") << true << false << MDFMT_FORMAT_HTML << true << MDFMT_OK;
    QTest::newRow("docx") << true << false << MDFMT_FORMAT_DOCX << true << MDFMT_OK;
    QTest::newRow("pdf") << true << false << MDFMT_FORMAT_PDF << true << MDFMT_OK;
    // The format travels as an int in the table and is cast to uint8_t for the call, so values
    // have to stay within 0 to 255; 256 would arrive as 0.
    QTest::newRow("format 0") << true << false << 0 << true << MDFMT_ERROR_UNKNOWN_FORMAT;
    QTest::newRow("format 4") << true << false << 4 << true << MDFMT_ERROR_UNKNOWN_FORMAT;
    QTest::newRow("format 255") << true << false << 255 << true << MDFMT_ERROR_UNKNOWN_FORMAT;
    QTest::newRow("handle 0") << false << false << MDFMT_FORMAT_HTML << true << MDFMT_ERROR_UNKNOWN_DOCUMENT;
    // A freed handle gives the same status as one that never existed.
    QTest::newRow("freed handle") << true << true << MDFMT_FORMAT_HTML << true << MDFMT_ERROR_UNKNOWN_DOCUMENT;
    // Handle and format are both good here, so the missing addresses alone cause the status.
    QTest::newRow("no output addresses") << true << false << MDFMT_FORMAT_HTML << false << MDFMT_ERROR_INVALID_ARGUMENT;
}

void TestMdfmtExportHtml::exportStatus()
{
    QFETCH(bool, validHandle);
    QFETCH(bool, freedFirst);
    QFETCH(int, format);
    QFETCH(bool, withOutputs);
    QFETCH(int, status);
    // Zero stands for "no document", so a successful create must not return it.
    const uint64_t handle = validHandle ? mdfmt_document_create("# Title\n\nText") : 0;
    if (validHandle)
        QVERIFY(handle != 0);
    if (freedFirst)
        mdfmt_document_free(handle);
    // Stale values that the call must reset.
    uint8_t stale = 7;
    // The pointer starts at a local byte, not at null, so a call that fails without touching its
    // outputs is caught below.
    uint8_t* bytes = &stale;
    int64_t length = 99;
    const int32_t result = withOutputs ? mdfmt_document_export(handle, uint8_t(format), &bytes, &length)
                                       : mdfmt_document_export(handle, uint8_t(format), nullptr, nullptr);
    QCOMPARE(result, status);
    if (withOutputs && status == MDFMT_OK) {
        // Comparing with the local byte proves that the call really set the pointer.
        QVERIFY(bytes && bytes != &stale);
        QVERIFY(length >= 1);
        mdfmt_free_bytes(bytes, length);
    } else if (withOutputs) {
        // A failed export has to leave null and 0, so a caller that ignores the status finds no
        // stale pointer or length.
        QVERIFY(bytes == nullptr);
        QCOMPARE(length, int64_t(0));
    }
    // In the row for handle 0, both this call and the next one free 0, which has to be harmless as
    // well.
    if (!freedFirst)
        mdfmt_document_free(handle);
    mdfmt_document_free(handle); // a second free is harmless
}

void TestMdfmtExportHtml::textEndsAtNul()
{
    // Text crosses the interface NUL-terminated: whatever follows a NUL never arrives.
    QCOMPARE(mdfmt_document_create(nullptr), uint64_t(0));
    // The length is passed because the constructor would otherwise stop at the NUL itself: 6
    // bytes, the NUL and 5 more make 12.
    const ExportResult html = exportMarkdown(QByteArray("before\0after", 12), MDFMT_FORMAT_HTML);
    QCOMPARE(html.status, MDFMT_OK);
    QVERIFY(html.bytes.contains("<p>before</p>"));
    QVERIFY(!html.bytes.contains("after"));
    // Two handles made from the same text are distinct.
    const uint64_t first = mdfmt_document_create("x");
    const uint64_t second = mdfmt_document_create("x");
    // Both documents are alive at this point, so equal text must not make them share a handle.
    QVERIFY(first != 0 && second != 0 && first != second);
    mdfmt_document_free(first);
    mdfmt_document_free(second);
}

void TestMdfmtExportHtml::titles_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("title"); // set on the document; null: none
    QTest::addColumn<QByteArray>("expected");
    // A title that was set wins over the heading, and characters with a meaning in markup have to
    // survive each format's escaping.
    QTest::newRow("title set") << QByteArray("# Heading\n") << QByteArray("Set <&> \"Title\"")
                               << QByteArray("Set <&> \"Title\"");
    // The carriage return and the line feed each become a space, which is why two spaces stand
    // between the words; the spaces and the tab at the ends are trimmed.
    QTest::newRow("title on one line, trimmed") << QByteArray("# Heading\n") << QByteArray("  Two\r\nlines\t")
                                                << QByteArray("Two  lines");
    // Emphasis marks are not part of the title, and a second-level heading will do.
    QTest::newRow("first heading") << QByteArray("Intro\n\n## The *first* heading\n") << QByteArray()
                                   << QByteArray("The first heading");
    // A title of blanks alone counts as no title, so the heading is used.
    QTest::newRow("empty title: first heading") << QByteArray("# Heading\n") << QByteArray("   ")
                                                << QByteArray("Heading");
    QTest::newRow("neither") << QByteArray("Text only.\n") << QByteArray() << QByteArray("Document");
}

void TestMdfmtExportHtml::titles()
{
    // The title an export carries: in the HTML page, the PDF's information and the DOCX
    // core properties alike.
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    for (const uint8_t format : {MDFMT_FORMAT_HTML, MDFMT_FORMAT_PDF, MDFMT_FORMAT_DOCX}) {
        // Each format gets a fresh document, so nothing carries over from the export before it.
        const uint64_t handle = mdfmt_document_create(markdown.constData());
        // A null title means the setter is not called at all, which differs from setting a blank
        // one.
        if (!title.isNull())
            QCOMPARE(mdfmt_document_set_title(handle, title.constData()), MDFMT_OK);
        uint8_t* bytes = nullptr;
        int64_t length = 0;
        QCOMPARE(mdfmt_document_export(handle, format, &bytes, &length), MDFMT_OK);
        // The constructor copies the bytes, so the library's buffer can be released right after
        // it, before any check below can leave the function.
        const QByteArray output(reinterpret_cast<const char*>(bytes), qsizetype(length));
        mdfmt_free_bytes(bytes, length);
        mdfmt_document_free(handle);
        if (format == MDFMT_FORMAT_HTML) {
            const qsizetype open = output.indexOf("<title>");
            const qsizetype close = output.indexOf("</title>");
            QVERIFY(open >= 0 && close > open);
            // 7 is the length of the opening title tag.
            const QByteArray escaped = output.mid(open + 7, close - open - 7);
            // The ampersand is restored last. Were it first, a title reading "&lt;", escaped as
            // "&amp;lt;", would be undone twice and come out as "<".
            QCOMPARE(QByteArray(escaped).replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"")
                         .replace("&amp;", "&"),
                     expected);
        } else if (format == MDFMT_FORMAT_DOCX) {
            const QByteArray core = zipEntries(output).value("docProps/core.xml");
            QXmlStreamReader xml(core);
            QString found;
            // Reading the element's text leaves the reader at its closing tag, so the loop goes on
            // to the end and the whole part is checked for errors.
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == u"dc:title")
                    found = xml.readElementText();
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(found.toUtf8(), expected);
        } else if (installed(QStringLiteral("pdfinfo"))) {
            // Without pdfinfo the PDF is still exported and only its title goes unread. A skip
            // here would also lose the DOCX round that comes after it.
            const QString path = writeTemporary(dir, QStringLiteral("title.pdf"), output);
            const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
            // The multiline option makes the anchors match at each line of the output, and the
            // blanks after the colon are pdfinfo's padding.
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption).match(info);
            QVERIFY2(match.hasMatch(), qPrintable(info));
            QCOMPARE(match.captured(1).toUtf8(), expected);
        }
    }
}

// Setting a title checks its handle as the export does, both for 0 and for one already freed.
void TestMdfmtExportHtml::titleOfUnknownDocument()
{
    QCOMPARE(mdfmt_document_set_title(0, "T"), MDFMT_ERROR_UNKNOWN_DOCUMENT);
    const uint64_t handle = mdfmt_document_create("# H");
    mdfmt_document_free(handle);
    QCOMPARE(mdfmt_document_set_title(handle, "T"), MDFMT_ERROR_UNKNOWN_DOCUMENT);
}

void TestMdfmtExportHtml::nestingIsBounded_data()
{
    // Exports of nesting that Qt's rich text reads in time growing with the square of
    // the depth (with the exponent of it, for tables), of a long list, whose items Qt
    // takes in time growing with the square of their number, and of their HTML. The
    // innermost text is kept and readable.
    QTest::addColumn<LimitedConversion::Operation>("operation");
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("innermost");

    // Text after the deep part shows that the conversion went on past it and did not just stop at
    // some depth.
    const QByteArray after = "\n\nafter the nesting\n";
    // Each shape has a name, its Markdown and the words to look for. The last one holds no words
    // inside its line of 2^20 pipes, so it looks for 64 pipes in a row.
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
             // The lambda is called on the spot and builds the list in place; its last item is the
             // one searched for.
             QByteArray list;
             for (int i = 1; i <= 100000; ++i)
                 list += "- item " + QByteArray::number(i) + "\n";
             return list;
         }() + after,
         "item 100000"},
        {"table 10,000 columns wide",
         [] {
             // Header, delimiter and value row grow together, since a table is recognised only if
             // the header and the delimiter have the same number of cells.
             QByteArray header;
             QByteArray delimiter;
             QByteArray row;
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
    // Every shape is tried in both formats, with the format in the row's name so that a failure
    // tells which one it was.
    for (const auto& [name, markdown, innermost] : shapes) {
        QTest::addRow("%s, PDF", name) << LimitedConversion::Operation::PdfExport << markdown << innermost;
        QTest::addRow("%s, HTML", name) << LimitedConversion::Operation::HtmlExport << markdown << innermost;
    }
}

void TestMdfmtExportHtml::nestingIsBounded()
{
    QFETCH(LimitedConversion::Operation, operation);
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, innermost);
    // Only the PDF rows need pdftotext; the HTML rows run without it.
    const bool pdf = operation == LimitedConversion::Operation::PdfExport;
    if (pdf && !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdftotext) are not installed");
    QTemporaryDir dir;
    const QString input = writeTemporary(dir, QStringLiteral("nested.md"), markdown);
    const QString output = dir.filePath(QStringLiteral("nested.out"));
    // The limits turn growth with the square of the depth into a failed row within about 30
    // seconds of CPU time.
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(operation, input, output, {.memoryMiB = 1024, .cpuSeconds = 30});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    // The dash sends pdftotext's result to standard output. HTML is searched as it was written,
    // tags included.
    const QByteArray text = pdf ? run(QStringLiteral("pdftotext"), {output, QStringLiteral("-")}) : readAll(output);
    // The output can run to megabytes, so the message shows only its first 2000 bytes.
    QVERIFY2(text.contains(innermost), text.left(2000).constData());
    QVERIFY(text.contains("after the nesting"));
}

QUILLMERE_TEST_MAIN(TestMdfmtExportHtml)
} // namespace tst_mdfmtexporthtml
#include "tst_mdfmtexporthtml.moc"
