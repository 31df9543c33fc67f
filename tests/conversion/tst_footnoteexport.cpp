// Footnotes in the exports: "[^label]" references and their definitions as numbered
// notes in HTML (and the PDF drawn from it) and as Word footnotes in DOCX.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "mdfmt.h"
#include "officefixtures.h"
#include "testregistry.h"

namespace tst_footnoteexport {

namespace {

// Runs one export through the C interface and returns a copy of its bytes. A failed export gives
// an empty array, so tests that look for something absent must first check that there is output.
QByteArray exportMarkdown(const QByteArray& markdown, uint8_t format)
{
    const uint64_t handle = mdfmt_document_create(markdown.constData());
    // Both start out empty so that they hold defined values when they are passed to
    // mdfmt_free_bytes, which is also reached after a failed export.
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    QByteArray result;
    // The bytes are copied with their length, not up to a zero byte, because DOCX and PDF are
    // binary.
    if (mdfmt_document_export(handle, format, &bytes, &length) == MDFMT_OK && bytes)
        result = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
    mdfmt_free_bytes(bytes, length);
    mdfmt_document_free(handle);
    return result;
}

// Cuts out what lies between the body tags, so the rows need not repeat the page around it.
QByteArray htmlBody(const QByteArray& markdown)
{
    const QByteArray html = exportMarkdown(markdown, MDFMT_FORMAT_HTML);
    const qsizetype open = html.indexOf("<body>\n");
    const qsizetype close = html.lastIndexOf("</body>");
    if (open < 0 || close < open)
        return {};
    // Seven is the length of "<body>\n". For "<body>\n<p>x</p>\n</body>" open is 0 and close is
    // 16, so the 9 characters from position 7 are returned.
    return html.mid(open + 7, close - open - 7);
}

bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A program that does not start, takes over two minutes, crashes or reports an error gives the
// same empty result as one that prints nothing.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Ends the test program if the file cannot be written in full. The file is closed on return, so
// other programs can read it at once.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The plain text of pandoc's JSON inlines and blocks.
void collectText(const QJsonValue& value, QString& out)
{
    // Pandoc's nodes are objects with a type "t" and mostly a content "c", which nests arrays and
    // further nodes. Bare strings and numbers in those arrays add nothing, so a link gives its
    // text but not its address.
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            collectText(item, out);
        return;
    }
    const QJsonObject object = value.toObject();
    const QString type = object.value(QStringLiteral("t")).toString();
    // A paragraph adds a space before its content, which keeps the last word of one paragraph
    // apart from the first word of the next; the caller's simplified() removes the extra ones.
    if (type == QStringLiteral("Str"))
        out += object.value(QStringLiteral("c")).toString();
    else if (type == QStringLiteral("Space") || type == QStringLiteral("SoftBreak")
             || type == QStringLiteral("LineBreak") || type == QStringLiteral("Para"))
        out += u' ';
    // The content of "Str" is the string added above, so it is not entered again.
    if (type != QStringLiteral("Str") && object.contains(QStringLiteral("c")))
        collectText(object.value(QStringLiteral("c")), out);
}

// The notes pandoc reads in a DOCX file, in order, each as its simplified plain text.
QStringList pandocNotes(const QString& path)
{
    // If pandoc fails, the empty output parses to an empty document and the list comes back empty.
    const QJsonDocument json = QJsonDocument::fromJson(
        run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                                       QStringLiteral("json"), path}));
    QStringList notes;
    // A std::function, since the lambda has to call itself by name and a variable declared with
    // auto could not be used in its own initializer.
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
        if (value.isArray()) {
            for (const QJsonValue& item : value.toArray())
                walk(item);
            return;
        }
        if (!value.isObject())
            return;
        const QJsonObject object = value.toObject();
        // The search stops at a note and takes its whole content as one entry. Everything else is
        // searched further, as notes can lie deep inside tables, lists or emphasis.
        if (object.value(QStringLiteral("t")).toString() == QStringLiteral("Note")) {
            QString text;
            collectText(object.value(QStringLiteral("c")), text);
            notes << text.simplified();
            return;
        }
        for (const QJsonValue& child : object)
            walk(child);
    };
    // Starts at the document's blocks, which leaves its metadata out.
    walk(json.object().value(QStringLiteral("blocks")));
    return notes;
}

