/*
 * Checks how Markdown, JSON and plain text are turned into style spans, how those spans become
 * character formats, and how the styling keeps up with edits. The table tests compare spans,
 * written out as short strings, with strings worked out by hand. The edit tests put a text into a
 * QTextDocument, pass its contentsChange signals to a MarkdownRestyler through noteEdit, restyle,
 * and compare the lines with a fresh styling of the whole text. They then write just the lines
 * reported as changed into the block layouts and read all blocks back, so a line missing from the
 * report shows up as stale formats. The order matters: the edits are noted before the restyle that
 * takes them in, and the changed lines are applied before the next edit.
 */
#include <QLoggingCategory>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <random>

#include "editor/markdownrestyler.h"
#include "editor/markdownstyler.h"
#include "foundation/hexcolor.h"
#include "settings/editortemplate.h"
#include "stylespantext.h"
#include "testregistry.h"

namespace tst_markdownstyler {

using namespace Qt::StringLiterals;

namespace {

// One edit of a QTextDocument: remove `removed` units at `position`, then insert.
struct Edit {
    // Counted in UTF-16 units in the document as it stands when this edit is made, so in a list of
    // edits a position includes the shifts caused by the edits before it.
    int position;
    // May be 0 for a pure insertion. The position plus this count must not pass the end of the
    // text, since the cursor selects exactly that range.
    int removed;
    QString inserted;
};

// Gives the styler a text whose offsets equal the document's cursor positions: one block separator
// is exchanged for one line feed, so nothing shifts.
QString lineFeedText(const QTextDocument& document)
{
    // toPlainText would also turn U+2028 into a line feed. The raw text keeps it, so a line
    // separator inside a block stays inside its line and the line numbers go on matching the block
    // numbers.
    QString text = document.toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return text;
}

// The spans a block shows, read back from its layout (the role is kept in a user
// property of each range's format).
StyleSpans appliedSpans(const QTextBlock& block)
{
    // The ranges are taken in the order they were set, which is the order of the styler's spans. A
    // later span overlays an earlier one, so a changed order must count as a difference.
    StyleSpans spans;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        spans.append(StyleSpan{range.start, range.length,
                               static_cast<StyleRole>(range.format.intProperty(QTextFormat::UserProperty))});
    return spans;
}

// Writes the restyler's report into the document and leaves the other blocks as they were. Setting
// all lines here would hide a line that the restyler forgot to report. A failing QVERIFY returns
// from this helper alone, and the calling test goes on.
void applyChangedLines(QTextDocument& document, const MarkdownRestyler& restyler)
{
    for (qsizetype line : restyler.changedLines()) {
        // A line index serves as a block number because a line of the restyler and a block of the
        // document end at the same breaks.
        QTextBlock block = document.findBlockByNumber(static_cast<int>(line));
        QVERIFY(block.isValid());
        QList<QTextLayout::FormatRange> ranges;
        for (const StyleSpan& span : restyler.lines()[line]) {
            QTextCharFormat format;
            format.setProperty(QTextFormat::UserProperty, static_cast<int>(span.role));
            ranges.append({static_cast<int>(span.start), static_cast<int>(span.length), format});
        }
        // Replaces whatever the block had, so a changed line without spans gets an empty list and
        // loses its old formats.
        block.layout()->setFormats(ranges);
        // As the editor does: otherwise the block counts as changed with the next edit
        // of the text, and QTextDocument reports that edit as reaching it.
        document.markContentsDirty(block.position(), block.length());
    }
}

// The colours all differ, so a comparison with one of them also tells which entry of the palette a
// format was built from.
TemplateColors testPalette()
{
    TemplateColors c;
    c.background = u"#101010"_s;
    c.text = u"#E0E0E0"_s;
    c.accent = u"#FF8800"_s;
    c.heading1 = u"#110000"_s;
    c.heading2 = u"#220000"_s;
    c.heading3 = u"#330000"_s;
    c.heading4 = u"#440000"_s;
    c.code = u"#00AA00"_s;
    c.codeBackground = u"#002200"_s;
    c.link = u"#0000CC"_s;
    c.comment = u"#777777"_s;
    c.blockquote = u"#AA00AA"_s;
    c.blockquoteBorder = u"#550055"_s;
    c.selection = u"#333366"_s;
    c.cursor = u"#FFFFFF"_s;
    return c;
}

// The default names are meant to match no installed font, which keeps the results independent of
// the machine. The editor font can be passed in because the italic format depends on its name.
TemplateFonts testFonts(const QString& editorFont = u"NoSuchFont-Regular"_s)
{
    TemplateFonts f;
    f.editorFont = editorFont;
    f.headingFont = u"NoSuchFont-Bold"_s;
    f.codeFont = u"NoSuchMono"_s;
    return f;
}

} // namespace

// QTest runs a slot once for each row that the slot of the same name ending in _data adds. The
// column names given there must match the names and types fetched with QFETCH in the test.
class TestMarkdownStyler : public QObject {
    Q_OBJECT

private slots:
    void spans_data();
    void spans();
    void lineSpans_data();
    void lineSpans();
    void stylingLimit_data();
    void stylingLimit();
    void restylerMatchesWholeText_data();
    void restylerMatchesWholeText();
    void restylerMatchesWholeTextUnderRandomEdits_data();
    void restylerMatchesWholeTextUnderRandomEdits();
    void fencedBlocks_data();
    void fencedBlocks();
    void changedLines_data();
    void changedLines();
    void headingFormats_data();
    void headingFormats();
    void roleFormats();
    void italicLeftOutForFontsWithoutItalics_data();
    void italicLeftOutForFontsWithoutItalics();
    void baseFontSize_data();
    void baseFontSize();
    void highlightingDiagnostics();
};

// An expected string lists the spans as role@start+length, in UTF-16 units, in the order the
// styler returns them. That order goes by rule and not by position: headings come before bold,
// italic and inline code, fenced blocks after those, then quotes and rules. So "h1@10+5 b@5+1" is
// right although the bold text stands first.
void TestMarkdownStyler::spans_data()
{
    QTest::addColumn<MarkdownStyler::Mode>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto md = MarkdownStyler::Mode::Markdown;

    QTest::newRow("heading 1") << md << u"# Title"_s << u"h1@0+7"_s;
    QTest::newRow("heading 2 only") << md << u"## Title"_s << u"h2@0+8"_s;
    QTest::newRow("heading 3") << md << u"### Title"_s << u"h3@0+9"_s;
    QTest::newRow("heading 4") << md << u"#### Title"_s << u"h4@0+10"_s;
    QTest::newRow("heading 5") << md << u"##### Title"_s << u"h4@0+11"_s;
    QTest::newRow("heading 6") << md << u"###### Title"_s << u"h4@0+12"_s;
    QTest::newRow("seven signs") << md << u"####### Title"_s << u""_s;
    QTest::newRow("sign without space") << md << u"#Title"_s << u""_s;
    QTest::newRow("heading in the middle") << md << u"text\n# A\nmore"_s << u"h1@5+3"_s;
    // The white space after the sign may be a line break, so the heading reaches into the next
    // line: one unit for the sign, one for the break and four for the word make 6.
    QTest::newRow("lone sign takes the next line") << md << u"#\nword"_s << u"h1@0+6"_s;
    QTest::newRow("sign and spaces") << md << u"#  "_s << u"h1@0+3"_s;
    // The byte order mark takes offset 0 and still lets the first line count as a line start. The
    // first heading covers 1 to 7, the break is at 8, and the second heading starts at 9.
    QTest::newRow("heading after a byte order mark") << md << u"\uFEFF# Title\n# Two"_s << u"h1@1+7 h1@9+5"_s;
    QTest::newRow("quote and rule after a byte order mark")
        << md << u"\uFEFF> q\n---"_s << u"quote@1+3 rule@5+3"_s;
    QTest::newRow("rule after a byte order mark") << md << u"\uFEFF---\na"_s << u"rule@1+3"_s;
    QTest::newRow("heading ends before CR LF") << md << u"# A\r\nB"_s << u"h1@0+3"_s;
    QTest::newRow("CR LF text styled to its end") << md << u"a\r\n**b**\r\n# End"_s << u"h1@10+5 b@5+1"_s;
    QTest::newRow("bold") << md << u"**bold**"_s << u"b@2+4"_s;
    QTest::newRow("bold underscores") << md << u"__bold__"_s << u"b@2+4"_s;
    QTest::newRow("two bold") << md << u"a **b** and **c**"_s << u"b@4+1 b@14+1"_s;
    QTest::newRow("bold stays on its line") << md << u"**a\nb**"_s << u""_s;
    // The first two asterisks open the bold text, and the first pair after it closes it. The third
    // opening asterisk therefore belongs to the content, which runs from 2 for 12 units, and no
    // italic span comes out.
    QTest::newRow("three asterisks") << md << u"***bold italic***"_s << u"b@2+12"_s;
    QTest::newRow("italic asterisks") << md << u"*word*"_s << u"i@1+4"_s;
    QTest::newRow("italic underscores") << md << u"_word_"_s << u"i@1+4"_s;
    QTest::newRow("italic inside a word") << md << u"a*b*c"_s << u"i@2+1"_s;
    QTest::newRow("snake case") << md << u"snake_case_name"_s << u"i@6+4"_s;
    QTest::newRow("italic stays on its line") << md << u"*a\nb*"_s << u""_s;
    QTest::newRow("italic stays before a line separator") << md << u"*a\u2028b*"_s << u""_s;
    QTest::newRow("bold in heading") << md << u"# a **b**"_s << u"h1@0+9 b@6+1"_s;
    QTest::newRow("inline code") << md << u"`code`"_s << u"code@0+6"_s;
    QTest::newRow("empty backticks") << md << u"``"_s << u""_s;
    QTest::newRow("inline code stays on its line") << md << u"a `b\nc` d"_s << u""_s;
    QTest::newRow("inline code stays before a CR") << md << u"`a\rb`"_s << u""_s;
    // The backtick at 4 has no partner on its line and is dropped at the break. If it paired with
    // the one at 7, the code span of the second line would be lost.
    QTest::newRow("inline code on two lines") << md << u"`a` `b\n`c`"_s << u"code@0+3 code@7+3"_s;
    QTest::newRow("link") << md << u"[text](https://x.org)"_s << u"link@0+21"_s;
    QTest::newRow("wikilink") << md << u"[[Note]]"_s << u"wiki@0+8"_s;
    QTest::newRow("wikilink with label") << md << u"[[Note|Label]]"_s << u"wiki@0+14"_s;
    QTest::newRow("wikilink to a heading") << md << u"[[Note#Part]]"_s << u"wiki@0+13"_s;
    QTest::newRow("wikilink to a block with label") << md << u"x [[Note#^id|see]]"_s << u"wiki@2+16"_s;
    QTest::newRow("wikilink to a heading of the same note") << md << u"[[#Part]]"_s << u"wiki@0+9"_s;
    QTest::newRow("no wikilink without a target or heading") << md << u"[[]] [[|x]]"_s << u""_s;
    QTest::newRow("wikilink heading stays on its line") << md << u"[[a#b\nc]]"_s << u""_s;
    QTest::newRow("link then wikilink") << md << u"[a](b) and [[c]]"_s << u"link@0+6 wiki@11+5"_s;
    QTest::newRow("link label stays on its line") << md << u"[a\nb](c)"_s << u""_s;
    QTest::newRow("link target stays on its line") << md << u"[a](b\nc)"_s << u""_s;
    QTest::newRow("stray bracket before a link") << md << u"x[0\n[a](b)"_s << u"link@4+6"_s;
    QTest::newRow("wikilink stays on its line") << md << u"[[a\nb]]"_s << u""_s;
    QTest::newRow("wikilink label stays on its line") << md << u"[[a|b\nc]]"_s << u""_s;
    QTest::newRow("wikilink stays before a line separator") << md << u"[[a\u2028b]] [[c\u0085]]"_s << u""_s;
    // The brackets at 6 and 7 lie within a code span and have no closing pair on their line, so
    // they must not use up the wikilink that starts at 11.
    QTest::newRow("a code span's [[ before a wikilink")
        << md << u"type `[[`.\n[[Note]]"_s << u"code@5+4 wiki@11+8"_s;
    QTest::newRow("a bare [[ before a wikilink") << md << u"[[ a [[B]]"_s << u"wiki@5+5"_s;
    // The innermost opening pair wins: the brackets at 0 are given up when a new pair comes at 3,
    // and the link runs from there for 5 units.
    QTest::newRow("[[a[[b]]") << md << u"[[a[[b]]"_s << u"wiki@3+5"_s;
    QTest::newRow("a [[ in a wikilink label") << md << u"[[a|see [[b]]"_s << u"wiki@8+5"_s;
    QTest::newRow("a third bracket before a wikilink") << md << u"[[[a]]]"_s << u"wiki@1+5"_s;
    QTest::newRow("quote") << md << u"> quote"_s << u"quote@0+7"_s;
    QTest::newRow("lone quote sign takes the next line") << md << u">\nword"_s << u"quote@0+6"_s;
    // A quote sign needs something after it, while a heading sign followed by nothing but spaces
    // is already a heading.
    QTest::newRow("quote sign alone") << md << u">"_s << u""_s;
    QTest::newRow("rule hyphens") << md << u"---"_s << u"rule@0+3"_s;
    QTest::newRow("rule asterisks") << md << u"***"_s << u"rule@0+3"_s;
    QTest::newRow("rule underscores") << md << u"a\n___\nb"_s << u"rule@2+3"_s;
    // A rule is exactly three equal signs that fill the line; a fourth sign or a trailing space
    // undoes it.
    QTest::newRow("four hyphens") << md << u"----"_s << u""_s;
    QTest::newRow("rule with trailing space") << md << u"--- "_s << u""_s;
    QTest::newRow("fence without language") << md << u"```\ncode\n```"_s << u"block@0+12"_s;
    QTest::newRow("fence with language") << md << u"```js\nlet x = 1;\n```"_s << u"block@0+20 kw@6+3 num@14+1"_s;
    // A word can carry two roles: print is found as a keyword and again as a function name, both
    // at 6. The function span comes later, so its format lies on top. The spans of the code follow
    // the span of their block.
    QTest::newRow("fence with alias") << md << u"```py\nprint(True)\n```"_s << u"block@0+21 kw@6+5 kw@12+4 fn@6+5"_s;
    QTest::newRow("fence with unknown language") << md << u"```nosuch\nx\n```"_s << u"block@0+15"_s;
    QTest::newRow("unclosed fence") << md << u"```\nunclosed"_s << u""_s;
    // Headings, quotes and rules are found inside fenced blocks too. The heading comes before the
    // block in the list, so the block's format is laid over it.
    QTest::newRow("heading inside a fence") << md << u"```\n# x\n```"_s << u"h1@4+3 block@0+11"_s;
    QTest::newRow("quote and rule inside a fence")
        << md << u"```\n> q\n---\n```"_s << u"block@0+15 quote@4+3 rule@8+3"_s;
    QTest::newRow("two blocks") << md << u"```sh\necho\n```\n```\nx\n```"_s << u"block@0+14 kw@6+4 block@15+9"_s;
    // Bold, italic, inline code and both kinds of link are left out within a fenced block, unlike
    // headings, quotes and rules, which are matched there as well.
    QTest::newRow("no inline rule inside a fence")
        << md << u"```\n**b** *i* `c` [l](x) [[w]]\n```"_s << u"block@0+34"_s;
    QTest::newRow("inline code after a fenced block")
        << md << u"```sh\nrun\n```\n## Next\nsee `a`"_s << u"h2@14+7 code@26+3 block@0+13"_s;
    QTest::newRow("heading after two fenced blocks keeps its font")
        << md << u"```\na\n```\n```\nb\n```\n# End `x`"_s << u"h1@20+9 code@26+3 block@0+9 block@10+9"_s;
    // The fence's own backticks take no part in the pairing of inline code: the block covers 4 to
    // 12, and the single backticks before and after it pair among themselves.
    QTest::newRow("inline code beside a fence") << md << u"`a` ```\nx\n``` `b`"_s << u"code@0+3 code@14+3 block@4+9"_s;
    QTest::newRow("emphasis right after a closing fence")
        << md << u"```\nx\n```*i* **b**"_s << u"b@15+1 i@10+1 block@0+9"_s;
    // The emoji is a surrogate pair and counts as two units, so the bold text after the space and
    // two asterisks starts at 5, not at 4.
    QTest::newRow("emoji before bold") << md << u"😀 **b**"_s << u"b@5+1"_s;
    QTest::newRow("emoji at the end") << md << u"# 😀"_s << u"h1@0+4"_s;
    // A surrogate without its partner counts as one unit and must neither stop the scan nor shift
    // the spans behind it: the heading covers all 10 units and the bold letter is at 7.
    QTest::newRow("unpaired surrogate") << md << u"# a\xd800 **b**"_s << u"h1@0+10 b@7+1"_s;
    QTest::newRow("empty") << md << u""_s << u""_s;
    QTest::newRow("json ignores markdown") << MarkdownStyler::Mode::Json << u"# x"_s << u""_s;
    // JSON spans come in text order, punctuation included. Keys and string values would share the
    // string role, and true and null count as keywords.
    QTest::newRow("json")
        << MarkdownStyler::Mode::Json << u"{\"a\": [1, true, null]}"_s
        << u"punct@0+1 str@1+3 punct@4+1 punct@6+1 num@7+1 punct@8+1 kw@10+4 punct@14+1 kw@16+4 punct@20+1 punct@21+1"_s;
    QTest::newRow("plain text") << MarkdownStyler::Mode::PlainText << u"# x **b**"_s << u""_s;
}

void TestMarkdownStyler::spans()
{
    QFETCH(MarkdownStyler::Mode, mode);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describeSpans(MarkdownStyler::spans(text, mode)), expected);
}

