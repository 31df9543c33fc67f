/*
 * Checks TemplateContentInserter from its parts up to the whole insertion. The first tests cover
 * finding a front matter block, splitting a template into front matter lines and body, working out
 * the line breaks around an insertion, and merging two sets of front matter lines. The insert rows
 * then show these rules together: the template's keys join the target's block, its body goes in at
 * the caret, and the new caret position is returned. Offsets are QString indexes, so they count
 * UTF-16 code units: a byte order mark takes one and an emoji such as 😀 two.
 */
#include <QTest>

#include "documents/templatecontentinserter.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_templatecontentinserter {

using namespace Qt::StringLiterals;

namespace {

using Fence = TemplateContentInserter::FrontMatterFence;

// "---", then the given number of lines "key<N>: v", then "---" and a body.
QString frontMatterWithLines(int count)
{
    QString text = u"---\n"_s;
    for (int i = 1; i <= count; ++i)
        text += u"key%1: v\n"_s.arg(i);
    return text + u"---\nBody"_s;
}

} // namespace

class TestTemplateContentInserter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Qt Test pairs these slots by name: the one ending in _data fills the table, then its partner
    // runs once for each row. Renaming one without the other leaves the test without its rows.
    void frontMatterFence_data();
    void frontMatterFence();
    void closingFenceWithin40Lines_data();
    void closingFenceWithin40Lines();
    void splitFrontMatter_data();
    void splitFrontMatter();
    void missingLineBreaks_data();
    void missingLineBreaks();
    void mergedFrontMatter_data();
    void mergedFrontMatter();
    void insert_data();
    void insert();
};

void TestTemplateContentInserter::frontMatterFence_data()
{
    QTest::addColumn<QString>("text");
    // An empty optional means that the text has no front matter. The two numbers in a Fence are
    // bodyStart, right after the closing fence line's text, and endOffset, past its line feed as
    // well.
    QTest::addColumn<std::optional<Fence>>("expected");

    // The header is 4 + 5 + 3 = 12 units long, so bodyStart is 12, and endOffset is 13, where
    // "Body" starts.
    QTest::newRow("simple") << u"---\na: 1\n---\nBody"_s
                            << std::optional(Fence{{u"a: 1"_s}, u"---\na: 1\n---"_s, 12, 13});
    // No line feed follows the closing fence, so both offsets are the text's length, 7.
    QTest::newRow("empty block, nothing after") << u"---\n---"_s << std::optional(Fence{{}, u"---\n---"_s, 7, 7});
    // White space around the dashes does not stop a line from being a fence, and the header keeps
    // it as written.
    QTest::newRow("fences with white space")
        << u" --- \t\na\n  ---  \nX"_s << std::optional(Fence{{u"a"_s}, u" --- \t\na\n  ---  "_s, 16, 17});
    // Lines are cut at the line feed alone, so a CR stays at the end of its line. The header ends
    // with the closing fence's CR, and bodyStart points at the line feed behind it.
    QTest::newRow("CR LF keeps the CRs") << u"---\r\na\r\n---\r\nB"_s
                                         << std::optional(Fence{{u"a\r"_s}, u"---\r\na\r\n---\r"_s, 12, 13});
    QTest::newRow("blank lines kept") << u"---\n\nx: 1\n\n---\n"_s
                                      << std::optional(
                                             Fence{{u""_s, u"x: 1"_s, u""_s}, u"---\n\nx: 1\n\n---"_s, 14, 15});
    // The mark belongs to the header and shifts both offsets by one against the first row.
    QTest::newRow("byte order mark before the fence")
        << u"\uFEFF---\na: 1\n---\nBody"_s << std::optional(Fence{{u"a: 1"_s}, u"\uFEFF---\na: 1\n---"_s, 13, 14});
    QTest::newRow("no closing") << u"---\na: 1\nb: 2"_s << std::optional<Fence>();
    QTest::newRow("opening only") << u"---"_s << std::optional<Fence>();
    QTest::newRow("opening and line feed") << u"---\n"_s << std::optional<Fence>();
    // The fence has to be the very first line; even one empty line before it makes the block
    // ordinary text.
    QTest::newRow("not first") << u"\n---\na\n---"_s << std::optional<Fence>();
    QTest::newRow("four dashes") << u"----\na\n---"_s << std::optional<Fence>();
    QTest::newRow("empty") << QString() << std::optional<Fence>();
}

