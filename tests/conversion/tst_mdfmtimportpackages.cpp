/*
 * Tests what the DOCX and XLSX imports accept, refuse and limit, apart from how they render text.
 * Most packages are built in memory by the fixture helpers, with zip headers, sizes or XML bent in
 * one particular way, and a refusal is an import that returns no result. Cases that could use up
 * memory, time or stack go through LimitedConversion instead, which takes input and output as
 * files and a limit on memory and processor time, and reports an outcome. The last test calls the
 * import with paths in place of packages.
 */
#include "testregistry.h"
#include "mdfmtimportfixture.h"

namespace tst_mdfmtimportpackages {

using namespace mdfmtimportfixture;

// The packages the import reads: those of other writers, hostile archives and XML,
// bounded output, deep content kept, and paths that cannot be read.
class TestMdfmtImportPackages : public QObject {
    Q_OBJECT
private slots:
    void packagesOfOtherWriters_data();
    void packagesOfOtherWriters();
    void hostileArchivesRefused_data();
    void hostileArchivesRefused();
    void hostileXmlRefused_data();
    void hostileXmlRefused();
    void outputIsBounded_data();
    void outputIsBounded();
    void deepContentIsKept_data();
    void deepContentIsKept();
    void unreadablePaths_data();
    void unreadablePaths();
};

void TestMdfmtImportPackages::packagesOfOtherWriters_data()
{
    // Local headers that differ from the central directory as other writers make them;
    // unzip and Python's zipfile read each of these.
    QTest::addColumn<ZipBuilder::LocalHeaders>("local");
    // The three rows build on each other: first only the extra field, then also the version needed
    // to extract, then the time, each set in the local headers.
    QTest::newRow(".NET growth hint in local headers only") << ZipBuilder::LocalHeaders{ZipBuilder::growthHint()};
    QTest::newRow("growth hint, local headers asking for version 4.5")
        << ZipBuilder::LocalHeaders{ZipBuilder::growthHint(), 45};
    // A zip stores the time in 16 bits, with hours from bit 11 and minutes from bit 5, so this is
    // 12:30. The version has to be given here to reach the third field; 20 stands for 2.0, as 45
    // above stands for 4.5.
    QTest::newRow("growth hint, another time in local headers")
        << ZipBuilder::LocalHeaders{ZipBuilder::growthHint(), 20, 12 << 11 | 30 << 5};
}

void TestMdfmtImportPackages::packagesOfOtherWriters()
{
    QFETCH(ZipBuilder::LocalHeaders, local);
    const auto document = convertBytes(
        Reader::Docx,
        OfficeFixtures::docxWithParts(OfficeFixtures::documentPart(paragraph("Quarterly report")), {}, {}, local));
    QVERIFY(document);
    QCOMPARE(*document, QByteArray("Quarterly report\n"));

    // The same local headers are tried on a workbook too, so both readers are covered by each row.
    // Cell A1 has type "s", which makes its value 0 an index into the shared strings and gives
    // "Units"; A2 holds the number 42 itself. The first row becomes the header of the Markdown
    // table.
    OfficeFixtures::Workbook workbook;
    workbook.sheets = {{"Sheet1",
                        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\"><v>42</v></c></row>"}};
    workbook.sharedStrings = {QStringLiteral("Units")};
    workbook.localHeaders = local;
    const auto sheet = convertBytes(Reader::Xlsx, OfficeFixtures::xlsx(workbook));
    QVERIFY(sheet);
    QCOMPARE(*sheet, QByteArray("| Units |\n|---|\n| 42 |\n"));
}

void TestMdfmtImportPackages::hostileArchivesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray validDocx = fixture(QStringLiteral("import.docx"));
    QTest::newRow("not a zip") << QByteArray("This is plain text, not an archive.\n");
    QTest::newRow("empty file") << QByteArray();
    // The central directory of a zip is at the end, so the first half of the file lacks it.
    QTest::newRow("truncated") << validDocx.left(validDocx.size() / 2);
    // The end record closes the archive and takes at least 22 bytes; without the last ten it is
    // incomplete, though all the entries before it are whole.
    QTest::newRow("end record cut") << validDocx.chopped(10);
    // The declared size can't be relied on to bound the work: a reader that checks only the 1,024
    // bytes promised here would go on to inflate 104,857,600.
    QTest::newRow("declares 1 KiB, inflates to 100 MiB") << packageWith(
        "word/document.xml", [](ZipBuilder& zip) { zip.addZeros("word/document.xml", 100ull << 20, 1024); });
    // 0xFFFFFFF0 is 16 below 4 GiB. It stays clear of 0xFFFFFFFF, which in a zip means that the
    // real size is in a zip64 field.
    QTest::newRow("declares 4 GiB") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.addWithDeclaredSize("word/document.xml", "<w:document/>", 0xFFFFFFF0u);
    });
    // The main part is small and well formed; the five media parts declare 60 MiB each, 300 MiB
    // together. The row is about the sum, which a check of each part by itself would miss.
    QTest::newRow("declares 300 MiB in all") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        for (int i = 0; i < 5; ++i)
            zip.addWithDeclaredSize("word/media/part" + QByteArray::number(i), "x", 60u << 20);
    });
    // The opposite of the inflating part: 4,096 bytes are declared and 13 are there.
    QTest::newRow("declares more than it holds") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.addWithDeclaredSize("word/document.xml", "<w:document/>", 4096);
    });
    // This count still fits the 16-bit field of the ordinary end record, which ends at 65,535. The
    // next row goes past it and needs the zip64 record, so the two rows cover both ways of stating
    // the count.
    QTest::newRow("20,000 entries") << packageWith(
        "word/document.xml",
        [](ZipBuilder& zip) { zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>"); },
        20000);
    QTest::newRow("100,000 entries (zip64)") << packageWith(
        "word/document.xml",
        [](ZipBuilder& zip) { zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>"); },
        100000);
    // Two parts of one name: which of them is the document would be the reader's guess.
    QTest::newRow("duplicate entry names") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
    });
    // Part names in an Office package are compared without regard to case, so these two count as
    // the same name.
    QTest::newRow("names that differ only in case") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("Word/Document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
    });
    // The local headers must be set before the parts are added. The row makes sure that accepting
    // the headers of other writers, as packagesOfOtherWriters demands, doesn't open a way round
    // the check for duplicates.
    QTest::newRow("duplicate names behind .NET local headers") << [] {
        ZipBuilder zip;
        zip.setLocalHeaders({ZipBuilder::growthHint(), 45});
        zip.add("_rels/.rels", "<Relationships/>");
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        return zip.build();
    }();
    // The relationship target climbs above the root of the package, and an entry of exactly that
    // name exists. Looking the target up as it stands would therefore succeed, so the refusal
    // can't come from a part that is simply absent.
    QTest::newRow("main part outside the package") << packageWith("../../document.xml", [](ZipBuilder& zip) {
        zip.add("../../document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("../../xl/workbook.xml", "<workbook/>");
    });
    // The archive holds two entries, while its end record claims 68,719,476,736. Reserving memory
    // by the claimed count would fail or exhaust the machine before the first entry is read.
    QTest::newRow("zip64 end record claims 2^36 entries") << [] {
        ZipBuilder zip;
        zip.add("_rels/.rels", "<Relationships/>").add("word/document.xml", "<w:document/>");
        return zip.build(1ull << 36);
    }();
    // A sheet is read only after the workbook: the bomb must stop the whole import, not
    // just leave one table out.
    QTest::newRow("workbook whose sheet inflates to 100 MiB") << [] {
        // The parts form the chain a reader follows: the package relationships name the workbook,
        // the workbook names its sheet by rId1, and the workbook's own relationships resolve that
        // id to the sheet file. Both relationship files use rId1, since an id counts only within
        // its file. A broken link would keep the reader from reaching the bomb.
        ZipBuilder zip;
        zip.add("_rels/.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
        zip.add("xl/workbook.xml",
                "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                "</sheets></workbook>");
        zip.add("xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
        zip.addZeros("xl/worksheets/sheet1.xml", 100ull << 20, 2048);
        return zip.build();
    }();
}

void TestMdfmtImportPackages::hostileArchivesRefused()
{
    // Every package goes to both readers, whichever of them it was made for, and neither may
    // return a result.
    QFETCH(QByteArray, bytes);
    QVERIFY(!convertBytes(Reader::Docx, bytes));
    QVERIFY(!convertBytes(Reader::Xlsx, bytes));
}

void TestMdfmtImportPackages::hostileXmlRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Tells hostileXmlRefused which reader to use: true for a workbook, false for a document.
    QTest::addColumn<bool>("workbook");
    // The text of the only paragraph is a reference to lol9, the outermost entity of the nested
    // set, so reading the text would set off the whole expansion.
    const QByteArray body = "<w:document xmlns:w=\"" + QByteArray(OfficeFixtures::wordNamespace)
        + "\"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>";
    QTest::newRow("billion laughs in the document") << OfficeFixtures::docxWithParts(billionLaughs(body)) << false;
    // Expanding this entity would copy a file of the local machine into the Markdown.
    QTest::newRow("external entity") << OfficeFixtures::docxWithParts(
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
        "<w:document xmlns:w=\""
        + QByteArray(OfficeFixtures::wordNamespace)
        + "\"><w:body><w:p><w:r><w:t>&secret;</w:t></w:r></w:p></w:body></w:document>")
                                     << false;
    QTest::newRow("document type without entities")
        << OfficeFixtures::docxWithParts("<!DOCTYPE w:document SYSTEM \"http://127.0.0.1:1/d.dtd\">" + body) << false;
    // The main document is an ordinary paragraph here, so the refusal has to come from the styles
    // part. Leaving the styles out and importing the text would not pass.
    QTest::newRow("billion laughs in the styles") << OfficeFixtures::docxWithParts(
        OfficeFixtures::documentPart(paragraph("text")),
        billionLaughs("<w:styles xmlns:w=\"" + QByteArray(OfficeFixtures::wordNamespace)
                      + "\"><w:style w:styleId=\"&lol9;\"/></w:styles>"))
                                                  << false;
    // Cell A1 points to shared string 0, which is the one holding the entity.
    QTest::newRow("billion laughs in shared strings")
        << OfficeFixtures::xlsx({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}}, {},
                                billionLaughs("<sst><si><t>&lol9;</t></si></sst>"))
        << true;
    QTest::newRow("malformed document") << OfficeFixtures::docxWithParts("<w:document><w:body>") << false;
}

void TestMdfmtImportPackages::hostileXmlRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, workbook);
    QVERIFY(!convertBytes(workbook ? Reader::Xlsx : Reader::Docx, bytes));
}

