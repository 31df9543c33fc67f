/*
 * Checks how the block at the top of a note is read into key and value pairs, typed properties and
 * a note id, and how setting or removing a property changes the text. Every test slot apart from
 * the set-up has a partner ending in _data, which Qt Test calls first to fill a table; the test
 * then runs once per row. Most tables hold their input inline, while the golden tests load files
 * from a fixture directory and compare results with stored ones as UTF-8 bytes. Edits work on
 * strings in memory, so no row depends on an earlier one.
 */
#include "frontmatterfixture.h"
#include "testregistry.h"

namespace tst_frontmatterreading {

using namespace frontmatterfixture;

// Reading front matter: the block, its typed properties in order, the golden files, and
// the note's identity.
class TestFrontmatterReading : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once, before the first table is filled.
    void initTestCase();
    // The pairing rests on the name alone: a data slot must be called exactly like its test plus
    // _data. The columns it adds must match the test's QFETCH lines in name and type.
    void parseFrontmatter_data();
    void parseFrontmatter();
    void parsedPropertiesAreTypedAndOrdered_data();
    void parsedPropertiesAreTypedAndOrdered();
    void inferPropertyType_data();
    void inferPropertyType();
    void goldenFiles_data();
    void goldenFiles();
    void goldenProperties_data();
    void goldenProperties();
    void resolvedNoteID_data();
    void resolvedNoteID();
};

void TestFrontmatterReading::initTestCase()
{
    TestEnvironment::isolate();
}

void TestFrontmatterReading::parseFrontmatter_data()
{
    QTest::addColumn<QString>("text");
    // One "key: value" string per pair, sorted by key and not in block order: title stands first
    // in the first row's text, yet tags is expected first.
    QTest::addColumn<QStringList>("expected");

    // The key is lower-cased, Tags becoming tags, while the value keeps its spelling.
    QTest::newRow("title and tags") << u"---\ntitle: Hello\nTags: a, b\n---\nBody"_qs
                                    << QStringList{"tags: a, b", "title: Hello"};
    QTest::newRow("empty text") << QString() << QStringList{};
    QTest::newRow("no fence") << u"title: x\n"_qs << QStringList{};
    // The opening fence has to be the very first line; even one blank line before it means there
    // is no block.
    QTest::newRow("blank line before the fence") << u"\n---\ntitle: x\n---\n"_qs << QStringList{};
    // Only the first colon splits a line, so the key is time and the value is "10:30:00 at: home".
    QTest::newRow("several colons") << u"---\ntime: 10:30:00 at: home\n---\n"_qs
                                    << QStringList{"time: 10:30:00 at: home"};
    // Lines without a key or without a colon are dropped, but a key without a value is kept with
    // an empty one.
    QTest::newRow("empty key, no colon, empty value")
        << u"---\n: x\n  \t: y\nplain line\nempty:\n---\n"_qs << QStringList{"empty: "};
    QTest::newRow("keys differing in case: later wins")
        << u"---\nTitle: A\ntitle: B\n---\n"_qs << QStringList{"title: B"};
    // Without a closing fence nothing is a property, not even the well-formed lines, so that
    // ordinary text after a leading "---" is not taken for keys.
    QTest::newRow("never closed: no block") << u"---\na: 1\n\nb: 2\nbody: text"_qs << QStringList{};
    // Indented lines are consumed with author and not read as keys of their own; author itself has
    // an empty value.
    QTest::newRow("nested map belongs to its key")
        << u"---\nauthor:\n  name: Ada\n  email: a@b\ntitle: T\n---\n"_qs << QStringList{"author: ", "title: T"};
    // The value is just the "|" mark, not the text below it. The blank line does not end the
    // scalar: "then: more" after it still yields no key.
    QTest::newRow("block scalar belongs to its key")
        << u"---\nsummary: |\n  Note: first\n\n  then: more\nstatus: draft\n---\n"_qs
        << QStringList{"status: draft", "summary: |"};
    // "- name: a" starts at column zero, so indentation alone cannot decide what belongs to a key;
    // a leading list dash counts too.
    QTest::newRow("list lines with colons belong to their key")
        << u"---\nitems:\n- name: a\n  - deep: b\nnext: 1\n---\n"_qs << QStringList{"items: ", "next: 1"};
    // The first indented line has no key above it and "c: 3" follows a comment; neither may be
    // promoted to a property.
    QTest::newRow("indented lines of no key are no properties")
        << u"---\n  a: 1\nb: 2\n# note\n  c: 3\n---\n"_qs << QStringList{"b: 2"};
    QTest::newRow("comment with a colon is no property")
        << u"---\n# note: read me\n#title: Old\ntitle: New\n---\n"_qs << QStringList{"title: New"};
    QTest::newRow("byte order mark before the fence")
        << u"\uFEFF---\ntitle: Marked\n---\n"_qs << QStringList{"title: Marked"};
    // The mark is skipped only as the first character of the text. Here a space precedes it, so it
    // stays in the line and the fence is not recognised, although plain spaces before a fence are
    // allowed.
    QTest::newRow("byte order mark is no white space") << u" \uFEFF---\ntitle: x\n---\n"_qs << QStringList{};
    QTest::newRow("fence with trailing spaces closes") << u"---\na: 1\n---   \nb: 2\n"_qs << QStringList{"a: 1"};
    // "----" neither closes the block nor adds a pair, so b is still inside. The later "---"
    // closes it and leaves c out.
    QTest::newRow("four dashes do not close") << u"---\na: 1\n----\nb: 2\n---\nc: 3"_qs << QStringList{"a: 1", "b: 2"};
    QTest::newRow("opening fence with spaces") << u"  ---  \na: 1\n---"_qs << QStringList{"a: 1"};
    QTest::newRow("quotes and brackets stay")
        << u"---\na: \"x\"\nb: [1, 2]\n---"_qs << QStringList{"a: \"x\"", "b: [1, 2]"};
    QTest::newRow("crlf") << u"---\r\na: 1\r\n---\r\nb: 2\r\n"_qs << QStringList{"a: 1"};
    // U+2028, U+2029 and U+0085 each end a line here. If they did not, the fences would not stand
    // on lines of their own and no block would be found.
    QTest::newRow("line and paragraph separators")
        << (u"---"_qs + QChar(0x2028) + u"a: 1"_qs + QChar(0x2029) + u"---"_qs + QChar(0x85) + u"b: 2"_qs)
        << QStringList{"a: 1"};
    // White space goes from both ends of the key and the value, but the space inside "Key Name"
    // stays.
    QTest::newRow("trimmed key and value")
        << u"---\nKey Name \t:  value with spaces  \n---"_qs << QStringList{"key name: value with spaces"};
    QTest::newRow("unicode lower-casing") << u"---\nÄRGER: x\n---"_qs << QStringList{"ärger: x"};
    // The first key spells é as e plus a combining accent, the second as one character. They count
    // as the same key, so the later value 2 wins, and the composed spelling is what remains.
    QTest::newRow("canonically equal keys are one key")
        << (u"---\ncafe\u0301: 1\ncaf\u00e9: 2\n---"_qs) << QStringList{u"caf\u00e9: 2"_qs};
}