void TestTemplateContentInserter::frontMatterFence()
{
    QFETCH(QString, text);
    QFETCH(std::optional<Fence>, expected);

    const auto fence = TemplateContentInserter::frontMatterFence(text);
    QCOMPARE(fence.has_value(), expected.has_value());
    // Both sides are known to agree here, so an empty result is the expected one and there are no
    // fields to compare.
    if (!fence)
        return;
    QCOMPARE(fence->lines, expected->lines);
    QCOMPARE(fence->header, expected->header);
    QCOMPARE(fence->bodyStart, expected->bodyStart);
    QCOMPARE(fence->endOffset, expected->endOffset);
}

void TestTemplateContentInserter::closingFenceWithin40Lines_data()
{
    QTest::addColumn<int>("keyLines");
    QTest::addColumn<bool>("found");

    QTest::newRow("closing fence on line 2") << 0 << true;
    // The limit counts the lines after the opening fence, the closing one included. With 39 keys
    // the closing fence is the 40th of them and is found; with 40 keys it is the 41st and is not.
    QTest::newRow("closing fence on line 41") << 39 << true;
    QTest::newRow("closing fence on line 42") << 40 << false;
}

void TestTemplateContentInserter::closingFenceWithin40Lines()
{
    QFETCH(int, keyLines);
    QFETCH(bool, found);

    const QString text = frontMatterWithLines(keyLines);
    const auto fence = TemplateContentInserter::frontMatterFence(text);
    QCOMPARE(fence.has_value(), found);
    if (!fence)
        return;
    // Only the line feed and "Body" follow the closing fence, five units. With no keys the text
    // has 12 units and the fence ends at 7.
    const qsizetype closingEnd = text.size() - qsizetype(std::char_traits<char16_t>::length(u"\nBody"));
    QCOMPARE(fence->lines.size(), keyLines);
    QCOMPARE(fence->header, text.first(closingEnd));
    QCOMPARE(fence->bodyStart, closingEnd);
    QCOMPARE(fence->endOffset, closingEnd + 1);
}

void TestTemplateContentInserter::splitFrontMatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("body");

    // A line needs the key "type" and a colon to be dropped: "typed: x" has another key and "type"
    // has no colon, so both stay. The body starts with the line feed behind the closing fence, as
    // bodyStart does and endOffset does not.
    QTest::newRow("type lines dropped in any case")
        << u"---\ntype: a\nTYPE : b\n Type:c\ntitle: T\n\ntyped: x\ntype\n- item\n---\n# Body\n"_s
        << QStringList{u"title: T"_s, u""_s, u"typed: x"_s, u"type"_s, u"- item"_s} << u"\n# Body\n"_s;
    QTest::newRow("CR LF") << u"---\r\ntype: note\r\nauthor: A\r\n---\r\nText"_s << QStringList{u"author: A\r"_s}
                           << u"\nText"_s;
    // Only a key at the outer level counts. The indented "type: enum" belongs to config, while "
    // - template" is dropped because it belongs to the outer type key.
    QTest::newRow("a type inside a map stays; the type key goes with its lines")
        << u"---\nconfig:\n  type: enum\ntype:\n  - template\nnext: 1\n---\n"_s
        << QStringList{u"config:"_s, u"  type: enum"_s, u"next: 1"_s} << u"\n"_s;
    // The first line is no fence, so the later "---" means nothing and the whole text is body.
    QTest::newRow("no front matter") << u"# Title\n---\n"_s << QStringList{} << u"# Title\n---\n"_s;
    QTest::newRow("only a type") << u"---\ntype: x\n---"_s << QStringList{} << QString();
}

