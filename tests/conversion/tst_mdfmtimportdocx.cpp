/*
 * Feeds DOCX documents to the Markdown import and compares the whole result, byte for byte, with
 * the expected text. The documents come from three sources: pandoc, either as a committed fixture
 * or made during the run; small packages put together from hand-written markup; and the library's
 * own DOCX export. The table-driven tests pair a data slot, which adds rows, with a test slot that
 * fetches one row and converts it. Each result is checked for being present before it is
 * dereferenced, so a refused import ends the test at that check.
 */
#include "testregistry.h"
#include "mdfmtimportfixture.h"

namespace tst_mdfmtimportdocx {

using namespace mdfmtimportfixture;

// DOCX documents imported as Markdown: from another writer, shapes, and a round trip.
class TestMdfmtImportDocx : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the rows of a test by name: it runs the slot ending in _data first, then calls
    // the slot without that ending once for each row. Rename both together.
    void docxFromPandoc_data();
    void docxFromPandoc();
    void docxShapes_data();
    void docxShapes();
    void docxRoundTrip();
};

void TestMdfmtImportDocx::docxFromPandoc_data()
{
    QTest::addColumn<bool>("generate");
    QTest::newRow("committed fixture") << false;
    QTest::newRow("made by pandoc now") << true;
}

// Both rows share one expected text, so a pandoc whose document reads differently from the
// committed one fails the second row alone.
void TestMdfmtImportDocx::docxFromPandoc()
{
    QFETCH(bool, generate);
    // Has to live until the conversion is done, since the directory and the generated document are
    // removed when it goes out of scope.
    QTemporaryDir dir;
    QString path = QStringLiteral(MDFMT_FIXTURES "/import.docx");
    if (generate) {
        // Skips just the row that needs the tool; the committed fixture is still tested on
        // machines without pandoc.
        if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
            QSKIP("pandoc is not installed");
        path = dir.filePath(QStringLiteral("import.docx"));
        run(QStringLiteral("pandoc"),
            {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"), QStringLiteral("docx"),
             QStringLiteral("-o"), path, QStringLiteral(MDFMT_FIXTURES "/import.md")});
        QVERIFY(QFile::exists(path));
    }
    const auto markdown = convert(Reader::Docx, path);
    QVERIFY(markdown);
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the next letter, e, is one. The second numbered item is also expected as "1.", as
    // Markdown renderers do the counting.
    QCOMPARE(*markdown,
             QByteArray("# Import Heading\n\n"
                        "A paragraph with **bold words** and *italic words*, plus Gr\xC3\xBC\xC3\x9F"
                        "e.\n\n"
                        "## Second Level\n\n"
                        "- apple\n"
                        "- banana\n"
                        "    - nested cherry\n\n"
                        "1. first\n"
                        "1. second\n\n"
                        "| Name | Value |\n"
                        "|---|---|\n"
                        "| Alpha | 1 |\n"
                        "| Beta | 2 |\n"));
}