void TestFrontmatterReading::parseFrontmatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(pairs(Frontmatter::parseFrontmatter(text)), expected);
}

void TestFrontmatterReading::parsedPropertiesAreTypedAndOrdered_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // key | value | type

    QTest::newRow("tags before title") << u"---\ntitle: Trip\nTags: x, y\n---\n"_qs
                                       << QStringList{"tags|x, y|tags", "title|Trip|text"};
    // Keys sort by character code: a comes before the longer keys it begins, and a_b before ab
    // because the underscore (U+005F) is lower than b (U+0062). A language-aware sort could order
    // these differently.
    QTest::newRow("scalar order, prefix first")
        << u"---\nab: 1\na_b: true\na: [x]\nb: 2024-01-02T03:04:05Z\n---\n"_qs
        << QStringList{"a|[x]|list", "a_b|true|checkbox", "ab|1|number", "b|2024-01-02T03:04:05Z|date"};
    QTest::newRow("no block") << u"plain"_qs << QStringList{};
}

void TestFrontmatterReading::parsedPropertiesAreTypedAndOrdered()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList actual;
    // The list is compared in the order it was returned, without sorting here, so the order is
    // tested along with the types.
    for (const DocumentProperty& p : Frontmatter::parsedProperties(text))
        actual.append(p.key() + u'|' + p.value() + u'|' + rawValue(p.type()));
    QCOMPARE(actual, expected);
}