// The expected string separates lines with a bar, and starts count from the beginning of their own
// line. A text without spans still yields one entry for each line, which the bars make visible.
void TestMarkdownStyler::lineSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("three empty lines") << u"\n\n"_s << u"||"_s;
    QTest::newRow("inline code stays on its line") << u"a `b\nc` d"_s << u"|"_s;
    // The heading covers 6 units of the whole text and is cut at the break. The break itself
    // belongs to neither part, which leaves 1 unit on the first line and 4 on the second.
    QTest::newRow("heading over two lines") << u"#\nword"_s << u"h1@0+1|h1@0+4"_s;
    // The quote runs across an empty line. That line would get a piece made of its break alone, so
    // it gets none.
    QTest::newRow("break-only piece dropped") << u">\n\nfoo"_s << u"quote@0+1||quote@0+3"_s;
    QTest::newRow("block") << u"x\n```js\nvar a\n```"_s << u"|block@0+5|block@0+5 kw@0+3|block@0+3"_s;
    QTest::newRow("order kept per line") << u"# a **b**"_s << u"h1@0+9 b@6+1"_s;
}

void TestMarkdownStyler::lineSpans()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QList<StyleSpans> lines = MarkdownStyler::lineSpans(text);
    // A break separates two lines, so an empty text has one line and a text that ends in a break
    // has an empty last one.
    QCOMPARE(lines.size(), text.count(u'\n') + 1);
    QCOMPARE(describeLines(lines), expected);
}

