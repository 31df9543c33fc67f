/*
 * Checks how a single front matter value is read from its key's line and written back. Most test
 * functions are driven by tables: a row gives the text as it stands in the note, then the value,
 * quoting, comment or new line expected from it. Reading is checked twice, on the bare text
 * through FrontmatterScalar and on a whole block through Frontmatter, so the two layers must
 * agree. Writing goes through Frontmatter::settingProperty and is read back with parsedProperties.
 * Block scalars take the same double route, with the header and its lines first and then a
 * complete note.
 */
#include <QTest>

#include "documents/frontmatter.h"
#include "documents/frontmatterscalar.h"
#include "foundation/rawvalue.h"
#include "testregistry.h"

namespace tst_frontmatterscalar {

using Quoting = DocumentProperty::Quoting;
using T = DocumentPropertyType;

// Values on a key's line as a person reads them (quotes, escapes and comments of YAML
// resolved), and written back so that the line keeps its quoting and its comment and
// reads back as what was typed.
class TestFrontmatterScalar : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot once for each row of the function with the same name plus "_data", so
    // the two names must change together. The column names and types must also match the QFETCH
    // lines of the slot.
    void valuesAsRead_data();
    void valuesAsRead();
    void valuesWrittenBack_data();
    void valuesWrittenBack();
    void otherLinesStayAsTheyAre();
    void typedQuotingOverridesTheLines();
    void blockScalars_data();
    void blockScalars();
};

namespace {

// Wraps one line as the whole front matter of a small note. With no other key in the block, the
// reading test can expect exactly one property.
QString oneKey(const QString& line)
{
    return u"---\n"_qs + line + u"\n---\nBody\n"_qs;
}

} // namespace

void TestFrontmatterScalar::valuesAsRead_data()
{
    QTest::addColumn<QString>("raw"); // what follows "k: " on the line
    QTest::addColumn<QString>("value");
    QTest::addColumn<Quoting>("quoting");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<DocumentPropertyType>("type");

    const auto P = Quoting::plain;
    const auto S = Quoting::single;
    const auto D = Quoting::doubled;
    // The comment column includes the blanks before "#". Value and comment of an unquoted row thus
    // join to the raw text: "draft" and " # review later" give "draft # review later". That is
    // what lets a later edit put the comment back unchanged.
    QTest::newRow("plain") << u"draft"_qs << u"draft"_qs << P << QString() << T::text;
    QTest::newRow("plain with a comment") << u"draft # review later"_qs << u"draft"_qs << P << u" # review later"_qs
                                          << T::text;
    QTest::newRow("comment after a tab") << u"draft\t#x"_qs << u"draft"_qs << P << u"\t#x"_qs << T::text;
    // A "#" starts a comment only after a blank or a tab, so "C#" and the fragment of a link stay
    // part of the value.
    QTest::newRow("hash inside a word") << u"C# and F#"_qs << u"C# and F#"_qs << P << QString() << T::text;
    QTest::newRow("link with a fragment") << u"https://x.org/a#b"_qs << u"https://x.org/a#b"_qs << P << QString()
                                          << T::text;
    QTest::newRow("number with a comment") << u"3 # pages"_qs << u"3"_qs << P << u" # pages"_qs << T::number;
    QTest::newRow("leading hash stays") << u"#tag"_qs << u"#tag"_qs << P << QString() << T::text;
    QTest::newRow("single quotes") << u"'Learn how to …'"_qs << u"Learn how to …"_qs << S << QString() << T::text;
    QTest::newRow("doubled single quote") << u"'it''s'"_qs << u"it's"_qs << S << QString() << T::text;
    QTest::newRow("double quotes") << u"\"1.7.7\""_qs << u"1.7.7"_qs << D << QString() << T::text;
    // Quoting decides the type: 42 is a number and "42" is text, just as true is a checkbox and
    // 'true' is text.
    QTest::newRow("quoted number is text") << u"\"42\""_qs << u"42"_qs << D << QString() << T::text;
    QTest::newRow("quoted Boolean is text") << u"'true'"_qs << u"true"_qs << S << QString() << T::text;
    QTest::newRow("plain Boolean") << u"true"_qs << u"true"_qs << P << QString() << T::checkbox;
    // Two layers of escaping meet here. The note holds a backslash before each inner quote, a
    // double backslash, and a backslash followed by t; the value has plain quotes, one backslash
    // and a real tab.
    QTest::newRow("escapes") << u"\"say \\\"hi\\\" \\\\ \\tnow\""_qs << u"say \"hi\" \\ \tnow"_qs << D << QString()
                             << T::text;
    QTest::newRow("unicode escapes") << u"\"caf\\u00e9 \\x41 \\U0001F600\""_qs << u"café A 😀"_qs << D << QString()
                                     << T::text;
    QTest::newRow("quoted with a comment") << u"\"x # y\"  # z"_qs << u"x # y"_qs << D << u"  # z"_qs << T::text;
    QTest::newRow("empty quotes") << u"\"\""_qs << QString() << D << QString() << T::text;
    // From here to the end of the table the text starts like a quoted value but is not a
    // well-formed one, except for the quotes at the start. It is then read as plain text with its
    // quotes kept and no comment split off, so nothing that stands in the note is lost.
    QTest::newRow("not closed") << u"\"abc"_qs << u"\"abc"_qs << P << QString() << T::text;
    QTest::newRow("text after the quotes") << u"'a' b"_qs << u"'a' b"_qs << P << QString() << T::text;
    QTest::newRow("unknown escape") << u"\"a\\qb\""_qs << u"\"a\\qb\""_qs << P << QString() << T::text;
    QTest::newRow("comment without a blank") << u"'a'#b"_qs << u"'a'#b"_qs << P << QString() << T::text;
}