// The two ends of the link pair up with noteItem: the href names the id of the list item, and the
// id here is the target of the item's link back.
const QByteArray referenceOne =
    "<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup>";
const QByteArray referenceTwo =
    "<sup class=\"footnote-ref\"><a href=\"#fn-2\" id=\"fnref-2\">2</a></sup>";

// The ordered list shows its own numbers, so the items must be passed in the order of their notes.
QByteArray notesList(const QByteArray& items)
{
    return "<div class=\"footnotes\">\n<hr>\n<ol>\n" + items + "</ol>\n</div>\n";
}

// Expects HTML with at least one paragraph, because the link back goes in front of the last
// "</p>". "<p>Beta.</p>" becomes "<p>Beta. " with the arrow link and "</p>", and in a note of two
// paragraphs the arrow ends the second.
QByteArray noteItem(int number, const QByteArray& html)
{
    const QByteArray n = QByteArray::number(number);
    QByteArray body = html;
    const QByteArray back = "<a href=\"#fnref-" + n + "\" class=\"footnote-backref\">\u21A9</a>";
    body.insert(body.lastIndexOf("</p>"), " " + back);
    return "<li id=\"fn-" + n + "\">\n" + body + "</li>\n";
}

} // namespace

// The HTML rows compare exact markup. The DOCX and PDF tests look into the exported file or read
// it back with other programs, and are skipped at the point where such a program is needed but not
// installed.
class TestFootnoteExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void html_data();
    void html();
    void docxReadsBackInPandoc();
    void docxWithoutNotesHasNoNotesPart();
    void pdfHasNotesAtTheEnd();
    void wordNotesSurviveImportAndExport();
};