void TestTemplateContentInserter::splitFrontMatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, body);

    const auto split = TemplateContentInserter::splitFrontMatter(text);
    QCOMPARE(split.frontMatterLines, lines);
    QCOMPARE(split.body, body);
}

// Inserted text is to be set off by an empty line, which takes two line breaks on each side.
// Breaks already next to the position are subtracted, and a side with no text beyond it needs
// none.
void TestTemplateContentInserter::missingLineBreaks_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("empty") << QString() << qsizetype(0) << QString() << QString();
    QTest::newRow("inside a line") << u"AB"_s << qsizetype(1) << u"\n\n"_s << u"\n\n"_s;
    // Nothing breaks the line before the position, so two are missing there; one break follows it,
    // so one is missing after.
    QTest::newRow("end of a line, start of the next") << u"A\nB"_s << qsizetype(1) << u"\n\n"_s << u"\n"_s;
    QTest::newRow("start of a line after one break") << u"A\nB"_s << qsizetype(2) << u"\n"_s << u"\n\n"_s;
    QTest::newRow("between two breaks") << u"A\n\nB"_s << qsizetype(2) << u"\n"_s << u"\n"_s;
    QTest::newRow("after an empty line") << u"A\n\nB"_s << qsizetype(3) << QString() << u"\n\n"_s;
    QTest::newRow("before an empty line") << u"A\n\nB"_s << qsizetype(1) << u"\n\n"_s << QString();
    QTest::newRow("text start") << u"A"_s << qsizetype(0) << QString() << u"\n\n"_s;
    QTest::newRow("text end") << u"A"_s << qsizetype(1) << u"\n\n"_s << QString();
    // The break is the only thing after the position, so there is no text to be set off from and
    // nothing is added on either side.
    QTest::newRow("only a break, at its start") << u"\n"_s << qsizetype(0) << QString() << QString();
    QTest::newRow("only a break, at its end") << u"\n"_s << qsizetype(1) << QString() << QString();
    // CR LF before the position counts as one break, so a single line feed completes the empty
    // line.
    QTest::newRow("after CR LF") << u"A\r\nB"_s << qsizetype(3) << u"\n"_s << u"\n\n"_s;
    QTest::newRow("before CR LF") << u"A\r\nB"_s << qsizetype(1) << u"\n\n"_s << u"\n\n"_s;
    // Positions outside the text are taken as its nearest end: 9 acts as 2 here, and -3 acts as 0
    // in the next row.
    QTest::newRow("past the end") << u"AB"_s << qsizetype(9) << u"\n\n"_s << QString();
    QTest::newRow("before the start") << u"AB"_s << qsizetype(-3) << QString() << u"\n\n"_s;
}

void TestTemplateContentInserter::missingLineBreaks()
{
    QFETCH(QString, target);
    QFETCH(qsizetype, position);
    QFETCH(QString, before);
    QFETCH(QString, after);

    QCOMPARE(TemplateContentInserter::missingLineBreaksBefore(target, position), before);
    QCOMPARE(TemplateContentInserter::missingLineBreaksAfter(target, position), after);
}