void TestFrontmatterReading::inferPropertyType_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");

    using T = DocumentPropertyType;
    // The key is decisive before the value is looked at: 42 would otherwise be a number. The same
    // holds for a key ending in _tags, but not for one merely starting with tags.
    QTest::newRow("key tags") << u"tags"_qs << u"42"_qs << T::tags;
    QTest::newRow("key Tags") << u"Tags"_qs << QString() << T::tags;
    QTest::newRow("key ending in _tags") << u"topic_tags"_qs << u"true"_qs << T::tags;
    QTest::newRow("key only starting with tags") << u"tagsx"_qs << u"1"_qs << T::number;
    QTest::newRow("comma") << u"k"_qs << u"a, b"_qs << T::tags;
    // The comma is tested before the brackets: "[a, b]" is tags, while "[a]" further down is a
    // list.
    QTest::newRow("brackets with comma") << u"k"_qs << u"[a, b]"_qs << T::tags;
    QTest::newRow("decimal comma") << u"k"_qs << u"1,5"_qs << T::tags;
    QTest::newRow("true") << u"k"_qs << u"true"_qs << T::checkbox;
    // The value is trimmed before it is matched, but the match is case-sensitive, so "True" in the
    // next row is text.
    QTest::newRow("false padded") << u"k"_qs << u"  false\t"_qs << T::checkbox;
    QTest::newRow("True") << u"k"_qs << u"True"_qs << T::text;
    QTest::newRow("integer") << u"k"_qs << u"42"_qs << T::number;
    QTest::newRow("signed fraction") << u"k"_qs << u"-1.5"_qs << T::number;
    QTest::newRow("plus and bare fraction") << u"k"_qs << u"+.5"_qs << T::number;
    QTest::newRow("trailing point") << u"k"_qs << u"5."_qs << T::number;
    QTest::newRow("exponent") << u"k"_qs << u"1E-3"_qs << T::number;
    // Hexadecimal floats count as numbers; this one is 1.5 times 2 to the power 3, which is 12.
    QTest::newRow("hexadecimal float") << u"k"_qs << u"0x1.8p3"_qs << T::number;
    QTest::newRow("infinity") << u"k"_qs << u"-Infinity"_qs << T::number;
    QTest::newRow("nan") << u"k"_qs << u"nan"_qs << T::number;
    // The form decides, not the size: 1e999 is too large for a double and is still typed as a
    // number.
    QTest::newRow("out of range is still a number") << u"k"_qs << u"1e999"_qs << T::number;
    // The whole value must be a number. A parser that stops at the first bad character would
    // accept the 1 here, and the 12 of "12kg" below.
    QTest::newRow("dangling exponent") << u"k"_qs << u"1e"_qs << T::text;
    QTest::newRow("bare hex prefix") << u"k"_qs << u"0x"_qs << T::text;
    QTest::newRow("two points") << u"k"_qs << u"1.2.3"_qs << T::text;
    QTest::newRow("number and unit") << u"k"_qs << u"12kg"_qs << T::text;
    QTest::newRow("arabic-indic digits") << u"k"_qs << u"\u0661\u0662"_qs << T::text;
    QTest::newRow("empty") << u"k"_qs << QString() << T::text;
    // A date needs the day, the time with whole seconds, and a zone given as Z or as an offset
    // with a colon. The rows below leave out or alter one part at a time, and each becomes text.
    QTest::newRow("date-time Z") << u"k"_qs << u"2024-05-01T09:30:00Z"_qs << T::date;
    QTest::newRow("date-time offset") << u"k"_qs << u"2024-05-01T09:30:00+02:00"_qs << T::date;
    QTest::newRow("leap day") << u"k"_qs << u"2024-02-29T23:59:59-11:30"_qs << T::date;
    QTest::newRow("bare date") << u"k"_qs << u"2024-05-01"_qs << T::text;
    QTest::newRow("no seconds") << u"k"_qs << u"2024-05-01T09:30Z"_qs << T::text;
    QTest::newRow("fractional seconds") << u"k"_qs << u"2024-05-01T09:30:00.5Z"_qs << T::text;
    QTest::newRow("no zone") << u"k"_qs << u"2024-05-01T09:30:00"_qs << T::text;
    QTest::newRow("offset without colon") << u"k"_qs << u"2024-05-01T09:30:00+0200"_qs << T::text;
    QTest::newRow("lower-case t and z") << u"k"_qs << u"2024-05-01t09:30:00z"_qs << T::text;
    // The calendar is checked as well as the shape: 2023 has no 29 February, while 2024 in the
    // leap day row does.
    QTest::newRow("no such day") << u"k"_qs << u"2023-02-29T00:00:00Z"_qs << T::text;
    QTest::newRow("no such hour") << u"k"_qs << u"2024-05-01T24:00:00Z"_qs << T::text;
    QTest::newRow("list") << u"k"_qs << u"[a]"_qs << T::list;
    QTest::newRow("empty list") << u"k"_qs << u"[]"_qs << T::list;
    // A list needs both an opening and a closing bracket, so "[]" is the shortest one.
    QTest::newRow("lone bracket") << u"k"_qs << u"["_qs << T::text;
    QTest::newRow("text") << u"k"_qs << u"hello"_qs << T::text;
}