void TestFootnoteExport::html_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("one note") << QByteArray("A claim.[^1]\n\n[^1]: The first note.\n")
                              << "<p>A claim." + referenceOne + "</p>\n"
            + notesList(noteItem(1, "<p>The first note.</p>\n"));
    // The reference [^b] comes first, so Beta is note 1 although Alpha is defined first. [^b] also
    // finds the definition [^B], as labels ignore case.
    QTest::newRow("numbered by first reference, labels in any case")
        << QByteArray("One[^b] two[^A].\n\n[^a]: Alpha.\n[^B]: Beta.\n")
        << "<p>One" + referenceOne + " two" + referenceTwo + ".</p>\n"
            + notesList(noteItem(1, "<p>Beta.</p>\n") + noteItem(2, "<p>Alpha.</p>\n"));
    // The second reference keeps the number 1 but gets the id "fnref-1-2", because ids in a page
    // must be unique. The note has one arrow, which leads back to the first reference.
    QTest::newRow("repeated reference")
        << QByteArray("Here[^n] and there[^n].\n\n[^n]: Once.\n")
        << "<p>Here" + referenceOne
            + " and there<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1-2\">1</a></sup>.</p>\n"
            + notesList(noteItem(1, "<p>Once.</p>\n"));
    // The undefined reference uses up no number: the next one is still 1.
    QTest::newRow("undefined reference stays text")
        << QByteArray("Missing[^x] and kept[^1].\n\n[^1]: Note.\n")
        << "<p>Missing[^x] and kept" + referenceOne + ".</p>\n" + notesList(noteItem(1, "<p>Note.</p>\n"));
    // Three places where the characters are literal: a code span, a backslash escape and a fence.
    // The line inside the fence has the form of a definition but must not be taken as one.
    QTest::newRow("code, fences and escapes stay text")
        << QByteArray("`[^1]` and \\[^1] and [^1].\n\n```\n[^1]: in code\n```\n\n[^1]: Real.\n")
        << "<p><code>[^1]</code> and [^1] and " + referenceOne
            + ".</p>\n<pre><code>[^1]: in code\n</code></pre>\n" + notesList(noteItem(1, "<p>Real.</p>\n"));
    // "goes on." continues the note without indentation since no blank line comes before it. After
    // a blank line four spaces are needed, so "Second" still belongs to the note and "After."
    // returns to the body.
    QTest::newRow("continuation lines")
        << QByteArray("Text[^long].\n\n[^long]: First line\ngoes on.\n\n    Second *paragraph*.\n\nAfter.\n")
        << "<p>Text" + referenceOne + ".</p>\n<p>After.</p>\n"
            + notesList(noteItem(1, "<p>First line\ngoes on.</p>\n<p>Second <em>paragraph</em>.</p>\n"));
    // The definition stands before its reference and is still moved to the end. The carriage
    // returns must not end up in the address.
    QTest::newRow("a URL as the note, CR LF")
        << QByteArray("[^1]: https://example.com/paper\r\n\r\nText[^1].\r\n")
        << "<p>Text" + referenceOne + ".</p>\n"
            + notesList(noteItem(
                1, "<p><a href=\"https://example.com/paper\">https://example.com/paper</a></p>\n"));
    // Nothing refers to the note, so the line stays an ordinary paragraph and no list of notes is
    // written.
    QTest::newRow("definition without reference stays text")
        << QByteArray("Plain.\n\n[^lonely]: Nobody refers here.\n")
        << QByteArray("<p>Plain.</p>\n<p>[^lonely]: Nobody refers here.</p>\n");
    // The heading and the cell count as first and second reference to the same note, in the order
    // of the document.
    QTest::newRow("reference in a table cell and a heading")
        << QByteArray("# Title[^1]\n\n| a |\n|---|\n| b[^1] |\n\n[^1]: Both.\n")
        << "<h1>Title" + referenceOne + "</h1>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
               "<td>b<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1-2\">1</a></sup></td>\n</tr>\n"
               "</tbody>\n</table>\n"
            + notesList(noteItem(1, "<p>Both.</p>\n"));
    // An alt attribute is plain text and cannot hold a link. The reference there is not counted
    // either: the one after the image has the id "fnref-1" without a suffix.
    QTest::newRow("image text keeps the reference as text")
        << QByteArray("![a[^1]](p.png) b[^1]\n\n[^1]: N.\n")
        << "<p><img src=\"p.png\" alt=\"a[^1]\"> b" + referenceOne + "</p>\n"
            + notesList(noteItem(1, "<p>N.</p>\n"));
    // HTML does not allow a link inside a link, so the references stay text. In the addresses
    // their brackets and caret are percent-encoded, while the visible text keeps them.
    QTest::newRow("wikilink and autolink keep the reference as text")
        << QByteArray("[[note[^1]]] <https://e.org/[^1]> www.x.org/[^1] c[^1]\n\n[^1]: N.\n")
        << "<p>note[^1] <a href=\"https://e.org/%5B%5E1%5D\">https://e.org/[^1]</a> "
               "<a href=\"http://www.x.org/%5B%5E1%5D\">www.x.org/[^1]</a> c"
            + referenceOne + "</p>\n" + notesList(noteItem(1, "<p>N.</p>\n"));
    QTest::newRow("definition on the last line, without a line break")
        << QByteArray("A[^1]\n\n[^1]: N.") << "<p>A" + referenceOne + "</p>\n" + notesList(noteItem(1, "<p>N.</p>\n"));
    // The characters U+FDD0 and U+FDD1 come out as the replacement character U+FFFD instead of
    // being taken for a note. The literal is split before "1" because a hex escape takes in every
    // hex digit that follows it.
    QTest::newRow("marker characters of the document stay inert")
        << QByteArray("x\xEF\xB7\x90" "1\xEF\xB7\x91 y[^1]\n\n[^1]: N.\n")
        << "<p>x\xEF\xBF\xBD" "1\xEF\xBF\xBD y" + referenceOne + "</p>\n" + notesList(noteItem(1, "<p>N.</p>\n"));
}

