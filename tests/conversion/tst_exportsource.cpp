/*
 * Feeds document texts with a fallback title to ExportSource::fromDocument and compares the body
 * and title it returns. Together the rows fix where the title comes from: a non-empty title
 * property in the front matter, else the first level-1 heading, else the fallback. The body must
 * come back unchanged apart from the front matter and a leading byte order mark.
 */
#include <QTest>

#include "conversion/exportsource.h"
#include "testregistry.h"

namespace tst_exportsource {

// What an export is made of: the document's text without its front matter, and the
// title the exported file carries.
class TestExportSource : public QObject {
    Q_OBJECT
private slots:
    void fromDocument_data();
    void fromDocument();
};

void TestExportSource::fromDocument_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("fallbackTitle");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");

    // The blank line after the closing "---" belongs to the body, which therefore starts with a
    // line break.
    QTest::newRow("title property") << u"---\ntitle: Field Notes\ntags: a, b\n---\n\n# Heading\n\nFirst line.\n"_qs
                                    << u"field-notes"_qs << u"\n# Heading\n\nFirst line.\n"_qs << u"Field Notes"_qs;
    QTest::newRow("title key in capitals") << u"---\nTitle: Capital\n---\nBody\n"_qs << u"file"_qs << u"Body\n"_qs
                                           << u"Capital"_qs;
    QTest::newRow("quoted title with a colon") << u"---\ntitle: \"Day 1: Arrival\"\n---\nBody\n"_qs << u"file"_qs
                                               << u"Body\n"_qs << u"Day 1: Arrival"_qs;
    // Spaces inside the quotes are trimmed as well: ' Q ' gives "Q".
    QTest::newRow("single-quoted title") << u"---\ntitle: ' Q '\n---\n"_qs << u"file"_qs << QString() << u"Q"_qs;
    // Inside single quotes YAML writes one quote as two.
    QTest::newRow("doubled single quote") << u"---\ntitle: 'Newport''s Blog'\n---\n"_qs << u"file"_qs << QString()
                                          << u"Newport's Blog"_qs;
    // The doubled backslash passes the escape on as text for the front matter to decode; the
    // expected title holds the character itself.
    QTest::newRow("escape in double quotes") << u"---\ntitle: \"Dendron \\U0001F332\"\n---\n"_qs << u"file"_qs
                                             << QString() << u"Dendron \U0001F332"_qs;
    // What follows the closing quote after "#" is a YAML comment and no part of the title.
    QTest::newRow("comment after a quoted title") << u"---\ntitle: 'Plan' # draft\n---\n"_qs << u"file"_qs
                                                  << QString() << u"Plan"_qs;
    QTest::newRow("CR LF") << u"---\r\ntitle: Crlf\r\n---\r\nBody\r\n"_qs << u"file"_qs << u"Body\r\n"_qs
                           << u"Crlf"_qs;
    QTest::newRow("byte order mark") << u"\uFEFF---\ntitle: Bom\n---\nBody\n"_qs << u"file"_qs << u"Body\n"_qs
                                     << u"Bom"_qs;
    QTest::newRow("byte order mark and CR LF, heading")
        << u"\uFEFF---\r\nkey: v\r\n---\r\n# Heading\r\n"_qs << u"file"_qs << u"# Heading\r\n"_qs << u"Heading"_qs;
    // The mark goes even when no front matter follows; left in place, it would stand before the
    // "#" on the heading's line.
    QTest::newRow("byte order mark without front matter")
        << u"\uFEFF# Heading\n\nText\n"_qs << u"file"_qs << u"# Heading\n\nText\n"_qs << u"Heading"_qs;
    // The level-2 heading comes first but is passed over, and the emphasis marks are taken out of
    // the title.
    QTest::newRow("front matter without title: first level-1 heading")
        << u"---\ntags: x\n---\nIntro\n\n## Sub *heading*\n\n# Main *title*\n"_qs << u"file"_qs
        << u"Intro\n\n## Sub *heading*\n\n# Main *title*\n"_qs << u"Main title"_qs;
    QTest::newRow("section headings only: file name")
        << u"---\ntags: x\n---\n## Add properties to a note\n\n### Types\n"_qs << u"Properties"_qs
        << u"## Add properties to a note\n\n### Types\n"_qs << u"Properties"_qs;
    // A line of dashes makes a level-2 heading and a line of "=" a level-1 heading, so this row
    // falls back while "heading only" does not.
    QTest::newRow("setext level 2 is no title")
        << u"Section\n-------\n\nText\n"_qs << u"Notes"_qs << u"Section\n-------\n\nText\n"_qs << u"Notes"_qs;
    QTest::newRow("empty title property: heading") << u"---\ntitle:\n---\n# H\n"_qs << u"file"_qs << u"# H\n"_qs
                                                    << u"H"_qs;
    QTest::newRow("heading only") << u"Intro\n\nSetext\n======\n"_qs << u"file"_qs << u"Intro\n\nSetext\n======\n"_qs
                                  << u"Setext"_qs;
    QTest::newRow("a title line in the body is no property")
        << u"# H\n\ntitle: Not a property\n"_qs << u"file"_qs << u"# H\n\ntitle: Not a property\n"_qs << u"H"_qs;
    QTest::newRow("neither: file name") << u"Just text.\n"_qs << u"Meeting 2024-05-01"_qs << u"Just text.\n"_qs
                                        << u"Meeting 2024-05-01"_qs;
    QTest::newRow("untitled document") << QString() << u"Untitled"_qs << QString() << u"Untitled"_qs;
    // With no closing "---" there is no front matter: the text stays whole and its title line is
    // not read as a property.
    QTest::newRow("unclosed block is text") << u"---\ntitle: Open\nText\n"_qs << u"file"_qs
                                            << u"---\ntitle: Open\nText\n"_qs << u"file"_qs;
    // The folded style joins the two indented lines with a space, and the unindented "desc" ends
    // the value.
    QTest::newRow("folded block scalar title")
        << u"---\nid: x\ntitle: >-\n  Getting Things Done, and Other\n  Workflow Demos\ndesc: ''\n---\nBody\n"_qs
        << u"file"_qs << u"Body\n"_qs << u"Getting Things Done, and Other Workflow Demos"_qs;
    // No placeholder is made up: an empty fallback gives an empty title.
    QTest::newRow("nothing at all") << QString() << QString() << QString() << QString();
}

void TestExportSource::fromDocument()
{
    QFETCH(QString, content);
    QFETCH(QString, fallbackTitle);
    QFETCH(QString, body);
    QFETCH(QString, title);
    const ExportSource source = ExportSource::fromDocument(content, fallbackTitle);
    QCOMPARE(source.body(), body);
    QCOMPARE(source.title(), title);
}

QUILLMERE_TEST_GUILESS_MAIN(TestExportSource)
} // namespace tst_exportsource
#include "tst_exportsource.moc"