void TestFrontmatterScalar::valuesAsRead()
{
    QFETCH(QString, raw);
    QFETCH(QString, value);
    QFETCH(Quoting, quoting);
    QFETCH(QString, comment);
    QFETCH(DocumentPropertyType, type);

    const FrontmatterScalar::Reading reading = FrontmatterScalar::read(raw);
    QCOMPARE(reading.value, value);
    QCOMPARE(reading.quoting, quoting);
    QCOMPARE(reading.comment, comment);

    // The inspector's property: the value as read, typed as written, the quoting kept.
    const QList<DocumentProperty> properties = Frontmatter::parsedProperties(oneKey(u"k: "_qs + raw));
    // QCOMPARE leaves the function when it fails, so properties[0] below is reached only when
    // there is an element.
    QCOMPARE(properties.size(), 1);
    QCOMPARE(properties[0].value(), value);
    QCOMPARE(rawValue(properties[0].type()), rawValue(type));
    // A property's quoting is optional; one that names none counts as plain here.
    QCOMPARE(properties[0].quoting().value_or(Quoting::plain), quoting);
    // Other readers of the block still see the line's text as it stands.
    QCOMPARE(Frontmatter::parseFrontmatter(oneKey(u"k: "_qs + raw)).value(u"k"_qs), raw);
}