void TestFootnoteExport::html()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, body);
    QCOMPARE(htmlBody(markdown), body);
}

void TestFootnoteExport::docxReadsBackInPandoc()
{
    // Covers a note referred to twice, a named label, a link and a second paragraph inside a note,
    // and a reference without a definition.
    const QByteArray markdown = "A claim.[^1] Another[^two], again[^1], none[^x].\n\n"
                                "[^1]: The first note.\n"
                                "[^two]: Second note with [a link](https://example.com/n).\n\n"
                                "    Its second paragraph.\n";
    const QByteArray docx = exportMarkdown(markdown, MDFMT_FORMAT_DOCX);
    const QByteArray footnotes = zipEntry(docx, "word/footnotes.xml");
    QVERIFY(footnotes.contains("w:type=\"separator\""));
    QVERIFY(footnotes.contains("w:footnoteRef"));
    // A part in the package counts only when it is also declared: its type in the content types
    // and its link from the document's relationships.
    QVERIFY(zipEntry(docx, "[Content_Types].xml").contains("/word/footnotes.xml"));
    QVERIFY(zipEntry(docx, "word/_rels/document.xml.rels").contains("footnotes.xml"));
    // The link stands inside a note, so its address belongs to the relationships of the footnotes
    // part and not to those of the document.
    QVERIFY(zipEntry(docx, "word/_rels/footnotes.xml.rels").contains("https://example.com/n"));
    if (!installed(QStringLiteral("pandoc")))
        QSKIP("pandoc is not installed");
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("notes.docx"), docx);
    // Word numbers every reference: the note referred to twice is there twice.
    QCOMPARE(pandocNotes(path), (QStringList{QStringLiteral("The first note."),
                                             QStringLiteral("Second note with a link. Its second paragraph."),
                                             QStringLiteral("The first note.")}));
    // With "--wrap=none" pandoc inserts no line breaks of its own that could split the text
    // searched for below.
    const QString text = QString::fromUtf8(run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("docx"),
                                                                         QStringLiteral("-t"), QStringLiteral("plain"),
                                                                         QStringLiteral("--wrap=none"), path}));
    QVERIFY2(text.contains(QStringLiteral("none[^x].")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("[^1]")), qPrintable(text));
}

void TestFootnoteExport::docxWithoutNotesHasNoNotesPart()
{
    // The reference and the definition have different labels, so neither finds a partner and both
    // stay text.
    const QByteArray docx = exportMarkdown("Only[^x] text.\n\n[^y]: unreferenced\n", MDFMT_FORMAT_DOCX);
    // Has to come first: a failed export would be empty and pass the checks for what must be
    // absent.
    QVERIFY(!docx.isEmpty());
    QVERIFY(zipEntry(docx, "word/footnotes.xml").isEmpty());
    QVERIFY(!zipEntry(docx, "[Content_Types].xml").contains("footnotes"));
    QVERIFY(zipEntry(docx, "word/document.xml").contains("[^y]: unreferenced"));
}