// The result is the target's lines unchanged, followed by the template's keys that the target
// lacks. An empty optional says that there is nothing to add, so the caller can tell this from a
// changed block.
void TestTemplateContentInserter::mergedFrontMatter_data()
{
    QTest::addColumn<QStringList>("targetLines");
    QTest::addColumn<QStringList>("templateLines");
    QTest::addColumn<std::optional<QStringList>>("expected");

    QTest::newRow("target keys win, in any case")
        << QStringList{u"title: Mine"_s, u"tags: [a, b]"_s} << QStringList{u"Title: Theirs"_s, u"author: Ada"_s}
        << std::optional(QStringList{u"title: Mine"_s, u"tags: [a, b]"_s, u"author: Ada"_s});
    // The second "AUTHOR" loses to the first, and the indented status line goes with it. The blank
    // line after "author: A" is dropped because no further line of that key follows; the list row
    // below keeps the blank between its items.
    QTest::newRow("template keys once, keyless lines dropped")
        << QStringList{u"# note"_s, u""_s}
        << QStringList{u"author: A"_s, u""_s, u": empty key"_s, u"- x"_s, u"AUTHOR: B"_s, u" status :draft"_s,
                       u"mood : ok"_s}
        << std::optional(QStringList{u"# note"_s, u""_s, u"author: A"_s, u"mood : ok"_s});
    // White space between key and colon is not part of the key, so both sides have "mood" and
    // nothing is left to add.
    QTest::newRow("key with white space after it") << QStringList{u"mood\t: ok"_s} << QStringList{u"mood: 😀"_s}
                                                   << std::optional<QStringList>();
    // A list's items and a map's lines go with their key, kept or left out together:
    // none ends up under another key, and a key inside a map is not the target's key.
    QTest::newRow("a list goes with its key")
        << QStringList{u"title: Mine"_s}
        << QStringList{u"tags:"_s, u"  - one"_s, u""_s, u"  - two"_s, u"status: draft"_s}
        << std::optional(QStringList{u"title: Mine"_s, u"tags:"_s, u"  - one"_s, u""_s, u"  - two"_s,
                                     u"status: draft"_s});
    // "- x" belongs to tags although it is not indented, so a list item goes with the key above it
    // in either style.
    QTest::newRow("a known key's map is left out with it")
        << QStringList{u"author: Me"_s, u"status: done"_s}
        << QStringList{u"author:"_s, u"  name: Ada"_s, u"  email: a@b"_s, u"tags:"_s, u"- x"_s}
        << std::optional(QStringList{u"author: Me"_s, u"status: done"_s, u"tags:"_s, u"- x"_s});
    // The "name" inside the author map does not block the template's outer "name". Lines are
    // copied with their CRs; matching the line ends to the target shows only in the insert rows.
    QTest::newRow("keys inside the target's map are not its keys")
        << QStringList{u"author:"_s, u"  name: Me"_s}
        << QStringList{u"name: Template"_s, u"summary: >-\r"_s, u"  two\r"_s, u"  lines\r"_s}
        << std::optional(QStringList{u"author:"_s, u"  name: Me"_s, u"name: Template"_s, u"summary: >-\r"_s,
                                     u"  two\r"_s, u"  lines\r"_s});
    // "A" matches "a", and "plain" has no colon and so no key, which leaves nothing.
    QTest::newRow("nothing to add") << QStringList{u"a: 1"_s} << QStringList{u"A: 2"_s, u"plain"_s}
                                    << std::optional<QStringList>();
    QTest::newRow("empty template") << QStringList{u"a: 1"_s} << QStringList{} << std::optional<QStringList>();
    QTest::newRow("empty target") << QStringList{} << QStringList{u"a: 1"_s} << std::optional(QStringList{u"a: 1"_s});
}

void TestTemplateContentInserter::mergedFrontMatter()
{
    QFETCH(QStringList, targetLines);
    QFETCH(QStringList, templateLines);
    QFETCH(std::optional<QStringList>, expected);

    QCOMPARE(TemplateContentInserter::mergedFrontMatter(targetLines, templateLines), expected);
}