void TestFrontmatterScalar::valuesWrittenBack_data()
{
    QTest::addColumn<QString>("line"); // the key's line before; empty: no such key
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");
    QTest::addColumn<QString>("written");

    // The rows up to "plain stays plain" replace a value within the style its line already has.
    // Single quotes are escaped by doubling them, double quotes and backslashes inside double
    // quotes by a backslash.
    QTest::newRow("comment kept") << u"status: draft # review later"_qs << u"final"_qs << T::text
                                  << u"status: final # review later"_qs;
    QTest::newRow("single quotes kept") << u"title: 'Old'"_qs << u"It's new"_qs << T::text
                                        << u"title: 'It''s new'"_qs;
    QTest::newRow("double quotes kept") << u"version: \"1.7.7\""_qs << u"1.8.0"_qs << T::text
                                        << u"version: \"1.8.0\""_qs;
    QTest::newRow("double quotes escaped") << u"say: \"x\""_qs << u"a \"b\" \\ c"_qs << T::text
                                           << u"say: \"a \\\"b\\\" \\\\ c\""_qs;
    QTest::newRow("quotes and comment kept") << u"title: 'Old'   # from the import"_qs << u"New"_qs << T::text
                                             << u"title: 'New'   # from the import"_qs;
    QTest::newRow("plain stays plain") << u"title: Old"_qs << u"New words"_qs << T::text << u"title: New words"_qs;
    QTest::newRow("new key") << QString() << u"draft"_qs << T::text << u"status: draft"_qs;
    // From here on a plain line gains double quotes where the bare value would read as something
    // else: a blank at either end would be dropped, ": " would look like a key, " #" would start a
    // comment, and a leading bracket, star or at sign has a meaning in YAML.
    QTest::newRow("leading blank") << u"title: Old"_qs << u" lead"_qs << T::text << u"title: \" lead\""_qs;
    QTest::newRow("trailing blank") << u"title: Old"_qs << u"trail "_qs << T::text << u"title: \"trail \""_qs;
    QTest::newRow("colon and blank") << u"title: Old"_qs << u"Part 1: Start"_qs << T::text
                                     << u"title: \"Part 1: Start\""_qs;
    QTest::newRow("trailing colon") << u"title: Old"_qs << u"Note:"_qs << T::text << u"title: \"Note:\""_qs;
    QTest::newRow("blank and hash") << u"title: Old"_qs << u"Issue #4"_qs << T::text << u"title: \"Issue #4\""_qs;
    QTest::newRow("leading bracket") << u"title: Old"_qs << u"[draft]"_qs << T::text << u"title: \"[draft]\""_qs;
    QTest::newRow("leading star") << u"title: Old"_qs << u"*bold*"_qs << T::text << u"title: \"*bold*\""_qs;
    QTest::newRow("leading dash and blank") << u"title: Old"_qs << u"- item"_qs << T::text
                                            << u"title: \"- item\""_qs;
    // A dash marks a list item only with a blank after it, so "-x" stays bare while "- item" is
    // quoted.
    QTest::newRow("leading dash in a word") << u"title: Old"_qs << u"-x"_qs << T::text << u"title: -x"_qs;
    QTest::newRow("leading at") << u"title: Old"_qs << u"@home"_qs << T::text << u"title: \"@home\""_qs;
    QTest::newRow("leading hash") << u"title: Old"_qs << u"#tag"_qs << T::text << u"title: \"#tag\""_qs;
    QTest::newRow("leading quote") << u"title: Old"_qs << u"'quoted'"_qs << T::text << u"title: \"'quoted'\""_qs;
    // Text that YAML could take for a number, time, Boolean or null is quoted, otherwise its type
    // would change on the next reading. "1.7.7" is none of these and stays plain.
    QTest::newRow("number as text") << u"title: Old"_qs << u"42"_qs << T::text << u"title: \"42\""_qs;
    QTest::newRow("float as text") << u"title: Old"_qs << u"1e3"_qs << T::text << u"title: \"1e3\""_qs;
    QTest::newRow("hexadecimal as text") << u"title: Old"_qs << u"0x1F"_qs << T::text << u"title: \"0x1F\""_qs;
    QTest::newRow("infinity as text") << u"title: Old"_qs << u".inf"_qs << T::text << u"title: \".inf\""_qs;
    QTest::newRow("time as text") << u"title: Old"_qs << u"10:30"_qs << T::text << u"title: \"10:30\""_qs;
    QTest::newRow("Boolean as text") << u"title: Old"_qs << u"true"_qs << T::text << u"title: \"true\""_qs;
    QTest::newRow("yes as text") << u"title: Old"_qs << u"yes"_qs << T::text << u"title: \"yes\""_qs;
    QTest::newRow("null as text") << u"title: Old"_qs << u"null"_qs << T::text << u"title: \"null\""_qs;
    QTest::newRow("tilde as text") << u"title: Old"_qs << u"~"_qs << T::text << u"title: \"~\""_qs;
    QTest::newRow("version is text anyway") << u"title: Old"_qs << u"1.7.7"_qs << T::text << u"title: 1.7.7"_qs;
    // The same 42 stays bare when the property is a number: the type given with the value decides
    // about the quotes, not the characters alone.
    QTest::newRow("number as number") << u"pages: 3"_qs << u"42"_qs << T::number << u"pages: 42"_qs;
    QTest::newRow("checkbox") << u"done: false # set by hand"_qs << u"TRUE"_qs << T::checkbox
                              << u"done: true # set by hand"_qs;
    // Tags are first joined with a comma and a blank. The joined text begins with "#", so the list
    // as a whole is quoted.
    QTest::newRow("tags with a leading hash") << u"tags: a"_qs << u"#a,#b"_qs << T::tags << u"tags: \"#a, #b\""_qs;
    // An empty value is written as a pair of quotes when a comment follows it. Without a comment,
    // as in the next row, the line simply ends after the colon and its blank.
    QTest::newRow("empty before a comment") << u"status: draft # later"_qs << QString() << T::text
                                            << u"status: \"\" # later"_qs;
    QTest::newRow("empty") << u"status: draft"_qs << QString() << T::text << u"status: "_qs;
    QTest::newRow("single quotes, control character")
        << u"title: 'Old'"_qs << u"a\u0007b"_qs << T::text << u"title: \"a\\u0007b\""_qs;
}