// The values of a row must follow the order of these columns: body, styles, numbering, then the
// expected Markdown.
void TestMdfmtImportDocx::docxShapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QByteArray>("numbering");
    QTest::addColumn<QByteArray>("markdown");

    // w:sz counts half-points: 36 is 18 points and makes a heading, 35 is 17.5 and stays text.
    // "Mixed sizes" opens with a run of 24 points and becomes a heading as a whole, while "Small
    // then big" opens with a run that has no size and stays text despite its big second run.
    // Headings found by size get level 2.
    QTest::newRow("first run of 18 points or more makes a heading")
        << paragraph("Big Title", {}, "<w:sz w:val=\"36\"/>") + paragraph("Almost", {}, "<w:sz w:val=\"35\"/>")
            + "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>Mixed </w:t></w:r>"
              "<w:r><w:t>sizes</w:t></w:r></w:p>"
            + "<w:p><w:r><w:t xml:space=\"preserve\">Small </w:t></w:r>"
              "<w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>then big</w:t></w:r></w:p>"
        << QByteArray() << QByteArray() << QByteArray("## Big Title\n\nAlmost\n\n## Mixed sizes\n\nSmall then big\n");
    QTest::newRow("size from the paragraph style")
        << paragraph("Styled big", "<w:pStyle w:val=\"Big\"/>") + paragraph("Normal text") << headingStyles
        << QByteArray() << QByteArray("## Styled big\n\nNormal text\n");
    // w:outlineLvl counts from zero, so 4 gives a heading of level 5, and 9 stands for body text
    // and gives none.
    QTest::newRow("heading styles by name, id and outline level")
        << paragraph("The Title", "<w:pStyle w:val=\"Title\"/>")
            + paragraph("Localised id", "<w:pStyle w:val=\"berschrift1\"/>")
            + paragraph("Id only", "<w:pStyle w:val=\"Heading3\"/>")
            + paragraph("Outline", "<w:pStyle w:val=\"Chapter\"/>")
            + paragraph("Inherited", "<w:pStyle w:val=\"Section\"/>")
            + paragraph("Direct outline", "<w:outlineLvl w:val=\"4\"/>")
            + paragraph("Body text level", "<w:outlineLvl w:val=\"9\"/>")
        << headingStyles << QByteArray()
        << QByteArray("# The Title\n\n# Localised id\n\n### Id only\n\n## Outline\n\n## Inherited\n\n"
                      "##### Direct outline\n\nBody text level\n");
    // The space at the end of "both " has to move outside the asterisks, because Markdown doesn't
    // close emphasis after a space. A value of 0 or false switches bold off: "styled" keeps just
    // the italics of its character style, and "quiet" overrides the bold of its paragraph style.
    QTest::newRow("bold and italic runs")
        << "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and </w:t></w:r>"
           "<w:r><w:rPr><w:i/></w:rPr><w:t>italic</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
           "<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">both </w:t></w:r>"
           "<w:r><w:rPr><w:b w:val=\"0\"/><w:rStyle w:val=\"Emphasis\"/></w:rPr><w:t>styled</w:t></w:r></w:p>"
            + paragraph("Loud paragraph", "<w:pStyle w:val=\"Loud\"/>")
            + paragraph("quiet", "<w:pStyle w:val=\"Loud\"/>", "<w:b w:val=\"false\"/>")
        << headingStyles << QByteArray()
        << QByteArray("**bold** and *italic* ***both*** *styled*\n\n**Loud paragraph**\n\nquiet\n");
    // Going from list 1 to list 2 ends the first list, hence the blank line before "first". Each
    // level indents by four spaces, but "orphan" sits at level 3 with no parent item before it and
    // is written without indent, since twelve spaces would make it a code block.
    QTest::newRow("list paragraphs")
        << numbered("one", 1, 0) + numbered("nested", 1, 1) + numbered("two", 1, 0) + numbered("first", 2, 0)
            + numbered("letter", 2, 1) + paragraph("After the list") + numbered("orphan", 1, 3)
        << QByteArray() << bulletAndDecimal
        << QByteArray("- one\n    - nested\n- two\n\n1. first\n    1. letter\n\nAfter the list\n\n- orphan\n");
    // The first row sets three columns. In the second, the cell spanning two columns puts its text
    // in the first and leaves the other empty, its two paragraphs are joined by a space, and its
    // pipe is escaped so that it doesn't end the cell. The short third row is filled up to three
    // columns.
    QTest::newRow("table with spans and pipes")
        << QByteArray("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Name</w:t></w:r></w:p></w:tc>"
                      "<w:tc><w:p><w:r><w:t>Value</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>"
                      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>a | b</w:t></w:r></w:p>"
                      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>second</w:t></w:r></w:p></w:tc>"
                      "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr>"
                      "<w:tr><w:tc><w:p><w:r><w:t>short</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
        << QByteArray() << QByteArray()
        << QByteArray("| Name | Value |  |\n|---|---|---|\n| a \\| b **second** |  | c |\n| short |  |  |\n");
    QTest::newRow("markdown characters are escaped")
        << paragraph("# not a heading") + paragraph("1. not a list") + paragraph("*stars* and [brackets]")
            + paragraph("- dash") + paragraph("a_b `tick` &lt;tag&gt;")
        << QByteArray() << QByteArray()
        << QByteArray("\\# not a heading\n\n1\\. not a list\n\n\\*stars\\* and \\[brackets\\]\n\n\\- dash\n\n"
                      "a\\_b \\`tick\\` \\<tag\\>\n");
    // Text of a deletion and field instructions are left out, while text inside a hyperlink is
    // kept. The empty paragraph and the one holding only spaces add nothing, not even blank lines.
    QTest::newRow("tabs, breaks, deleted and field text")
        << QByteArray("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r>"
                      "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                      "<w:r><w:instrText>PAGE</w:instrText></w:r>"
                      "<w:hyperlink><w:r><w:t xml:space=\"preserve\"> linked</w:t></w:r></w:hyperlink></w:p>"
                      "<w:p/><w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>")
        << QByteArray() << QByteArray() << QByteArray("a\tb\nc linked\n");
    QTest::newRow("content controls") << QByteArray("<w:sdt><w:sdtContent>") + paragraph("inside")
            + "</w:sdtContent></w:sdt>"
                                      << QByteArray() << QByteArray() << QByteArray("inside\n");
    // An empty document is not a refusal: docxShapes requires a result first and then finds it
    // empty.
    QTest::newRow("empty body") << QByteArray() << QByteArray() << QByteArray() << QByteArray("");
}

void TestMdfmtImportDocx::docxShapes()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, styles);
    QFETCH(QByteArray, numbering);
    QFETCH(QByteArray, markdown);
    const auto result = convertBytes(Reader::Docx, OfficeFixtures::docx(body, styles, numbering));
    QVERIFY(result);
    QCOMPARE(*result, markdown);
}

void TestMdfmtImportDocx::docxRoundTrip()
{
    // Our own DOCX output reads back as the Markdown it came from, as far as the
    // reader's features go.
    const QByteArray source = "# Title\n\nSome *soft* and **strong** words.\n\n## Section\n\n- one\n- two\n"
                              "  1. inner\n\n| A | B |\n|---|---|\n| 1 | 2 |\n";
    const uint64_t handle = mdfmt_document_create(source.constData());
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    QCOMPARE(mdfmt_document_export(handle, MDFMT_FORMAT_DOCX, &bytes, &length), MDFMT_OK);
    const QByteArray docx(reinterpret_cast<const char*>(bytes), qsizetype(length));
    // The export hands its buffer to the caller. The QByteArray above has made its own copy, so
    // the buffer can go before the import runs.
    mdfmt_free_bytes(bytes, length);
    mdfmt_document_free(handle);
    const auto markdown = convertBytes(Reader::Docx, docx);
    QVERIFY(markdown);
    // Two things differ from the source: the nested item is indented by four spaces instead of
    // two, and the cells of the header row come back in bold.
    QCOMPARE(*markdown,
             QByteArray("# Title\n\nSome *soft* and **strong** words.\n\n## Section\n\n- one\n- two\n"
                        "    1. inner\n\n| **A** | **B** |\n|---|---|\n| 1 | 2 |\n"));
}

QUILLMERE_TEST_GUILESS_MAIN(TestMdfmtImportDocx)
} // namespace tst_mdfmtimportdocx
#include "tst_mdfmtimportdocx.moc"