// The limit is inclusive: 50,000 units are styled, and one more turns styling off altogether
// instead of styling the first part.
void TestMarkdownStyler::stylingLimit_data()
{
    QTest::addColumn<MarkdownStyler::Mode>("mode");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("styled");
    for (auto mode : {MarkdownStyler::Mode::Markdown, MarkdownStyler::Mode::Json}) {
        const char* name = mode == MarkdownStyler::Mode::Json ? "json" : "markdown";
        QTest::addRow("%s at the limit", name) << mode << qsizetype(50'000) << true;
        QTest::addRow("%s one above", name) << mode << qsizetype(50'001) << false;
    }
}

void TestMarkdownStyler::stylingLimit()
{
    QFETCH(MarkdownStyler::Mode, mode);
    QFETCH(qsizetype, length);
    QFETCH(bool, styled);
    // The opening line has something to style in both modes, a heading for Markdown and brackets
    // with a number for JSON. An empty result can then be put down to the length. It is 14 units
    // long, so 49,986 letters fill it up to the limit.
    QString text = u"# Heading [1]\n"_s;
    text += QString(length - text.size(), u'a');
    QCOMPARE(text.size(), length);
    QCOMPARE(MarkdownStyler::isWithinStylingLimit(length), styled);
    QCOMPARE(!MarkdownStyler::spans(text, mode).isEmpty(), styled);
    // Above the limit the list itself is empty, not a list of empty lines. Code that indexes it by
    // line number has to check the limit first.
    QCOMPARE(!MarkdownStyler::lineSpans(text, mode).isEmpty(), styled);

    MarkdownRestyler restyler;
    restyler.restyle(text, mode);
    QCOMPARE(!restyler.lines().isEmpty(), styled);
    QCOMPARE(!restyler.changedLines().isEmpty(), styled);
}

// The edits of a row are made one after the other with a restyle after each, so the states in
// between are tested as well as the last one.
void TestMarkdownStyler::restylerMatchesWholeText_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Edit>>("edits");
    const QString note = u"# Title\n\nSome **bold** and `code` text.\n\n```js\nlet a = 1;\n```\n\n> quote\n"
                         u"- [link](x) and [[Wiki]]\n\n## End\n"_s;
    QTest::newRow("type in a paragraph") << note << QList<Edit>{{12, 0, u"x"_s}, {13, 0, u"y"_s}, {14, 1, u""_s}};
    // With the break at 12 the typed backticks become a fence, which closes at the backticks that
    // used to open the js block. The old closing fence is left without a partner, so lines far
    // below the edit change their style.
    QTest::newRow("type an opening fence")
        << note << QList<Edit>{{9, 0, u"`"_s}, {10, 0, u"`"_s}, {11, 0, u"`"_s}, {12, 0, u"\n"_s}, {13, 0, u"z"_s}};
    QTest::newRow("break a heading and join it again") << note << QList<Edit>{{4, 0, u"\n"_s}, {4, 1, u""_s}};
    // Offset 30 lies inside the inline code, between "co" and "de". The new backtick closes the
    // span early and leaves the old closing one alone until the last edit removes both typed
    // characters.
    QTest::newRow("unbalance the backticks") << note << QList<Edit>{{30, 0, u"`"_s}, {31, 0, u"a"_s}, {30, 2, u""_s}};
    QTest::newRow("paste lines") << note << QList<Edit>{{8, 0, u"one\n**two**\n### three\n"_s}};
    QTest::newRow("delete everything and retype")
        << note << QList<Edit>{{0, int(note.size()), u""_s}, {0, 0, u"# a"_s}};
    // The first edit takes the text over the styling limit and leaves the restyler without lines.
    // After the second one it has no earlier result to build on and must style the whole note
    // again.
    QTest::newRow("grow past the limit and back")
        << note << QList<Edit>{{0, 0, QString(50'000, u'a')}, {0, 50'000, u""_s}, {0, 0, u"#"_s}};
    // The inserted lines equal the line they are put above, so a comparison of the old and new
    // text cannot tell which copy is the new one.
    QTest::newRow("repeat a line above itself")
        << u"**b**\nX"_s << QList<Edit>{{0, 0, u"**b**\n"_s}, {0, 0, u"**b**\n**b**\n"_s}};
    QTest::newRow("break before a break") << u"# a\n\n`b`"_s << QList<Edit>{{3, 0, u"\n"_s}, {4, 0, u"\n"_s}};
    QTest::newRow("same character typed over") << note << QList<Edit>{{5, 1, note.mid(5, 1)}};
    QTest::newRow("type on the first line after a byte order mark")
        << u"\uFEFF# Title\n\ntext"_s << QList<Edit>{{1, 0, u"#"_s}, {1, 1, u""_s}, {1, 1, u""_s}, {1, 0, u"> "_s}};
    QTest::newRow("lone heading sign joins the next line") << u"#\n\n"_s << QList<Edit>{{3, 0, u"w"_s}, {1, 0, u" "_s}};

    // A README: inline code, headings and links after a fenced block.
    const QString readme = u"# Title\n\nIntro with `code`.\n\n## Two commands\n\n```sh\nscripts/run     # builds\n"
                           u"scripts/test    # tests `x`\n```\n\nBoth read `scripts/packages.txt` and build into\n"
                           u"`build/`. See [the notes](x) and [[Index]].\n\n## What works\n\n- A `window` **now**\n"_s;
    // Index of the first of the three backticks that close the block: they stand directly before
    // the blank line that is searched for.
    const int afterFence = int(readme.indexOf(u"\n\nBoth")) - 3;
    const int both = int(readme.indexOf(u"Both"));
    const int packages = int(readme.indexOf(u"packages.txt"));
    const int inFence = int(readme.indexOf(u"scripts/test"));
    QTest::newRow("readme: type a backtick after a fenced block")
        << readme << QList<Edit>{{both, 0, u"`"_s}, {both + 1, 0, u"a"_s}, {both + 2, 0, u"`"_s}, {both, 3, u""_s}};
    // Without its closing fence the block is gone and its lines become ordinary text. The fence
    // comes back in two steps, one backtick and then two, so the block returns with the second.
    QTest::newRow("readme: remove the closing fence and type it again")
        << readme << QList<Edit>{{afterFence, 3, u""_s}, {afterFence, 0, u"`"_s}, {afterFence + 1, 0, u"``"_s}};
    QTest::newRow("readme: type a backtick inside the fenced block")
        << readme << QList<Edit>{{inFence, 0, u"`"_s}, {inFence + 1, 0, u"\n"_s}, {inFence + 1, 1, u""_s}};
    QTest::newRow("readme: break a line inside inline code")
        << readme << QList<Edit>{{packages, 0, u"\n"_s}, {packages, 1, u""_s}};
    // The new fence closes at the one that opened the sh block, and the old closing fence is left
    // over. Taking the four units away again must restore the first pairing.
    QTest::newRow("readme: open a fence at the top") << readme << QList<Edit>{{0, 0, u"```\n"_s}, {0, 4, u""_s}};
    QTest::newRow("readme: close the fence early")
        << readme << QList<Edit>{{inFence, 0, u"```\n"_s}, {inFence + 4, 0, u"**"_s}};

    // Headings and quotes whose white space runs on over line ends.
    const QString runOn = u"text\n#\n\n  \nword\nmore\n>\n\nquoted\nlast"_s;
    QTest::newRow("a heading runs on over blank lines: its last line edited")
        << runOn << QList<Edit>{{13, 1, u""_s}, {13, 0, u"W"_s}, {12, 0, u"x"_s}};
    // A letter on the blank line gives the heading its text there, so the word below is no longer
    // part of it. Emptying the line lets the heading run on to that word again.
    QTest::newRow("a heading runs on over blank lines: a blank line filled and emptied")
        << runOn << QList<Edit>{{8, 0, u"b"_s}, {8, 1, u""_s}, {9, 0, u"  "_s}};
    QTest::newRow("a heading sign made and taken away")
        << runOn << QList<Edit>{{5, 1, u""_s}, {5, 0, u"##"_s}, {0, 0, u"#\n"_s}, {0, 2, u""_s}};
    // After the first edit the six units from 27 are "oted", the line break and "l", so the second
    // edit also joins the last two lines.
    QTest::newRow("a quote runs on into the next word")
        << runOn << QList<Edit>{{24, 0, u" "_s}, {27, 6, u""_s}, {27, 0, u"q"_s}};
    QTest::newRow("a heading sign typed after a word")
        << u"a\nb\n\nc"_s << QList<Edit>{{1, 0, u" #"_s}, {3, 0, u"#"_s}, {0, 0, u"\n#"_s}};
    // Line ends that QTextDocument keeps inside a block.
    const QString inner = u"a\u2028# b\nc\u000B> d\n\u0085## e\n\nf **g\u2028h** i"_s;
    QTest::newRow("line ends within a block")
        << inner << QList<Edit>{{2, 0, u"#"_s}, {8, 0, u"\u2028#"_s}, {0, 1, u"#"_s}, {18, 0, u"\u000B"_s}};
    // Fences that pair differently after an edit, far from it.
    const QString fences = u"# A\n```js\nlet a = 1; // x\n```\ntext `a` **b**\n```\nplain\n```\n## B\n"
                           u"```py\ndef f(): pass\n```\n> end\n"_s;
    // With the extra fence the pairs shift by one: the new fence closes at the js fence, the
    // following ones pair up in twos, and the last fence of the text stays open.
    QTest::newRow("fences: one opened above all blocks and closed again")
        << fences << QList<Edit>{{4, 0, u"```\n"_s}, {4, 4, u""_s}, {0, 0, u"``"_s}, {2, 0, u"`"_s}};
    QTest::newRow("fences: a closing fence broken and mended")
        << fences << QList<Edit>{{25, 1, u""_s}, {25, 0, u"`"_s}, {25, 0, u"x"_s}};
    // "no such" contains a blank, and a hint with a blank opens no fence. The former closing fence
    // then opens a block of its own, and the pairs below it shift.
    QTest::newRow("fences: a hint changed") << fences << QList<Edit>{{7, 2, u"py"_s}, {7, 2, u"no such"_s}};
    QTest::newRow("fences: typing inside a block") << fences << QList<Edit>{{12, 0, u"/*"_s}, {30, 0, u"*/"_s}};
    // Offset 40 lies between the two asterisks that open the bold text, so the surrogate splits
    // them. An asterisk typed behind it makes a pair again.
    QTest::newRow("a lone surrogate typed and removed")
        << fences << QList<Edit>{{40, 0, QString(QChar(0xD800))}, {41, 0, u"*"_s}, {40, 1, u""_s}};
}

// The seeds are fixed, so a failing row plays the same edits again in the same build. The rows
// with block separators add 100 to the seed and thus get edits of their own.
void TestMarkdownStyler::restylerMatchesWholeTextUnderRandomEdits_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<MarkdownRestyler::LineEnds>("lineEnds");
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        QTest::addRow("seed %u, line feeds", seed) << seed << MarkdownRestyler::LineEnds::lineFeed;
        QTest::addRow("seed %u, block separators", seed) << seed + 100 << MarkdownRestyler::LineEnds::blockSeparator;
    }
}