// The expected cursor is an index into the finished content, right after the inserted body and the
// line breaks added behind it. Keys merged in front of that place move it too, so a change to the
// breaks or to the merge changes these numbers.
void TestTemplateContentInserter::insert_data()
{
    QTest::addColumn<QString>("templateContent");
    QTest::addColumn<QString>("target");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("cursor");

    // The body's own trailing line feed is dropped before the insertion. The cursor is 5 for
    // "Hello", 2 for the breaks and 8 for "## Steps", 15 in all.
    QTest::newRow("after a word") << u"---\ntype: howto\n---\n## Steps\n"_s << u"Hello"_s << qsizetype(5)
                                  << u"Hello\n\n## Steps"_s << qsizetype(15);
    // The empty line before the position is already there, so breaks are added only behind the
    // body: 3 + 8 + 2 = 13, just before "B".
    QTest::newRow("after an empty line, text follows")
        << u"## Steps"_s << u"A\n\nB"_s << qsizetype(3) << u"A\n\n## Steps\n\nB"_s << qsizetype(13);
    // Inserting at 5 would split the title line, so the position moves to 17, behind the closing
    // fence's line feed. One more break, the body's 8 units and two breaks give 28.
    QTest::newRow("caret inside the front matter") << u"## Steps"_s << u"---\ntitle: A\n---\nBody"_s << qsizetype(5)
                                                   << u"---\ntitle: A\n---\n\n## Steps\n\nBody"_s << qsizetype(28);
    // The position refers to the target before the merge. The added line "author: Ada" and its
    // line feed move 37 to 49; two breaks and the 8 units of "# Agenda" then give 59.
    QTest::newRow("front matter merged, target wins, type never copied")
        << u"---\nTitle: Theirs\ntype: meeting\nauthor: Ada\n---\n# Agenda\n"_s
        << u"---\ntitle: Mine\ntags: [a, b]\n---\nText"_s << qsizetype(37)
        << u"---\ntitle: Mine\ntags: [a, b]\nauthor: Ada\n---\nText\n\n# Agenda"_s << qsizetype(59);
    // The template's map under a key the target has stays out whole: its lines do not
    // land under the target's last key.
    QTest::newRow("template map under a known key")
        << u"---\ntype: x\nauthor:\n  name: Ada\n---\nT"_s << u"---\nauthor: Me\nstatus: done\n---\nBody"_s
        << qsizetype(36) << u"---\nauthor: Me\nstatus: done\n---\nBody\n\nT"_s << qsizetype(39);
    // The target has no block, so a new one goes to the top of the note, not to the caret. It
    // takes 34 units and one break, then come "Just text", two breaks and "Body": 35 + 9 + 2 + 4 =
    // 50.
    QTest::newRow("new block in front") << u"---\ntype: x\nauthor: Ada\nstatus: draft\n---\nBody"_s << u"Just text"_s
                                        << qsizetype(9)
                                        << u"---\nauthor: Ada\nstatus: draft\n---\n\nJust text\n\nBody"_s
                                        << qsizetype(50);
    // Dropping the type line leaves no keys, and an empty pair of fences must not be written.
    QTest::newRow("only a type line: no block")
        << u"---\ntype: x\n---\nBody"_s << u"Just text"_s << qsizetype(0) << u"Body\n\nJust text"_s << qsizetype(6);
    // Nothing is split or trimmed in this case: even the type line and the last line feed stay,
    // and the cursor goes to the end.
    QTest::newRow("empty target takes the template as written")
        << u"---\ntype: x\nauthor: Ada\n---\n\nBody\n"_s << QString() << qsizetype(0)
        << u"---\ntype: x\nauthor: Ada\n---\n\nBody\n"_s << qsizetype(34);
    // White space alone counts as an empty note and is replaced, so the old position has no
    // effect.
    QTest::newRow("blank target takes the template as written")
        << u"---\ntype: x\n---\nBody"_s << u" \n\t\r\n"_s << qsizetype(3) << u"---\ntype: x\n---\nBody"_s
        << qsizetype(20);
    // Position 0 lies before the mark, and it too moves behind the block, which ends at 18 because
    // the mark takes one unit.
    QTest::newRow("byte order mark: caret inside the front matter")
        << u"## Steps"_s << u"\uFEFF---\ntitle: A\n---\nBody"_s << qsizetype(0)
        << u"\uFEFF---\ntitle: A\n---\n\n## Steps\n\nBody"_s << qsizetype(29);
    QTest::newRow("byte order mark: front matter merged after it")
        << u"---\nauthor: Ada\n---\n## H"_s << u"\uFEFF---\ntitle: A\n---\nBody"_s << qsizetype(30)
        << u"\uFEFF---\ntitle: A\nauthor: Ada\n---\nBody\n\n## H"_s << qsizetype(40);
    // The mark has to stay the first character, so both the block and the body go behind it,
    // although the position is 0.
    QTest::newRow("byte order mark: new block after it")
        << u"---\nauthor: Ada\n---\n## H"_s << u"\uFEFFJust text"_s << qsizetype(0)
        << u"\uFEFF---\nauthor: Ada\n---\n\n## H\n\nJust text"_s << qsizetype(28);
    // The mark is not white space, so the note is not replaced, but it is no text to be set off
    // from either: no line breaks are added.
    QTest::newRow("byte order mark alone")
        << u"## H"_s << u"\uFEFF"_s << qsizetype(1) << u"\uFEFF## H"_s << qsizetype(5);
    QTest::newRow("caret before the start")
        << u"## H"_s << u"Hello"_s << qsizetype(-5) << u"## H\n\nHello"_s << qsizetype(6);
    QTest::newRow("caret past the end") << u"## H"_s << u"Hello"_s << qsizetype(1000) << u"Hello\n\n## H"_s
                                        << qsizetype(11);
    // 😀 takes indexes 1 and 2, so position 2 would cut it in half and is moved to 3.
    QTest::newRow("caret inside a surrogate pair goes after the character")
        << u"## H"_s << u"A😀B"_s << qsizetype(2) << u"A😀\n\n## H\n\nB"_s << qsizetype(11);
    // Even with nothing to insert, the breaks after "Hello" are added and the cursor goes behind
    // them.
    QTest::newRow("template without a body") << u"---\nauthor: A\n---\n"_s << u"Hello"_s << qsizetype(5)
                                             << u"---\nauthor: A\n---\n\nHello\n\n"_s << qsizetype(26);
    // The position 10 is inside the block and moves to its end, 36. The author line adds 16 units,
    // with 🦊 as two, then one break, "## Steps" and two breaks give 63. The breaks around the body
    // are plain line feeds even in a CR LF note.
    QTest::newRow("CR LF front matter with emoji")
        << u"---\r\ntype: note\r\nauthor: Zoë 🦊\r\n---\r\n## Steps\r\n"_s
        << u"---\r\ntitle: Fête 🎉\r\nmood: 😀\r\n---\r\nBody 👍🏽\r\n"_s << qsizetype(10)
        << u"---\r\ntitle: Fête 🎉\r\nmood: 😀\r\nauthor: Zoë 🦊\r\n---\r\n\n## Steps\n\nBody 👍🏽\r\n"_s
        << qsizetype(63);
    // The fence lines keep their CRs, and a key the block gains ends as its lines do.
    QTest::newRow("CR LF front matter gains a key from an LF template")
        << u"---\ntype: x\nauthor: Ada\n---\n## H\n"_s << u"---\r\ntitle: A\r\n---\r\nBody\r\n"_s << qsizetype(26)
        << u"---\r\ntitle: A\r\nauthor: Ada\r\n---\r\nBody\r\n\n## H"_s << qsizetype(44);

    // The first line is "---" but no "---" follows within 40 lines: no front matter.
    QString unclosed = u"---\n"_s;
    for (int i = 1; i <= 45; ++i)
        unclosed += u"line %1\n"_s.arg(i);
    unclosed += u"---\nEnd"_s;
    // The target's own "---" lines stay as ordinary text behind the inserted body, and the
    // template's keys get a new block of their own above it.
    QTest::newRow("unclosed fence within 40 lines")
        << u"---\nauthor: Ada\n---\n## H"_s << unclosed << qsizetype(0)
        << u"---\nauthor: Ada\n---\n\n## H\n\n"_s + unclosed << qsizetype(27);
}

void TestTemplateContentInserter::insert()
{
    QFETCH(QString, templateContent);
    QFETCH(QString, target);
    QFETCH(qsizetype, position);
    QFETCH(QString, content);
    QFETCH(qsizetype, cursor);

    // One call does the split, the merge and the placing, so a failure here while the tests above
    // pass points at how the steps are joined.
    const auto result = TemplateContentInserter::insert(templateContent, target, position);
    QCOMPARE(result.content, content);
    QCOMPARE(result.cursorLocation, cursor);
}

QUILLMERE_TEST_GUILESS_MAIN(TestTemplateContentInserter)
} // namespace tst_templatecontentinserter
#include "tst_templatecontentinserter.moc"