void TestFrontmatterReading::inferPropertyType()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QCOMPARE(Frontmatter::inferPropertyType(key, value), type);
}

void TestFrontmatterReading::goldenFiles_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("operation"); // "set", "remove" or "remove all"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");
    QTest::addColumn<QString>("expected");

    using T = DocumentPropertyType;
    QTest::newRow("continuation: set list key")
        << u"continuation.md"_qs << u"set"_qs << u"tags"_qs << u"birds,rivers , hills"_qs << T::tags
        << u"continuation.set-tags.md"_qs;
    // A nested value is edited in the text only: removing or setting it changes nothing.
    QTest::newRow("continuation: remove nested key")
        << u"continuation.md"_qs << u"remove"_qs << u"author"_qs << QString() << T::text << u"continuation.md"_qs;
    // The type is passed in by the row and not inferred from the value.
    QTest::newRow("continuation: add key") << u"continuation.md"_qs << u"set"_qs << u"reviewed"_qs << u"TRUE"_qs
                                           << T::checkbox << u"continuation.set-reviewed.md"_qs;
    // Naming the input as the expected file marks an edit that must leave the text alone; the test
    // accepts a refusal only in such rows.
    QTest::newRow("continuation: set block scalar")
        << u"continuation.md"_qs << u"set"_qs << u"summary"_qs << u"Short."_qs << T::text << u"continuation.md"_qs;
    QTest::newRow("crlf: set") << u"crlf.md"_qs << u"set"_qs << u"title"_qs << u"Quarterly report"_qs << T::text
                               << u"crlf.set-title.md"_qs;
    QTest::newRow("crlf: add") << u"crlf.md"_qs << u"set"_qs << u"owner"_qs << u"Bea"_qs << T::text
                               << u"crlf.set-owner.md"_qs;
    QTest::newRow("crlf: remove") << u"crlf.md"_qs << u"remove"_qs << u"tags"_qs << QString() << T::text
                                  << u"crlf.remove-tags.md"_qs;
    QTest::newRow("crlf: remove all") << u"crlf.md"_qs << u"remove all"_qs << QString() << QString() << T::text
                                      << u"crlf.remove-title-and-tags.md"_qs;
    QTest::newRow("crlf without block: set")
        << u"noblock-crlf.md"_qs << u"set"_qs << u"title"_qs << u"X"_qs << T::text << u"noblock-crlf.set-title.md"_qs;
    // The unclosed text can still be given a title, but the next row removes nothing, since an
    // unclosed block holds no property.
    QTest::newRow("unclosed fence: set") << u"unclosed.md"_qs << u"set"_qs << u"title"_qs << u"Final"_qs << T::text
                                         << u"unclosed.set-title.md"_qs;
    QTest::newRow("unclosed fence: remove")
        << u"unclosed.md"_qs << u"remove"_qs << u"title"_qs << QString() << T::text << u"unclosed.md"_qs;
    // The emoji takes two UTF-16 units in a QString and four bytes in the file, so an edit that
    // miscounts positions would show up here.
    QTest::newRow("emoji: set") << u"emoji.md"_qs << u"set"_qs << u"mood"_qs << u"🎉 party"_qs << T::text
                                << u"emoji.set-mood.md"_qs;
    QTest::newRow("emoji: remove") << u"emoji.md"_qs << u"remove"_qs << u"mood"_qs << QString() << T::text
                                   << u"emoji.remove-mood.md"_qs;
    QTest::newRow("byte order mark: set")
        << u"bom.md"_qs << u"set"_qs << u"title"_qs << u"Marked again"_qs << T::text << u"bom.set-title.md"_qs;
    QTest::newRow("byte order mark: remove all")
        << u"bom.md"_qs << u"remove all"_qs << QString() << QString() << T::text << u"bom.remove-all.md"_qs;
    QTest::newRow("only property: remove") << u"only-property.md"_qs << u"remove"_qs << u"title"_qs << QString()
                                           << T::text << u"only-property.remove-title.md"_qs;
}