// Random small edits, made of the characters the rules turn on, each followed by a
// restyle: after every one the restyler's lines are the whole-text spans, and the
// lines it reports changed bring every block up to date.
void TestMarkdownStyler::restylerMatchesWholeTextUnderRandomEdits()
{
    QFETCH(unsigned, seed);
    QFETCH(MarkdownRestyler::LineEnds, lineEnds);
    std::mt19937 random(seed);
    // A character listed more than once is drawn more often, line breaks and backticks among them.
    // U+2028 and U+000B stay inside a block of the document, so they test line ends that start no
    // new line in the restyler.
    const QString alphabet = u"##>>``` **__[]()|-\n\n\naab1\u2028\u000B"_s;
    const QStringList pieces = {u"```js\n"_s, u"```\n"_s,  u"# "_s,   u"> "_s,    u"**b**"_s,
                                u"[[w]]"_s,   u"[l](x)"_s, u"\n\n"_s, u"---\n"_s, u"`c`"_s};
    QString initial;
    while (initial.size() < 1500)
        initial += pieces[random() % pieces.size()] + alphabet[random() % alphabet.size()];
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(initial);
    MarkdownRestyler restyler;
    // Connected after the first text is set, so that text is not noted as an edit; the first
    // restyle takes it in whole.
    connect(&document, &QTextDocument::contentsChange, this,
            [&](int position, int removed, int added) { restyler.noteEdit(position, removed, added); });
    // The restyler gets its text in the form under test, while the expected spans are made from
    // the line feed form. Both breaks are one unit long, so the same positions hold for either.
    const auto textFor = [&] {
        return lineEnds == MarkdownRestyler::LineEnds::lineFeed ? lineFeedText(document) : document.toRawText();
    };
    restyler.restyle(textFor(), MarkdownStyler::Mode::Markdown, lineEnds);
    applyChangedLines(document, restyler);
    for (int step = 0; step < 300; ++step) {
        // characterCount includes the separator that ends the last block. Without the subtraction
        // a position could lie behind the last one a cursor may take.
        const int length = document.characterCount() - 1;
        const int position = int(random() % unsigned(length + 1));
        // One step in four removes up to 11 units, the others at most one. The cap keeps the
        // selection inside the text: at the very end nothing is left to remove.
        const int removed = std::min(int(random() % 4 == 0 ? random() % 12 : random() % 2), length - position);
        QString inserted;
        // One step in five inserts a whole construct, the others up to two single characters. Both
        // the removal and the insertion can come out empty, so a restyle without any change is
        // covered too.
        if (random() % 5 == 0) {
            inserted = pieces[random() % pieces.size()];
        } else {
            for (int n = int(random() % 3); n > 0; --n)
                inserted += alphabet[random() % alphabet.size()];
        }
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
        restyler.restyle(textFor(), MarkdownStyler::Mode::Markdown, lineEnds);
        const QList<StyleSpans> expected = MarkdownStyler::lineSpans(lineFeedText(document));
        QCOMPARE(describeLines(restyler.lines()), describeLines(expected));
        applyChangedLines(document, restyler);
        // All blocks are read back, not just the changed ones: a line whose spans changed without
        // being reported still shows the formats of an earlier step.
        int line = 0;
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next(), ++line)
            QCOMPARE(describeSpans(appliedSpans(block)), describeSpans(expected[line]));
    }
}

