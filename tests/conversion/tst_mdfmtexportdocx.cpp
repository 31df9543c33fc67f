/*
 * Exports Markdown to DOCX and inspects the ZIP package that comes back. Every test goes through
 * exportMarkdown and requires MDFMT_OK before it looks at the bytes; zipEntries then gives the
 * parts by name, and the checks search their raw XML for fragments. The fragments are byte-exact,
 * so a change in attribute order or in how text is split into runs fails here even where a word
 * processor would show the same page. One test instead has pandoc turn the package back into
 * Markdown, and skips where pandoc is missing. The tests share no state and can run in any order.
 */
#include "mdfmtexportfixture.h"
#include "testregistry.h"

namespace tst_mdfmtexportdocx {

using namespace mdfmtexportfixture;

// DOCX export: the package, its content, and documents other readers open.
class TestMdfmtExportDocx : public QObject {
    Q_OBJECT
private slots:
    void docxPackage();
    // Qt Test calls the slot ending in _data first to fill a table, then runs the slot of the same
    // name once for each row.
    void docxContent_data();
    void docxContent();
    void docxOpensInPandoc();
    void docxKeepsXmlWellFormed();
};

void TestMdfmtExportDocx::docxPackage()
{
    const ExportResult docx = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    // These four bytes are the signature of a ZIP local file header, which opens a package that
    // has at least one entry.
    QVERIFY(docx.bytes.startsWith("PK\x03\x04"));
    const auto entries = zipEntries(docx.bytes);
    // The list is exact and in byte order, so a part added to the package or dropped from it fails
    // here until the list is changed with it.
    QCOMPARE(entries.keys(),
             (QList<QByteArray>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/_rels/document.xml.rels",
                                "word/document.xml", "word/numbering.xml", "word/styles.xml"}));
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // The reader also reports its end after an error, so the loop stops at malformed XML and
        // hasError tells the two cases apart. An empty part counts as an error too.
        QXmlStreamReader xml(it.value());
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(it.key() + ": " + xml.errorString()));
    }
    // The document refers to styles by id, and an id with no definition would lose its formatting
    // without any error. The id doubles as the failure message.
    const QByteArray styles = entries.value("word/styles.xml");
    for (const char* id : {"Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6", "Title",
                           "SourceCode", "VerbatimChar", "Quote", "Hyperlink"})
        QVERIFY2(styles.contains("w:styleId=\"" + QByteArray(id) + "\""), id);
    // Links leave the document through relationships. The ampersand has to be escaped in the
    // attribute, and without the External mode the target would be taken for a part inside the
    // package.
    const QByteArray rels = entries.value("word/_rels/document.xml.rels");
    QVERIFY(rels.contains("Target=\"https://example.com/quillmere?a=1&amp;b=2\" TargetMode=\"External\""));
    QVERIFY(rels.contains("Target=\"http://www.example.org\" TargetMode=\"External\""));
    const QByteArray document = entries.value("word/document.xml");
    QVERIFY(document.contains("<w:pStyle w:val=\"Heading1\"/>"));
    QVERIFY(document.contains("<w:tbl>"));
    // List levels count from zero, so level 1 is a list nested in another.
    QVERIFY(document.contains("<w:numPr><w:ilvl w:val=\"1\"/>"));
    QVERIFY(document.contains("<w:strike/>"));
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter e is one.
    QVERIFY(document.contains("Gr\xC3\xB6\xC3\x9F"
                              "e"));
    // Page sizes are in twentieths of a point: 12240 / 20 = 612 points, or 8.5 inches for US
    // Letter. The other pair is A4.
    QVERIFY(document.contains(usPaper() ? "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
                                        : "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"));
    const QByteArray numbering = entries.value("word/numbering.xml");
    QVERIFY(numbering.contains("<w:numFmt w:val=\"bullet\"/>"));
    QVERIFY(numbering.contains("<w:numFmt w:val=\"decimal\"/>"));
}