// Each value is written on the key's line as the table says, and reads back as the
// value itself (serialised for its type).
void TestFrontmatterScalar::valuesWrittenBack()
{
    QFETCH(QString, line);
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QFETCH(QString, written);

    // For a new key the block already holds "z: 1", which shows where the key goes: after the
    // existing line, not before it.
    const QString before = line.isEmpty() ? u"---\nz: 1\n---\nBody\n"_qs : oneKey(line);
    // The key is taken from the written line because the line before is empty in the "new key"
    // row.
    const QString key = written.section(u':', 0, 0);
    const DocumentProperty property(key, value, type);
    const std::optional<QString> after = Frontmatter::settingProperty(before, property);
    QVERIFY(after);
    const QString expected = line.isEmpty() ? u"---\nz: 1\n"_qs + written + u"\n---\nBody\n"_qs : oneKey(written);
    QCOMPARE(*after, expected);

    // The value read back is compared with its serialised form, not with what was typed: "TRUE"
    // comes back as "true", and "#a,#b" as "#a, #b".
    const QString serialised = Frontmatter::serializePropertyValue(property);
    for (const DocumentProperty& read : Frontmatter::parsedProperties(*after))
        if (read.key() == key)
            QCOMPARE(read.value(), serialised);
}

// Only the edited key's line changes: comments, quoting, other keys and every line
// break stay byte for byte.
void TestFrontmatterScalar::otherLinesStayAsTheyAre()
{
    // The text mixes a byte order mark, CR LF breaks, a comment line, both kinds of quotes and an
    // empty line before the body, so that rewriting the block as a whole would show up as a
    // difference.
    const QString before = u"\uFEFF---\r\ntitle: 'A title'\r\n# a note for later\r\nstatus: draft  # review\r\n"
                           u"version: \"1.7.7\"\r\n---\r\n\r\nBody\r\n"_qs;
    const auto after =
        Frontmatter::settingProperty(before, DocumentProperty(u"status"_qs, u"done"_qs, DocumentPropertyType::text));
    QVERIFY(after);
    // The expected text is a copy of the original with that one piece exchanged; QString::replace
    // works in place, hence the copy.
    QCOMPARE(*after, QString(before).replace(u"status: draft  # review"_qs, u"status: done  # review"_qs));
}

// The inspector names the quoting a value had when the user began typing: a value
// quoted for a moment (a blank typed at its end) is not quoted for good.
void TestFrontmatterScalar::typedQuotingOverridesTheLines()
{
    // The text goes through two edits in a row, each starting from the result of the one before,
    // as happens while someone types.
    QString text = oneKey(u"title: Old # kept"_qs);
    DocumentProperty typed(u"title"_qs, u"Old "_qs, DocumentPropertyType::text);
    // Plain is a preference, not an order: "Old " still gets double quotes below, since its
    // trailing blank would be lost without them.
    typed.setQuoting(Quoting::plain);
    text = *Frontmatter::settingProperty(text, typed);
    QCOMPARE(text, oneKey(u"title: \"Old \" # kept"_qs));
    // The line now holds "Old " in quotes. If the edit took its quoting from the line, "Old w"
    // would stay quoted; the plain set above makes the quotes go again.
    typed.setValue(u"Old w"_qs);
    text = *Frontmatter::settingProperty(text, typed);
    QCOMPARE(text, oneKey(u"title: Old w # kept"_qs));
    // Without a quoting of its own, the edit keeps the line's.
    text = *Frontmatter::settingProperty(oneKey(u"title: \"Old\""_qs),
                                         DocumentProperty(u"title"_qs, u"New"_qs, DocumentPropertyType::text));
    QCOMPARE(text, oneKey(u"title: \"New\""_qs));
}