void TestMarkdownStyler::fencedBlocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // start:length hint body-start:body-length, ...
    QTest::newRow("none") << u"a `b` c"_s << u""_s;
    // The block starts at 2 and its 13 units include both fences. The body starts after the hint's
    // line break and keeps the break before the closing fence, which makes "let" 4 units long.
    QTest::newRow("one with a hint") << u"x\n```js\nlet\n```\n"_s << u"2:13 js 8:4"_s;
    QTest::newRow("empty body") << u"```\n```"_s << u"0:7 - 4:0"_s;
    // At 0 the fourth backtick would have to be a hint, which it cannot be. One unit later the
    // three backticks are followed by the break, so the block starts at 1.
    QTest::newRow("four backticks open one later") << u"````\nb```"_s << u"1:8 - 5:1"_s;
    QTest::newRow("a hint with a blank is no fence") << u"```j s\nb\n```\nc\n```"_s << u"9:9 - 13:2"_s;
    QTest::newRow("unclosed") << u"```\nabc"_s << u""_s;
    // The backticks at 5 are used up as the closing fence, so they do not open a block with the
    // hint b, and the last fence stays unclosed.
    QTest::newRow("closed on the opening line of the next") << u"```\na```b\n```\n"_s << u"0:8 - 4:1"_s;
    QTest::newRow("hint characters") << u"```c++_-9\n```"_s << u"0:13 c++_-9 10:0"_s;
}