void TestFrontmatterReading::goldenFiles()
{
    QFETCH(QString, input);
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QFETCH(QString, expected);

    const QString text = fixtureText(input);
    QString result;
    if (operation == u"set") {
        const auto set = Frontmatter::settingProperty(text, DocumentProperty(key, value, type));
        // Refused only where the text is to stay as it is.
        QVERIFY(set || expected == input);
        // A refused edit falls back to the input text, which then has to equal the expected file
        // like any other result.
        result = set.value_or(text);
    } else if (operation == u"remove") {
        result = Frontmatter::removingProperty(text, key);
    } else {
        // Reached by any operation other than "set" and "remove". An empty property list stands
        // for removing them all.
        const auto updated = Frontmatter::updatingFrontmatter(text, {});
        QVERIFY(updated);
        result = *updated;
    }
    // Comparing bytes makes line endings and a byte order mark count, which the crlf and byte
    // order mark rows rely on.
    QCOMPARE(result.toUtf8(), fixture(expected));
}

// The properties each fixture holds, as "key|value|type" lines in the file named after
// it with ".properties" for ".md".
void TestFrontmatterReading::goldenProperties_data()
{
    QTest::addColumn<QString>("input");
    // Rows come from the directory listing, so a new .md fixture is picked up by itself and needs
    // a .properties file beside it. Sorting by name keeps the row order stable.
    const QStringList inputs = QDir(fixturePath(QString())).entryList({u"*.md"_qs}, QDir::Files, QDir::Name);
    // Fails when no fixture is found, so a wrong path cannot pass as a test without rows.
    QVERIFY(!inputs.isEmpty());
    for (const QString& input : inputs)
        QTest::newRow(qPrintable(input)) << input;
}

void TestFrontmatterReading::goldenProperties()
{
    QFETCH(QString, input);
    QByteArray actual;
    // Each property ends with a line feed, the last one included; a note without properties
    // therefore needs an empty .properties file.
    for (const DocumentProperty& p : Frontmatter::parsedProperties(fixtureText(input)))
        actual += (p.key() + u'|' + p.value() + u'|' + rawValue(p.type()) + u'\n').toUtf8();
    QString expected = input;
    // Replaces every ".md" in the name, not just the ending: "crlf.set-title.md" becomes
    // "crlf.set-title.properties". Fixture names should hold it only at the end.
    expected.replace(u".md"_qs, u".properties"_qs);
    QCOMPARE(actual, fixture(expected));
}

void TestFrontmatterReading::resolvedNoteID_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("expected");

    // The choice goes by key and not by position: id stands first in the text, yet note_id wins.
    QTest::newRow("note_id before id") << u"---\nid: b\nnote_id: a\n---\n"_qs << u"x.md"_qs << u"a"_qs;
    // An empty note_id counts as absent, so the search goes on to id.
    QTest::newRow("empty note_id, then id") << u"---\nnote_id:\nid: 42\n---\n"_qs << u"x.md"_qs << u"42"_qs;
    QTest::newRow("key in any case") << u"---\nNote_ID: N-1\n---\n"_qs << QString() << u"N-1"_qs;
    // Without an id in the block the path is used, prefixed with "path:" and with its space left
    // as it is.
    QTest::newRow("path") << u"# Title\n"_qs << u"notes/a b.md"_qs << u"path:notes/a b.md"_qs;
    QTest::newRow("id outside a block") << u"id: 7\n"_qs << u"a.md"_qs << u"path:a.md"_qs;
    QTest::newRow("block never closed") << u"---\nid: 7\nBody\n"_qs << u"a.md"_qs << u"path:a.md"_qs;
    QTest::newRow("byte order mark before the block")
        << u"\uFEFF---\nnote_id: m-1\n---\n"_qs << u"a.md"_qs << u"m-1"_qs;
    QTest::newRow("id nested under another key") << u"---\nsource:\n  id: 9\n---\n"_qs << u"a.md"_qs << u"path:a.md"_qs;
    // The last resort, when both the id and the path are empty: "doc:" and the document's UUID in
    // upper case.
    QTest::newRow("document id") << u"---\nnote_id:\n---\n"_qs << QString()
                                 << u"doc:0F8FAD5B-D9CB-469F-A165-70867728950E"_qs;
}

void TestFrontmatterReading::resolvedNoteID()
{
    QFETCH(QString, text);
    QFETCH(QString, relativePath);
    QFETCH(QString, expected);
    // Given in lower case while the expected id is in upper case, so the row for it also checks
    // how the UUID is written out.
    const QUuid documentID = *UuidText::parse(u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);
    QCOMPARE(NoteIdentity::resolvedNoteID(text, relativePath, documentID), expected);
}

QUILLMERE_TEST_GUILESS_MAIN(TestFrontmatterReading)
} // namespace tst_frontmatterreading
#include "tst_frontmatterreading.moc"
