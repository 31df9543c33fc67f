/*
 * Checks how the block of keys and values at the top of a note is read, typed and edited, down to
 * the exact text an edit must give. Each table slot fills rows that the slot of the same name then
 * runs one by one, fetching its columns by name. Expected results come from three sources: rows
 * spelled out by hand, fixture files on disk, and texts put together from pieces, where the same
 * pieces also give the text after an edit. Edits are often parsed again after writing, so the
 * reader and the writer have to agree. The pieces and fixture helpers at the top serve the tables
 * further down.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "documents/frontmatter.h"
#include "documents/noteidentity.h"
#include "documents/utf8text.h"
#include "foundation/uuidtext.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_frontmatter {

using Frontmatter::PropertyMap;

namespace {

// A map as sorted "key: value" lines, so that tables can spell it out.
QStringList pairs(const PropertyMap& map)
{
    // Sorting after the loop makes the comparison independent of the order in which the map hands
    // out its entries. An empty value still gets the separator, so the key "empty" gives "empty: "
    // with a blank at its end, and the expected rows have to spell that blank.
    QStringList list;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        list.append(it.key() + QStringLiteral(": ") + it.value());
    list.sort();
    return list;
}

QString fixturePath(const QString& name)
{
    // The macro has to expand to a string literal, because it is joined to the path at compile
    // time. An empty name gives the directory itself, which goldenProperties_data() uses to list
    // the fixtures.
    return QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/documents/fixtures/frontmatter/") + name;
}

QByteArray fixture(const QString& name)
{
    // The file is opened without QIODevice::Text, so CR LF pairs reach the tests as they are on
    // disk. With that flag they would be turned into LF, and the fixtures about line breaks would
    // prove nothing.
    QFile file(fixturePath(name));
    // qFatal() ends the whole run, so a mistyped fixture name can't pass for an empty file.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The fixture as a document holds it: a leading byte order mark stays.
QString fixtureText(const QString& name)
{
    // Bytes that are not UTF-8 end the run here. QString::fromUtf8() would put replacement
    // characters in their place, and the later comparison of bytes would then fail far from the
    // cause.
    const auto text = Utf8Text::decode(fixture(name));
    if (!text)
        qFatal("fixture %s is no UTF-8", qPrintable(name));
    return *text;
}

// One part of a generated front matter: the lines of one key (its key line and the
// lines that belong to it), or lines that belong to no key.
struct Piece {
    QString key; // empty for lines of no key
    // For a value spread over several lines this is what stands on the key line alone: empty for
    // "author:", and "|" for "summary: |".
    QString value; // what the key line reads as
    // Lines are held without their break, which GeneratedText::text() adds. In a piece with a key
    // the first line is the key line, and with() relies on that when it keeps the head of a list.
    QStringList lines;
    DocumentProperty::Form form = DocumentProperty::Form::line;
};

// A block of pieces, built with the given line break, and what edits of it must give.
struct GeneratedText {
    QList<Piece> pieces;
    QString lineBreak;
    // Either empty or U+FEFF. It goes in front of the opening fence, or in front of the body when
    // the block is gone, so it stays the first character of the text.
    QString byteOrderMark;

    // "Text: with a colon" looks like a property on purpose: a reader that ran past the closing
    // fence would report an extra key "text", and the comparison of properties would fail.
    QString body() const { return u"# Body"_qs + lineBreak + lineBreak + u"Text: with a colon"_qs + lineBreak; }

    QString text(const QList<Piece>& block) const
    {
        QString lines;
        // Starts as true so that a block without a single line counts as blank too and goes the
        // same way.
        bool onlyBlank = true;
        for (const Piece& piece : block) {
            for (const QString& line : piece.lines) {
                lines += line + lineBreak;
                onlyBlank = onlyBlank && line.trimmed().isEmpty();
            }
        }
        // A block left with blank lines only goes, with the empty line after it.
        if (onlyBlank)
            return byteOrderMark + body();
        // The empty line after the closing fence belongs to the block's layout, not to body().
        // With LF and the title piece alone the text begins "---\ntitle: Field notes\n---\n\n#
        // Body\n".
        return byteOrderMark + u"---"_qs + lineBreak + lines + u"---"_qs + lineBreak + lineBreak + body();
    }

    QString text() const { return text(pieces); }

    PropertyMap properties(const QList<Piece>& block) const
    {
        PropertyMap map;
        // Pieces are entered in block order, so a later piece of the same key would replace an
        // earlier one, as the reader does. Pieces without a key are passed over: comments, blank
        // lines and stray indented lines hold no property.
        for (const Piece& piece : block)
            if (!piece.key.isEmpty())
                map.insert(piece.key, piece.value);
        return map;
    }

    PropertyMap properties() const { return properties(pieces); }

    // A nested value stays.
    QList<Piece> without(const QString& key) const
    {
        // The result is a copy, since one GeneratedText serves many rows and its pieces must stay
        // as they were. Comment and blank pieces have an empty key, which differs from the key
        // asked for, so they are kept.
        QList<Piece> block;
        for (const Piece& piece : pieces)
            if (piece.key != key || piece.form == DocumentProperty::Form::nested)
                block.append(piece);
        return block;
    }

    // A nested value stays; a list takes the value as its one item.
    QList<Piece> with(const QString& key, const QString& value) const
    {
        QList<Piece> block = pieces;
        // The form is left at its default, line, which is what a plain "key: value" line reads as.
        const Piece written{key, value, {key + u": "_qs + value}};
        for (Piece& piece : block) {
            if (piece.key != key)
                continue;
            // The key line stays and one item takes the place of all the others: "tags:" with
            // birds and rivers becomes "tags:" and "  - \"Changed: now\"". The quotes are needed
            // because a colon and a blank would make the item a map. The piece's value stays
            // empty, so properties() goes on expecting "tags: ".
            if (piece.form == DocumentProperty::Form::list)
                piece.lines = {piece.lines.first(), u"  - \""_qs + value + u'"'};
            else if (piece.form == DocumentProperty::Form::line)
                piece = written;
            // A nested piece matches neither branch above and comes back as it was, so the
            // expected text then equals the text before the edit.
            return block;
        }
        // A key that isn't there yet goes after the last piece, even when that is a comment or a
        // block scalar.
        block.append(written);
        return block;
    }
};

QList<Piece> generatedPieces(const QString& arrangement)
{
    using Form = DocumentProperty::Form;
    const Piece title{u"title"_qs, u"Field notes"_qs, {u"title: Field notes"_qs}};
    // The comment inside the map is indented, so it is one of the key's lines and must survive
    // edits of other keys together with the map.
    const Piece author{u"author"_qs,
                       QString(),
                       {u"author:"_qs, u"  name: Ada"_qs, u"  # who wrote it"_qs, u"  email: ada@example.org"_qs},
                       Form::nested};
    // Both a colon and an empty line stand inside the block scalar. Neither may end it or produce
    // a property: the reader must give "summary" with the value "|" and no key "note" or "second".
    const Piece summary{
        u"summary"_qs, u"|"_qs, {u"summary: |"_qs, u"  Note: first"_qs, QString(), u"  second: line"_qs}, Form::nested};
    const Piece tags{u"tags"_qs, QString(), {u"tags:"_qs, u"  - birds"_qs, u"  - rivers"_qs}, Form::list};
    // The dashes stand at the key's own column, yet the lines still belong to "items". As each
    // item is a map, the form is nested and not list.
    const Piece items{u"items"_qs, QString(), {u"items:"_qs, u"- name: first"_qs, u"- name: second"_qs}, Form::nested};
    const Piece time{u"time"_qs, u"\"10:30\""_qs, {u"time: \"10:30\""_qs}};
    // The indented line follows a comment that starts at the first column. It has the shape of a
    // property but must be read as none, and it must stay when the keys around it are edited.
    const Piece comment{QString(), QString(), {u"# a comment"_qs, u"  stray: under no key"_qs}};
    const Piece blank{QString(), QString(), {QString()}};

    if (arrangement == u"scalars around nested values")
        return {title, author, tags, blank, comment, summary, time};
    if (arrangement == u"nested values first and last")
        return {author, summary, items, title, blank, tags};
    // The two nested keys open the block and a list closes it, so edits are tried at both ends:
    // against the opening fence and against the closing one.
    if (arrangement == u"block scalar ends the block")
        return {comment, tags, blank, time, summary};
    // Here the scalar's lines run up to the closing fence, and a new key has to be placed after
    // them without becoming part of the scalar.
    if (arrangement == u"list and comment only")
        return {items, comment};
    return {author}; // a nested map alone
}

} // namespace

// Qt Test runs the private slots as test functions and calls a slot ending in _data to fill the
// table of its partner, so the two names must match apart from that ending. A new test needs both
// declared here. The class uses Q_OBJECT in a source file, which is why the generated moc file is
// included at the very end, after the namespace is closed.
class TestFrontmatter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseFrontmatter_data();
    void parseFrontmatter();
    void parsedPropertiesAreTypedAndOrdered_data();
    void parsedPropertiesAreTypedAndOrdered();
    void inferPropertyType_data();
    void inferPropertyType();
    void serializePropertyValue_data();
    void serializePropertyValue();
    void removeFrontmatter_data();
    void removeFrontmatter();
    void settingProperty_data();
    void settingProperty();
    void settingTypedProperty_data();
    void settingTypedProperty();
    void removingProperty_data();
    void removingProperty();
    void propertiesCarryTheFormOfTheirValue_data();
    void propertiesCarryTheFormOfTheirValue();
    void listsAreWrittenAsLists_data();
    void listsAreWrittenAsLists();
    void nestedValuesAreNeverWritten_data();
    void nestedValuesAreNeverWritten();
    void goldenFiles_data();
    void goldenFiles();
    void goldenProperties_data();
    void goldenProperties();
    void settingThenRemovingRestoresText_data();
    void settingThenRemovingRestoresText();
    void updatingFrontmatter_data();
    void updatingFrontmatter();
    void updatingWithTheParsedMapChangesNothing_data();
    void updatingWithTheParsedMapChangesNothing();
    void lineBreaksInValuesCannotAddKeys_data();
    void lineBreaksInValuesCannotAddKeys();
    void unwritableKeysAreRefused_data();
    void unwritableKeysAreRefused();
    void resolvedNoteID_data();
    void resolvedNoteID();
    void editsChangeOnlyTheLinesOfTheirKey_data();
    void editsChangeOnlyTheLinesOfTheirKey();
};

// Qt Test calls this slot once, before the first test function, so the isolation is in place for
// all the rows that follow.
void TestFrontmatter::initTestCase()
{
    TestEnvironment::isolate();
}

void TestFrontmatter::parseFrontmatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Keys come back in lower case, so "Tags" is read as "tags". The expected lines are in sorted
    // order, not in the order of the text.
    QTest::newRow("title and tags") << u"---\ntitle: Hello\nTags: a, b\n---\nBody"_qs
                                    << QStringList{"tags: a, b", "title: Hello"};
    QTest::newRow("empty text") << QString() << QStringList{};
    QTest::newRow("no fence") << u"title: x\n"_qs << QStringList{};
    // The opening fence has to be on the very first line: one blank line ahead of it makes the
    // whole text body.
    QTest::newRow("blank line before the fence") << u"\n---\ntitle: x\n---\n"_qs << QStringList{};
    // The key ends at the first colon and the rest is the value, so "10:30:00 at: home" stays in
    // one piece.
    QTest::newRow("several colons") << u"---\ntime: 10:30:00 at: home\n---\n"_qs
                                    << QStringList{"time: 10:30:00 at: home"};
    // One property comes out of four lines. The first two have nothing but blanks before the colon
    // and the third has no colon, so they are skipped, while "empty:" has a key and is kept with
    // an empty value.
    QTest::newRow("empty key, no colon, empty value")
        << u"---\n: x\n  \t: y\nplain line\nempty:\n---\n"_qs << QStringList{"empty: "};
    // Both keys fold to "title", and the later line overwrites the earlier. The writing tests
    // depend on this, since an edit that left a later duplicate behind would be hidden by it.
    QTest::newRow("keys differing in case: later wins")
        << u"---\nTitle: A\ntitle: B\n---\n"_qs << QStringList{"title: B"};
    // Without a closing fence there is no telling where a block would end, so nothing is read, not
    // even "a: 1". A note that merely starts with a horizontal rule keeps all its text as body.
    QTest::newRow("never closed: no block") << u"---\na: 1\n\nb: 2\nbody: text"_qs << QStringList{};
    QTest::newRow("nested map belongs to its key")
        << u"---\nauthor:\n  name: Ada\n  email: a@b\ntitle: T\n---\n"_qs << QStringList{"author: ", "title: T"};
    QTest::newRow("block scalar belongs to its key")
        << u"---\nsummary: |\n  Note: first\n\n  then: more\nstatus: draft\n---\n"_qs
        << QStringList{"status: draft", "summary: |"};
    QTest::newRow("list lines with colons belong to their key")
        << u"---\nitems:\n- name: a\n  - deep: b\nnext: 1\n---\n"_qs << QStringList{"items: ", "next: 1"};
    // Indentation alone rules out a property, whether the line stands ahead of the first key or
    // after a comment.
    QTest::newRow("indented lines of no key are no properties")
        << u"---\n  a: 1\nb: 2\n# note\n  c: 3\n---\n"_qs << QStringList{"b: 2"};
    QTest::newRow("comment with a colon is no property")
        << u"---\n# note: read me\n#title: Old\ntitle: New\n---\n"_qs << QStringList{"title: New"};
    QTest::newRow("byte order mark before the fence")
        << u"\uFEFF---\ntitle: Marked\n---\n"_qs << QStringList{"title: Marked"};
    // The mark is skipped as the first character of the text only. Here a space comes first, so
    // the mark remains in the line, and as it isn't trimmed like white space the line doesn't
    // equal "---".
    QTest::newRow("byte order mark is no white space") << u" \uFEFF---\ntitle: x\n---\n"_qs << QStringList{};
    QTest::newRow("fence with trailing spaces closes") << u"---\na: 1\n---   \nb: 2\n"_qs << QStringList{"a: 1"};
    // "----" is taken as an ordinary line without a colon, so the block runs on to the next "---".
    // That makes b a property and leaves c in the body.
    QTest::newRow("four dashes do not close") << u"---\na: 1\n----\nb: 2\n---\nc: 3"_qs << QStringList{"a: 1", "b: 2"};
    // Blanks around the opening fence are ignored, and a closing fence needs no line break when
    // the text ends there.
    QTest::newRow("opening fence with spaces") << u"  ---  \na: 1\n---"_qs << QStringList{"a: 1"};
    QTest::newRow("quotes and brackets stay")
        << u"---\na: \"x\"\nb: [1, 2]\n---"_qs << QStringList{"a: \"x\"", "b: [1, 2]"};
    QTest::newRow("crlf") << u"---\r\na: 1\r\n---\r\nb: 2\r\n"_qs << QStringList{"a: 1"};
    // U+2028, U+2029 and U+0085 each end a line like LF does, so this text has a proper opening
    // fence, one property and a closing fence.
    QTest::newRow("line and paragraph separators")
        << (u"---"_qs + QChar(0x2028) + u"a: 1"_qs + QChar(0x2029) + u"---"_qs + QChar(0x85) + u"b: 2"_qs)
        << QStringList{"a: 1"};
    // Blanks are taken off the ends of key and value. The one inside "Key Name" stays, and so do
    // those inside the value.
    QTest::newRow("trimmed key and value")
        << u"---\nKey Name \t:  value with spaces  \n---"_qs << QStringList{"key name: value with spaces"};
    QTest::newRow("unicode lower-casing") << u"---\nÄRGER: x\n---"_qs << QStringList{"ärger: x"};
    // The first key is spelled with a combining accent and the second with the composed letter.
    // They differ as strings but are one key, so a single entry is left, with the later value and
    // in the composed spelling.
    QTest::newRow("canonically equal keys are one key")
        << (u"---\ncafe\u0301: 1\ncaf\u00e9: 2\n---"_qs) << QStringList{u"caf\u00e9: 2"_qs};
}

void TestFrontmatter::parseFrontmatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(pairs(Frontmatter::parseFrontmatter(text)), expected);
}

void TestFrontmatter::parsedPropertiesAreTypedAndOrdered_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // key | value | type

    QTest::newRow("tags before title") << u"---\ntitle: Trip\nTags: x, y\n---\n"_qs
                                       << QStringList{"tags|x, y|tags", "title|Trip|text"};
    // The order goes by code point: "a" is a prefix and comes first, then "a_b" before "ab",
    // because "_" is U+005F and "b" is U+0062. Sorting by the rules of a language could place the
    // underscore elsewhere.
    QTest::newRow("scalar order, prefix first")
        << u"---\nab: 1\na_b: true\na: [x]\nb: 2024-01-02T03:04:05Z\n---\n"_qs
        << QStringList{"a|[x]|list", "a_b|true|checkbox", "ab|1|number", "b|2024-01-02T03:04:05Z|date"};
    QTest::newRow("no block") << u"plain"_qs << QStringList{};
}

void TestFrontmatter::parsedPropertiesAreTypedAndOrdered()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList actual;
    // The three parts are joined into one string per property, so a single comparison checks
    // order, count, key, value and type together.
    for (const DocumentProperty& p : Frontmatter::parsedProperties(text))
        actual.append(p.key() + u'|' + p.value() + u'|' + rawValue(p.type()));
    QCOMPARE(actual, expected);
}

void TestFrontmatter::inferPropertyType_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");

    using T = DocumentPropertyType;
    // The key decides before the value is looked at: "42" under "tags" is no number, and "true"
    // under "topic_tags" is no checkbox. The key has to be "tags" in any case or end in "_tags";
    // "tagsx" falls through to the value.
    QTest::newRow("key tags") << u"tags"_qs << u"42"_qs << T::tags;
    QTest::newRow("key Tags") << u"Tags"_qs << QString() << T::tags;
    QTest::newRow("key ending in _tags") << u"topic_tags"_qs << u"true"_qs << T::tags;
    QTest::newRow("key only starting with tags") << u"tagsx"_qs << u"1"_qs << T::number;
    // A comma anywhere in the value makes it tags, and this comes ahead of the tests for lists and
    // numbers. So "[a, b]" is tags while "[a]" is a list, and "1,5" is tags and not a number.
    QTest::newRow("comma") << u"k"_qs << u"a, b"_qs << T::tags;
    QTest::newRow("brackets with comma") << u"k"_qs << u"[a, b]"_qs << T::tags;
    QTest::newRow("decimal comma") << u"k"_qs << u"1,5"_qs << T::tags;
    // The value is trimmed before the comparison, but case counts here: "True" is text. Writing a
    // checkbox is the other way round, as serializePropertyValue_data() shows.
    QTest::newRow("true") << u"k"_qs << u"true"_qs << T::checkbox;
    QTest::newRow("false padded") << u"k"_qs << u"  false\t"_qs << T::checkbox;
    QTest::newRow("True") << u"k"_qs << u"True"_qs << T::text;
    QTest::newRow("integer") << u"k"_qs << u"42"_qs << T::number;
    QTest::newRow("signed fraction") << u"k"_qs << u"-1.5"_qs << T::number;
    // The sign, the digits before the point and those after it are each optional, as in the
    // numbers C's strtod() takes. Hexadecimal floats, infinity and nan count as well.
    QTest::newRow("plus and bare fraction") << u"k"_qs << u"+.5"_qs << T::number;
    QTest::newRow("trailing point") << u"k"_qs << u"5."_qs << T::number;
    QTest::newRow("exponent") << u"k"_qs << u"1E-3"_qs << T::number;
    QTest::newRow("hexadecimal float") << u"k"_qs << u"0x1.8p3"_qs << T::number;
    QTest::newRow("infinity") << u"k"_qs << u"-Infinity"_qs << T::number;
    QTest::newRow("nan") << u"k"_qs << u"nan"_qs << T::number;
    // The spelling decides, not whether a double can hold it: 1e999 is beyond the range of a
    // double but still a number.
    QTest::newRow("out of range is still a number") << u"k"_qs << u"1e999"_qs << T::number;
    // The whole value has to be used up by the number. In "1e" the exponent has no digits and in
    // "12kg" letters are left over, so both are text.
    QTest::newRow("dangling exponent") << u"k"_qs << u"1e"_qs << T::text;
    QTest::newRow("bare hex prefix") << u"k"_qs << u"0x"_qs << T::text;
    QTest::newRow("two points") << u"k"_qs << u"1.2.3"_qs << T::text;
    QTest::newRow("number and unit") << u"k"_qs << u"12kg"_qs << T::text;
    // These characters are decimal digits in Unicode, but only ASCII digits make a number here.
    QTest::newRow("arabic-indic digits") << u"k"_qs << u"\u0661\u0662"_qs << T::text;
    QTest::newRow("empty") << u"k"_qs << QString() << T::text;
    // A date needs the full form: date, capital T, time with seconds, and a zone as capital Z or
    // an offset with a colon. The rows below leave out or change one part at a time, and each of
    // them falls back to text.
    QTest::newRow("date-time Z") << u"k"_qs << u"2024-05-01T09:30:00Z"_qs << T::date;
    QTest::newRow("date-time offset") << u"k"_qs << u"2024-05-01T09:30:00+02:00"_qs << T::date;
    QTest::newRow("leap day") << u"k"_qs << u"2024-02-29T23:59:59-11:30"_qs << T::date;
    QTest::newRow("bare date") << u"k"_qs << u"2024-05-01"_qs << T::text;
    QTest::newRow("no seconds") << u"k"_qs << u"2024-05-01T09:30Z"_qs << T::text;
    QTest::newRow("fractional seconds") << u"k"_qs << u"2024-05-01T09:30:00.5Z"_qs << T::text;
    QTest::newRow("no zone") << u"k"_qs << u"2024-05-01T09:30:00"_qs << T::text;
    QTest::newRow("offset without colon") << u"k"_qs << u"2024-05-01T09:30:00+0200"_qs << T::text;
    QTest::newRow("lower-case t and z") << u"k"_qs << u"2024-05-01t09:30:00z"_qs << T::text;
    // The shape is right but 2023 is no leap year, so the day doesn't exist and the value is text.
    // The row for 2024-02-29 above is the counterpart that passes.
    QTest::newRow("no such day") << u"k"_qs << u"2023-02-29T00:00:00Z"_qs << T::text;
    QTest::newRow("no such hour") << u"k"_qs << u"2024-05-01T24:00:00Z"_qs << T::text;
    QTest::newRow("list") << u"k"_qs << u"[a]"_qs << T::list;
    QTest::newRow("empty list") << u"k"_qs << u"[]"_qs << T::list;
    // A list needs an opening and a closing bracket; one character can't serve as both.
    QTest::newRow("lone bracket") << u"k"_qs << u"["_qs << T::text;
    QTest::newRow("text") << u"k"_qs << u"hello"_qs << T::text;
}

void TestFrontmatter::inferPropertyType()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QCOMPARE(Frontmatter::inferPropertyType(key, value), type);
}

void TestFrontmatter::serializePropertyValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");
    QTest::addColumn<QString>("expected");

    using T = DocumentPropertyType;
    // Case is ignored but blanks are not: "TRUE" gives "true", while " true" gives "false".
    // Whatever isn't the word true is written as false, so a checkbox has no third outcome.
    QTest::newRow("checkbox TRUE") << u"TRUE"_qs << T::checkbox << u"true"_qs;
    QTest::newRow("checkbox yes") << u"yes"_qs << T::checkbox << u"false"_qs;
    QTest::newRow("checkbox padded true") << u" true"_qs << T::checkbox << u"false"_qs;
    // The value is cut at its commas, the parts are trimmed, empty ones are dropped and the rest
    // is joined with a comma and a blank. The five parts " a ", "b", "", " " and "c d " leave "a,
    // b, c d".
    QTest::newRow("tags") << u" a ,b,, ,c d "_qs << T::tags << u"a, b, c d"_qs;
    QTest::newRow("tags empty") << u" , "_qs << T::tags << QString();
    // Text passes through untouched, with its outer blanks and quotes. Trimming happens when the
    // line is read, not when it is written.
    QTest::newRow("text unchanged") << u"  spaced, \"quoted\" "_qs << T::text << u"  spaced, \"quoted\" "_qs;
    QTest::newRow("number unchanged") << u"1.50"_qs << T::number << u"1.50"_qs;
}

void TestFrontmatter::serializePropertyValue()
{
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QFETCH(QString, expected);
    QCOMPARE(Frontmatter::serializePropertyValue(DocumentProperty(u"k"_qs, value, type)), expected);
}

void TestFrontmatter::removeFrontmatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no block") << u"Body\n"_qs << u"Body\n"_qs;
    // The cut ends right after the break of the closing fence, so the empty line below it stays
    // with the body. removingProperty() differs: when it drops the block, that empty line goes
    // too.
    QTest::newRow("block") << u"---\na: 1\n---\n\nBody\n"_qs << u"\nBody\n"_qs;
    // The body keeps its mix of CR LF and lone CR, so the text may not be split into lines and
    // joined again with one kind of break.
    QTest::newRow("crlf body kept") << u"---\r\na: 1\r\n---\r\nOne\r\nTwo\rThree"_qs << u"One\r\nTwo\rThree"_qs;
    QTest::newRow("closing fence ends the text") << u"---\na: 1\n---"_qs << QString();
    QTest::newRow("never closed: nothing lost") << u"---\na: 1\nBody\n"_qs << u"---\na: 1\nBody\n"_qs;
}

void TestFrontmatter::removeFrontmatter()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Frontmatter::removeFrontmatter(text), expected);
}

void TestFrontmatter::settingProperty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // A new block is followed by one empty line, and the old text comes after it unchanged. The
    // four breaks behind the closing fence are the fence's own, the empty line and the two the
    // text began with.
    QTest::newRow("no block") << u"\n\nBody\n"_qs << u"title"_qs << u"X"_qs << u"---\ntitle: X\n---\n\n\n\nBody\n"_qs;
    // With no body there is nothing to set apart, so the empty line is left out.
    QTest::newRow("empty text") << QString() << u"title"_qs << u"X"_qs << u"---\ntitle: X\n---\n"_qs;
    QTest::newRow("replaced in place") << u"---\nb: 1\na: 2\n---\nBody"_qs << u"a"_qs << u"3"_qs
                                       << u"---\nb: 1\na: 3\n---\nBody"_qs;
    QTest::newRow("new key at the end of the block")
        << u"---\nb: 1\n---\n"_qs << u"a"_qs << u"v"_qs << u"---\nb: 1\na: v\n---\n"_qs;
    QTest::newRow("empty block") << u"---\n---\nBody"_qs << u"a"_qs << u"v"_qs << u"---\na: v\n---\nBody"_qs;
    QTest::newRow("key written in another case")
        << u"---\nTitle: A\n---\n"_qs << u"title"_qs << u"B"_qs << u"---\ntitle: B\n---\n"_qs;
    // The first occurrence takes the new value and the later one is removed. If "Title: B" stayed,
    // the reader would go on returning B, because the last occurrence wins.
    QTest::newRow("repeated key collapses to its first place")
        << u"---\ntitle: A\nx: 1\nTitle: B\n---\n"_qs << u"title"_qs << u"C"_qs << u"---\ntitle: C\nx: 1\n---\n"_qs;
    // "name" inside author is not a key of the block, so a new line is added. It goes after all of
    // author's lines, because in between it would cut the nested map in two.
    QTest::newRow("a key nested under another is another key")
        << u"---\nauthor:\n  name: A\n  mail: a@b\n---\n"_qs << u"name"_qs << u"B"_qs
        << u"---\nauthor:\n  name: A\n  mail: a@b\nname: B\n---\n"_qs;
    QTest::newRow("indented line under no key stays")
        << u"---\n  name: A\n---\n"_qs << u"name"_qs << u"B"_qs << u"---\n  name: A\nname: B\n---\n"_qs;
    // A comment under a key belongs to its lines but isn't part of its value. The key line alone
    // is replaced, and both the comment and the blank line stay where they were.
    QTest::newRow("comment lines under the key stay")
        << u"---\ntitle: A\n  # the working title\n\nnext: 1\n---\n"_qs << u"title"_qs << u"B"_qs
        << u"---\ntitle: B\n  # the working title\n\nnext: 1\n---\n"_qs;
    // A list line needs a blank or the end of the line after its dash, so "-b: 2" is a key of its
    // own. Taken as an item, it would count among the lines of a.
    QTest::newRow("dash word is no list line")
        << u"---\na: 1\n-b: 2\n---\n"_qs << u"a"_qs << u"3"_qs << u"---\na: 3\n-b: 2\n---\n"_qs;
    QTest::newRow("byte order mark: the block is edited in place")
        << u"\uFEFF---\ntitle: A\n---\nBody"_qs << u"title"_qs << u"B"_qs << u"\uFEFF---\ntitle: B\n---\nBody"_qs;
    // The mark has to remain the first character of the text, so the new block goes behind it and
    // not on top.
    QTest::newRow("byte order mark: a new block goes after it")
        << u"\uFEFFBody"_qs << u"title"_qs << u"B"_qs << u"\uFEFF---\ntitle: B\n---\n\nBody"_qs;
    QTest::newRow("only a byte order mark") << u"\uFEFF"_qs << u"k"_qs << u"v"_qs << u"\uFEFF---\nk: v\n---\n"_qs;
    // The lone "---" is body text here. The new block goes above it whole, and the reader finds
    // the new closing fence before it gets to the old line.
    QTest::newRow("never closed: new block on top")
        << u"---\ntitle: A\nBody"_qs << u"title"_qs << u"B"_qs << u"---\ntitle: B\n---\n\n---\ntitle: A\nBody"_qs;
    // The new line ends in CR because the text does; LF would mix two kinds of break in one block.
    QTest::newRow("new line takes the text's break")
        << u"---\rb: 1\r---\r"_qs << u"a"_qs << u"v"_qs << u"---\rb: 1\ra: v\r---\r"_qs;
    QTest::newRow("block on top takes the text's break")
        << (u"One"_qs + QChar(0x2028) + u"Two"_qs) << u"k"_qs << u"v"_qs
        << (u"---"_qs + QChar(0x2028) + u"k: v"_qs + QChar(0x2028) + u"---"_qs + QChar(0x2028) + QChar(0x2028)
            + u"One"_qs + QChar(0x2028) + u"Two"_qs);
    // "-" on its own can be written because a colon follows the dash, so "-: v" is no list line. A
    // dash followed by a blank is refused, as unwritableKeysAreRefused_data() shows.
    QTest::newRow("lone dash is a key of its own")
        << u"---\na:\n- x\n---\n"_qs << u"-"_qs << u"v"_qs << u"---\na:\n- x\n-: v\n---\n"_qs;
    QTest::newRow("key trimmed") << u"---\n---\n"_qs << u" k "_qs << u"v"_qs << u"---\nk: v\n---\n"_qs;
    // The blank after the colon is added to the value's own, which gives two before "v" and one
    // after "w". The test below compares with the trimmed value for this reason.
    QTest::newRow("value written as given")
        << u"---\n---\n"_qs << u"k"_qs << u" v, w "_qs << u"---\nk:  v, w \n---\n"_qs;
}

void TestFrontmatter::settingProperty()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const auto result = Frontmatter::settingProperty(text, key, value);
    // QVERIFY leaves the function on failure, so the result isn't dereferenced when the edit was
    // refused.
    QVERIFY(result);
    QCOMPARE(*result, expected);
    // The reader stores keys trimmed and in lower case and trims values, so both sides are brought
    // to that form before they are compared.
    QCOMPARE(Frontmatter::parseFrontmatter(*result).value(key.trimmed().toLower()), value.trimmed());
}

void TestFrontmatter::settingTypedProperty_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");
    QTest::addColumn<QString>("expectedLine");
    QTest::addColumn<DocumentPropertyType>("readBack");

    using T = DocumentPropertyType;
    QTest::newRow("tags") << u" a ,, b "_qs << T::tags << u"k: a, b"_qs << T::tags;
    QTest::newRow("checkbox any case") << u"TrUe"_qs << T::checkbox << u"k: true"_qs << T::checkbox;
    QTest::newRow("checkbox other") << u"no"_qs << T::checkbox << u"k: false"_qs << T::checkbox;
    // The type isn't written to the text but worked out again from key and value on reading. A
    // comma means tags, so the text type doesn't survive the round trip.
    QTest::newRow("text with a comma comes back as tags") << u"a, b"_qs << T::text << u"k: a, b"_qs << T::tags;
}

void TestFrontmatter::settingTypedProperty()
{
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QFETCH(QString, expectedLine);
    QFETCH(DocumentPropertyType, readBack);
    const auto result = Frontmatter::settingProperty(u"Body"_qs, DocumentProperty(u"k"_qs, value, type));
    QVERIFY(result);
    QCOMPARE(*result, u"---\n"_qs + expectedLine + u"\n---\n\nBody"_qs);
    const QList<DocumentProperty> properties = Frontmatter::parsedProperties(*result);
    // The count is checked first because first() on an empty list is not allowed.
    QCOMPARE(properties.size(), 1);
    QCOMPARE(properties.first().type(), readBack);
}

void TestFrontmatter::removingProperty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Along with the block goes the one empty line after its closing fence. The rest of the body,
    // with its leading blank and mixed breaks, is returned as it was.
    QTest::newRow("the only property: block goes, body stays")
        << u"---\ntitle: A\n---\n\n Body \r\n\n"_qs << u"title"_qs << u" Body \r\n\n"_qs;
    QTest::newRow("the only property, no body") << u"---\ntitle: A\n---\n"_qs << u"title"_qs << QString();
    QTest::newRow("other lines keep the block")
        << u"---\n# note\ntitle: A\n---\nBody"_qs << u"title"_qs << u"---\n# note\n---\nBody"_qs;
    // The items after a comment are the key's: none is left to join the key above.
    QTest::newRow("list with a comment at the start of a line")
        << u"---\ntitle: A\ntags:\n  - a\n# - old\n  - b\n# after\n---\n"_qs << u"tags"_qs
        << u"---\ntitle: A\n# after\n---\n"_qs;
    // Both occurrences go, whatever their case, and the items under the first go with it. If one
    // were left, the key would still be read after its removal.
    QTest::newRow("key in another case, all its lines")
        << u"---\nTags:\n  - a\nx: 1\ntags: b\n---\n"_qs << u"TAGS"_qs << u"---\nx: 1\n---\n"_qs;
    QTest::newRow("absent key") << u"---\na: 1\n---\n"_qs << u"b"_qs << u"---\na: 1\n---\n"_qs;
    QTest::newRow("never closed: unchanged") << u"---\na: 1\nBody"_qs << u"a"_qs << u"---\na: 1\nBody"_qs;
    // The blank line between two items is part of the list and goes. The one after the last item
    // isn't, and it stays above title.
    QTest::newRow("list goes with its key")
        << u"---\naliases:\n  - A\n\n  - B\n\ntitle: T\n---\n"_qs << u"aliases"_qs << u"---\n\ntitle: T\n---\n"_qs;
    QTest::newRow("key nested under another stays")
        << u"---\nauthor:\n  name: A\n---\n"_qs << u"name"_qs << u"---\nauthor:\n  name: A\n---\n"_qs;
    QTest::newRow("byte order mark stays when the block goes")
        << u"\uFEFF---\ntitle: A\n---\n\nBody"_qs << u"title"_qs << u"\uFEFFBody"_qs;
    QTest::newRow("no block: unchanged") << u"a: 1\n"_qs << u"a"_qs << u"a: 1\n"_qs;
    // The body itself begins with something shaped like a block. With the empty block gone, "b: 2"
    // would be read as a property of the note, so the two fences stay to keep it in the body.
    QTest::newRow("empty block stays when the body would become one")
        << u"---\na: 1\n---\n\n---\nb: 2\n---\n"_qs << u"a"_qs << u"---\n---\n\n---\nb: 2\n---\n"_qs;
}

void TestFrontmatter::removingProperty()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString result = Frontmatter::removingProperty(text, key);
    QCOMPARE(result, expected);
    // This holds for the unchanged rows too, because there the key was no property to begin with:
    // it is absent, nested, or in a block that is never closed.
    QVERIFY(!Frontmatter::parseFrontmatter(result).contains(key.toLower()));
}

void TestFrontmatter::propertiesCarryTheFormOfTheirValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("form"); // line, list or nested
    QTest::addColumn<QStringList>("items");

    const QString a = u"---\naliases:\n"_qs;
    QTest::newRow("value on the line") << u"---\naliases: A\n---\n"_qs << u"line"_qs << QStringList{};
    QTest::newRow("comments under a line value") << u"---\naliases: A\n  # c\n---\n"_qs << u"line"_qs << QStringList{};
    QTest::newRow("block list") << a + u"  - A\n  - \"B, C\"\n---\n"_qs << u"list"_qs << QStringList{"A", "\"B, C\""};
    // Items are given as written in the text, so a trailing comment stays part of the item, just
    // as quotes do in the row above.
    QTest::newRow("block list at the key's indentation")
        << a + u"- A\n- B # second\n---\n"_qs << u"list"_qs << QStringList{"A", "B # second"};
    QTest::newRow("block list with a comment and a blank line")
        << a + u"  - A\n  # between\n\n  - B\n---\n"_qs << u"list"_qs << QStringList{"A", "B"};
    // A comment at the first column doesn't end the list when more items follow. B is still an
    // item of aliases, and "- old" behind the comment sign is not.
    QTest::newRow("block list with a comment at the start of a line")
        << a + u"  - A\n# - old\n  - B\n---\n"_qs << u"list"_qs << QStringList{"A", "B"};
    QTest::newRow("flow list") << u"---\naliases: [A, 'B, C', \"D\"]\n---\n"_qs << u"list"_qs
                               << QStringList{"A", "'B, C'", "\"D\""};
    QTest::newRow("empty flow list") << u"---\naliases: []\n---\n"_qs << u"list"_qs << QStringList{};
    QTest::newRow("brackets around a link are a value")
        << u"---\nup: [[Home]]\n---\n"_qs << u"line"_qs << QStringList{};
    // Cut at its comma, "[a,]" would have an empty second item. It is read as a plain line value
    // instead of a list.
    QTest::newRow("trailing comma in brackets is a value") << u"---\nk: [a,]\n---\n"_qs << u"line"_qs << QStringList{};
    // For a nested value the items are the lines under the key, with their shared indentation
    // taken off and blank lines in between kept as empty strings.
    QTest::newRow("nested map") << u"---\nauthor:\n  name: Ada\n\n  mail: a@b\n---\n"_qs << u"nested"_qs
                                << QStringList{"name: Ada", "", "mail: a@b"};
    QTest::newRow("block scalar") << u"---\nsummary: |\n  one\n    two\n---\n"_qs << u"nested"_qs
                                  << QStringList{"one", "  two"};
    // A block scalar's header is no value: what it holds is the lines under it, if any.
    QTest::newRow("block scalar without lines") << u"---\ndesc: >-\n\n---\n"_qs << u"nested"_qs << QStringList{};
    // Inside a block scalar the sign starts content and not a comment. Skipped as a comment, the
    // scalar would look as if it held no lines.
    QTest::newRow("block scalar of a line starting with #")
        << u"---\nsummary: |\n  # not a comment\n---\n"_qs << u"nested"_qs << QStringList{"# not a comment"};
    QTest::newRow("list of maps") << a + u"- name: A\n---\n"_qs << u"nested"_qs << QStringList{"- name: A"};
    // An item without text makes the whole value nested, so it is left to be edited in the text.
    // The same holds for items that are maps, run on to a second line or stand at different
    // indentations.
    QTest::newRow("empty item") << a + u"  - A\n  -\n---\n"_qs << u"nested"_qs << QStringList{"- A", "-"};
    // The smaller indentation, one blank, is taken off both lines. That leaves one blank in front
    // of "- A" and none in front of "- B".
    QTest::newRow("items of two indentations")
        << a + u"  - A\n - B\n---\n"_qs << u"nested"_qs << QStringList{" - A", "- B"};
    QTest::newRow("item running on") << a + u"  - A\n    more\n---\n"_qs << u"nested"_qs
                                     << QStringList{"- A", "  more"};
    QTest::newRow("items under a value") << u"---\naliases: A\n  - B\n---\n"_qs << u"nested"_qs << QStringList{"- B"};
    // As with values, the last occurrence decides: the block list [A] is passed over and the flow
    // list [B] gives both form and items.
    QTest::newRow("last occurrence is read")
        << u"---\naliases:\n  - A\naliases: [B]\n---\n"_qs << u"list"_qs << QStringList{"B"};
}

void TestFrontmatter::propertiesCarryTheFormOfTheirValue()
{
    QFETCH(QString, text);
    QFETCH(QString, form);
    QFETCH(QStringList, items);
    const QList<DocumentProperty> properties = Frontmatter::parsedProperties(text);
    QCOMPARE(properties.size(), 1);
    // The form's number is used as the index, so these names have to stand in the order in which
    // DocumentProperty::Form declares its values.
    const QString forms[] = {u"line"_qs, u"list"_qs, u"nested"_qs};
    QCOMPARE(forms[int(properties[0].form())], form);
    QCOMPARE(properties[0].items(), items);
}

// A list is written as a list of its own kind, and only the lines of the items that
// changed change; comments, blank lines, line breaks and a byte order mark stay.
void TestFrontmatter::listsAreWrittenAsLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("items"); // written as a list property
    QTest::addColumn<QString>("value"); // written as a line value when there are no items
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("readBack");

    const QString block = u"---\ntitle: T\naliases:\n  - A\n  # the old name\n  - B\n\n  - C\nz: 1\n---\nBody\n"_qs;
    // Builds the same text around other item lines, so that each expected result shows that title,
    // z and the body stay untouched.
    const auto blockWith = [](const QString& items) {
        return u"---\ntitle: T\naliases:\n"_qs + items + u"z: 1\n---\nBody\n"_qs;
    };
    QTest::newRow("item added at the end")
        << block << u"aliases"_qs << QStringList{"A", "B", "C", "D"} << QString()
        << blockWith(u"  - A\n  # the old name\n  - B\n\n  - C\n  - D\n"_qs) << QStringList{"A", "B", "C", "D"};
    // The new item goes above A, and the comment keeps its place directly above B.
    QTest::newRow("item added at the start")
        << block << u"aliases"_qs << QStringList{"Z", "A", "B", "C"} << QString()
        << blockWith(u"  - Z\n  - A\n  # the old name\n  - B\n\n  - C\n"_qs) << QStringList{"Z", "A", "B", "C"};
    QTest::newRow("one item changed") << block << u"aliases"_qs << QStringList{"A", "Bee", "C"} << QString()
                                      << blockWith(u"  - A\n  # the old name\n  - Bee\n\n  - C\n"_qs)
                                      << QStringList{"A", "Bee", "C"};
    QTest::newRow("item added after a comment at the start of a line")
        << blockWith(u"  - A\n# - old\n  - B\n"_qs) << u"aliases"_qs << QStringList{"A", "B", "C"} << QString()
        << blockWith(u"  - A\n# - old\n  - B\n  - C\n"_qs) << QStringList{"A", "B", "C"};
    QTest::newRow("one item removed, the comment stays")
        << block << u"aliases"_qs << QStringList{"A", "C"} << QString()
        << blockWith(u"  - A\n  # the old name\n\n  - C\n"_qs) << QStringList{"A", "C"};
    // With no item lines left, the key line takes "[]", which reads back as a list without items.
    // The comment and the blank line that stood among the items are kept below it.
    QTest::newRow("every item removed: still a list")
        << block << u"aliases"_qs << QStringList{} << QString()
        << u"---\ntitle: T\naliases: []\n  # the old name\n\nz: 1\n---\nBody\n"_qs << QStringList{};
    // "Note: x" would be read as a map, "- y" as an item within an item and "#z" as a comment, so
    // they get quotes. Quotes in the middle of plain text change nothing, so the last item stays
    // bare.
    QTest::newRow("items that would read otherwise are quoted")
        << block << u"aliases"_qs << QStringList{"A", "B", "C", "Note: x", "- y", "#z", "say \"hi\""} << QString()
        << blockWith(u"  - A\n  # the old name\n  - B\n\n  - C\n  - \"Note: x\"\n  - \"- y\"\n  - \"#z\"\n"
                     u"  - say \"hi\"\n"_qs)
        << QStringList{"A", "B", "C", "\"Note: x\"", "\"- y\"", "\"#z\"", "say \"hi\""};
    QTest::newRow("list at the key's indentation")
        << u"---\ntags:\n- a\n---\n"_qs << u"tags"_qs << QStringList{"a", "b"} << QString()
        << u"---\ntags:\n- a\n- b\n---\n"_qs << QStringList{"a", "b"};
    // An item that came with its own quotes keeps them, single ones included. "D, E" is new and
    // gets double quotes, as its comma would cut it in two between brackets.
    QTest::newRow("flow list") << u"---\naliases: [A, 'B, C']\nz: 1\n---\n"_qs << u"aliases"_qs
                               << QStringList{"A", "'B, C'", "D, E"} << QString()
                               << u"---\naliases: [A, 'B, C', \"D, E\"]\nz: 1\n---\n"_qs
                               << QStringList{"A", "'B, C'", "\"D, E\""};
    // There are no item lines whose style could be followed, so the list goes between brackets on
    // the key's own line.
    QTest::newRow("line value becomes a list")
        << u"---\naliases: A\n---\n"_qs << u"aliases"_qs << QStringList{"A", "B"} << QString()
        << u"---\naliases: [A, B]\n---\n"_qs << QStringList{"A", "B"};
    QTest::newRow("new list key") << u"---\nz: 1\n---\n"_qs << u"aliases"_qs << QStringList{"A"} << QString()
                                  << u"---\nz: 1\naliases: [A]\n---\n"_qs << QStringList{"A"};
    // The value "a, b ,, c" is cut at its commas, trimmed, and rid of its empty part. The line of
    // the existing item a is left alone, and b and c follow at its indentation.
    QTest::newRow("a value written to a block list is cut at its commas")
        << u"---\ntags:\n  - a\n---\n"_qs << u"tags"_qs << QStringList{} << u"a, b ,, c"_qs
        << u"---\ntags:\n  - a\n  - b\n  - c\n---\n"_qs << QStringList{"a", "b", "c"};
    // The brackets are read as a list and not written as text inside one. The comma in the quoted
    // item doesn't separate, so the result has two items.
    QTest::newRow("a bracketed value written to a flow list")
        << u"---\ntags: [a]\n---\n"_qs << u"tags"_qs << QStringList{} << u"[a, \"b, c\"]"_qs
        << u"---\ntags: [a, \"b, c\"]\n---\n"_qs << QStringList{"a", "\"b, c\""};
    QTest::newRow("crlf and byte order mark stay")
        << u"\uFEFF---\r\naliases:\r\n  - A\r\ntitle: T\r\n---\r\nBody\r\n"_qs << u"aliases"_qs << QStringList{"A", "B"}
        << QString() << u"\uFEFF---\r\naliases:\r\n  - A\r\n  - B\r\ntitle: T\r\n---\r\nBody\r\n"_qs
        << QStringList{"A", "B"};
}

void TestFrontmatter::listsAreWrittenAsLists()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QStringList, items);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, readBack);

    // An empty value column means that the row gives items, even an empty list of them; otherwise
    // the row tests the overload taking a string. A row can't use this table to write an empty
    // string.
    const auto result = value.isEmpty()
        ? Frontmatter::settingProperty(
            text, DocumentProperty(key, QString(), DocumentPropertyType::text, DocumentProperty::Form::list, items))
        : Frontmatter::settingProperty(text, key, value);
    QVERIFY(result);
    QCOMPARE(*result, expected);
    // The blocks can hold title and z as well, so the property is looked up by its key and not by
    // its position.
    DocumentProperty read(QString(), QString(), DocumentPropertyType::text);
    for (const DocumentProperty& property : Frontmatter::parsedProperties(*result))
        if (property.key() == key)
            read = property;
    QCOMPARE(read.form(), DocumentProperty::Form::list);
    QCOMPARE(read.items(), readBack);
    // Writing the items read back changes nothing.
    const auto again = Frontmatter::settingProperty(*result, read);
    QVERIFY(again);
    QCOMPARE(*again, *result);
}

// A value spread over lines under its key in any way other than a list of plain items
// is edited in the text only: no property edit changes or removes a line of it.
void TestFrontmatter::nestedValuesAreNeverWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("nested map stays with its key")
        << u"---\nauthor:\n  name: A\n\n  mail: a@b\n\ntitle: T\n---\n"_qs << u"author"_qs;
    QTest::newRow("block scalar") << u"---\nsummary: |\n  one\n\n  two\n\nnext: 1\n---\n"_qs << u"summary"_qs;
    QTest::newRow("list of maps") << u"---\nitems:\n- name: first\n- name: second\n---\nBody"_qs << u"items"_qs;
    // A dash with nothing after it is enough: the value no longer counts as a list of plain items,
    // so the whole of it is kept from edits.
    QTest::newRow("list with an empty item") << u"---\ntags:\n- a\n-\n---\n"_qs << u"tags"_qs;
    // The reader reports the last occurrence, which is a plain "Author: B". The earlier one is
    // nested though, and rewriting the key would remove its lines, so the key as a whole is
    // refused.
    QTest::newRow("nested in an earlier occurrence")
        << u"\uFEFF---\r\nauthor:\r\n  name: A\r\nAuthor: B\r\n---\r\n"_qs << u"author"_qs;
}

void TestFrontmatter::nestedValuesAreNeverWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    using Form = DocumentProperty::Form;
    QVERIFY(!Frontmatter::settingProperty(text, key, u"x"_qs));
    // What the text holds decides the refusal, not the form of the property handed in, so all
    // three forms are tried.
    for (const Form form : {Form::line, Form::list, Form::nested})
        QVERIFY(!Frontmatter::settingProperty(
            text, DocumentProperty(key, u"x"_qs, DocumentPropertyType::text, form, {u"x"_qs})));
    // Unlike settingProperty(), removal has no way to report a refusal; it returns the text
    // unchanged.
    QCOMPARE(Frontmatter::removingProperty(text, key), text);

    PropertyMap map = Frontmatter::parseFrontmatter(text);
    // Leaving a key out of the map normally removes its lines. For a nested value it must not,
    // even though the map no longer mentions it.
    map.remove(key);
    QCOMPARE(Frontmatter::updatingFrontmatter(text, map).value(), text);
    // A new value for a nested key doesn't make the update fail either. The key is passed over and
    // the rest of the map still applies, while settingProperty() refuses the same edit.
    map.insert(key, u"x"_qs);
    QCOMPARE(Frontmatter::updatingFrontmatter(text, map).value(), text);
    // In both calls the other keys are missing from the map and go. Naming the nested key must
    // make no difference to the outcome.
    QCOMPARE(Frontmatter::updatingFrontmatter(text, {{key, u"x"_qs}}).value(),
             Frontmatter::updatingFrontmatter(text, {}).value());
}

void TestFrontmatter::goldenFiles_data()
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
    QTest::newRow("continuation: add key") << u"continuation.md"_qs << u"set"_qs << u"reviewed"_qs << u"TRUE"_qs
                                           << T::checkbox << u"continuation.set-reviewed.md"_qs;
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
    QTest::newRow("unclosed fence: set") << u"unclosed.md"_qs << u"set"_qs << u"title"_qs << u"Final"_qs << T::text
                                         << u"unclosed.set-title.md"_qs;
    QTest::newRow("unclosed fence: remove")
        << u"unclosed.md"_qs << u"remove"_qs << u"title"_qs << QString() << T::text << u"unclosed.md"_qs;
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

void TestFrontmatter::goldenFiles()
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
        // After a refusal the input itself is compared with the expected file, which works because
        // such a row names its input as the expected file.
        result = set.value_or(text);
    } else if (operation == u"remove") {
        result = Frontmatter::removingProperty(text, key);
    } else {
        // An update with an empty map stands for "remove all". Any operation other than "set" and
        // "remove" ends up in this branch too, so a new one needs its own case above.
        const auto updated = Frontmatter::updatingFrontmatter(text, {});
        QVERIFY(updated);
        result = *updated;
    }
    // Comparing bytes, not decoded text, makes the line breaks and the byte order mark part of the
    // check.
    QCOMPARE(result.toUtf8(), fixture(expected));
}

// The properties each fixture holds, as "key|value|type" lines in the file named after
// it with ".properties" for ".md".
void TestFrontmatter::goldenProperties_data()
{
    QTest::addColumn<QString>("input");
    // The listing also takes in the files that goldenFiles() uses as expected results, since they
    // end in .md as well. Each .md file added to the directory therefore needs a .properties file
    // beside it, or fixture() ends the run.
    const QStringList inputs = QDir(fixturePath(QString())).entryList({u"*.md"_qs}, QDir::Files, QDir::Name);
    // For a directory that doesn't exist entryList() gives an empty list and no error, so a wrong
    // path would otherwise go unnoticed.
    QVERIFY(!inputs.isEmpty());
    for (const QString& input : inputs)
        QTest::newRow(qPrintable(input)) << input;
}

void TestFrontmatter::goldenProperties()
{
    QFETCH(QString, input);
    // Each property ends in a line feed, the last one included. The fixture has to end in one too,
    // and it has to be an empty file when the note holds no properties.
    QByteArray actual;
    for (const DocumentProperty& p : Frontmatter::parsedProperties(fixtureText(input)))
        actual += (p.key() + u'|' + p.value() + u'|' + rawValue(p.type()) + u'\n').toUtf8();
    QString expected = input;
    expected.replace(u".md"_qs, u".properties"_qs);
    QCOMPARE(actual, fixture(expected));
}

void TestFrontmatter::settingThenRemovingRestoresText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << u"Body"_qs;
    // Removal must take away one empty line, the one that came with the new block, and not the two
    // breaks the text started with.
    QTest::newRow("leading and trailing breaks") << u"\n\nBody\r\n\r\n"_qs;
    QTest::newRow("blank first line") << u"  \nx"_qs;
    QTest::newRow("emoji") << u"😀"_qs;
    QTest::newRow("horizontal rule later") << u"Intro\n---\nkey: value\n---\n"_qs;
}

void TestFrontmatter::settingThenRemovingRestoresText()
{
    QFETCH(QString, text);
    // None of these texts starts with a block, so setting has to create one and removing its only
    // key has to undo that completely, including the separating line.
    const auto set = Frontmatter::settingProperty(text, u"k"_qs, u"v"_qs);
    QVERIFY(set);
    QCOMPARE(Frontmatter::parseFrontmatter(*set).value(u"k"_qs), u"v"_qs);
    QCOMPARE(Frontmatter::removingProperty(*set, u"k"_qs), text);
}

void TestFrontmatter::updatingFrontmatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("map"); // "key=value"
    QTest::addColumn<QString>("expected");

    const QString text = u"---\r\nb: 1\r\n# note\r\nc:\r\n  - x\r\n---\r\nBody\r\n"_qs;
    QTest::newRow("one key removed") << text << QStringList{"b=1"} << u"---\r\nb: 1\r\n# note\r\n---\r\nBody\r\n"_qs;
    // "c=" stands for a key whose value on the key line is empty, which is what the parser gives
    // for a list. The map thus agrees with the text, and the items under c stay instead of being
    // cleared.
    QTest::newRow("one key changed") << text << QStringList{"b=2", "c="}
                                     << u"---\r\nb: 2\r\n# note\r\nc:\r\n  - x\r\n---\r\nBody\r\n"_qs;
    // Keys that are already there keep their places. New ones follow at the end sorted by key, so
    // a comes before z although the row names z first.
    QTest::newRow("keys added in key order")
        << text << QStringList{"b=1", "c=", "z=26", "a=1"}
        << u"---\r\nb: 1\r\n# note\r\nc:\r\n  - x\r\na: 1\r\nz: 26\r\n---\r\nBody\r\n"_qs;
    QTest::newRow("new block in key order")
        << u"Body"_qs << QStringList{"b=2", "a=1"} << u"---\na: 1\nb: 2\n---\n\nBody"_qs;
    QTest::newRow("empty map, no block") << u"Body\n"_qs << QStringList{} << u"Body\n"_qs;
    // The comment is left over and keeps the block from going, even though no property remains.
    QTest::newRow("empty map keeps lines that are no properties")
        << text << QStringList{} << u"---\r\n# note\r\n---\r\nBody\r\n"_qs;
}

void TestFrontmatter::updatingFrontmatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, map);
    QFETCH(QString, expected);
    PropertyMap properties;
    // The entry is cut at its first "=" and all that follows is the value, so "c=" gives an empty
    // value and a value may contain "=" itself.
    for (const QString& entry : map)
        properties.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    // The map is the full set of properties wanted: keys missing from it are removed, new ones are
    // added, and those with an equal value keep their lines.
    const auto result = Frontmatter::updatingFrontmatter(text, properties);
    QVERIFY(result);
    QCOMPARE(*result, expected);
}

void TestFrontmatter::updatingWithTheParsedMapChangesNothing_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("continuation") << u"continuation.md"_qs;
    QTest::newRow("crlf") << u"crlf.md"_qs;
    QTest::newRow("emoji") << u"emoji.md"_qs;
    // The parsed map is empty here, and updating with it must not put an empty block on top.
    QTest::newRow("no block") << u"noblock-crlf.md"_qs;
}

void TestFrontmatter::updatingWithTheParsedMapChangesNothing()
{
    QFETCH(QString, input);
    const QString text = fixtureText(input);
    const auto result = Frontmatter::updatingFrontmatter(text, Frontmatter::parseFrontmatter(text));
    QVERIFY(result);
    QCOMPARE(result->toUtf8(), text.toUtf8());
}

void TestFrontmatter::lineBreaksInValuesCannotAddKeys_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");

    // Each break becomes one space. Left as they are, the breaks would put "---" on a line of its
    // own and close the block in the middle of the value.
    QTest::newRow("lf and fence") << u"x\n---\nadmin: true"_qs << u"x --- admin: true"_qs;
    // CR and LF are replaced one by one, so the pair gives two spaces. Unreplaced, it would start
    // a line that adds the key "admin".
    QTest::newRow("crlf") << u"x\r\nadmin: true"_qs << u"x  admin: true"_qs;
    QTest::newRow("cr") << u"x\radmin: true"_qs << u"x admin: true"_qs;
    QTest::newRow("vt ff") << u"x\vadmin: 1\fb: 2"_qs << u"x admin: 1 b: 2"_qs;
    QTest::newRow("nel ls ps") << (u"x"_qs + QChar(0x85) + u"a: 1"_qs + QChar(0x2028) + u"b: 2"_qs + QChar(0x2029)
                                   + u"c: 3"_qs)
                               << u"x a: 1 b: 2 c: 3"_qs;
}

void TestFrontmatter::lineBreaksInValuesCannotAddKeys()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    const QString text = u"---\ntitle: A\n---\nBody\n"_qs;

    const auto set = Frontmatter::settingProperty(text, u"title"_qs, value);
    QVERIFY(set);
    QCOMPARE(*set, u"---\ntitle: "_qs + written + u"\n---\nBody\n"_qs);
    QCOMPARE(Frontmatter::parseFrontmatter(*set).keys(), QStringList{u"title"_qs});

    // The tags type takes the value through serializePropertyValue's rules first, so this second
    // way in is checked for its keys and not for its exact text.
    const auto typed =
        Frontmatter::settingProperty(text, DocumentProperty(u"title"_qs, value, DocumentPropertyType::tags));
    QVERIFY(typed);
    QCOMPARE(Frontmatter::parseFrontmatter(*typed).keys(), QStringList{u"title"_qs});

    // The update with a map must clean the value the same way, so its result is compared with the
    // text that settingProperty() gave.
    const auto updated = Frontmatter::updatingFrontmatter(text, {{u"title"_qs, value}});
    QVERIFY(updated);
    QCOMPARE(*updated, *set);
}

void TestFrontmatter::unwritableKeysAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << u" \t "_qs;
    // Written out, "- item: v" would be a list line belonging to the key above it, not a property.
    QTest::newRow("list dash") << u" - item"_qs;
    QTest::newRow("list dash and tab") << u"-\tx"_qs;
    // Written, "#tag: v" would be a comment.
    QTest::newRow("comment sign") << u"#tag"_qs;
    QTest::newRow("comment sign after blanks") << u" # note"_qs;
    QTest::newRow("colon") << u"admin: true\nx"_qs;
    // The reader ends a key at the first colon, so "a:b: v" would come back as the key "a" with
    // the value "b: v".
    QTest::newRow("lone colon") << u"a:b"_qs;
    // The break would split the line in two: "a" without a colon and "b: v", which sets another
    // key. Unlike values, where a break becomes a space, keys are refused.
    QTest::newRow("lf") << u"a\nb"_qs;
    QTest::newRow("cr") << u"a\rb"_qs;
    QTest::newRow("line separator") << (u"a"_qs + QChar(0x2028) + u"b"_qs);
    QTest::newRow("nel") << (u"a"_qs + QChar(0x85) + u"b"_qs);
}

void TestFrontmatter::unwritableKeysAreRefused()
{
    QFETCH(QString, key);
    const QString text = u"---\ntitle: A\n---\nBody\n"_qs;
    QVERIFY(!Frontmatter::isWritableKey(key));
    QVERIFY(!Frontmatter::settingProperty(text, key, u"v"_qs));
    QVERIFY(!Frontmatter::settingProperty(text, DocumentProperty(key, u"v"_qs, DocumentPropertyType::text)));
    // Changing title alone would be fine, but one bad key refuses the whole update, so a caller
    // doesn't get a text with half of the map applied.
    QVERIFY(!Frontmatter::updatingFrontmatter(text, {{u"title"_qs, u"B"_qs}, {key, u"v"_qs}}));
}

void TestFrontmatter::resolvedNoteID_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("expected");

    // note_id wins over id whatever their order in the block.
    QTest::newRow("note_id before id") << u"---\nid: b\nnote_id: a\n---\n"_qs << u"x.md"_qs << u"a"_qs;
    // An empty note_id counts as missing, and the search goes on to id.
    QTest::newRow("empty note_id, then id") << u"---\nnote_id:\nid: 42\n---\n"_qs << u"x.md"_qs << u"42"_qs;
    QTest::newRow("key in any case") << u"---\nNote_ID: N-1\n---\n"_qs << QString() << u"N-1"_qs;
    // Without an identifier in the block, the relative path is used behind "path:", exactly as
    // given, with its blank and folder.
    QTest::newRow("path") << u"# Title\n"_qs << u"notes/a b.md"_qs << u"path:notes/a b.md"_qs;
    QTest::newRow("id outside a block") << u"id: 7\n"_qs << u"a.md"_qs << u"path:a.md"_qs;
    QTest::newRow("block never closed") << u"---\nid: 7\nBody\n"_qs << u"a.md"_qs << u"path:a.md"_qs;
    QTest::newRow("byte order mark before the block")
        << u"\uFEFF---\nnote_id: m-1\n---\n"_qs << u"a.md"_qs << u"m-1"_qs;
    // An id inside another key's map belongs to that source and not to the note, so the path is
    // used.
    QTest::newRow("id nested under another key") << u"---\nsource:\n  id: 9\n---\n"_qs << u"a.md"_qs << u"path:a.md"_qs;
    // With no identifier and no path, the document's own UUID is the last resort. It is written in
    // capitals behind "doc:".
    QTest::newRow("document id") << u"---\nnote_id:\n---\n"_qs << QString()
                                 << u"doc:0F8FAD5B-D9CB-469F-A165-70867728950E"_qs;
}

void TestFrontmatter::resolvedNoteID()
{
    QFETCH(QString, text);
    QFETCH(QString, relativePath);
    QFETCH(QString, expected);
    // The UUID is given in small letters on purpose: the capitals in the expected text have to
    // come from the function under test.
    const QUuid documentID = *UuidText::parse(u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);
    QCOMPARE(NoteIdentity::resolvedNoteID(text, relativePath, documentID), expected);
}

void TestFrontmatter::editsChangeOnlyTheLinesOfTheirKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("before"); // the properties the text holds
    QTest::addColumn<QString>("operation"); // "set", "remove" or "update"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("after");

    // Each name has to match one in generatedPieces(), as any other name there gives the nested
    // map alone, which the last entry relies on. The five arrangements hold 5, 5, 3, 1 and 1 keys.
    // With three rows per key and one for a new key that is 50 rows, and two line breaks by two
    // marks make it 200.
    const QString arrangements[] = {u"scalars around nested values"_qs, u"nested values first and last"_qs,
                                    u"block scalar ends the block"_qs, u"list and comment only"_qs,
                                    u"a nested map alone"_qs};
    const std::pair<QString, QString> lineBreaks[] = {{u"LF"_qs, u"\n"_qs}, {u"CR LF"_qs, u"\r\n"_qs}};
    const std::pair<QString, QString> marks[] = {{QString(), QString()}, {u", byte order mark"_qs, u"\uFEFF"_qs}};
    // The colon forces quotes when the value is written as a list item. The test function spells
    // out the same value, so the two have to be changed together.
    const QString newValue = u"Changed: now"_qs;

    for (const QString& arrangement : arrangements) {
        for (const auto& [breakName, lineBreak] : lineBreaks) {
            for (const auto& [markName, mark] : marks) {
                const GeneratedText generated{generatedPieces(arrangement), lineBreak, mark};
                const QString text = generated.text();
                const QStringList before = pairs(generated.properties());
                const QString prefix = arrangement + u", "_qs + breakName + markName + u": "_qs;
                // Hands back the row so that its cells can be streamed into it. The prefix names
                // arrangement, line break and mark, which keeps the row names apart when one
                // fails.
                const auto row = [&](const QString& name) -> QTestData& {
                    return QTest::newRow(qPrintable(prefix + name));
                };

                for (const Piece& piece : generated.pieces) {
                    if (piece.key.isEmpty())
                        continue;
                    // For a nested key both results equal the original pieces, so the expected
                    // text is the text itself. The test function takes that as the sign that a
                    // refusal is right.
                    const QList<Piece> set = generated.with(piece.key, newValue);
                    const QList<Piece> removed = generated.without(piece.key);
                    row(u"set "_qs + piece.key) << text << before << u"set"_qs << piece.key << generated.text(set)
                                                << pairs(generated.properties(set));
                    row(u"remove "_qs + piece.key) << text << before << u"remove"_qs << piece.key
                                                   << generated.text(removed) << pairs(generated.properties(removed));
                    // Leaving a key out of the map must give the same text as removing it, so this
                    // row shares its expected result with the one above.
                    row(u"update without "_qs + piece.key)
                        << text << before << u"update"_qs << piece.key << generated.text(removed)
                        << pairs(generated.properties(removed));
                }
                // No arrangement holds this key, so with() adds it at the end of the block.
                const QList<Piece> added = generated.with(u"reviewed"_qs, newValue);
                row(u"set new key"_qs) << text << before << u"set"_qs << u"reviewed"_qs << generated.text(added)
                                       << pairs(generated.properties(added));
            }
        }
    }
}

// Setting a key replaces its line (a list's items, when it holds a list), removing it
// takes its lines away, and updating with the parsed properties minus a key removes
// that key alone; a nested value stays as it is through all of them; every line that
// belongs to no changed key stays as it was, and the properties read back are exactly
// those asked for.
void TestFrontmatter::editsChangeOnlyTheLinesOfTheirKey()
{
    QFETCH(QString, text);
    QFETCH(QStringList, before);
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(QStringList, after);

    // Checked before the edit, so that a misread text shows up here and not as a wrong edit
    // further down.
    QCOMPARE(pairs(Frontmatter::parseFrontmatter(text)), before);

    QString result;
    if (operation == u"set") {
        const auto set = Frontmatter::settingProperty(text, key, u"Changed: now"_qs);
        // Refused only for a nested value, which stays as it is.
        QVERIFY(set || expected == text);
        result = set.value_or(text);
    } else if (operation == u"remove") {
        result = Frontmatter::removingProperty(text, key);
    } else {
        // The parsed map repeats what the text holds, so the missing key is the one difference the
        // update may act on.
        PropertyMap properties = Frontmatter::parseFrontmatter(text);
        properties.remove(key);
        const auto updated = Frontmatter::updatingFrontmatter(text, properties);
        QVERIFY(updated);
        result = *updated;
    }
    // The text is compared first, as it pins down the untouched lines. The properties read back
    // then show that the reader sees the change, or, for a nested value, that nothing changed.
    QCOMPARE(result, expected);
    QCOMPARE(pairs(Frontmatter::parseFrontmatter(result)), after);
}

QUILLMERE_TEST_GUILESS_MAIN(TestFrontmatter)
} // namespace tst_frontmatter
#include "tst_frontmatter.moc"