void TestMarkdownStyler::fencedBlocks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QStringList found;
    for (const MarkdownStyler::FencedBlock& block : MarkdownStyler::fencedBlocks(text)) {
        const QString hint = block.hintLength > 0 ? text.sliced(block.hintStart, block.hintLength) : u"-"_s;
        found.append(u"%1:%2 %3 %4:%5"_s.arg(block.start)
                         .arg(block.length)
                         .arg(hint)
                         .arg(block.bodyStart)
                         .arg(block.bodyLength));
    }
    QCOMPARE(found.join(u", "_s), expected);

    // The same blocks as the expression that defines them finds.
    static const QRegularExpression fence(u"```([A-Za-z0-9_+-]*)\\n([\\s\\S]*?)```"_s);
    // The body in the expression matches as little as possible, so a block ends at the first
    // closing fence, and the next search starts behind it. Comparing both lists ties the
    // hand-written positions to that definition.
    QStringList matched;
    for (const QRegularExpressionMatch& match : fence.globalMatch(text)) {
        const QString hint = match.capturedLength(1) > 0 ? match.captured(1) : u"-"_s;
        matched.append(u"%1:%2 %3 %4:%5"_s.arg(match.capturedStart(0))
                           .arg(match.capturedLength(0))
                           .arg(hint)
                           .arg(match.capturedStart(2))
                           .arg(match.capturedLength(2)));
    }
    QCOMPARE(found, matched);
}

