/*
 * Tests the import of DOCX and XLSX packages into Markdown through the C functions of mdfmt. A
 * data slot describes packages as XML snippets or raw archives, the helpers assemble them, write
 * them to a temporary folder and pass the path to the reader, and the test slot compares the
 * returned Markdown byte for byte or requires that there is none. Null from the C function becomes
 * an empty optional, which keeps a refusal apart from a valid but empty document. Inputs that are
 * very large or very deep go through LimitedConversion instead, which runs the conversion under
 * memory and CPU caps and leaves its result in a file.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "limitedconversion.h"
#include "mdfmt.h"
#include "officefixtures.h"
#include "testregistry.h"
#include "zipbuilder.h"

#include <sys/stat.h>

#include <optional>

namespace tst_mdfmtimport {

namespace {

// Selects the C function to call and, in convertBytes, the file name of the input, so one helper
// serves both formats.
enum class Reader { Docx, Xlsx };

// Runs one reader on a path and hands back an owned copy of its Markdown. An empty optional means
// the reader returned null, while an engaged one may still hold an empty string, as the "empty
// body" row expects.
std::optional<QByteArray> convert(Reader reader, const QString& path)
{
    // Held in a named variable because constData() points into it and must stay valid through the
    // call.
    const QByteArray encoded = QFile::encodeName(path);
    char* text = reader == Reader::Docx ? mdfmt_convert_docx_to_markdown(encoded.constData())
                                        : mdfmt_convert_xlsx_to_markdown(encoded.constData());
    if (!text)
        return std::nullopt;
    // The bytes are copied up to the terminating NUL before the library's string is released;
    // using text after the free would read dead memory.
    const QByteArray copy(text);
    mdfmt_free_string(text);
    return copy;
}

// Gives in-memory bytes to a reader that accepts paths. The temporary folder goes away on return,
// which is harmless because convert() has already copied the result.
std::optional<QByteArray> convertBytes(Reader reader, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path =
        dir.filePath(reader == Reader::Docx ? QStringLiteral("input.docx") : QStringLiteral("input.xlsx"));
    QFile file(path);
    // A failed setup aborts the program. Returning an empty optional here would look like a
    // refusal and let the hostile-input tests pass without having tested anything.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closing flushes QFile's buffer, so the reader, which opens the file by its path, sees all
    // the bytes.
    file.close();
    return convert(reader, path);
}

// Reads a whole file from the fixture folder. MDFMT_FIXTURES must be a string literal, since it is
// joined to "/" at compile time. A missing file aborts the program, because an empty array would
// count as a legitimate hostile input.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Runs a program to its end and returns its standard output. Failing to start, running past two
// minutes, crashing and a non-zero exit code all give an empty array, which can't be told from a
// program that printed nothing, so callers need another sign of success.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Builds a paragraph of one run. The text and the properties go in as raw XML, so callers must
// escape them themselves, as in "&lt;tag&gt;". Empty properties leave out their element
// altogether, and xml:space keeps leading and trailing blanks.
QByteArray paragraph(const QByteArray& text, const QByteArray& properties = {}, const QByteArray& runProperties = {})
{
    return "<w:p>" + (properties.isEmpty() ? QByteArray() : "<w:pPr>" + properties + "</w:pPr>") + "<w:r>"
        + (runProperties.isEmpty() ? QByteArray() : "<w:rPr>" + runProperties + "</w:rPr>")
        + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Makes a list item by attaching numbering properties to a paragraph. The level counts from 0, and
// numId must name a w:num of the numbering part: numbered("nested", 1, 1) is a second-level item
// of list 1.
QByteArray numbered(const QByteArray& text, int numId, int level)
{
    return paragraph(text,
                     "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\""
                         + QByteArray::number(numId) + "\"/></w:numPr>");
}

// Each heading style can be recognised in one way: "berschrift1" by its name, "Heading3" by its id
// because its name says nothing, "Chapter" by its outline level, and "Section" through the style
// it is based on. "Big" has just a size of 40 half-points, which is 20 points. Renaming a style or
// its id changes which rule the rows exercise.
const QByteArray headingStyles =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"berschrift1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"Custom Name\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Chapter\"/>"
    "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Section\"><w:name w:val=\"Section\"/><w:basedOn "
    "w:val=\"Chapter\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Big\"><w:name w:val=\"Big\"/><w:rPr><w:sz "
    "w:val=\"40\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loud\"><w:name w:val=\"Loud\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:name w:val=\"Emphasis\"/><w:rPr><w:i/></w:rPr></w:style>";

// A paragraph's numId leads to a w:num, which leads to the abstract definition holding the format
// of each level. List 1 has bullets on both its levels; list 2 has decimals, then letters. Levels
// 2 and deeper are left undefined, which the "orphan" item at level 3 relies on.
const QByteArray bulletAndDecimal =
    "<w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num>";

// A package whose officeDocument relationship leads to `victim`, an entry made by
// `addVictim`; the other parts are well-formed.
QByteArray packageWith(const QByteArray& victim, const std::function<void(ZipBuilder&)>& addVictim, int padding = 0)
{
    // The relationship comes first and names the victim as the main part, so a reader that follows
    // it arrives at that entry. The victim's name is put into the XML unescaped. Padding adds
    // empty entries on top of these, so a padding of 20000 with one victim gives 20,002 entries.
    ZipBuilder zip;
    zip.add("_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/officeDocument\" Target=\""
                + victim + "\"/></Relationships>");
    addVictim(zip);
    for (int i = 0; i < padding; ++i)
        zip.add("padding/" + QByteArray::number(i), QByteArray(), false);
    return zip.build();
}

// A workbook whose one shared string, `length` characters long, fills the first `cells`
// cells of a column: a few kilobytes that ask for length times cells of Markdown.
QByteArray workbookRepeatingString(qsizetype length, int cells)
{
    // Every cell points to shared string 0, so the text is stored once however many cells show it.
    // Rows count from 1, as cell references do.
    QByteArray data;
    for (int row = 1; row <= cells; ++row) {
        const QByteArray number = QByteArray::number(row);
        data += "<row r=\"" + number + "\"><c r=\"A" + number + "\" t=\"s\"><v>0</v></c></row>";
    }
    return OfficeFixtures::xlsx({{"Sheet", data}}, {QString(length, u'x')});
}

// A document with one table: a first row of `cells` cells that each span `span` columns,
// then `rows` rows of one cell, each padded to the full width in Markdown.
QByteArray documentWithSpans(int cells, int span, int rows)
{
    // The width of the table is cells times span: 2000 cells spanning 64 make 128,000 columns. A
    // later row stores one cell but needs all those columns in Markdown, where an empty one takes
    // three bytes.
    QByteArray wide = "<w:tr>";
    for (int i = 0; i < cells; ++i)
        wide += "<w:tc><w:tcPr><w:gridSpan w:val=\"" + QByteArray::number(span)
            + "\"/></w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
    wide += "</w:tr>";
    const QByteArray narrow = "<w:tr><w:tc><w:p><w:r><w:t>r</w:t></w:r></w:p></w:tc></w:tr>";
    return OfficeFixtures::docx("<w:tbl>" + wide + narrow.repeated(rows) + "</w:tbl>");
}

// `open` repeated `depth` times, then `inner`, then `close` as often.
QByteArray nested(const QByteArray& open, int depth, const QByteArray& inner, const QByteArray& close)
{
    // The closing tags are repeated as a block, so for a group such as "<w:tbl><w:tr><w:tc>" the
    // caller must pass them already in reverse order.
    return open.repeated(depth) + inner + close.repeated(depth);
}

// Stores the input where the caller's folder keeps it alive, unlike convertBytes, because
// LimitedConversion needs the path while it runs and the output goes beside it. Failure to write
// aborts the program.
QString writeInput(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Puts a chain of nested entities in front of a root element. The root must use &lol9; somewhere,
// or nothing asks for the expansion.
QByteArray billionLaughs(const QByteArray& root)
{
    QByteArray dtd = "<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    // Each entity holds ten references to the one before. With lol0 being 3 characters, lol1
    // expands to 30, lol2 to 300, and lol9 to 3 times 10^9, about 3 GB from a DTD of under a
    // kilobyte.
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    // The XML declaration has to be the very first bytes of a document and the DTD has to precede
    // the root element, so this order can't change.
    return "<?xml version=\"1.0\"?>\n" + dtd + root;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for every row added.
// The column names are matched at run time with the variable names in QFETCH, and the types must
// agree as well, so renaming a column means changing both places.
class TestMdfmtImport : public QObject {
    Q_OBJECT
private slots:
    void docxFromPandoc_data();
    void docxFromPandoc();
    void docxShapes_data();
    void docxShapes();
    // Has no _data partner and so runs once.
    void docxRoundTrip();
    void xlsxSheets_data();
    void xlsxSheets();
    void xlsxNumbers_data();
    void xlsxNumbers();
    void xlsxFormats_data();
    void xlsxFormats();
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

void TestMdfmtImport::docxFromPandoc_data()
{
    QTest::addColumn<bool>("generate");
    QTest::newRow("committed fixture") << false;
    QTest::newRow("made by pandoc now") << true;
}

// Both rows must give the same Markdown. The committed file keeps the test usable without pandoc,
// and the generated one shows whether the installed pandoc still writes something the reader
// understands.
void TestMdfmtImport::docxFromPandoc()
{
    QFETCH(bool, generate);
    QTemporaryDir dir;
    QString path = QStringLiteral(MDFMT_FIXTURES "/import.docx");
    if (generate) {
        // Without pandoc this row is reported as skipped and the committed fixture is still
        // tested.
        if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
            QSKIP("pandoc is not installed");
        path = dir.filePath(QStringLiteral("import.docx"));
        // The result of run() is not looked at. The folder is new, so the existence of the output
        // file shows that pandoc wrote it.
        run(QStringLiteral("pandoc"),
            {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"), QStringLiteral("docx"),
             QStringLiteral("-o"), path, QStringLiteral(MDFMT_FIXTURES "/import.md")});
        QVERIFY(QFile::exists(path));
    }
    const auto markdown = convert(Reader::Docx, path);
    QVERIFY(markdown);
    // The literal is broken after \x9F because a hex escape takes all the hex digits that follow,
    // and the "e" of the word would become part of it. Both ordered items read "1.", the number
    // the reader writes for each.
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

// Each row gives the body, the styles part, the numbering part and the expected Markdown. An empty
// styles or numbering column means the row doesn't depend on that part.
void TestMdfmtImport::docxShapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QByteArray>("numbering");
    QTest::addColumn<QByteArray>("markdown");

    // w:sz counts half-points, so 36 is exactly 18 points and 35 falls just short. The first run
    // decides for the whole paragraph: "Mixed" at 48 makes a heading that includes the smaller
    // run, while a large second run makes none. Size leads to level 2 whether it is 36 or 48.
    QTest::newRow("first run of 18 points or more makes a heading")
        << paragraph("Big Title", {}, "<w:sz w:val=\"36\"/>") + paragraph("Almost", {}, "<w:sz w:val=\"35\"/>")
            + "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>Mixed </w:t></w:r>"
              "<w:r><w:t>sizes</w:t></w:r></w:p>"
            + "<w:p><w:r><w:t xml:space=\"preserve\">Small </w:t></w:r>"
              "<w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>then big</w:t></w:r></w:p>"
        << QByteArray() << QByteArray() << QByteArray("## Big Title\n\nAlmost\n\n## Mixed sizes\n\nSmall then big\n");
    // The run has no size of its own. It takes 40 from the "Big" style, while the other paragraph
    // stays at the default of 22, which is 11 points.
    QTest::newRow("size from the paragraph style")
        << paragraph("Styled big", "<w:pStyle w:val=\"Big\"/>") + paragraph("Normal text") << headingStyles
        << QByteArray() << QByteArray("## Styled big\n\nNormal text\n");
    // Outline levels count from 0 and Markdown headings from 1, so outline 1 becomes "##" and
    // outline 4 becomes "#####". Level 9 stands for body text and must not turn into a heading.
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
    // The blank at the end of "both " has to move outside the marks, because closing asterisks
    // after a space don't end emphasis in Markdown. Both "0" and "false" switch bold off, and a
    // run's own setting beats its paragraph style, so "quiet" stays plain.
    QTest::newRow("bold and italic runs")
        << "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and </w:t></w:r>"
           "<w:r><w:rPr><w:i/></w:rPr><w:t>italic</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
           "<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">both </w:t></w:r>"
           "<w:r><w:rPr><w:b w:val=\"0\"/><w:rStyle w:val=\"Emphasis\"/></w:rPr><w:t>styled</w:t></w:r></w:p>"
            + paragraph("Loud paragraph", "<w:pStyle w:val=\"Loud\"/>")
            + paragraph("quiet", "<w:pStyle w:val=\"Loud\"/>", "<w:b w:val=\"false\"/>")
        << headingStyles << QByteArray()
        << QByteArray("**bold** and *italic* ***both*** *styled*\n\n**Loud paragraph**\n\nquiet\n");
    // Depth becomes four spaces per level, and changing from list 1 to list 2 puts a blank line
    // between them. The letter format also comes out as "1.", as Markdown has no lettered lists.
    // "orphan" sits at level 3 with no parent items, so it is written at the margin; indented that
    // far it would read as code.
    QTest::newRow("list paragraphs")
        << numbered("one", 1, 0) + numbered("nested", 1, 1) + numbered("two", 1, 0) + numbered("first", 2, 0)
            + numbered("letter", 2, 1) + paragraph("After the list") + numbered("orphan", 1, 3)
        << QByteArray() << bulletAndDecimal
        << QByteArray("- one\n    - nested\n- two\n\n1. first\n    1. letter\n\nAfter the list\n\n- orphan\n");
    // A cell spanning two columns is followed by an empty one, which keeps "c" in the third
    // column. Paragraphs within a cell are joined by a space because a Markdown row can't hold a
    // line break, pipes in text are escaped, and the one-cell row is filled up to three columns.
    QTest::newRow("table with spans and pipes")
        << QByteArray("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Name</w:t></w:r></w:p></w:tc>"
                      "<w:tc><w:p><w:r><w:t>Value</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>"
                      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>a | b</w:t></w:r></w:p>"
                      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>second</w:t></w:r></w:p></w:tc>"
                      "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr>"
                      "<w:tr><w:tc><w:p><w:r><w:t>short</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
        << QByteArray() << QByteArray()
        << QByteArray("| Name | Value |  |\n|---|---|---|\n| a \\| b **second** |  | c |\n| short |  |  |\n");
    // These texts would change meaning if written as they are: at the start of a line "#", "1."
    // and "-" open a block, and the others are inline marks. The entities are decoded first, so
    // the escaping sees "<" and ">".
    QTest::newRow("markdown characters are escaped")
        << paragraph("# not a heading") + paragraph("1. not a list") + paragraph("*stars* and [brackets]")
            + paragraph("- dash") + paragraph("a_b `tick` &lt;tag&gt;")
        << QByteArray() << QByteArray()
        << QByteArray("\\# not a heading\n\n1\\. not a list\n\n\\*stars\\* and \\[brackets\\]\n\n\\- dash\n\n"
                      "a\\_b \\`tick\\` \\<tag\\>\n");
    // A tab and a line break inside a run are kept as characters. Deleted text and field
    // instructions are not part of what a reader of the document sees, so they disappear, as do
    // paragraphs that are empty or hold just blanks. Link text stays without a link.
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
    // An empty document is a success with an empty string, not a refusal.
    QTest::newRow("empty body") << QByteArray() << QByteArray() << QByteArray() << QByteArray("");
}

// Builds the package from the row and compares the complete output, so stray blank lines fail too.
// QVERIFY leaves the slot on failure, which protects the dereference after it.
void TestMdfmtImport::docxShapes()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, styles);
    QFETCH(QByteArray, numbering);
    QFETCH(QByteArray, markdown);
    const auto result = convertBytes(Reader::Docx, OfficeFixtures::docx(body, styles, numbering));
    QVERIFY(result);
    QCOMPARE(*result, markdown);
}

// Two differences from the source are expected: the nested item comes back indented by four spaces
// instead of two, and the header cells of the table come back bold.
void TestMdfmtImport::docxRoundTrip()
{
    // Our own DOCX output reads back as the Markdown it came from, as far as the
    // reader's features go.
    const QByteArray source = "# Title\n\nSome *soft* and **strong** words.\n\n## Section\n\n- one\n- two\n"
                              "  1. inner\n\n| A | B |\n|---|---|\n| 1 | 2 |\n";
    const uint64_t handle = mdfmt_document_create(source.constData());
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    QCOMPARE(mdfmt_document_export(handle, MDFMT_FORMAT_DOCX, &bytes, &length), MDFMT_OK);
    // The copy is taken by length, not up to a NUL, because a ZIP archive contains zero bytes. It
    // must happen before the buffer is freed on the next line.
    const QByteArray docx(reinterpret_cast<const char*>(bytes), qsizetype(length));
    mdfmt_free_bytes(bytes, length);
    mdfmt_document_free(handle);
    const auto markdown = convertBytes(Reader::Docx, docx);
    QVERIFY(markdown);
    QCOMPARE(*markdown,
             QByteArray("# Title\n\nSome *soft* and **strong** words.\n\n## Section\n\n- one\n- two\n"
                        "    1. inner\n\n| **A** | **B** |\n|---|---|\n| 1 | 2 |\n"));
}

void TestMdfmtImport::xlsxSheets_data()
{
    QTest::addColumn<QList<OfficeFixtures::Sheet>>("sheets");
    QTest::addColumn<QByteArray>("markdown");

    // The numbers in t="s" cells are positions in the string list of xlsxSheets(): 0 is "Region",
    // 3 is "North". Row 4 is missing on purpose and must appear as an empty row. B5 has a style
    // but no value and gives an empty cell.
    const QByteArray sales = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
                             "t=\"s\"><v>2</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>42</v></c><c "
                             "r=\"C2\"><v>0.30000000000000004</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>S\xC3\xBC"
                             "d | West</t></is></c>"
                             "<c r=\"B3\" t=\"n\"><v>-1.5E-3</v></c><c r=\"C3\" t=\"b\"><v>1</v></c></row>"
                             "<row r=\"5\"><c r=\"A5\" t=\"str\"><f>A1&amp;\"x\"</f><v>formula text</v></c>"
                             "<c r=\"B5\" s=\"3\"/><c r=\"C5\" t=\"e\"><v>#DIV/0!</v></c></row>";
    // The data starts at B2, with C2 and B3 at opposite corners. The expected table has no blank
    // first row or column, so the unused space above and to the left is dropped, while the gap at
    // B2 itself remains.
    const QByteArray notes = "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>4</v></c></row>"
                             "<row r=\"3\"><c r=\"B3\"><v>3.5</v></c><c r=\"C3\" t=\"b\"><v>0</v></c></row>";
    // The literal is split before the "d", which would otherwise be read as another digit of the
    // hex escape.
    const QByteArray salesTable = "| Region | Units | Price |\n|---|---|---|\n| North | 42 | 0.3 |\n"
                                  "| S\xC3\xBC"
                                  "d \\| West | -1.5E-3 | TRUE |\n|  |  |  |\n"
                                  "| formula text |  | #DIV/0! |\n";
    // Sheet names are plain text, so their asterisks are escaped like those of a paragraph.
    QTest::newRow("two sheets, each under its name")
        << QList<OfficeFixtures::Sheet>{{"Sales", sales}, {"Notes *draft*", notes}}
        << "## Sales\n\n" + salesTable + "\n## Notes \\*draft\\*\n\n|  | Note |\n|---|---|\n| 3.5 | FALSE |\n";
    QTest::newRow("one sheet, no heading") << QList<OfficeFixtures::Sheet>{{"Sales", sales}} << salesTable;
    // The heading depends on the number of sheets in the workbook, not on how many have data: the
    // empty one still gets its heading, and so does its neighbour.
    QTest::newRow("empty sheet among others")
        << QList<OfficeFixtures::Sheet>{{"Empty", ""}, {"Notes", notes}}
        << QByteArray("## Empty\n\n## Notes\n\n|  | Note |\n|---|---|\n| 3.5 | FALSE |\n");
    // Cells without an r attribute take the next position in their row. String 99 lies beyond the
    // five that exist and gives an empty cell instead of failing the import.
    QTest::newRow("cells without references")
        << QList<OfficeFixtures::Sheet>{{"Plain",
                                         "<row><c><v>1</v></c><c><v>2</v></c></row>"
                                         "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>99</v></c></row>"}}
        << QByteArray("| 1 | 2 |\n|---|---|\n| Region |  |\n");
}

void TestMdfmtImport::xlsxSheets()
{
    QFETCH(QList<OfficeFixtures::Sheet>, sheets);
    QFETCH(QByteArray, markdown);
    // The order matters, because the sheets refer to these strings by position.
    const QStringList strings{QStringLiteral("Region"), QStringLiteral("Units"), QStringLiteral("Price"),
                              QStringLiteral("North"), QStringLiteral("Note")};
    const auto result = convertBytes(Reader::Xlsx, OfficeFixtures::xlsx(sheets, strings));
    QVERIFY(result);
    QCOMPARE(*result, markdown);
}

// Numbers stay as written until they need more than 15 significant digits. 0.30000000000000004 has
// 17 and becomes 0.3, whereas 123456.789012345 has exactly 15 and is untouched.
void TestMdfmtImport::xlsxNumbers_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("integer") << QByteArray("1234") << QByteArray("1234");
    QTest::newRow("fraction as written") << QByteArray("0.125") << QByteArray("0.125");
    QTest::newRow("binary noise") << QByteArray("0.30000000000000004") << QByteArray("0.3");
    QTest::newRow("noise below") << QByteArray("1.0999999999999999") << QByteArray("1.1");
    QTest::newRow("fifteen digits kept") << QByteArray("123456.789012345") << QByteArray("123456.789012345");
    QTest::newRow("exponent as written") << QByteArray("1E-3") << QByteArray("1E-3");
    // Twenty digits are cut to 15 and written with a small "e", unlike "1E-3" above, which keeps
    // its own spelling because it isn't reformatted. Text that is no number passes through.
    QTest::newRow("long integer rounded") << QByteArray("12345678901234567890") << QByteArray("1.23456789012346e+19");
    QTest::newRow("not a number") << QByteArray("n/a") << QByteArray("n/a");
}

// The header cell fills the first row of the table, so the tested value always ends up in the
// second.
void TestMdfmtImport::xlsxNumbers()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, shown);
    const QByteArray data =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\"><v>" + written + "</v></c></row>";
    const auto result =
        convertBytes(Reader::Xlsx, OfficeFixtures::xlsx({{"Numbers", data}}, {QStringLiteral("Value")}));
    QVERIFY(result);
    QCOMPARE(*result, "| Value |\n|---|\n| " + shown + " |\n");
}

void TestMdfmtImport::xlsxFormats_data()
{
    // One workbook per case: a header cell, then one cell whose style 1 has the number
    // format given (a format code of its own, or a built-in id when the code is empty).
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QByteArray>("cell"); // the <c> element of A2
    QTest::addColumn<QByteArray>("shown");
    // Builds cell A2 with a raw value and a style index. "1" selects the format under test, since
    // xlsxFormats() puts it second in the style list.
    const auto number = [](const QByteArray& value, const QByteArray& style = "1") {
        return "<c r=\"A2\" s=\"" + style + "\"><v>" + value + "</v></c>";
    };
    const QByteArray none;

    // Dates are stored as a count of days and shown in ISO form whatever the format's own layout,
    // so built-in 14 and 15 give the same text for 44197.
    QTest::newRow("date, built-in 14") << none << 14 << false << number("44197") << QByteArray("2021-01-01");
    QTest::newRow("next day, built-in 14") << none << 14 << false << number("44198") << QByteArray("2021-01-02");
    QTest::newRow("day-month name, built-in 15") << none << 15 << false << number("44197") << QByteArray("2021-01-01");
    QTest::newRow("time, built-in 21") << none << 21 << false << number("0.632060185185185") << QByteArray("15:10:10");
    // Times also get one fixed layout: the seconds are shown although the format has none. The
    // value times 86,400 seconds is 86,399, one second before midnight.
    QTest::newRow("time without seconds, built-in 20")
        << none << 20 << false << number("0.999988425925926") << QByteArray("23:59:59");
    QTest::newRow("12-hour time, built-in 18") << none << 18 << false << number("0.75") << QByteArray("18:00:00");
    // The fraction times 86,400 is slightly under 86,399. Cutting it off would show 23:59:58, so
    // it has to be rounded.
    QTest::newRow("date and time rounded to the second, built-in 22")
        << none << 22 << false << number("41224.9999884259") << QByteArray("2012-11-11 23:59:59");
    // Day 0 isn't a calendar date, so a value below 1 shows its time alone.
    QTest::newRow("time on day 0 of a date-time format")
        << none << 22 << false << number("0.5") << QByteArray("12:00:00");
    // An elapsed format counts the days in, so 1.5 days are 36 hours.
    QTest::newRow("elapsed hours, built-in 46") << none << 46 << false << number("1.5") << QByteArray("36:00:00");
    // An ordinary time format drops the whole days: 2.25 leaves 0.25, six in the morning. Compare
    // the elapsed format above, which keeps them.
    QTest::newRow("time of day of a value past one day")
        << none << 21 << false << number("2.25") << QByteArray("06:00:00");
    QTest::newRow("East Asian date, built-in 31") << none << 31 << false << number("44197") << QByteArray("2021-01-01");

    QTest::newRow("own ISO date") << QByteArray("yyyy-mm-dd") << 164 << false << number("44197")
                                  << QByteArray("2021-01-01");
    QTest::newRow("own day-first date and time")
        << QByteArray("dd/mm/yyyy\\ hh:mm") << 164 << false << number("44197.5") << QByteArray("2021-01-01 12:00:00");
    // The locale in brackets and the text section after the semicolon must not hide that the first
    // section is a date.
    QTest::newRow("own long date with a locale")
        << QByteArray("[$-409]mmmm d, yyyy;@") << 164 << false << number("44197") << QByteArray("2021-01-01");
    // The letter m can mean month or minute, and its neighbours decide. Here it stands beside a
    // year, and 44228 is 31 days after 44197.
    QTest::newRow("own month and year: m is a month")
        << QByteArray("mm/yy") << 164 << false << number("44228") << QByteArray("2021-02-01");
    // Followed by seconds, the same letters are minutes: the value times 86,400 is 61 seconds.
    QTest::newRow("own minutes and seconds: m before s is minutes")
        << QByteArray("mm:ss") << 164 << false << number("0.000706018518518519") << QByteArray("00:01:01");
    QTest::newRow("own 12-hour time") << QByteArray("h:mm AM/PM") << 164 << false << number("0.25")
                                      << QByteArray("06:00:00");
    // Half a day is 720 elapsed minutes, but the output uses the common hours, minutes and
    // seconds.
    QTest::newRow("own elapsed minutes") << QByteArray("[mm]:ss") << 164 << false << number("0.5")
                                         << QByteArray("12:00:00");

    // With the 1904 system day 0 is a real date, 1 January 1904, so zero is valid here. The two
    // systems are 1462 days apart, and 42735 plus 1462 is 44197, the same day as in the rows
    // above.
    QTest::newRow("1904 system, day 0") << none << 14 << true << number("0") << QByteArray("1904-01-01");
    QTest::newRow("1904 system, 2021") << none << 14 << true << number("42735") << QByteArray("2021-01-01");
    QTest::newRow("1904 system, date and time") << QByteArray("yyyy-mm-dd hh:mm:ss") << 164 << true
                                                << number("39762.9999884259") << QByteArray("2012-11-11 23:59:59");
    QTest::newRow("1900 system, first day") << none << 14 << false << number("1") << QByteArray("1900-01-01");
    QTest::newRow("1900 system, day before the leap day")
        << none << 14 << false << number("59") << QByteArray("1900-02-28");
    // The 1900 system counts a 29 February that the calendar never had. Day 60 must show it, and
    // from day 61 on the dates agree with the real calendar again, so a plain date addition needs
    // a correction on one side of this point.
    QTest::newRow("1900 system, the leap day it counts")
        << none << 14 << false << number("60") << QByteArray("1900-02-29");
    QTest::newRow("1900 system, day after") << none << 14 << false << number("61") << QByteArray("1900-03-01");
    // The upper limit of valid dates; the row for 2958466 checks the day after it.
    QTest::newRow("last day there is") << none << 14 << false << number("2958465") << QByteArray("9999-12-31");

    QTest::newRow("percentage, built-in 9") << none << 9 << false << number("0.25") << QByteArray("25%");
    QTest::newRow("percentage with places, built-in 10")
        << none << 10 << false << number("0.25") << QByteArray("25.00%");
    // The value is 28.5 percent and must round up to 29. Multiplying by 100 in binary can land
    // just below the half, so rounding that product directly may give 28.
    QTest::newRow("percentage rounded as shown") << none << 9 << false << number("0.285") << QByteArray("29%");
    // One decimal place in the format gives one in the output: -12.345 becomes -12.3, and the sign
    // is kept.
    QTest::newRow("own percentage") << QByteArray("0.0%") << 164 << false << number("-0.12345") << QByteArray("-12.3%");
    QTest::newRow("own percentage in a number format")
        << QByteArray("#,##0.00%") << 164 << false << number("1.5") << QByteArray("150.00%");

    // Written out as a percentage this would take over 300 digits, nearly all of them meaningless,
    // so the stored text is kept.
    QTest::newRow("percentage past 15 digits as stored")
        << QByteArray("0.000%") << 164 << false << number("1E+300") << QByteArray("1E+300");
    // The cell's type takes priority over its style: a boolean, an error or a text in a date
    // format is not treated as a day count.
    QTest::newRow("boolean") << none << 14 << false << QByteArray("<c r=\"A2\" s=\"1\" t=\"b\"><v>1</v></c>")
                             << QByteArray("TRUE");
    QTest::newRow("error value") << none << 14 << false
                                 << QByteArray("<c r=\"A2\" s=\"1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>")
                                 << QByteArray("#DIV/0!");
    // Formulas are not evaluated. The result saved with the cell is what counts, so this row gives
    // the same answer on any day it runs.
    QTest::newRow("formula's cached date")
        << none << 14 << false << QByteArray("<c r=\"A2\" s=\"1\"><f>TODAY()</f><v>44198</v></c>")
        << QByteArray("2021-01-02");
    QTest::newRow("formula's cached text")
        << none << 14 << false << QByteArray("<c r=\"A2\" s=\"1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>")
        << QByteArray("ab");

    QTest::newRow("general number as stored") << none << 0 << false << number("44197.25") << QByteArray("44197.25");
    QTest::newRow("fixed places as stored") << none << 2 << false << number("0.125") << QByteArray("0.125");
    // The workbook defines the date format, but the cell doesn't refer to it, so the value stays a
    // plain number.
    QTest::newRow("no style") << none << 14 << false << QByteArray("<c r=\"A2\"><v>44197</v></c>")
                              << QByteArray("44197");
    // The style list has two entries, so index 7 points nowhere. The value is shown as stored and
    // the import goes on.
    QTest::newRow("unknown style") << none << 14 << false << number("44197", "7") << QByteArray("44197");
    // Letters in quotes are literal text. Taking the "d", "y" or "s" of "days" as date codes would
    // turn 12 into a date.
    QTest::newRow("quoted letters are no date")
        << QByteArray("0\" days\"") << 164 << false << number("12") << QByteArray("12");
    QTest::newRow("escaped letters are no date")
        << QByteArray("0\\d") << 164 << false << number("5") << QByteArray("5");
    // Neither the "d" in the colour name nor the exponent's "E" is a date code. The number also
    // isn't put into the exponent form the format asks for.
    QTest::newRow("colour and exponent") << QByteArray("[Red]0.00E+00") << 164 << false << number("1234")
                                         << QByteArray("1234");
    // A code declared in the file overrides the built-in meaning of its id, so 14 is no date here.
    QTest::newRow("own format in place of a built-in id")
        << QByteArray("0.00") << 14 << false << number("44197") << QByteArray("44197");
    // Values outside the range of dates are not clamped or shown as an invalid date; the stored
    // number appears instead.
    QTest::newRow("negative date as stored") << none << 14 << false << number("-1") << QByteArray("-1");
    QTest::newRow("date past the year 9999 as stored")
        << none << 14 << false << number("2958466") << QByteArray("2958466");
    // Unlike the date-time format above, this one has no time to show, and day 0 is no date, so
    // the number itself is left.
    QTest::newRow("date of day 0 as stored") << none << 14 << false << number("0.25") << QByteArray("0.25");
    QTest::newRow("text where a number belongs") << none << 14 << false << number("n/a") << QByteArray("n/a");
}

// Builds a workbook whose only varying parts are one cell, one format and the date system, so a
// wrong result points to the format handling.
void TestMdfmtImport::xlsxFormats()
{
    QFETCH(QByteArray, code);
    QFETCH(int, id);
    QFETCH(bool, date1904);
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, shown);
    OfficeFixtures::Workbook workbook;
    workbook.sheets = {
        {"Sheet1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\">" + cell + "</row>"}};
    workbook.sharedStrings = {QStringLiteral("Value")};
    const QByteArray idText = QByteArray::number(id);
    // The list has two styles: index 0 is the general format and index 1 the one under test. An
    // empty code leaves out numFmts, so the reader must know the id as a built-in. Codes are
    // escaped because they go into an attribute, where the quotes of 0" days" would otherwise end
    // it early.
    workbook.styles = (code.isEmpty() ? QByteArray()
                                      : "<numFmts count=\"1\"><numFmt numFmtId=\"" + idText + "\" formatCode=\""
                               + QString::fromUtf8(code).toHtmlEscaped().toUtf8() + "\"/></numFmts>")
        + "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"" + idText
        + "\" applyNumberFormat=\"1\"/></cellXfs>";
    if (date1904)
        workbook.properties = "<workbookPr date1904=\"1\"/>";
    const auto result = convertBytes(Reader::Xlsx, OfficeFixtures::xlsx(workbook));
    QVERIFY(result);
    QCOMPARE(*result, "| Value |\n|---|\n| " + shown + " |\n");
}

void TestMdfmtImport::packagesOfOtherWriters_data()
{
    // Local headers that differ from the central directory as other writers make them;
    // unzip and Python's zipfile read each of these.
    QTest::addColumn<ZipBuilder::LocalHeaders>("local");
    QTest::newRow(".NET growth hint in local headers only") << ZipBuilder::LocalHeaders{ZipBuilder::growthHint()};
    QTest::newRow("growth hint, local headers asking for version 4.5")
        << ZipBuilder::LocalHeaders{ZipBuilder::growthHint(), 45};
    // The ZIP format keeps the hour from bit 11 upwards and the minute from bit 5, so this
    // expression is 12:30:00.
    QTest::newRow("growth hint, another time in local headers")
        << ZipBuilder::LocalHeaders{ZipBuilder::growthHint(), 20, 12 << 11 | 30 << 5};
}

// Sends the same local headers through a document and then a workbook, so both readers have to
// accept them with their content intact.
void TestMdfmtImport::packagesOfOtherWriters()
{
    QFETCH(ZipBuilder::LocalHeaders, local);
    const auto document = convertBytes(
        Reader::Docx,
        OfficeFixtures::docxWithParts(OfficeFixtures::documentPart(paragraph("Quarterly report")), {}, {}, local));
    QVERIFY(document);
    QCOMPARE(*document, QByteArray("Quarterly report\n"));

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

// Every row goes to both readers and neither may return anything, not even the parts that could be
// read.
void TestMdfmtImport::hostileArchivesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A good archive from which the two cut-off rows are made, so the cut is what sets them apart
    // from a readable file.
    const QByteArray validDocx = fixture(QStringLiteral("import.docx"));
    QTest::newRow("not a zip") << QByteArray("This is plain text, not an archive.\n");
    QTest::newRow("empty file") << QByteArray();
    // A ZIP archive keeps its central directory at the end, so the first half has entries but no
    // index of them.
    QTest::newRow("truncated") << validDocx.left(validDocx.size() / 2);
    // The end record is at least 22 bytes long. Without its last 10 it is incomplete, although all
    // the entries before it are whole.
    QTest::newRow("end record cut") << validDocx.chopped(10);
    // The entry yields 104,857,600 bytes against 1024 declared, so the declared size can't serve
    // as the limit while inflating.
    QTest::newRow("declares 1 KiB, inflates to 100 MiB") << packageWith(
        "word/document.xml", [](ZipBuilder& zip) { zip.addZeros("word/document.xml", 100ull << 20, 1024); });
    // This is 16 below 2^32, just under the all-ones value that marks a zip64 size, so it counts
    // as an ordinary 32-bit size.
    QTest::newRow("declares 4 GiB") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.addWithDeclaredSize("word/document.xml", "<w:document/>", 0xFFFFFFF0u);
    });
    // Five media parts of 60 MiB each add up to 300 MiB. The document itself is small and
    // well-formed, so the sum of the declared sizes has to be checked, not just the part being
    // read.
    QTest::newRow("declares 300 MiB in all") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        for (int i = 0; i < 5; ++i)
            zip.addWithDeclaredSize("word/media/part" + QByteArray::number(i), "x", 60u << 20);
    });
    // The opposite mismatch: 13 bytes of content against 4096 declared.
    QTest::newRow("declares more than it holds") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.addWithDeclaredSize("word/document.xml", "<w:document/>", 4096);
    });
    QTest::newRow("20,000 entries") << packageWith(
        "word/document.xml",
        [](ZipBuilder& zip) { zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>"); },
        20000);
    // A classic end record counts entries in 16 bits, up to 65,535, so this many need the zip64
    // records.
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
    // the same part.
    QTest::newRow("names that differ only in case") << packageWith("word/document.xml", [](ZipBuilder& zip) {
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("Word/Document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
    });
    // The lambda is called on the spot, since this builder needs a setting that packageWith
    // doesn't offer. Local headers that differ from the directory are accepted in
    // packagesOfOtherWriters, and that tolerance must not extend to duplicate names.
    QTest::newRow("duplicate names behind .NET local headers") << [] {
        ZipBuilder zip;
        zip.setLocalHeaders({ZipBuilder::growthHint(), 45});
        zip.add("_rels/.rels", "<Relationships/>");
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        return zip.build();
    }();
    // An entry exists under exactly the name the relationship gives, so a plain lookup by that
    // name would succeed. The refusal has to come from the path climbing out of the package.
    QTest::newRow("main part outside the package") << packageWith("../../document.xml", [](ZipBuilder& zip) {
        zip.add("../../document.xml", "<w:document xmlns:w=\"x\"><w:body/></w:document>");
        zip.add("../../xl/workbook.xml", "<workbook/>");
    });
    QTest::newRow("zip64 end record claims 2^36 entries") << [] {
        ZipBuilder zip;
        zip.add("_rels/.rels", "<Relationships/>").add("word/document.xml", "<w:document/>");
        // The argument replaces the entry count in the end record. Reserving memory for
        // 68,719,476,736 entries on its word would exhaust the machine, while the archive holds
        // two.
        return zip.build(1ull << 36);
    }();
    // A sheet is read only after the workbook: the bomb must stop the whole import, not
    // just leave one table out.
    QTest::newRow("workbook whose sheet inflates to 100 MiB") << [] {
        ZipBuilder zip;
        // Everything up to the sheet is in order: the root relationship leads to the workbook, and
        // its rId1 leads through the workbook's own relationships to the sheet. The ids are
        // separate for each relationship file, so both can use rId1.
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

void TestMdfmtImport::hostileArchivesRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!convertBytes(Reader::Docx, bytes));
    QVERIFY(!convertBytes(Reader::Xlsx, bytes));
}

// Each row holds a package and a flag that is true for a workbook. The archives are sound, so what
// must be refused is the XML inside.
void TestMdfmtImport::hostileXmlRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("workbook");
    const QByteArray body = "<w:document xmlns:w=\"" + QByteArray(OfficeFixtures::wordNamespace)
        + "\"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>";
    QTest::newRow("billion laughs in the document") << OfficeFixtures::docxWithParts(billionLaughs(body)) << false;
    // The entity names a local file. Resolving it would copy that file's content into the
    // Markdown, so the import must give nothing at all.
    QTest::newRow("external entity") << OfficeFixtures::docxWithParts(
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
        "<w:document xmlns:w=\""
        + QByteArray(OfficeFixtures::wordNamespace)
        + "\"><w:body><w:p><w:r><w:t>&secret;</w:t></w:r></w:p></w:body></w:document>")
                                     << false;
    QTest::newRow("document type without entities")
        << OfficeFixtures::docxWithParts("<!DOCTYPE w:document SYSTEM \"http://127.0.0.1:1/d.dtd\">" + body) << false;
    // The document is readable by itself, and the styles are a secondary part. The whole import
    // still fails; it doesn't carry on without styles.
    QTest::newRow("billion laughs in the styles") << OfficeFixtures::docxWithParts(
        OfficeFixtures::documentPart(paragraph("text")),
        billionLaughs("<w:styles xmlns:w=\"" + QByteArray(OfficeFixtures::wordNamespace)
                      + "\"><w:style w:styleId=\"&lol9;\"/></w:styles>"))
                                                  << false;
    // The shared strings are supplied as a ready-made part in place of a list, and cell A1 refers
    // to the first of them.
    QTest::newRow("billion laughs in shared strings")
        << OfficeFixtures::xlsx({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}}, {},
                                billionLaughs("<sst><si><t>&lol9;</t></si></sst>"))
        << true;
    // The input ends with two elements open. A reader that returned what it had so far would
    // produce an empty success.
    QTest::newRow("malformed document") << OfficeFixtures::docxWithParts("<w:document><w:body>") << false;
}

// The flag picks the reader that suits the package, so a refusal is due to the XML and not to the
// wrong kind of file.
void TestMdfmtImport::hostileXmlRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, workbook);
    QVERIFY(!convertBytes(workbook ? Reader::Xlsx : Reader::Docx, bytes));
}

void TestMdfmtImport::outputIsBounded_data()
{
    // Small files that ask for far more Markdown than they hold. Past the budget of
    // 256 MiB the readers give nothing, having held memory in proportion to the budget
    // (the limit of 1 GiB; the bombs ask for 8 GB and 768 MB); within it, they give
    // everything.
    QTest::addColumn<LimitedConversion::Operation>("operation");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("produced"); // at least this many bytes, or -1: refused

    // 8,000,000 characters in 1000 cells are 8 GB, far beyond the budget, so nothing may be
    // produced.
    QTest::newRow("8 MB shared string in 1,000 cells")
        << LimitedConversion::Operation::XlsxImport << workbookRepeatingString(8'000'000, 1000) << qint64(-1);
    // The same string in ten cells needs 80 MB plus table marks, which fits. The pair shows that
    // the limit is on the output, not on the length of a string.
    QTest::newRow("8 MB shared string in 10 cells")
        << LimitedConversion::Operation::XlsxImport << workbookRepeatingString(8'000'000, 10) << qint64(80'000'000);
    // 128,000 columns times 2000 rows times three bytes for an empty cell is 768 MB, three times
    // the budget.
    QTest::newRow("gridSpan 64 over 2,000 cells, 2,000 rows")
        << LimitedConversion::Operation::DocxImport << documentWithSpans(2000, 64, 2000) << qint64(-1);
    // A tenth of the rows needs about 77 MB and must be written out in full.
    QTest::newRow("gridSpan 64 over 2,000 cells, 200 rows")
        << LimitedConversion::Operation::DocxImport << documentWithSpans(2000, 64, 200) << qint64(70'000'000);
    // The rich-text fallback reads cell text only; what it writes stays within the file.
    QTest::newRow("gridSpan 64 over 2,000 cells, 2,000 rows, fallback")
        << LimitedConversion::Operation::DocxFallback << documentWithSpans(2000, 64, 2000) << qint64(4000);
}

// Checks both ends of the budget: a refusal above it and complete output below it. The fallback
// row expects at least 4000 bytes, one for each of the 2000 "c" and 2000 "r" cells.
void TestMdfmtImport::outputIsBounded()
{
    QFETCH(LimitedConversion::Operation, operation);
    QFETCH(QByteArray, file);
    QFETCH(qint64, produced);
    // Guards the fixtures themselves: the point of the test is a small file with a huge result,
    // which a larger input would no longer show.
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
    // A negative size stands for an expected refusal. The outcome has to be exactly that, and its
    // description goes into the failure message so that another ending, such as running into a
    // cap, can be told apart.
    if (produced < 0) {
        QVERIFY2(outcome.refused(), qPrintable(outcome.describe()));
        return;
    }
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    const qint64 size = QFileInfo(output).size();
    // The lower bound catches output that was cut short, the upper one output beyond 256 MiB.
    QVERIFY2(size >= produced && size <= qint64(256) << 20, qPrintable(QString::number(size)));
}

void TestMdfmtImport::deepContentIsKept_data()
{
    // Nesting far deeper than a recursive walk could follow: what is inside still arrives,
    // in its place between what comes before and after.
    QTest::addColumn<LimitedConversion::Operation>("operation");
    QTest::addColumn<QByteArray>("body");

    // The test looks for this exact text in the output, so the two must change together.
    const QByteArray deep = paragraph("deep text");
    // The shapes cover the places where wrappers can occur: around blocks, around runs within a
    // paragraph, around table rows and around cells. A content control adds two elements per
    // level, so 200,000 of them are 400,000 elements deep.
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
    // Every shape is tested with the normal reader and with the fallback. addRow builds the name
    // from a format string, which newRow doesn't do.
    for (const auto& [name, body] : shapes) {
        QTest::addRow("%s", name) << LimitedConversion::Operation::DocxImport << body;
        QTest::addRow("%s, fallback", name) << LimitedConversion::Operation::DocxFallback << body;
    }
}

// Puts a paragraph on either side of the nested one, so lost content, misplaced content and a walk
// that stops at the deep part each show up as a different failure.
void TestMdfmtImport::deepContentIsKept()
{
    QFETCH(LimitedConversion::Operation, operation);
    QFETCH(QByteArray, body);
    QTemporaryDir dir;
    const QString input = writeInput(dir, QStringLiteral("input.docx"),
                                     OfficeFixtures::docx(paragraph("before") + body + paragraph("after")));
    const QString output = dir.filePath(QStringLiteral("output.md"));
    const LimitedConversion::Outcome outcome =
        LimitedConversion::run(operation, input, output, {.memoryMiB = 512, .cpuSeconds = 60});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray markdown = file.readAll();
    // The messages quote 200 bytes from the relevant end, because the output can be very long.
    QVERIFY2(markdown.startsWith("before\n\n"), markdown.left(200).constData());
    QVERIFY2(markdown.trimmed().endsWith("after"), markdown.right(200).constData());
    // A missing text gives -1 and fails the first condition. Position 0 would mean that it came
    // ahead of "before".
    const qsizetype at = markdown.indexOf("deep text");
    QVERIFY2(at > 0 && at < markdown.indexOf("after"), markdown.constData());
}

// The kinds are plain strings that unreadablePaths() turns into paths. "empty" has no branch
// there: its path is simply never set.
void TestMdfmtImport::unreadablePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fifo without writer") << QStringLiteral("fifo");
    QTest::newRow("empty path") << QStringLiteral("empty");
    QTest::newRow("null path") << QStringLiteral("null");
}

void TestMdfmtImport::unreadablePaths()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // Null needs direct calls, because convert() can't pass it on: constData() of an empty
    // QByteArray points to an empty string. The release function is called with null as well,
    // since callers may hand back whatever a failed conversion gave them.
    if (kind == QLatin1String("null")) {
        QVERIFY(!mdfmt_convert_docx_to_markdown(nullptr));
        QVERIFY(!mdfmt_convert_xlsx_to_markdown(nullptr));
        mdfmt_free_string(nullptr);
        return;
    }
    QString path;
    if (kind == QLatin1String("missing"))
        path = dir.filePath(QStringLiteral("none.docx"));
    else if (kind == QLatin1String("folder"))
        path = dir.path();
    else if (kind == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("pipe.docx"));
        // Opening a FIFO for reading waits until someone opens it for writing, and nobody does
        // here. A reader that opened the path without checking its type would hang the test
        // instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // Both readers get the same path, whatever its extension, and must return null without
    // blocking.
    QVERIFY(!convert(Reader::Docx, path));
    QVERIFY(!convert(Reader::Xlsx, path));
}

QUILLMERE_TEST_GUILESS_MAIN(TestMdfmtImport)
} // namespace tst_mdfmtimport
#include "tst_mdfmtimport.moc"
