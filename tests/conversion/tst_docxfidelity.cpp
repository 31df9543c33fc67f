/*
 * Builds Word packages from small XML fragments, converts them to Markdown and compares the
 * result. The builders nest: runs go into paragraphs, paragraphs into notes, cells or text boxes,
 * and the finished parts into a package made by OfficeFixtures. convertBytes writes such a package
 * to a temporary file, and convertFile hands its path to the C interface and copies the text it
 * gets back. Two tests compare exact Markdown. The other two need pandoc: one takes pandoc's plain
 * text as the measure of which words must appear, the other converts a file that pandoc wrote.
 */
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "mdfmt.h"
#include "officefixtures.h"
#include "testregistry.h"

#include <optional>

namespace tst_docxfidelity {

// Word documents that other programs wrote, read with every word: the main part found
// through the package's relationships, footnotes and endnotes as Markdown footnotes, and
// the text of content controls, smart tags, fields, hyperlinks, text boxes, tracked
// insertions and image descriptions.
namespace {

using Part = OfficeFixtures::RelatedPart;

// Holds a declaration for each prefix the builders use; a fragment with a prefix not declared here
// would make the part invalid XML. The string starts with a space because it is joined directly to
// the element name "<w:document".
const QByteArray namespaces = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
                              " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                              " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                              " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                              " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
                              " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
                              " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                              " xmlns:v=\"urn:schemas-microsoft-com:vml\"";

// The body is inserted as it stands, so it must be finished block markup: paragraphs, tables or
// block content controls.
QByteArray document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document" + namespaces + "><w:body>"
        + body + "</w:body></w:document>";
}

// The kind is the plural, "footnotes" or "endnotes", while note() takes the singular.
QByteArray notes(const QByteArray& kind, const QByteArray& content)
{
    // The replacement looks for the exact text of the w declaration and swaps in the whole set,
    // which contains w again, so that prefix is not declared twice. If the fixture wrote the
    // declaration in another form, nothing would be replaced and other prefixes used in a note
    // would stay undeclared.
    QByteArray part = OfficeFixtures::notesPart(kind, content);
    // The notes part declares the same prefixes as the document.
    part.replace(QByteArray(" xmlns:w=\"") + OfficeFixtures::wordNamespace + "\"", namespaces);
    return part;
}

// The preserve attribute keeps spaces at the edges, which many rows rely on: "Keep" and " added"
// must join as "Keep added". The words go in unescaped, so a "<" or "&" would have to be passed as
// an entity.
QByteArray text(const QByteArray& words)
{
    return "<w:r><w:t xml:space=\"preserve\">" + words + "</w:t></w:r>";
}

// Takes any inline markup and not just runs: the tests also pass content controls, smart tags,
// hyperlinks and tracked changes.
QByteArray paragraph(const QByteArray& runs)
{
    return "<w:p>" + runs + "</w:p>";
}

// The id must equal the one in the matching reference. Footnotes and endnotes are counted apart,
// so the foreign document can use id 1 for one of each.
QByteArray note(const QByteArray& kind, int id, const QByteArray& paragraphs)
{
    return "<w:" + kind + " w:id=\"" + QByteArray::number(id) + "\">" + paragraphs + "</w:" + kind + ">";
}

// This reference carries a character style and the endnote reference below has none, so the
// conversion meets both forms.
QByteArray footnoteReference(int id)
{
    return "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\""
        + QByteArray::number(id) + "\"/></w:r>";
}

QByteArray endnoteReference(int id)
{
    return "<w:r><w:endnoteReference w:id=\"" + QByteArray::number(id) + "\"/></w:r>";
}

// The note's own mark, which Word writes at the start of the note's text.
const QByteArray noteMark = "<w:r><w:footnoteRef/></w:r>";

// A drawing in a run: a picture with a description, or a text box with its paragraphs.
QByteArray picture(const QByteArray& description)
{
    // The description is written in two places, on the drawing and on the picture inside it, yet
    // the expected Markdown shows it once. No image data is attached; the description is all there
    // is to convert.
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/><wp:docPr id=\"1\" name=\"Picture 1\" descr=\""
        + description
        + "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
          "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image.png\" descr=\""
        + description
        + "\"/><pic:cNvPicPr/></pic:nvPicPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
          "</w:drawing></w:r>";
}

// Both branches receive the same paragraphs, so a conversion that read the two of them would
// repeat the text. The row "text box once, after its paragraph" catches that.
QByteArray textBox(const QByteArray& paragraphs)
{
    // Word writes the box twice: as a shape, and as a VML fallback for older readers.
    return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:docPr id=\"2\" "
           "name=\"Text Box 2\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:txbx>"
           "<w:txbxContent>"
        + paragraphs
        + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
          "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>"
        + paragraphs + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// An empty optional means that the conversion returned null, which keeps a failure apart from a
// document that converts to empty text.
std::optional<QByteArray> convertFile(const QString& path)
{
    // Kept in a named variable because the pointer passed to the C function points into this array
    // and has to stay valid during the call.
    const QByteArray encoded = QFile::encodeName(path);
    char* markdown = mdfmt_convert_docx_to_markdown(encoded.constData());
    if (!markdown)
        return std::nullopt;
    // The text is copied first, since the buffer is handed back to the library that allocated it
    // on the next line.
    const QByteArray copy(markdown);
    mdfmt_free_string(markdown);
    return copy;
}

// A file that cannot be written ends the whole test program through qFatal, so the callers need no
// error check and can use the returned path at once.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Comparing the count also catches a write that took just part of the bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // The file object is destroyed on return, which flushes and closes it, so a reader that opens
    // the path afterwards finds the full content.
    return path;
}

// The temporary directory is deleted when this function returns. That is late enough, because the
// conversion has finished by then and its result is a copy of its own.
std::optional<QByteArray> convertBytes(const QByteArray& docx)
{
    QTemporaryDir dir;
    return convertFile(writeFile(dir, QStringLiteral("input.docx"), docx));
}

// Returns empty output when pandoc does not start, runs longer than two minutes, crashes or exits
// with an error. Empty output can also mean success, as when "-o" sends the result to a file, so
// callers check what they need themselves.
QByteArray runPandoc(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pandoc"), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The words of a text (runs of letters and digits) with how often each occurs.
QHash<QString, int> words(const QString& text)
{
    // Punctuation and Markdown markers separate words and are not counted, and case is ignored:
    // "Text box, text" gives text 2 and box 1, and "[^1]" counts as the word 1.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, int> counts;
    for (const QRegularExpressionMatch& match : word.globalMatch(text))
        ++counts[match.captured(0).toLower()];
    return counts;
}

// The words of pandoc's plain text that the Markdown lacks (or has fewer of).
QStringList missingWords(const QByteArray& markdown, const QByteArray& plain)
{
    // The comparison goes one way: words that only the Markdown has are accepted. Counts matter,
    // so if pandoc reads "cell" twice and the Markdown has it once, 1 < 2 puts "cell" in the list.
    // A word the Markdown lacks altogether counts as 0.
    const QHash<QString, int> ours = words(QString::fromUtf8(markdown));
    QStringList missing;
    const QHash<QString, int> theirs = words(QString::fromUtf8(plain));
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        if (ours.value(it.key()) < it.value())
            missing << it.key();
    }
    // The hash has no fixed order; sorting keeps the failure message the same from run to run.
    missing.sort();
    return missing;
}

// A document as another word processor writes it: main part under a name of its own,
// footnotes and endnotes (the endnotes named by an absolute target), and text in every
// kind of container.
QByteArray foreignDocument()
{
    // The order of references decides the numbers in the Markdown: footnote 1, endnote 1 and, in
    // the table, footnote 2 become 1, 2 and 3. The deleted word "vanished" and the field
    // instructions are there to be left out.
    const QByteArray body = paragraph(text("Opening words") + footnoteReference(1) + text(" continue")
                                      + endnoteReference(1) + text(" here."))
        + "<w:sdt><w:sdtPr><w:alias w:val=\"Client\"/></w:sdtPr><w:sdtContent>"
        + paragraph(text("Controlled block text")) + "</w:sdtContent></w:sdt>"
        + paragraph("<w:smartTag w:element=\"place\">" + text("Tagged Lisbon ") + "</w:smartTag>"
                    + "<w:fldSimple w:instr=\" DATE \">" + text("Fielded seventh ") + "</w:fldSimple>"
                    + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                    + text("Resulting eleven") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
        + paragraph("<w:hyperlink r:id=\"rIdLink\">" + text("Linked harbour") + "</w:hyperlink>"
                    + "<w:ins w:id=\"5\" w:author=\"A\">" + text(" inserted lantern") + "</w:ins>"
                    + "<w:del w:id=\"6\" w:author=\"A\"><w:r><w:delText>vanished</w:delText></w:r></w:del>")
        + paragraph(text("Before picture ") + picture("Sunset over water") + text(" after picture."))
        + paragraph(text("Anchor paragraph") + textBox(paragraph(text("Boxed marigold")))) + "<w:tbl><w:tr><w:tc>"
        + paragraph(text("Cell quartz") + footnoteReference(2)) + "</w:tc><w:tc><w:sdt><w:sdtContent>"
        + paragraph(text("Cell control")) + "</w:sdtContent></w:sdt></w:tc>" + "</w:tr></w:tbl>";
    // The second footnote has two paragraphs, and the text of its second one lies inside a content
    // control, so notes need the same handling of containers as the body.
    const QByteArray footnotes =
        notes("footnotes",
              note("footnote", 1, paragraph(noteMark + text(" First footnote saffron.")))
                  + note("footnote", 2,
                         paragraph(noteMark + text(" Second footnote"))
                             + paragraph("<w:sdt><w:sdtContent>" + text("with controlled cobalt")
                                         + "</w:sdtContent></w:sdt>")));
    const QByteArray endnotes = notes(
        "endnotes", note("endnote", 1, paragraph("<w:r><w:endnoteRef/></w:r>" + text(" Closing endnote amber."))));
    // The target "footnotes.xml" is relative to the folder of the main part and so means
    // word/footnotes.xml, while the endnotes target starts with a slash and counts from the root
    // of the package.
    return OfficeFixtures::docxPackage("word/main-text.xml", "word/main-text.xml", document(body),
                                       {Part{"footnotes", "footnotes.xml", "word/footnotes.xml", footnotes},
                                        Part{"endnotes", "/word/endnotes.xml", "word/endnotes.xml", endnotes}});
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which Qt Test
// then runs once for each row.
class TestDocxFidelity : public QObject {
    Q_OBJECT
private slots:
    void oneCase_data();
    void oneCase();
    void foreignDocumentAsMarkdown();
    void everyWordAsPandocReadsIt_data();
    void everyWordAsPandocReadsIt();
    void pandocFootnotes();
};

// Each row holds a complete package and the exact Markdown expected from it, including the line
// break at the end.
void TestDocxFidelity::oneCase_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<QByteArray>("markdown");

    // For rows that are not about finding the main part: it lies at the usual path, and any notes
    // parts are passed as related parts.
    const auto plain = [](const QByteArray& body, const QList<Part>& related = {}) {
        return OfficeFixtures::docxPackage("word/document.xml", "word/document.xml", document(body), related);
    };

    // The main part lies outside the word folder, so it can be found just by following the
    // package's relationship.
    QTest::newRow("main part named by the package")
        << OfficeFixtures::docxPackage("content/body.xml", "content/body.xml", document(paragraph(text("Found it"))))
        << QByteArray("Found it\n");
    // The relationship's target begins with a slash but the entry in the package does not, so the
    // slash has to go before the lookup.
    QTest::newRow("main part named with an absolute target") << OfficeFixtures::docxPackage(
        "/word/document2.xml", "word/document2.xml", document(paragraph(text("Second name"))))
                                                             << QByteArray("Second name\n");
    // The target is a URI with "%20" while the entry's name has a real space; the name must be
    // decoded to find the part.
    QTest::newRow("percent-encoded main part name")
        << OfficeFixtures::docxPackage("word/my%20doc.xml", "word/my doc.xml", document(paragraph(text("Spaced"))))
        << QByteArray("Spaced\n");
    // Id 3 becomes 1, as numbers follow the order of reference and not the ids. The space that
    // follows the note's own mark is dropped: " The note." comes out as "The note."
    QTest::newRow("footnote") << plain(
        paragraph(text("Text") + footnoteReference(3) + text(" goes on.")),
        {Part{"footnotes", "footnotes.xml", "word/footnotes.xml",
              notes("footnotes", note("footnote", 3, paragraph(noteMark + text(" The note."))))}})
                              << QByteArray("Text[^1] goes on.\n\n[^1]: The note.\n");
    // This note lacks its own mark, so the text must come through without one to cut at.
    QTest::newRow("endnote") << plain(paragraph(text("Text") + endnoteReference(1)),
                                      {Part{"endnotes", "endnotes.xml", "word/endnotes.xml",
                                            notes("endnotes", note("endnote", 1, paragraph(text("At the end."))))}})
                             << QByteArray("Text[^1]\n\n[^1]: At the end.\n");
    // Footnotes and endnotes share one count. A refers to endnote 1, B to footnote 9 and C to
    // footnote 4, which gives 1, 2 and 3 although the footnotes part lists 4 before 9.
    QTest::newRow("notes numbered in order of reference")
        << plain(paragraph(text("A") + endnoteReference(1) + text(" B") + footnoteReference(9))
                     + paragraph(text("C") + footnoteReference(4)),
                 {Part{"footnotes", "footnotes.xml", "word/footnotes.xml",
                       notes("footnotes",
                             note("footnote", 4, paragraph(text("four")))
                                 + note("footnote", 9, paragraph(text("nine"))))},
                  Part{"endnotes", "endnotes.xml", "word/endnotes.xml",
                       notes("endnotes", note("endnote", 1, paragraph(text("one"))))}})
        << QByteArray("A[^1] B[^2]\n\nC[^3]\n\n[^1]: one\n\n[^2]: nine\n\n[^3]: four\n");
    // The four spaces before "Second." keep that paragraph inside the note. The asterisks are
    // plain text in Word and are escaped so that Markdown does not read them as emphasis.
    QTest::newRow("note of several paragraphs") << plain(
        paragraph(text("Text") + footnoteReference(1)),
        {Part{"footnotes", "footnotes.xml", "word/footnotes.xml",
              notes("footnotes", note("footnote", 1, paragraph(text("First *part*.")) + paragraph(text("Second."))))}})
                                                << QByteArray("Text[^1]\n\n[^1]: First \\*part\\*.\n\n    Second.\n");
    // There is no notes part here, so the reference is dropped; a "[^1]" without a definition
    // would show up as stray text.
    QTest::newRow("reference to a missing note")
        << plain(paragraph(text("Text") + footnoteReference(8))) << QByteArray("Text\n");
    // The control's text must join the runs around it with no break or extra space, as the comma
    // shows.
    QTest::newRow("content control inside a paragraph") << plain(
        paragraph(text("Dear ") + "<w:sdt><w:sdtContent>" + text("Ms Silva") + "</w:sdtContent></w:sdt>" + text(",")))
                                                        << QByteArray("Dear Ms Silva,\n");
    QTest::newRow("smart tag") << plain(paragraph("<w:smartTag w:element=\"City\">" + text("Porto") + "</w:smartTag>"))
                               << QByteArray("Porto\n");
    // The text between "begin" and "separate" is the instruction, and the text between "separate"
    // and "end" is the result that a reader of the document sees.
    QTest::newRow("field result kept, instruction left out") << plain(paragraph(
        text("Page ") + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        + "<w:r><w:instrText> PAGE </w:instrText></w:r>" + "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        + text("7") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"))
                                                             << QByteArray("Page 7\n");
    QTest::newRow("insertion kept, deletion left out")
        << plain(paragraph(text("Keep") + "<w:ins w:id=\"1\">" + text(" added") + "</w:ins><w:del w:id=\"2\">"
                           + "<w:r><w:delText> removed</w:delText></w:r></w:del>"))
        << QByteArray("Keep added\n");
    // Neither neighbour has a space at the picture, so the conversion has to add them: "See" and
    // "here." would otherwise run into the description.
    QTest::newRow("image description where the image stood")
        << plain(paragraph(text("See") + picture("A red bicycle") + text("here.")))
        << QByteArray("See A red bicycle here.\n");
    // With an empty description nothing is inserted, and the one space from "See " remains.
    QTest::newRow("image without a description")
        << plain(paragraph(text("See ") + picture("") + text("here."))) << QByteArray("See here.\n");
    // The box comes between its anchor paragraph and "Next": a paragraph cannot hold another, so
    // the box follows the whole paragraph it stands in.
    QTest::newRow("text box once, after its paragraph")
        << plain(paragraph(text("Anchor") + textBox(paragraph(text("Inside the box")))) + paragraph(text("Next")))
        << QByteArray("Anchor\n\nInside the box\n\nNext\n");
    // Here the VML shape stands alone, with no newer form beside it, so it must be read; in
    // textBox() the same markup is a fallback and must be left out.
    QTest::newRow("VML text box") << plain(paragraph(text("Old") + "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>"
                                                     + paragraph(text("Boxed the old way"))
                                                     + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"))
                                  << QByteArray("Old\n\nBoxed the old way\n");
    // A Markdown table cell holds a single line, so the box is joined to the cell's text with a
    // space instead of following as a paragraph. Its "|" is escaped because it would otherwise end
    // the cell. The single row becomes the header row.
    QTest::newRow("text box in a table cell") << plain(
        "<w:tbl><w:tr><w:tc>" + paragraph(text("Cell") + textBox(paragraph(text("a|b")))) + "</w:tc></w:tr></w:tbl>")
                                              << QByteArray("| Cell a\\|b |\n|---|\n");
}

void TestDocxFidelity::oneCase()
{
    QFETCH(QByteArray, docx);
    QFETCH(QByteArray, markdown);
    const auto result = convertBytes(docx);
    // Leaves the slot when the conversion failed, so the next line does not read an empty
    // optional.
    QVERIFY(result);
    QCOMPARE(*result, markdown);
}

void TestDocxFidelity::foreignDocumentAsMarkdown()
{
    const auto markdown = convertBytes(foreignDocument());
    QVERIFY(markdown);
    // All definitions come last, after the table, even though the third reference stands inside
    // it. The hyperlink contributes its text, and the content controls leave no trace of their
    // own.
    QCOMPARE(*markdown,
             QByteArray("Opening words[^1] continue[^2] here.\n\n"
                        "Controlled block text\n\n"
                        "Tagged Lisbon Fielded seventh Resulting eleven\n\n"
                        "Linked harbour inserted lantern\n\n"
                        "Before picture Sunset over water after picture.\n\n"
                        "Anchor paragraph\n\n"
                        "Boxed marigold\n\n"
                        "| Cell quartz[^3] | Cell control |\n|---|---|\n\n"
                        "[^1]: First footnote saffron.\n\n"
                        "[^2]: Closing endnote amber.\n\n"
                        "[^3]: Second footnote\n\n    with controlled cobalt\n"));
}

// There is no column for an expected result, because pandoc's reading of the same file supplies
// it.
void TestDocxFidelity::everyWordAsPandocReadsIt_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::newRow("foreign document") << foreignDocument();
    QTest::newRow("main part under another name") << OfficeFixtures::docxPackage(
        "word/document2.xml", "word/document2.xml", document(paragraph(text("Relationships name the part"))));
}

void TestDocxFidelity::everyWordAsPandocReadsIt()
{
    QFETCH(QByteArray, docx);
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        QSKIP("pandoc is not installed");
    QTemporaryDir dir;
    // Both readers get this one file, so a difference can come just from how they read it.
    const QString path = writeFile(dir, QStringLiteral("foreign.docx"), docx);
    const QByteArray plain =
        runPandoc({QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"), QStringLiteral("plain"), path});
    // Without this check a failed pandoc run would leave no words to look for, and the test would
    // pass without comparing anything.
    QVERIFY2(!plain.trimmed().isEmpty(), "pandoc read nothing");
    const auto markdown = convertFile(path);
    QVERIFY(markdown);
    const QStringList missing = missingWords(*markdown, plain);
    // The message gives the missing words first and then pandoc's whole text, to show where they
    // belong.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ') + u'\n' + QString::fromUtf8(plain)));
}

void TestDocxFidelity::pandocFootnotes()
{
    // pandoc writes its footnotes as Word does, with separator notes and the note's own
    // mark; they come back as the Markdown they were written in.
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        QSKIP("pandoc is not installed");
    QTemporaryDir dir;
    const QString source = writeFile(dir, QStringLiteral("notes.md"),
                                     "Claim one.[^a] Claim two.[^b]\n\n[^a]: Source one.\n\n[^b]: Source two.\n");
    const QString path = dir.filePath(QStringLiteral("notes.docx"));
    // The output is not used, since "-o" writes to the file; the check that the file exists is
    // what reveals a failed run.
    runPandoc({QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"), QStringLiteral("docx"),
               QStringLiteral("-o"), path, source});
    QVERIFY(QFile::exists(path));
    const auto markdown = convertFile(path);
    QVERIFY(markdown);
    // The labels a and b are not kept in a Word file, so they come back as the numbers 1 and 2.
    QCOMPARE(*markdown, QByteArray("Claim one.[^1] Claim two.[^2]\n\n[^1]: Source one.\n\n[^2]: Source two.\n"));
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocxFidelity)
} // namespace tst_docxfidelity
#include "tst_docxfidelity.moc"