// A key whose value is a block scalar ("title: >-" and the indented lines under it):
// the value is the text of those lines as YAML reads it, and the key/value reading of
// the block gives it without its final line breaks (a title, an id).
void TestFrontmatterScalar::blockScalars_data()
{
    QTest::addColumn<QString>("block"); // the key line's value, then the lines under it
    QTest::addColumn<QString>("value");

    // A "-" in the header drops the final line break, no sign keeps one, and "+" keeps them all.
    // ">" joins lines with a space and "|" keeps their breaks.
    QTest::newRow("folded, stripped") << u">-\n    nonNoteFile.anchorType"_qs << u"nonNoteFile.anchorType"_qs;
    QTest::newRow("folded lines join with a space")
        << u">-\n  Getting Things Done, and Other\n  Workflow Demos"_qs << u"Getting Things Done, and Other Workflow Demos"_qs;
    QTest::newRow("folded, clipped") << u">\n  one\n  two"_qs << u"one two\n"_qs;
    // One empty line between two folded lines gives a single break, not two: the break that ends
    // "one" is folded away.
    QTest::newRow("folded blank line is a break") << u">\n  one\n\n  two"_qs << u"one\ntwo\n"_qs;
    // The first line sets the indentation to two. "code" is indented by four, so it keeps the two
    // extra blanks, and the breaks before and after it are not folded.
    QTest::newRow("folded keeps breaks around deeper lines") << u">\n  a\n    code\n  b"_qs << u"a\n  code\nb\n"_qs;
    QTest::newRow("literal") << u"|\n    10,000 Tables\n    and more"_qs << u"10,000 Tables\nand more\n"_qs;
    // The trailing break of the block text yields a second, empty line when split. With "+" both
    // count: "a" and its break, then the break of the empty line.
    QTest::newRow("literal, kept") << u"|+\n  a\n"_qs << u"a\n\n"_qs;
    // The 2 fixes the indentation, so the first line keeps two of its four blanks. Taken from that
    // first line, the indentation would be four and "base" would end the block, as "b" does in the
    // row "ends at a line indented less".
    QTest::newRow("indentation given") << u"|2-\n    deeper\n  base"_qs << u"  deeper\nbase"_qs;
    QTest::newRow("indicators in the other order") << u">-2\n  x"_qs << u"x"_qs;
    QTest::newRow("header with a comment") << u"> # folded\n  x"_qs << u"x\n"_qs;
    QTest::newRow("blank after the indicators") << u">- \n    x"_qs << u"x"_qs;
    QTest::newRow("non-ASCII") << u">-\n  Über\n  Café"_qs << u"Über Café"_qs;
    QTest::newRow("ends at a line indented less") << u">-\n    a\n  b"_qs << u"a"_qs;
    QTest::newRow("no lines") << u">-"_qs << QString();
}

void TestFrontmatterScalar::blockScalars()
{
    QFETCH(QString, block);
    QFETCH(QString, value);

    const qsizetype firstBreak = block.indexOf(u'\n');
    const QString header = block.left(firstBreak < 0 ? block.size() : firstBreak);
    // Without a break there are no lines at all; mid(0) would otherwise hand the header over as
    // content. The split keeps empty parts, which the row "literal, kept" relies on.
    const QStringList lines = firstBreak < 0 ? QStringList() : block.mid(firstBreak + 1).split(u'\n');
    // The views point into the strings of "lines", which has to live as long as they are used.
    const QList<QStringView> views(lines.cbegin(), lines.cend());
    // The expected value is wrapped because QCOMPARE wants the same type on both sides. It also
    // means that a header without lines must give an empty string, not an empty optional.
    QCOMPARE(FrontmatterScalar::blockValue(header, views), std::optional<QString>(value));

    // blockText drops every final break, even those that "+" keeps: "a" with two breaks becomes
    // "a".
    QString text = value;
    while (text.endsWith(u'\n'))
        text.chop(1);
    QCOMPARE(FrontmatterScalar::blockText(header, views), std::optional<QString>(text));
    // A note's names read the same (a block with no lines is empty), while the other
    // readers of the block still see the key line's text as it stands.
    const QString frontmatter = u"---\nTitle: "_qs + block + u"\nnext: 1\n---\nBody\n"_qs;
    // The note spells the key "Title" and the lookups ask for "title", so they must find it
    // regardless of case. Reading "next" afterwards shows that the block scalar stops at the
    // following key.
    QCOMPARE(Frontmatter::namedValue(frontmatter, u"title"_qs), text);
    QCOMPARE(Frontmatter::namedValue(frontmatter, u"next"_qs), u"1"_qs);
    QCOMPARE(Frontmatter::parseFrontmatter(frontmatter).value(u"title"_qs), header.trimmed());
}

QUILLMERE_TEST_APPLESS_MAIN(TestFrontmatterScalar)
} // namespace tst_frontmatterscalar
#include "tst_frontmatterscalar.moc"