void TestMdfmtImportPackages::outputIsBounded_data()
{
    // Small files that ask for far more Markdown than they hold. Past the budget of
    // 256 MiB the readers give nothing, having held memory in proportion to the budget
    // (the limit of 1 GiB; the bombs ask for 8 GB and 768 MB); within it, they give
    // everything.
    QTest::addColumn<LimitedConversion::Operation>("operation");
    QTest::addColumn<QByteArray>("file");
    // The number is a lower bound and not an exact size, so small changes in the table layout
    // don't break a row.
    QTest::addColumn<qint64>("produced"); // at least this many bytes, or -1: refused

    // The string is stored once but written for each cell that points to it: 1,000 times 8,000,000
    // bytes is 8 GB, far past the budget. Ten cells in the next row need 80 MB and must come out
    // in full.
    QTest::newRow("8 MB shared string in 1,000 cells")
        << LimitedConversion::Operation::XlsxImport << workbookRepeatingString(8'000'000, 1000) << qint64(-1);
    QTest::newRow("8 MB shared string in 10 cells")
        << LimitedConversion::Operation::XlsxImport << workbookRepeatingString(8'000'000, 10) << qint64(80'000'000);
    // 2,000 cells of 64 columns make a table 128,000 columns wide. Over 2,000 rows that is 256
    // million cells, and at three bytes for an empty one 768 MB. With the 200 rows of the next
    // case it is about 77 MB, within the budget and above the 70,000,000 asked for.
    QTest::newRow("gridSpan 64 over 2,000 cells, 2,000 rows")
        << LimitedConversion::Operation::DocxImport << documentWithSpans(2000, 64, 2000) << qint64(-1);
    QTest::newRow("gridSpan 64 over 2,000 cells, 200 rows")
        << LimitedConversion::Operation::DocxImport << documentWithSpans(2000, 64, 200) << qint64(70'000'000);
    // The rich-text fallback reads cell text only; what it writes stays within the file.
    QTest::newRow("gridSpan 64 over 2,000 cells, 2,000 rows, fallback")
        << LimitedConversion::Operation::DocxFallback << documentWithSpans(2000, 64, 2000) << qint64(4000);
}