// Each edit is checked in two ways: the restyler's lines must equal a styling of the whole text,
// and the formats in the document must equal it after the changed lines alone are applied.
void TestMarkdownStyler::restylerMatchesWholeText()
{
    QFETCH(QString, initial);
    QFETCH(QList<Edit>, edits);
    QTextDocument document;
    // The text view's layout: without a layout a document announces no changes.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(initial);
    MarkdownRestyler restyler;
    connect(&document, &QTextDocument::contentsChange, this,
            [&](int position, int removed, int added) { restyler.noteEdit(position, removed, added); });
    restyler.restyle(lineFeedText(document), MarkdownStyler::Mode::Markdown);
    // With no earlier result all lines count as changed, empty ones too. The first call of
    // applyChangedLines therefore fills every block.
    QCOMPARE(restyler.changedLines().size(), restyler.lines().size());
    applyChangedLines(document, restyler);

    for (const Edit& edit : edits) {
        QTextCursor cursor(&document);
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.removed, QTextCursor::KeepAnchor);
        cursor.insertText(edit.inserted);
        const QString text = lineFeedText(document);
        restyler.restyle(text, MarkdownStyler::Mode::Markdown);
        const QList<StyleSpans> expected = MarkdownStyler::lineSpans(text);
        QCOMPARE(describeLines(restyler.lines()), describeLines(expected));
        // Above the limit the expected list is empty and cannot be indexed by block. The blocks
        // also keep their old formats here, so once the text is short again the changed lines must
        // cover all that went stale.
        if (!MarkdownStyler::isWithinStylingLimit(text.size())) {
            QVERIFY(restyler.changedLines().isEmpty());
            continue;
        }
        // Re-applying only the changed lines leaves every block showing its spans.
        applyChangedLines(document, restyler);
        int line = 0;
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next(), ++line)
            QCOMPARE(describeSpans(appliedSpans(block)), describeSpans(expected[line]));
    }
}

void TestMarkdownStyler::changedLines_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Edit>>("edits"); // applied together, then one restyle
    QTest::addColumn<QString>("expected"); // line numbers
    const QString five = u"# one\ntwo\nthree `x`\nfour\nfive"_s;
    QTest::newRow("nothing typed") << five << QList<Edit>{} << u""_s;
    QTest::newRow("type in a line") << five << QList<Edit>{{7, 0, u"w"_s}} << u"1"_s;
    // The text is the same afterwards, yet the document announces an edit, and the line it touches
    // is reported.
    QTest::newRow("same character typed over") << five << QList<Edit>{{7, 1, u"w"_s}} << u"1"_s;
    QTest::newRow("two edits") << five << QList<Edit>{{7, 0, u"w"_s}, {25, 0, u"v"_s}} << u"1 2 3"_s;
    // The new line is reported together with the rest of the line it was cut from. The lines below
    // get higher numbers but keep their spans, so they are not listed.
    QTest::newRow("split a line") << five << QList<Edit>{{8, 0, u"\n"_s}} << u"1 2"_s;
    QTest::newRow("join two lines") << five << QList<Edit>{{9, 1, u""_s}} << u"1"_s;
    QTest::newRow("a heading made") << five << QList<Edit>{{6, 0, u"## "_s}} << u"1"_s;
    QTest::newRow("a backtick pairs on its own line only")
        << u"a\nb `c`\nd `e`"_s << QList<Edit>{{0, 0, u"`"_s}} << u"0"_s;
    // The fence at the bottom had no partner before. The new one at the top makes a block of all
    // five lines, so lines that the edit did not touch are reported as well.
    QTest::newRow("a closed fence changes the lines after it")
        << u"a\nb `c`\nd `e`\n```"_s << QList<Edit>{{0, 0, u"```\n"_s}} << u"0 1 2 3 4"_s;
    QTest::newRow("an unclosed fence leaves the lines after it") << five << QList<Edit>{{6, 0, u"```\n"_s}} << u"1 2"_s;
}

void TestMarkdownStyler::changedLines()
{
    QFETCH(QString, initial);
    QFETCH(QList<Edit>, edits);
    QFETCH(QString, expected);
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(initial);
    MarkdownRestyler restyler;
    connect(&document, &QTextDocument::contentsChange, this,
            [&](int position, int removed, int added) { restyler.noteEdit(position, removed, added); });
    restyler.restyle(lineFeedText(document), MarkdownStyler::Mode::Markdown);
    // No restyle happens between these edits, so the restyler has to combine several noted
    // changes, the later positions already shifted by the earlier ones.
    for (const Edit& edit : edits) {
        QTextCursor cursor(&document);
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.removed, QTextCursor::KeepAnchor);
        cursor.insertText(edit.inserted);
    }
    restyler.restyle(lineFeedText(document), MarkdownStyler::Mode::Markdown);
    QStringList lines;
    for (qsizetype line : restyler.changedLines())
        lines.append(QString::number(line));
    QCOMPARE(lines.join(u' '), expected);
}

void TestMarkdownStyler::headingFormats_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("color");
    QTest::newRow("level 1") << int(StyleRole::Heading1) << 2.0 << u"#110000"_s;
    QTest::newRow("level 2") << int(StyleRole::Heading2) << 1.5 << u"#220000"_s;
    QTest::newRow("level 3") << int(StyleRole::Heading3) << 1.25 << u"#330000"_s;
    QTest::newRow("levels 4 to 6") << int(StyleRole::Heading4) << 1.1 << u"#440000"_s;
}

void TestMarkdownStyler::headingFormats()
{
    QFETCH(int, role);
    QFETCH(double, scale);
    QFETCH(QString, color);
    const double base = 20;
    const QTextCharFormat format =
        MarkdownStyler::format(StyleSpan{0, 1, StyleRole(role)}, testPalette(), testFonts(), base);
    // With a base of 20 the four levels come to 40, 30, 25 and 22 pixels.
    QCOMPARE(format.font().pixelSize(), qRound(scale * base));
    // No heading font installed: the system font in bold.
    QCOMPARE(format.fontWeight(), int(QFont::Bold));
    QCOMPARE(format.foreground().color(), nsColorFromHex(color));
    QVERIFY(!format.hasProperty(QTextFormat::TextUnderlineStyle));
    QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
}