// Each row names the package part to search, the bytes it must contain and the bytes it must not;
// an empty last column forbids nothing.
void TestMdfmtExportDocx::docxContent_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("present");
    QTest::addColumn<QByteArray>("absent");
    const QByteArray document = "word/document.xml";
    QTest::newRow("html comment shows nothing") << QByteArray("Before\n\n<!-- hidden note -->\n\nAfter") << document
                                                << QByteArray(">After<") << QByteArray("hidden note");
    // The text is expected in a single run, so the dropped b tags must not split it, and the
    // decoded ampersand is escaped again for XML.
    QTest::newRow("html block shows its text")
        << QByteArray("<div align=\"center\">\n<b>Centered</b> &amp; bold\n<script>alert(1)</script>\n</div>")
        << document << QByteArray(">Centered &amp; bold<") << QByteArray("div");
    // With the script gone the block has no text, and the body must go straight to its section
    // properties without an empty paragraph.
    QTest::newRow("html block shows no script") << QByteArray("<div>\n<script>alert(1)</script>\n</div>") << document
                                                << QByteArray("<w:body><w:sectPr>") << QByteArray("alert");
    // The break gets a run of its own, while the span tags vanish without splitting "two kept".
    QTest::newRow("inline break tag")
        << QByteArray("one<br/>two <span>kept</span>") << document
        << QByteArray(">one</w:t></w:r><w:r><w:br/></w:r><w:r><w:t xml:space=\"preserve\">two kept<")
        << QByteArray("span");
    QTest::newRow("hard break") << QByteArray("one  \ntwo") << document << QByteArray("<w:br/>") << QByteArray();
    // The three bytes are U+2610, an empty ballot box, in a run of its own before the item's text.
    // The finished item is checked only for its marker not being left as text.
    QTest::newRow("task items") << QByteArray("- [ ] open\n- [x] done") << document
                                << QByteArray("\xE2\x98\x90 </w:t></w:r><w:r><w:t xml:space=\"preserve\">open")
                                << QByteArray("[x]");
    // The start number is kept in the numbering part, not in the document, so this row searches
    // there.
    QTest::newRow("ordered list keeps its start") << QByteArray("3. three\n4. four") << QByteArray("word/numbering.xml")
                                                  << QByteArray("<w:startOverride w:val=\"3\"/>") << QByteArray();
    QTest::newRow("image shows its text") << QByteArray("![A chart](http://example.com/c.png)") << document
                                          << QByteArray(">A chart<") << QByteArray("example.com");
    // A link to a fragment names its anchor directly and needs no relationship id.
    QTest::newRow("anchor link") << QByteArray("[Go](#section-2)") << document
                                 << QByteArray("<w:hyperlink w:anchor=\"section-2\">") << QByteArray("r:id=\"rId3\"");
    // The space becomes %20 and the two UTF-8 bytes of the last letter become %C3%A4.
    QTest::newRow("link target encoded") << QByteArray("[x](<http://a.example/a b\xC3\xA4>)")
                                         << QByteArray("word/_rels/document.xml.rels")
                                         << QByteArray("Target=\"http://a.example/a%20b%C3%A4\"") << QByteArray();
    QTest::newRow("wikilink shows its label")
        << QByteArray("[[target-note|Label]]") << document << QByteArray(">Label<") << QByteArray("target-note");
    // Known references become their characters, number 0 becomes the replacement character U+FFFD,
    // and an unknown name stays as text with its ampersand escaped.
    QTest::newRow("character references")
        << QByteArray("&copy; &#x1F600; &#0; &unknown;") << document
        << QByteArray("\xC2\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD &amp;unknown;") << QByteArray();
    // Two levels of quote give one paragraph indented by 1440 twentieths of a point, which is one
    // inch.
    QTest::newRow("nested quote") << QByteArray("> > deep") << document
                                  << QByteArray("<w:pStyle w:val=\"Quote\"/><w:ind w:left=\"1440\"/>") << QByteArray();
    // An empty paragraph has to stand between a closing table and the section properties.
    QTest::newRow("table ends the document")
        << QByteArray("| a |\n|---|\n| b |") << document << QByteArray("</w:tbl><w:p/><w:sectPr>") << QByteArray();
    // The paragraph ends right after its numbering properties: no run, yet the bullet remains.
    QTest::newRow("empty list item keeps its bullet")
        << QByteArray("- \n- b") << document << QByteArray("<w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>")
        << QByteArray();
}