void TestMdfmtImportPackages::outputIsBounded()
{
    QFETCH(LimitedConversion::Operation, operation);
    QFETCH(QByteArray, file);
    QFETCH(qint64, produced);
    // Guards the fixtures themselves: the test shows something only while the input is tiny next
    // to the output it asks for.
    QVERIFY(file.size() < 256 * 1024);
    QTemporaryDir dir;
    const QString input =
        writeInput(dir,
                   operation == LimitedConversion::Operation::XlsxImport ? QStringLiteral("input.xlsx")
                                                                         : QStringLiteral("input.docx"),
                   file);
    const QString output = dir.filePath(QStringLiteral("output.md"));
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(operation, input, output, {.memoryMiB = 1024, .cpuSeconds = 60});
    // A refused row ends here, as there is no output to measure.
    if (produced < 0) {
        QVERIFY2(outcome.refused(), qPrintable(outcome.describe()));
        return;
    }
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    const qint64 size = QFileInfo(output).size();
    // The upper limit is the budget itself, 268,435,456 bytes, so a row that succeeds may not go
    // past it either.
    QVERIFY2(size >= produced && size <= qint64(256) << 20, qPrintable(QString::number(size)));
}

void TestMdfmtImportPackages::deepContentIsKept_data()
{
    // Nesting far deeper than a recursive walk could follow: what is inside still arrives,
    // in its place between what comes before and after.
    QTest::addColumn<LimitedConversion::Operation>("operation");
    QTest::addColumn<QByteArray>("body");

    const QByteArray deep = paragraph("deep text");
    // The levels are placed where a reader needs different handling: around whole paragraphs,
    // around runs within a paragraph, between a table and its rows, and between a row and its
    // cells.
    const QList<std::pair<const char*, QByteArray>> shapes = {
        {"content controls 200,000 deep", nested("<w:sdt><w:sdtContent>", 200000, deep, "</w:sdtContent></w:sdt>")},
        {"custom XML 200,000 deep", nested("<w:customXml>", 200000, deep, "</w:customXml>")},
        {"tables 20,000 deep", nested("<w:tbl><w:tr><w:tc>", 20000, deep, "</w:tc></w:tr></w:tbl>")},
        {"links 200,000 deep in a paragraph",
         "<w:p>" + nested("<w:hyperlink>", 200000, "<w:r><w:t>deep text</w:t></w:r>", "</w:hyperlink>") + "</w:p>"},
        {"rows in content controls 100,000 deep",
         "<w:tbl>"
             + nested("<w:sdt><w:sdtContent>", 100000, "<w:tr><w:tc>" + deep + "</w:tc></w:tr>",
                      "</w:sdtContent></w:sdt>")
             + "</w:tbl>"},
        {"cells in content controls 100,000 deep",
         "<w:tbl><w:tr>"
             + nested("<w:sdt><w:sdtContent>", 100000, "<w:tc>" + deep + "</w:tc>", "</w:sdtContent></w:sdt>")
             + "</w:tr></w:tbl>"},
    };
    // Each shape gives two rows, one for the import and one for the fallback. The name is passed
    // through "%s" so that it is never taken as a format string itself.
    for (const auto& [name, body] : shapes) {
        QTest::addRow("%s", name) << LimitedConversion::Operation::DocxImport << body;
        QTest::addRow("%s, fallback", name) << LimitedConversion::Operation::DocxFallback << body;
    }
}