void TestFootnoteExport::pdfHasNotesAtTheEnd()
{
    if (!installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdftotext) are not installed");
    QByteArray markdown = "# Notes\n\nOpening claim quartz.[^q]\n\n";
    // The filler puts distance between the reference and the end of the body, so a note placed
    // near its reference would come before the closing line and be noticed.
    for (int i = 0; i < 80; ++i)
        markdown += "Filler paragraph " + QByteArray::number(i) + " of the body.\n\n";
    markdown += "Closing line of the body.\n\n[^q]: The note amber.\n";
    const QByteArray pdf = exportMarkdown(markdown, MDFMT_FORMAT_PDF);
    QVERIFY(pdf.startsWith("%PDF"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("notes.pdf"), pdf);
    // The "-" makes pdftotext print the text instead of writing a file.
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    // The raised number follows the full stop directly in the extracted text, which gives
    // "quartz.1".
    QVERIFY2(text.contains(QStringLiteral("Opening claim quartz.1")), qPrintable(text));
    const qsizetype note = text.indexOf(QStringLiteral("The note amber."));
    // A note that is missing has position -1 and fails here too. The message shows the last 300
    // characters, where the note should be.
    QVERIFY2(note > text.indexOf(QStringLiteral("Closing line of the body.")), qPrintable(text.right(300)));
    QVERIFY(!text.contains(QStringLiteral("[^q]")));
}

// Takes a Word file to Markdown and back to Word, and compares the notes pandoc reads in the first
// file with those in the last.
void TestFootnoteExport::wordNotesSurviveImportAndExport()
{
    if (!installed(QStringLiteral("pandoc")))
        QSKIP("pandoc is not installed");
    const auto para = [](const QByteArray& runs) { return "<w:p>" + runs + "</w:p>"; };
    const auto words = [](const QByteArray& text) {
        return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
    };
    const QByteArray footnoteMark = "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r>";
    const QByteArray endnoteMark = "<w:r><w:endnoteRef/></w:r>";
    // The references come in the order footnote 1, endnote 1, footnote 2, which is the order
    // pandocNotes must find them in.
    const QByteArray body =
        para(words("Opening words")
             + "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>"
             + words(" go on") + "<w:r><w:endnoteReference w:id=\"1\"/></w:r>" + words("."))
        + para(words("Second paragraph")
               + "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"2\"/></w:r>");
    // The second footnote has two paragraphs, so the round trip also shows whether a later
    // paragraph stays with its note.
    const QByteArray footnotes = OfficeFixtures::notesPart(
        "footnotes", "<w:footnote w:id=\"1\">" + para(footnoteMark + words(" First footnote saffron.")) + "</w:footnote>"
                         + "<w:footnote w:id=\"2\">" + para(footnoteMark + words(" Second footnote, part one."))
                         + para(words("Part two of it.")) + "</w:footnote>");
    const QByteArray endnotes = OfficeFixtures::notesPart(
        "endnotes", "<w:endnote w:id=\"1\">" + para(endnoteMark + words(" Closing endnote amber.")) + "</w:endnote>");
    const QByteArray original = OfficeFixtures::docxPackage(
        "word/document.xml", "word/document.xml", OfficeFixtures::documentPart(body),
        {OfficeFixtures::RelatedPart{"footnotes", "footnotes.xml", "word/footnotes.xml", footnotes},
         OfficeFixtures::RelatedPart{"endnotes", "endnotes.xml", "word/endnotes.xml", endnotes}});
    QTemporaryDir dir;
    const QString originalPath = writeFile(dir, QStringLiteral("original.docx"), original);
    const QStringList expected = pandocNotes(originalPath);
    // Guards the final comparison: if pandoc failed on both files, two empty lists would count as
    // equal.
    QCOMPARE(expected.size(), 3);

    const QByteArray encoded = QFile::encodeName(originalPath);
    char* imported = mdfmt_convert_docx_to_markdown(encoded.constData());
    QVERIFY(imported);
    const QByteArray markdown(imported);
    mdfmt_free_string(imported);
    const QString exportedPath =
        writeFile(dir, QStringLiteral("exported.docx"), exportMarkdown(markdown, MDFMT_FORMAT_DOCX));
    // Pandoc marks footnotes and endnotes alike as "Note", so the text and order are compared and
    // not the kind. That suits the round trip, as Markdown has one kind of note and the endnote
    // comes back as a footnote.
    QCOMPARE(pandocNotes(exportedPath), expected);
}

QUILLMERE_TEST_MAIN(TestFootnoteExport)
} // namespace tst_footnoteexport
#include "tst_footnoteexport.moc"