void TestMarkdownStyler::roleFormats()
{
    const TemplateColors colors = testPalette();
    const TemplateFonts fonts = testFonts();
    // The table holds one format per role and is indexed by the role's integer value.
    const MarkdownStyler::FormatTable table = MarkdownStyler::formats(colors, fonts, 16);

    // Bold and italic replace the font only, at the base size: a heading keeps its colour.
    const QTextCharFormat& bold = table[int(StyleRole::Bold)];
    QCOMPARE(bold.fontWeight(), int(QFont::Bold));
    QVERIFY(!bold.fontItalic());
    QCOMPARE(bold.font().pixelSize(), 16);
    QVERIFY(!bold.hasProperty(QTextFormat::ForegroundBrush));
    const QTextCharFormat& italic = table[int(StyleRole::Italic)];
    QVERIFY(italic.fontItalic());
    QCOMPARE(italic.fontWeight(), int(QFont::Normal));
    QVERIFY(!italic.hasProperty(QTextFormat::ForegroundBrush));

    for (StyleRole role : {StyleRole::InlineCode, StyleRole::CodeBlock}) {
        const QTextCharFormat& code = table[int(role)];
        // 0.9 times 16 is 14.4, which is rounded to 14 whole pixels.
        QCOMPARE(code.font().pixelSize(), qRound(0.9 * 16));
        QCOMPARE(code.foreground().color(), nsColorFromHex(colors.code));
        QCOMPARE(code.background().color(), nsColorFromHex(colors.codeBackground));
    }
    for (StyleRole role : {StyleRole::Link, StyleRole::Wikilink}) {
        const QTextCharFormat& link = table[int(role)];
        QCOMPARE(link.foreground().color(), nsColorFromHex(colors.link));
        QCOMPARE(link.underlineStyle(), QTextCharFormat::SingleUnderline);
        QCOMPARE(link.underlineColor(), nsColorFromHex(colors.link));
        // No size is set, so a link inside a heading keeps the heading's size.
        QVERIFY(!link.hasProperty(QTextFormat::FontPixelSize));
    }
    QCOMPARE(table[int(StyleRole::Blockquote)].foreground().color(), nsColorFromHex(colors.blockquote));
    QCOMPARE(table[int(StyleRole::HorizontalRule)].foreground().color(), nsColorFromHex(colors.comment));
    QCOMPARE(table[int(StyleRole::CodeKeyword)].foreground().color(), nsColorFromHex(colors.heading2));
    QCOMPARE(table[int(StyleRole::CodeComment)].properties().size(), 1);

    // A later span's format laid over an earlier one changes only what it sets.
    QTextCharFormat merged = table[int(StyleRole::Heading1)];
    // The heading alone would be 32 pixels high. Bold sets its own size, so the merged format
    // drops to 16 pixels, while the colour stays because bold sets none.
    merged.merge(bold);
    QCOMPARE(merged.foreground().color(), nsColorFromHex(colors.heading1));
    QCOMPARE(merged.font().pixelSize(), 16);
}

void TestMarkdownStyler::italicLeftOutForFontsWithoutItalics_data()
{
    QTest::addColumn<QString>("editorFont");
    QTest::addColumn<bool>("italic");
    QTest::newRow("ordinary font") << u"Georgia"_s << true;
    QTest::newRow("press start") << u"PressStart2P-Regular"_s << false;
    // The font is recognised by a part of its name, whatever the case and without the "2P-Regular"
    // of the row before.
    QTest::newRow("press start, any case") << u"pRESSsTART"_s << false;
    QTest::newRow("topaz") << u"Topaz-8"_s << false;
}

void TestMarkdownStyler::italicLeftOutForFontsWithoutItalics()
{
    QFETCH(QString, editorFont);
    QFETCH(bool, italic);
    const QTextCharFormat format = MarkdownStyler::format(StyleRole::Italic, testPalette(), testFonts(editorFont), 14);
    QCOMPARE(format.fontItalic(), italic);
    // Where italic is left out the format has no properties at all, so laying it over other
    // formats changes nothing.
    QCOMPARE(format.properties().isEmpty(), !italic);
}

void TestMarkdownStyler::baseFontSize_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("expected");
    QTest::newRow("coder") << u"coder"_s << 14.0 << 14.0;
    QTest::newRow("diary") << u"diary"_s << 14.0 << 21.0;
    // Theme names are compared with their case: just the lower-case name gets the larger size, 21
    // instead of 14.
    QTest::newRow("Diary is another theme") << u"Diary"_s << 14.0 << 14.0;
}

void TestMarkdownStyler::baseFontSize()
{
    QFETCH(QString, theme);
    QFETCH(double, size);
    QFETCH(double, expected);
    const double base = MarkdownStyler::baseFontSize(theme, size);
    QCOMPARE(base, expected);
    // Headings scale from the base size.
    const QTextCharFormat h1 = MarkdownStyler::format(StyleRole::Heading1, testPalette(), testFonts(), base);
    // The larger base carries over to headings: for the diary theme level 1 comes to 42 pixels,
    // for the others here to 28.
    QCOMPARE(h1.font().pixelSize(), qRound(2 * expected));
}

void TestMarkdownStyler::highlightingDiagnostics()
{
    // Debug messages of this category must be switched on first, because the test fails if a
    // message announced with ignoreMessage does not arrive.
    QLoggingCategory::setFilterRules(u"quillmere.editor.highlighting.debug=true"_s);
    QTest::ignoreMessage(QtDebugMsg, "[Quillmere] SyntaxHighlighter: keine Sprache fuer hint 'nosuch'");
    // The body of the second block starts at 22, behind the first block, the break at 15 and the
    // line with the hint. "let a" and its break are 6 units. The hint is in capitals and still
    // finds its language.
    QTest::ignoreMessage(QtDebugMsg, "[Quillmere] SyntaxHighlighter: lang=javascript body-range={22, 6}");
    (void)MarkdownStyler::spans(u"```nosuch\nx\n```\n```JS\nlet a\n```"_s);
    // The filter rules apply to the whole process, so they are reset before other tests run.
    QLoggingCategory::setFilterRules(QString());
}

QUILLMERE_TEST_MAIN(TestMarkdownStyler)
} // namespace tst_markdownstyler
#include "tst_markdownstyler.moc"