void TestMdfmtImportPackages::deepContentIsKept()
{
    QFETCH(LimitedConversion::Operation, operation);
    QFETCH(QByteArray, body);
    QTemporaryDir dir;
    // The paragraphs on both sides show that the reader finds its way back out of the nesting and
    // goes on with the rest of the body.
    const QString input = writeInput(dir, QStringLiteral("input.docx"),
                                     OfficeFixtures::docx(paragraph("before") + body + paragraph("after")));
    const QString output = dir.filePath(QStringLiteral("output.md"));
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(operation, input, output, {.memoryMiB = 512, .cpuSeconds = 60});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray markdown = file.readAll();
    QVERIFY2(markdown.startsWith("before\n\n"), markdown.left(200).constData());
    QVERIFY2(markdown.trimmed().endsWith("after"), markdown.right(200).constData());
    // indexOf gives -1 for missing text, which the test for more than 0 rules out along with a
    // place ahead of "before". The check above has already shown that "after" is present, so the
    // comparison with its position holds.
    const qsizetype at = markdown.indexOf("deep text");
    QVERIFY2(at > 0 && at < markdown.indexOf("after"), markdown.constData());
}

void TestMdfmtImportPackages::unreadablePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fifo without writer") << QStringLiteral("fifo");
    QTest::newRow("empty path") << QStringLiteral("empty");
    QTest::newRow("null path") << QStringLiteral("null");
}

void TestMdfmtImportPackages::unreadablePaths()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // A null pointer can't be expressed as a QString path, so this row calls the C functions
    // directly. Freeing null belongs here too, since null is what a caller holds after a refused
    // conversion.
    if (kind == QLatin1String("null")) {
        QVERIFY(!mdfmt_convert_docx_to_markdown(nullptr));
        QVERIFY(!mdfmt_convert_xlsx_to_markdown(nullptr));
        mdfmt_free_string(nullptr);
        return;
    }
    // Stays unset for the "empty" row, which matches none of the branches below.
    QString path;
    if (kind == QLatin1String("missing"))
        path = dir.filePath(QStringLiteral("none.docx"));
    else if (kind == QLatin1String("folder"))
        path = dir.path();
    else if (kind == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("pipe.docx"));
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, and
        // nobody does here. A reader that simply opened the path would hang the test instead of
        // failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // Both readers get the same path; the .docx ending of the names makes no difference to what is
    // expected.
    QVERIFY(!convert(Reader::Docx, path));
    QVERIFY(!convert(Reader::Xlsx, path));
}

QUILLMERE_TEST_GUILESS_MAIN(TestMdfmtImportPackages)
} // namespace tst_mdfmtimportpackages
#include "tst_mdfmtimportpackages.moc"