void TestMdfmtExportDocx::docxContent()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, present);
    QFETCH(QByteArray, absent);
    const ExportResult docx = exportMarkdown(markdown, MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    // A part that is not in the package gives an empty array, so a wrong entry name fails the next
    // check instead of passing as "absent".
    const QByteArray content = zipEntries(docx.bytes).value(entry);
    QVERIFY2(content.contains(present), content.constData());
    // Every array contains the empty one, so without this guard the rows that forbid nothing would
    // fail.
    if (!absent.isEmpty())
        QVERIFY2(!content.contains(absent), content.constData());
}

void TestMdfmtExportDocx::docxOpensInPandoc()
{
    if (!installed(QStringLiteral("pandoc")))
        QSKIP("pandoc is not installed");
    const ExportResult docx = exportMarkdown(fixture(QStringLiteral("sample.md")), MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("sample.docx"), docx.bytes);
    // Without wrapping, pandoc keeps a paragraph on one line, so the sentences below can be
    // searched for whole.
    const QString markdown = QString::fromUtf8(run(QStringLiteral("pandoc"),
                                                   {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                                                    QStringLiteral("markdown"), QStringLiteral("--wrap=none"), path}));
    QVERIFY(!markdown.isEmpty());
    // Headings are compared as whole lines, because a plain search would find "## Lists" inside
    // "### Lists" and miss a wrong level.
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (const char* heading :
         {"# Quarterly Report", "## Lists", "## Table", "## Code", "### Internationale Gr\u00fc\u00dfe"})
        QVERIFY2(lines.contains(QString::fromUtf8(heading)), qPrintable(markdown));
    // The table, its header and its rows.
    QVERIFY2(markdown.contains(QRegularExpression(QStringLiteral("Region\\W+Revenue\\W+Growth"))),
             qPrintable(markdown));
    // Pandoc pads table columns with spaces, so the pattern fixes the order of the cells but not
    // the gaps between them.
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("North\\s+1200\\s+5%"))));
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("S\u00fcd\\s+980\\s+-2%"))));
    // The ampersand escaped in the relationship has to come back as a plain one.
    QVERIFY(markdown.contains(QStringLiteral("[the project page](https://example.com/quillmere?a=1&b=2)")));
    QVERIFY(markdown.contains(QStringLiteral("*emphasis*")));
    QVERIFY(markdown.contains(QStringLiteral("**strong text**")));
    QVERIFY(markdown.contains(QStringLiteral("~~struck text~~")));
    QVERIFY(markdown.contains(QStringLiteral("`inline code`")));
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("\\n-\\s+Second bullet with \\*\\*bold\\*\\*"))));
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("\\n {4}-\\s+Nested bullet"))));
    // The list must still begin at 3 after the round trip.
    QVERIFY(markdown.contains(QRegularExpression(QStringLiteral("\\n3\\.\\s+Step three"))));
    QVERIFY(markdown.contains(QStringLiteral("> A quoted paragraph that spans two lines.")));
    QVERIFY(markdown.contains(QStringLiteral("    int main() {")));
    QVERIFY(markdown.contains(QStringLiteral("\u65e5\u672c\u8a9e and Linked Note.")));
}

// Most of the control characters go in as raw bytes, but &#1; is a reference that turns into one
// only when it is decoded, so filtering the input alone would not be enough.
void TestMdfmtExportDocx::docxKeepsXmlWellFormed()
{
    // Characters XML 1.0 cannot carry, in text and in a link target.
    const ExportResult docx = exportMarkdown("Bell \x07 and form feed \x0C here [x](http://a.example/\x01)"
                                             "\n\n| a\x02 | b |\n|---|---|\n| \x1B | &#1; |\n",
                                             MDFMT_FORMAT_DOCX);
    QCOMPARE(docx.status, MDFMT_OK);
    const auto entries = zipEntries(docx.bytes);
    // The text ends up in the first part and the link target in the second, so both have to parse.
    for (const QByteArray& name : {QByteArray("word/document.xml"), QByteArray("word/_rels/document.xml.rels")}) {
        QXmlStreamReader xml(entries.value(name));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(name + ": " + xml.errorString()));
    }
    // The bell character is replaced by U+FFFD, not dropped, so the reader can see that something
    // stood there.
    QVERIFY(entries.value("word/document.xml").contains("Bell \xEF\xBF\xBD and form feed"));
}

QUILLMERE_TEST_MAIN(TestMdfmtExportDocx)
} // namespace tst_mdfmtexportdocx
#include "tst_mdfmtexportdocx.moc"
