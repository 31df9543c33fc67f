/*
 * Exports small Markdown texts through the C interface of mdfmt and compares what comes back with
 * the expected output. A slot ending in _data builds named rows, and Qt Test then calls the slot
 * of the same name once per row. Most checks go through htmlBody, which cuts the body out of an
 * HTML export and compares it byte for byte, line breaks included. PDF output is read back through
 * pdftotext, and DOCX output by unzipping its main part and searching the XML. Rows share no
 * state, since an export creates and frees its own document.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "mdfmt.h"
#include "testregistry.h"
#include "zipbuilder.h"

namespace tst_markdowndialect {

// The Markdown every export reads: CommonMark with GitHub's tables, strikethrough and
// autolinks, as GitHub reads them, in HTML, PDF and DOCX alike.
namespace {

// Creates a document, exports it once and hands back a copy of the bytes. An empty result stands
// for failure, so a caller that needs to tell failure from an empty export has to look at
// something else, as htmlBody does with the body tag.
QByteArray exportMarkdown(const QByteArray& markdown, uint8_t format)
{
    // The call gets a pointer and no length, so the text ends at its first NUL byte; the test rows
    // therefore hold no NUL.
    const uint64_t handle = mdfmt_document_create(markdown.constData());
    // Start values for the two output arguments, so that both are defined even if the export fails
    // before setting them.
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    QByteArray result;
    // Needs both the OK status and a buffer. This QByteArray constructor makes a deep copy, which
    // is why the library's buffer can be released right after it.
    if (mdfmt_document_export(handle, format, &bytes, &length) == MDFMT_OK && bytes)
        result = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
    mdfmt_free_bytes(bytes, length);
    mdfmt_document_free(handle);
    return result;
}

// The HTML export's body, as a Markdown renderer would give it.
QByteArray htmlBody(const QByteArray& markdown)
{
    const QByteArray html = exportMarkdown(markdown, MDFMT_FORMAT_HTML);
    // The line break belongs to the searched text, so the returned body begins with the first
    // rendered element and not with an empty line.
    const qsizetype open = html.indexOf("<body>\n");
    // The last closing tag is taken, so the same tag appearing earlier in the rendered content
    // does not cut the body short.
    const qsizetype close = html.lastIndexOf("</body>");
    // A missing opening tag gives -1, and a missing closing tag gives -1 too, which is less than
    // any valid open. The text returned in that case differs from an empty body, so a failed
    // export cannot pass for an example whose expected HTML is empty.
    if (open < 0 || close < open)
        return "(no body)";
    // 7 is the length of the opening tag with its line break. With open at 100 and close at 120,
    // the result is the 13 bytes from 107 on.
    return html.mid(open + 7, close - open - 7);
}

// Runs a program to its end and returns its standard output. Failure gives an empty result, and so
// does a program that succeeds but prints nothing, so callers check the content they expect.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    // A program that reads standard input to its end waits until the channel is closed; closing it
    // here comes after the queued input has been written.
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // The limit is in milliseconds, so two minutes. The wait also returns false when the program
    // could not be started. The exit status is tested before the exit code because the code means
    // nothing after a crash.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Looks the program up in PATH, which lets a test skip a check that depends on an optional tool
// instead of failing.
bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The table cells of a DOCX body, row by row, each cell's text runs joined.
QList<QStringList> docxTables(const QByteArray& documentXml)
{
    // Rows of several tables land in one flat list, in document order, with nothing marking where
    // one table ends.
    QList<QStringList> rows;
    // The word boundary keeps the row properties element, w:trPr, from being taken for a row. The
    // lazy match stops at the first closing tag, so the pattern suits tables that are not nested.
    static const QRegularExpression rowPattern(QStringLiteral("<w:tr\\b.*?</w:tr>"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // Same method for cells; the boundary excludes w:tcPr.
    static const QRegularExpression cellPattern(QStringLiteral("<w:tc\\b.*?</w:tc>"),
                                                QRegularExpression::DotMatchesEverythingOption);
    // Attributes have to follow a space, so w:t matches with or without xml:space while w:tab and
    // w:tbl do not.
    static const QRegularExpression textPattern(QStringLiteral("<w:t(?: [^>]*)?>([^<]*)</w:t>"));
    const QString xml = QString::fromUtf8(documentXml);
    for (const QRegularExpressionMatch& row : rowPattern.globalMatch(xml)) {
        QStringList cells;
        for (const QRegularExpressionMatch& cell : cellPattern.globalMatch(row.captured(0))) {
            QString text;
            for (const QRegularExpressionMatch& run : textPattern.globalMatch(cell.captured(0)))
                text += run.captured(1);
            // Just the ampersand is decoded: a cell stored as "A &amp; B" compares as "A & B",
            // while other entities stay as written. A cell without text still adds an empty
            // string, so the column count is kept.
            cells << text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        }
        rows << cells;
    }
    return rows;
}

// One example of the reference text. The number is its position in the file counted from 1, and
// both texts keep a line break after each line.
struct SpecExample {
    int number = 0;
    QByteArray markdown;
    QByteArray html;
};

// The examples of a CommonMark reference text (the fixture), tabs written as tabs.
QList<SpecExample> specExamples(const QString& path)
{
    QFile file(path);
    // A missing fixture stops the whole test program, since without it there would be no rows and
    // nothing to report as failed.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(path));
    // The long fence lets examples contain ordinary code fences of their own. An opening line is
    // the fence followed by " example", a closing line is the fence alone.
    const QByteArray fence(32, '`');
    QList<SpecExample> examples;
    SpecExample current;
    int state = 0; // 0 outside, 1 Markdown, 2 HTML
    // Taken by value because the line is edited below. Splitting removes the line breaks, which
    // are put back when a line is stored.
    for (QByteArray line : file.readAll().split('\n')) {
        // These three bytes are the UTF-8 form of the arrow U+2192, which the fixture prints where
        // an example contains a tab.
        line.replace("\xE2\x86\x92", "\t");
        // The state is part of each condition, so a marker counts just where it is expected. The
        // number comes from the examples already stored: the first one gets 0 + 1.
        if (state == 0 && line == fence + " example") {
            current = SpecExample{int(examples.size()) + 1, {}, {}};
            state = 1;
        } else if (state == 1 && line == ".") {
            // A lone dot separates Markdown from HTML. Once in state 2, another such line is kept
            // as HTML.
            state = 2;
        } else if (state == 1) {
            // Lines "a" and "b" are stored as "a\nb\n", so the Markdown handed to the export ends
            // with a line break.
            current.markdown += line + '\n';
        } else if (state == 2 && line == fence) {
            // An example is stored when its closing fence arrives; one that the file breaks off is
            // dropped, which the count check in commonMarkExamples_data would notice.
            examples << current;
            state = 0;
        } else if (state == 2) {
            current.html += line + '\n';
        }
    }
    return examples;
}

} // namespace

// Qt Test pairs a test with its data slot by name. Renaming one of the two leaves the test without
// rows, and its QFETCH calls then fail.
class TestMarkdownDialect : public QObject {
    Q_OBJECT
private slots:
    void gfmExtensionExamples_data();
    void gfmExtensionExamples();
    void commonMarkExamples_data();
    void commonMarkExamples();
    void tableRules_data();
    void tableRules();
    void tablesInEveryFormat_data();
    void tablesInEveryFormat();
    void footnoteDefinitionsStayText_data();
    void footnoteDefinitionsStayText();
};

void TestMarkdownDialect::gfmExtensionExamples_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("html");

    // The head of a two-column table, shared by rows 201, 202, 204 and 205. It stops before the
    // table's body so that row 205, which has no data rows, can close the table directly.
    const QByteArray fooBar = "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n";

    // Tables.
    QTest::newRow("table 198") << QByteArray("| foo | bar |\n| --- | --- |\n| baz | bim |\n")
                               << QByteArray("<table>\n<thead>\n<tr>\n<th>foo</th>\n<th>bar</th>\n</tr>\n</thead>\n"
                                             "<tbody>\n<tr>\n<td>baz</td>\n<td>bim</td>\n</tr>\n</tbody>\n</table>\n");
    // Outer pipes are optional and may differ from line to line. A colon at both ends centres the
    // column, one at the right end aligns it right, and the alignment is repeated on the body
    // cells.
    QTest::newRow("table 199") << QByteArray("| abc | defghi |\n:-: | -----------:\nbar | baz\n")
                               << QByteArray("<table>\n<thead>\n<tr>\n<th align=\"center\">abc</th>\n"
                                             "<th align=\"right\">defghi</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
                                             "<td align=\"center\">bar</td>\n<td align=\"right\">baz</td>\n</tr>\n"
                                             "</tbody>\n</table>\n");
    // The C++ source doubles the backslash; the Markdown has a backslash and a pipe. The escape is
    // resolved when the row is split into cells, before inline parsing, so the backslash
    // disappears even inside a code span.
    QTest::newRow("table 200") << QByteArray("| f\\|oo  |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |\n")
                               << QByteArray("<table>\n<thead>\n<tr>\n<th>f|oo</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
                                             "<td>b <code>|</code> az</td>\n</tr>\n<tr>\n"
                                             "<td>b <strong>|</strong> im</td>\n</tr>\n</tbody>\n</table>\n");
    // The start of another block ends a table without a blank line between them.
    QTest::newRow("table 201") << QByteArray("| abc | def |\n| --- | --- |\n| bar | baz |\n> bar\n")
                               << fooBar
            + "<tbody>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n</tbody>\n</table>\n"
              "<blockquote>\n<p>bar</p>\n</blockquote>\n";
    // A line without a pipe right after a row is still a row, and its missing second cell comes
    // out empty. The blank line ends the table, so the last "bar" is a paragraph.
    QTest::newRow("table 202") << QByteArray("| abc | def |\n| --- | --- |\n| bar | baz |\nbar\n\nbar\n")
                               << fooBar
            + "<tbody>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n<tr>\n<td>bar</td>\n<td></td>\n</tr>\n"
              "</tbody>\n</table>\n<p>bar</p>\n";
    // Two header cells against one delimiter cell make no table, and the three lines stay one
    // paragraph.
    QTest::newRow("table 203") << QByteArray("| abc | def |\n| --- |\n| bar |\n")
                               << QByteArray("<p>| abc | def |\n| --- |\n| bar |</p>\n");
    // Short rows are padded to the header's width and long rows cut to it: "boo" does not appear
    // in the result.
    QTest::newRow("table 204") << QByteArray("| abc | def |\n| --- | --- |\n| bar |\n| bar | baz | boo |\n")
                               << fooBar
            + "<tbody>\n<tr>\n<td>bar</td>\n<td></td>\n</tr>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n"
              "</tbody>\n</table>\n";
    // Without data rows there is no tbody element at all, not an empty one.
    QTest::newRow("table 205") << QByteArray("| abc | def |\n| --- | --- |\n") << fooBar + "</table>\n";

    // Strikethrough.
    QTest::newRow("strikethrough 491") << QByteArray("~~Hi~~ Hello, ~there~ world!\n")
                                       << QByteArray("<p><del>Hi</del> Hello, <del>there</del> world!</p>\n");
    // Strikethrough is inline markup, so it cannot reach across the blank line and both tilde
    // pairs remain text.
    QTest::newRow("strikethrough 492") << QByteArray("This ~~has a\n\nnew paragraph~~.\n")
                                       << QByteArray("<p>This ~~has a</p>\n<p>new paragraph~~.</p>\n");
    // One or two tildes strike text out; a run of three does not.
    QTest::newRow("strikethrough 493") << QByteArray("This will ~~~not~~~ strike.\n")
                                       << QByteArray("<p>This will ~~~not~~~ strike.</p>\n");

    // Autolinks.
    QTest::newRow("autolink 621") << QByteArray(
        "www.commonmark.org\n") << QByteArray("<p><a href=\"http://www.commonmark.org\">www.commonmark.org</a></p>\n");
    QTest::newRow("autolink 622") << QByteArray("Visit www.commonmark.org/help for more information.\n")
                                  << QByteArray("<p>Visit <a href=\"http://www.commonmark.org/help\">"
                                                "www.commonmark.org/help</a> for more information.</p>\n");
    // A full stop at the very end is sentence punctuation and stays outside the link, while the
    // one inside "a.b" belongs to the address.
    QTest::newRow("autolink 623") << QByteArray("Visit www.commonmark.org.\n\nVisit www.commonmark.org/a.b.\n")
                                  << QByteArray("<p>Visit <a href=\"http://www.commonmark.org\">www.commonmark.org</a>."
                                                "</p>\n<p>Visit <a href=\"http://www.commonmark.org/a.b\">"
                                                "www.commonmark.org/a.b</a>.</p>\n");
    // The link expected in all four paragraphs of the next row; what varies there is the text
    // around it.
    const QByteArray business = "<a href=\"http://www.google.com/search?q=Markup+(business)\">"
                                "www.google.com/search?q=Markup+(business)</a>";
    // Closing parentheses at the end of an address are compared with its opening ones. In the
    // second paragraph there is one opening and three closing, so two stay outside the link; in
    // the third, one does.
    QTest::newRow("autolink 624") << QByteArray("www.google.com/search?q=Markup+(business)\n\n"
                                                "www.google.com/search?q=Markup+(business)))\n\n"
                                                "(www.google.com/search?q=Markup+(business))\n\n"
                                                "(www.google.com/search?q=Markup+(business)\n")
                                  << "<p>" + business + "</p>\n<p>" + business + "))</p>\n<p>(" + business
            + ")</p>\n<p>(" + business + "</p>\n";
    // Parentheses are trimmed at the end of an address only. This one ends in "ok", so the
    // unbalanced pair stays inside.
    QTest::newRow("autolink 625") << QByteArray("www.google.com/search?q=(business))+ok\n")
                                  << QByteArray("<p><a href=\"http://www.google.com/search?q=(business))+ok\">"
                                                "www.google.com/search?q=(business))+ok</a></p>\n");
    // An ending shaped like an entity reference, "&hl;", is left out of the link, whereas "&hl=en"
    // is part of the query. The ampersand is escaped in both the target and the text.
    QTest::newRow("autolink 626") << QByteArray("www.google.com/search?q=commonmark&hl=en\n\n"
                                                "www.google.com/search?q=commonmark&hl;\n")
                                  << QByteArray("<p><a href=\"http://www.google.com/search?q=commonmark&amp;hl=en\">"
                                                "www.google.com/search?q=commonmark&amp;hl=en</a></p>\n"
                                                "<p><a href=\"http://www.google.com/search?q=commonmark\">"
                                                "www.google.com/search?q=commonmark</a>&amp;hl;</p>\n");
    // A less-than sign ends the address at once, and the rest is escaped as text.
    QTest::newRow("autolink 627") << QByteArray("www.commonmark.org/he<lp\n")
                                  << QByteArray("<p><a href=\"http://www.commonmark.org/he\">www.commonmark.org/he</a>"
                                                "&lt;lp</p>\n");
    QTest::newRow("autolink 628")
        << QByteArray("http://commonmark.org\n\n(Visit https://encrypted.google.com/search?q=Markup+(business))\n\n"
                      "Anonymous FTP is available at ftp://foo.bar.baz.\n")
        << QByteArray("<p><a href=\"http://commonmark.org\">http://commonmark.org</a></p>\n"
                      "<p>(Visit <a href=\"https://encrypted.google.com/search?q=Markup+(business)\">"
                      "https://encrypted.google.com/search?q=Markup+(business)</a>)</p>\n"
                      "<p>Anonymous FTP is available at <a href=\"ftp://foo.bar.baz\">ftp://foo.bar.baz</a>.</p>\n");
    QTest::newRow("autolink 629") << QByteArray("foo@bar.baz\n")
                                  << QByteArray("<p><a href=\"mailto:foo@bar.baz\">foo@bar.baz</a></p>\n");
    // A plus sign is accepted before the at sign but not in the domain after it.
    QTest::newRow("autolink 630") << QByteArray("hello@mail+xyz.example isn't valid, but hello+xyz@mail.example is.\n")
                                  << QByteArray("<p>hello@mail+xyz.example isn't valid, but "
                                                "<a href=\"mailto:hello+xyz@mail.example\">hello+xyz@mail.example</a>"
                                                " is.</p>\n");
    // A final full stop is left outside the link, but a domain ending in a hyphen or an underscore
    // makes no link at all.
    QTest::newRow("autolink 631") << QByteArray("a.b-c_d@a.b\n\na.b-c_d@a.b.\n\na.b-c_d@a.b-\n\na.b-c_d@a.b_\n")
                                  << QByteArray("<p><a href=\"mailto:a.b-c_d@a.b\">a.b-c_d@a.b</a></p>\n"
                                                "<p><a href=\"mailto:a.b-c_d@a.b\">a.b-c_d@a.b</a>.</p>\n"
                                                "<p>a.b-c_d@a.b-</p>\n<p>a.b-c_d@a.b_</p>\n");
}

void TestMarkdownDialect::gfmExtensionExamples()
{
    // QFETCH finds a column by name and type, so both have to match the addColumn calls of the
    // data slot.
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, html);
    QCOMPARE(htmlBody(markdown), html);
}

void TestMarkdownDialect::commonMarkExamples_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("html");
    // Examples the exports have always rendered otherwise: md4c's reading of tabs in
    // list items and of a few link and HTML corner cases, and the text that GitHub's
    // autolinks and tables read as links or cells where plain CommonMark does not.
    const QSet<int> differ{4,   5,   7,   9,   10,  31,  52,  78,  79,  144, 224, 226, 228, 229, 232,
                           233, 234, 240, 241, 243, 244, 247, 248, 256, 257, 258, 260, 262, 263, 264,
                           266, 268, 269, 270, 276, 277, 279, 281, 283, 284, 285, 286, 287, 288, 289,
                           290, 291, 293, 294, 295, 296, 544, 555, 586, 604, 607, 608, 611, 612, 613};
    const QList<SpecExample> examples = specExamples(QStringLiteral(MDFMT_FIXTURES "/commonmark/examples-0.29.txt"));
    // The exact count catches a fixture that is cut short or misread. It also protects the numbers
    // in differ, which are positions and would shift if one example were lost.
    QCOMPARE(examples.size(), 649);
    for (const SpecExample& example : examples) {
        if (differ.contains(example.number))
            continue;
        // The exports write HTML, not XHTML: "<br>" where the examples have "<br />".
        QByteArray html = example.html;
        // Applied to the whole expected text of a copy, so self-closing hr and img elements change
        // in the same way as br.
        html.replace(" />", ">");
        QTest::addRow("example %d", example.number) << example.markdown << html;
    }
}

void TestMarkdownDialect::commonMarkExamples()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, html);
    QCOMPARE(htmlBody(markdown), html);
}

void TestMarkdownDialect::tableRules_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("html");

    // Builds the expected HTML around cells that are already marked up. The header holds the th
    // elements, and each entry of cells holds the td elements of one row. An empty list leaves the
    // tbody out, as in row "table 205" above.
    const auto table = [](const QByteArray& header, const QList<QByteArray>& cells) {
        QByteArray html = "<table>\n<thead>\n<tr>\n" + header + "</tr>\n</thead>\n";
        if (!cells.isEmpty()) {
            html += "<tbody>\n";
            for (const QByteArray& row : cells)
                html += "<tr>\n" + row + "</tr>\n";
            html += "</tbody>\n";
        }
        return html + "</table>\n";
    };

    QTest::newRow("one hyphen per column, outer pipes")
        << QByteArray("|a|b|\n|-|-|\n|c|d|\n") << table("<th>a</th>\n<th>b</th>\n", {"<td>c</td>\n<td>d</td>\n"});
    QTest::newRow("one hyphen per column, no outer pipes")
        << QByteArray("a | b\n-|-\nc | d\n") << table("<th>a</th>\n<th>b</th>\n", {"<td>c</td>\n<td>d</td>\n"});
    // One hyphen is enough beside the colons: ":-" aligns left, "-:" right and ":-:" centres.
    QTest::newRow("alignment with one hyphen")
        << QByteArray("| a | b | c |\n|:-|-:|:-:|\n")
        << table("<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n<th align=\"center\">c</th>\n", {});
    // Once the cell is split off, its content is a wikilink with a plain pipe, and the part after
    // that pipe is what gets shown.
    QTest::newRow("escaped pipe in a wikilink")
        << QByteArray("| Note | Link |\n|-|-|\n| a | [[Note#Image\\|Image]] |\n")
        << table("<th>Note</th>\n<th>Link</th>\n", {"<td>a</td>\n<td>Image</td>\n"});
    QTest::newRow("escaped pipes in code spans, double backticks")
        << QByteArray("| Code |\n|-|\n| ``a\\|b`` and `c\\|d` |\n")
        << table("<th>Code</th>\n", {"<td><code>a|b</code> and <code>c|d</code></td>\n"});
    // Cells are split before code spans are recognised, so each cell is left with one unmatched
    // backtick, which stays text.
    QTest::newRow("a pipe inside backticks splits the cells")
        << QByteArray("| a | b |\n|-|-|\n| `x | y` |\n")
        << table("<th>a</th>\n<th>b</th>\n", {"<td>`x</td>\n<td>y`</td>\n"});
    // The same order applies to wikilinks: the unescaped pipe splits first, and neither half is a
    // link.
    QTest::newRow("a pipe inside a wikilink splits the cells")
        << QByteArray("| a | b |\n|-|-|\n| [[x | y]] |\n")
        << table("<th>a</th>\n<th>b</th>\n", {"<td>[[x</td>\n<td>y]]</td>\n"});
    QTest::newRow("escaped pipe outside any span")
        << QByteArray("| a |\n|-|\n| x \\| y |\n") << table("<th>a</th>\n", {"<td>x | y</td>\n"});
    // The Markdown has two backslashes before the pipe. The first escapes the second, so the pipe
    // is free to split the row and the cell shows one backslash.
    QTest::newRow("escaped backslash before a pipe")
        << QByteArray("| a | b |\n|-|-|\n| x \\\\| y |\n")
        << table("<th>a</th>\n<th>b</th>\n", {"<td>x \\</td>\n<td>y</td>\n"});
    // The header is the paragraph's last line; the text before it is closed as a paragraph of its
    // own.
    QTest::newRow("table after paragraph text") << QByteArray("Intro line\n| a |\n|-|\n| b |\n")
                                                << "<p>Intro line</p>\n" + table("<th>a</th>\n", {"<td>b</td>\n"});
    QTest::newRow("table in a block quote")
        << QByteArray("> | a |\n> |-|\n> | b |\n")
        << "<blockquote>\n" + table("<th>a</th>\n", {"<td>b</td>\n"}) + "</blockquote>\n";
    // The continuation lines are indented by two spaces, level with the item's text, which keeps
    // them in the item.
    QTest::newRow("table in a list item")
        << QByteArray("- | a |\n  |-|\n  | b |\n- next\n")
        << "<ul>\n<li>" + table("<th>a</th>\n", {"<td>b</td>\n"}) + "</li>\n<li>next</li>\n</ul>\n";
    QTest::newRow("header and delimiter counts differ")
        << QByteArray("| a | b |\n|---|\n| c |\n") << QByteArray("<p>| a | b |\n|---|\n| c |</p>\n");
    // The header needs no pipe: "text" counts as one cell and matches the single delimiter column.
    QTest::newRow("header without pipes") << QByteArray("text\n|:-|\n") << table("<th align=\"left\">text</th>\n", {});
    // Three header cells against two delimiter cells, so the colons and hyphens are no delimiter
    // row and remain text.
    QTest::newRow("delimiter-like line under a row of other cell count")
        << QByteArray("a | b | c\n|:---|---:|\n") << QByteArray("<p>a | b | c\n|:---|---:|</p>\n");
    QTest::newRow("fenced code is left alone")
        << QByteArray("```\n| a |\n|-|\n```\n") << QByteArray("<pre><code>| a |\n|-|\n</code></pre>\n");
    QTest::newRow("indented code is left alone")
        << QByteArray("    | a |\n    |-|\n") << QByteArray("<pre><code>| a |\n|-|\n</code></pre>\n");
    // The expected HTML has plain line feeds, so a carriage return left in a cell or a paragraph
    // would fail the comparison.
    QTest::newRow("CR LF line breaks") << QByteArray("| a |\r\n|-|\r\n| b |\r\n\r\nafter\r\n")
                                       << table("<th>a</th>\n", {"<td>b</td>\n"}) + "<p>after</p>\n";
    // The blank line ends the first table before it has a body. The centring belongs to the second
    // table alone.
    QTest::newRow("two tables") << QByteArray("| a |\n|-|\n\n| b |\n|:-:|\n| c |\n")
                                << table("<th>a</th>\n", {})
            + table("<th align=\"center\">b</th>\n", {"<td align=\"center\">c</td>\n"});
    // Pipes with nothing but spaces between them still make a row of two cells.
    QTest::newRow("empty cells") << QByteArray("| a | b |\n|-|-|\n| | |\n")
                                 << table("<th>a</th>\n<th>b</th>\n", {"<td></td>\n<td></td>\n"});
}

void TestMarkdownDialect::tableRules()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, html);
    QCOMPARE(htmlBody(markdown), html);
}

// The format travels through the table as an int and is narrowed to uint8_t again when the export
// is called.
void TestMarkdownDialect::tablesInEveryFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("HTML") << int(MDFMT_FORMAT_HTML);
    QTest::newRow("PDF") << int(MDFMT_FORMAT_PDF);
    QTest::newRow("DOCX") << int(MDFMT_FORMAT_DOCX);
}

void TestMarkdownDialect::tablesInEveryFormat()
{
    // A note as people write them: one hyphen per column, links and code with escaped
    // pipes in the cells.
    QFETCH(int, format);
    // Both cells of the first data row need their escaped pipe resolved. If it were taken as a
    // separator, the row would break into more than two cells.
    const QByteArray note = "# Gallery\n\n| Picture | Where |\n|-|-|\n| [[Note#Image\\|Image]] | `a\\|b` |\n"
                            "| plain | two |\n";
    const QByteArray bytes = exportMarkdown(note, uint8_t(format));
    QVERIFY(!bytes.isEmpty());
    switch (format) {
    case MDFMT_FORMAT_HTML:
        QVERIFY(bytes.contains("<table>"));
        QVERIFY(bytes.contains("<td>Image</td>"));
        QVERIFY(bytes.contains("<td><code>a|b</code></td>"));
        break;
    case MDFMT_FORMAT_PDF: {
        // QSKIP leaves the function for this row alone; the HTML and DOCX rows still run.
        if (!installed(QStringLiteral("pdftotext")))
            QSKIP("poppler-utils (pdftotext) is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, which has to happen before another process
        // opens the file.
        file.close();
        // The layout option keeps the cells of a row on one line, and the final hyphen sends the
        // text to standard output. If the tool fails, the text is empty and the first match below
        // reports it.
        const QString text =
            QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
        // Cells side by side, and none of the table's syntax left as text.
        QVERIFY2(QRegularExpression(QStringLiteral("Image\\s+a\\|b")).match(text).hasMatch(), qPrintable(text));
        QVERIFY2(QRegularExpression(QStringLiteral("plain\\s+two")).match(text).hasMatch(), qPrintable(text));
        // A pipe alone is not searched for, because the code cell shows one. The delimiter row
        // would leave "|-", the wikilink "[[" and the escape a backslash.
        QVERIFY2(!text.contains(u'\\') && !text.contains(QStringLiteral("|-")) && !text.contains(QStringLiteral("[[")),
                 qPrintable(text));
        break;
    }
    case MDFMT_FORMAT_DOCX: {
        const QList<QStringList> rows = docxTables(zipEntry(bytes, "word/document.xml"));
        // Compares the complete list, so an extra row, an extra cell or a delimiter row kept as
        // data fails as well.
        QCOMPARE(rows,
                 (QList<QStringList>{{QStringLiteral("Picture"), QStringLiteral("Where")},
                                     {QStringLiteral("Image"), QStringLiteral("a|b")},
                                     {QStringLiteral("plain"), QStringLiteral("two")}}));
        break;
    }
    }
}

void TestMarkdownDialect::footnoteDefinitionsStayText_data()
{
    // A definition that no reference names stays text (referred notes become notes).
    // md4c alone would read one whose text could be a link destination as a link
    // reference definition, which shows nothing.
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("one word") << QByteArray("See the source.\n\n[^src]: Ibid.\n")
                              << QByteArray("<p>See the source.</p>\n<p>[^src]: Ibid.</p>\n");
    // The definition opens the document, and its address becomes an autolink inside the text. The
    // reference in the last line has no definition, so it stays text too.
    QTest::newRow("URL, first line, CR LF")
        << QByteArray("[^1]: https://example.com/paper\r\n\r\nText[^2].\r\n")
        << QByteArray("<p>[^1]: <a href=\"https://example.com/paper\">https://example.com/paper</a></p>\n"
                      "<p>Text[^2].</p>\n");
    // The definitions sit behind a quote marker and a list marker, so they are not at the start of
    // their source lines.
    QTest::newRow("in a block quote and a list item")
        << QByteArray("> [^a]: Ibid.\n\n- [^b]: op.cit.\n")
        << QByteArray("<blockquote>\n<p>[^a]: Ibid.</p>\n</blockquote>\n<ul>\n<li>[^b]: op.cit.</li>\n</ul>\n");
    QTest::newRow("code is left alone")
        << QByteArray("```\n[^a]: x\n```\n\n    [^b]: y\n")
        << QByteArray("<pre><code>[^a]: x\n</code></pre>\n<pre><code>[^b]: y\n</code></pre>\n");
    // The counterpart: a label without the caret keeps its usual meaning, so the definition shows
    // nothing and the reference becomes a link.
    QTest::newRow("link reference definitions still define")
        << QByteArray("[a]: /url\n\n[a]\n") << QByteArray("<p><a href=\"/url\">a</a></p>\n");
}

void TestMarkdownDialect::footnoteDefinitionsStayText()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, html);
    QCOMPARE(htmlBody(markdown), html);
    // The DOCX export reads the same Markdown.
    const QByteArray document = zipEntry(exportMarkdown(markdown, MDFMT_FORMAT_DOCX), "word/document.xml");
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Removing the tags joins text that the document splits into runs, and also runs paragraphs
    // together. Hence the search for single lines below instead of a comparison of the whole text.
    const QString text = QString::fromUtf8(document).replace(tags, QString());
    // The expected HTML is reduced in the same way: the row "one word" leaves "See the source."
    // and "[^src]: Ibid.". Entities are not decoded, so the rows have to do without characters
    // that HTML escapes.
    for (const QString& line : QString::fromUtf8(html).replace(tags, QString()).split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(text.contains(line), qPrintable(text));
}

QUILLMERE_TEST_MAIN(TestMarkdownDialect)
} // namespace tst_markdowndialect
#include "tst_markdowndialect.moc"
