/*
 * Checks how front matter is written into a text. The Frontmatter functions take a text and give
 * back a new one, or for setting an empty result when the edit is refused, and the tests compare
 * whole texts, so an unasked change to a line, a break or a byte order mark fails. Qt Test calls a
 * _data function to fill a table, then runs the slot of the same name once per row, which fetches
 * the columns by name. Several tests hand the written text back to the parser, which ties writing
 * and reading to one idea of a property.
 */
#include "frontmatterfixture.h"
#include "testregistry.h"

namespace tst_frontmatterwriting {

using namespace frontmatterfixture;

// Writing properties: setting and removing one, the form each value is written in, lists,
// and values that are never written.
class TestFrontmatterWriting : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds this slot by its name and runs it once, before the first test function and its
    // rows.
    void initTestCase();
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
};

void TestFrontmatterWriting::initTestCase()
{
    TestEnvironment::isolate();
}

// The type decides the written form. A checkbox becomes true or false, tags are cut at commas and
// tidied, while text and numbers pass through unchanged.
void TestFrontmatterWriting::serializePropertyValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");
    QTest::addColumn<QString>("expected");

    using T = DocumentPropertyType;
    QTest::newRow("checkbox TRUE") << u"TRUE"_qs << T::checkbox << u"true"_qs;
    QTest::newRow("checkbox yes") << u"yes"_qs << T::checkbox << u"false"_qs;
    // The value is compared without trimming, so a blank in front of "true" is enough to make it
    // false.
    QTest::newRow("checkbox padded true") << u" true"_qs << T::checkbox << u"false"_qs;
    // Cutting at the commas gives " a ", "b", "", " " and "c d ". Trimming and dropping the empty
    // ones leaves a, b and "c d", joined by a comma and a blank; the blank inside a tag stays.
    QTest::newRow("tags") << u" a ,b,, ,c d "_qs << T::tags << u"a, b, c d"_qs;
    QTest::newRow("tags empty") << u" , "_qs << T::tags << QString();
    QTest::newRow("text unchanged") << u"  spaced, \"quoted\" "_qs << T::text << u"  spaced, \"quoted\" "_qs;
    // The number is not read and printed again, which would lose the last zero of 1.50.
    QTest::newRow("number unchanged") << u"1.50"_qs << T::number << u"1.50"_qs;
}

void TestFrontmatterWriting::serializePropertyValue()
{
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QFETCH(QString, expected);
    QCOMPARE(Frontmatter::serializePropertyValue(DocumentProperty(u"k"_qs, value, type)), expected);
}

// The cut falls right after the line break of the closing fence, and what follows is returned as
// it stands.
void TestFrontmatterWriting::removeFrontmatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no block") << u"Body\n"_qs << u"Body\n"_qs;
    // The blank line under the block belongs to the body here, so the result starts with a break.
    // Removing the last property, tested further down, drops that line as well.
    QTest::newRow("block") << u"---\na: 1\n---\n\nBody\n"_qs << u"\nBody\n"_qs;
    // The body mixes CR LF and a lone CR. Both come back as they were, so breaks are not brought
    // to one kind.
    QTest::newRow("crlf body kept") << u"---\r\na: 1\r\n---\r\nOne\r\nTwo\rThree"_qs << u"One\r\nTwo\rThree"_qs;
    // A closing fence needs no line break after it to count. Nothing is left behind it, so the
    // result is empty.
    QTest::newRow("closing fence ends the text") << u"---\na: 1\n---"_qs << QString();
    // Without a closing fence there is no block to cut, and the text is returned whole.
    QTest::newRow("never closed: nothing lost") << u"---\na: 1\nBody\n"_qs << u"---\na: 1\nBody\n"_qs;
}

void TestFrontmatterWriting::removeFrontmatter()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Frontmatter::removeFrontmatter(text), expected);
}

// The rows cover where a property's line goes: over the first line with that key, at the end of
// the block, or into a new block on top of the text.
void TestFrontmatterWriting::settingProperty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // The old text is kept whole under a new block and a blank line. Its own two leading breaks
    // follow the fence's break and the blank line, which makes four in a row.
    QTest::newRow("no block") << u"\n\nBody\n"_qs << u"title"_qs << u"X"_qs << u"---\ntitle: X\n---\n\n\n\nBody\n"_qs;
    // There is no body to set apart, so no blank line follows the new block.
    QTest::newRow("empty text") << QString() << u"title"_qs << u"X"_qs << u"---\ntitle: X\n---\n"_qs;
    QTest::newRow("replaced in place") << u"---\nb: 1\na: 2\n---\nBody"_qs << u"a"_qs << u"3"_qs
                                       << u"---\nb: 1\na: 3\n---\nBody"_qs;
    QTest::newRow("new key at the end of the block")
        << u"---\nb: 1\n---\n"_qs << u"a"_qs << u"v"_qs << u"---\nb: 1\na: v\n---\n"_qs;
    QTest::newRow("empty block") << u"---\n---\nBody"_qs << u"a"_qs << u"v"_qs << u"---\na: v\n---\nBody"_qs;
    // Keys match in any letter case, and the line takes the spelling that was asked for: Title
    // becomes title.
    QTest::newRow("key written in another case")
        << u"---\nTitle: A\n---\n"_qs << u"title"_qs << u"B"_qs << u"---\ntitle: B\n---\n"_qs;
    // "title: A" and "Title: B" are the same key. The new value goes where the first one stood and
    // the second line is dropped, while x keeps its place.
    QTest::newRow("repeated key collapses to its first place")
        << u"---\ntitle: A\nx: 1\nTitle: B\n---\n"_qs << u"title"_qs << u"C"_qs << u"---\ntitle: C\nx: 1\n---\n"_qs;
    // An indented key belongs to the key above it. The name under author is therefore not a match,
    // and a new name line is added at the end of the block.
    QTest::newRow("a key nested under another is another key")
        << u"---\nauthor:\n  name: A\n  mail: a@b\n---\n"_qs << u"name"_qs << u"B"_qs
        << u"---\nauthor:\n  name: A\n  mail: a@b\nname: B\n---\n"_qs;
    QTest::newRow("indented line under no key stays")
        << u"---\n  name: A\n---\n"_qs << u"name"_qs << u"B"_qs << u"---\n  name: A\nname: B\n---\n"_qs;
    // Comments and blank lines under a line value are not part of that value, so replacing the
    // value must leave them in place.
    QTest::newRow("comment lines under the key stay")
        << u"---\ntitle: A\n  # the working title\n\nnext: 1\n---\n"_qs << u"title"_qs << u"B"_qs
        << u"---\ntitle: B\n  # the working title\n\nnext: 1\n---\n"_qs;
    // A list item needs a blank after its dash. Were "-b: 2" taken for an item, a would hold lines
    // under a value, and such an edit is refused.
    QTest::newRow("dash word is no list line")
        << u"---\na: 1\n-b: 2\n---\n"_qs << u"a"_qs << u"3"_qs << u"---\na: 3\n-b: 2\n---\n"_qs;
    QTest::newRow("byte order mark: the block is edited in place")
        << u"\uFEFF---\ntitle: A\n---\nBody"_qs << u"title"_qs << u"B"_qs << u"\uFEFF---\ntitle: B\n---\nBody"_qs;
    // The mark has to stay the first unit of the text, so the new block is put in behind it rather
    // than at offset 0.
    QTest::newRow("byte order mark: a new block goes after it")
        << u"\uFEFFBody"_qs << u"title"_qs << u"B"_qs << u"\uFEFF---\ntitle: B\n---\n\nBody"_qs;
    // A text of the mark alone counts as empty: as with an empty text, no blank line follows the
    // block.
    QTest::newRow("only a byte order mark") << u"\uFEFF"_qs << u"k"_qs << u"v"_qs << u"\uFEFF---\nk: v\n---\n"_qs;
    // The open fence starts no block, so its lines are treated as body and move down under the new
    // block with a blank line between.
    QTest::newRow("never closed: new block on top")
        << u"---\ntitle: A\nBody"_qs << u"title"_qs << u"B"_qs << u"---\ntitle: B\n---\n\n---\ntitle: A\nBody"_qs;
    QTest::newRow("new line takes the text's break")
        << u"---\rb: 1\r---\r"_qs << u"a"_qs << u"v"_qs << u"---\rb: 1\ra: v\r---\r"_qs;
    // U+2028 counts as a line break too. As it is the break this text uses, the new block's lines
    // and the blank line after them end in it.
    QTest::newRow("block on top takes the text's break")
        << (u"One"_qs + QChar(0x2028) + u"Two"_qs) << u"k"_qs << u"v"_qs
        << (u"---"_qs + QChar(0x2028) + u"k: v"_qs + QChar(0x2028) + u"---"_qs + QChar(0x2028) + QChar(0x2028)
            + u"One"_qs + QChar(0x2028) + u"Two"_qs);
    // "-: v" has no blank after the dash, so it is a key named "-" and not another item of the
    // list above it.
    QTest::newRow("lone dash is a key of its own")
        << u"---\na:\n- x\n---\n"_qs << u"-"_qs << u"v"_qs << u"---\na:\n- x\n-: v\n---\n"_qs;
    QTest::newRow("key trimmed") << u"---\n---\n"_qs << u" k "_qs << u"v"_qs << u"---\nk: v\n---\n"_qs;
    // The value is put behind "k: " untouched, which leaves two blanks after the colon and one at
    // the end of the line.
    QTest::newRow("value written as given")
        << u"---\n---\n"_qs << u"k"_qs << u" v, w "_qs << u"---\nk:  v, w \n---\n"_qs;
}

void TestFrontmatterWriting::settingProperty()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const auto result = Frontmatter::settingProperty(text, key, value);
    // QVERIFY leaves the test function when it fails, so the result is not dereferenced when the
    // edit was refused.
    QVERIFY(result);
    QCOMPARE(*result, expected);
    // Reading trims what writing kept: for the key " k " and the value " v, w " the lookup asks
    // for k and expects "v, w". The lookup uses the key in lower case.
    QCOMPARE(Frontmatter::parseFrontmatter(*result).value(key.trimmed().toLower()), value.trimmed());
}

// Here a whole property is handed over, so the value first takes the form of its type and then
// goes onto the line.
void TestFrontmatterWriting::settingTypedProperty_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<DocumentPropertyType>("type");
    QTest::addColumn<QString>("expectedLine");
    QTest::addColumn<DocumentPropertyType>("readBack");

    using T = DocumentPropertyType;
    QTest::newRow("tags") << u" a ,, b "_qs << T::tags << u"k: a, b"_qs << T::tags;
    QTest::newRow("checkbox any case") << u"TrUe"_qs << T::checkbox << u"k: true"_qs << T::checkbox;
    QTest::newRow("checkbox other") << u"no"_qs << T::checkbox << u"k: false"_qs << T::checkbox;
    // The type is not written to the text. Reading works it out from the value again, and the
    // comma turns this text into tags.
    QTest::newRow("text with a comma comes back as tags") << u"a, b"_qs << T::text << u"k: a, b"_qs << T::tags;
}

void TestFrontmatterWriting::settingTypedProperty()
{
    QFETCH(QString, value);
    QFETCH(DocumentPropertyType, type);
    QFETCH(QString, expectedLine);
    QFETCH(DocumentPropertyType, readBack);
    const auto result = Frontmatter::settingProperty(u"Body"_qs, DocumentProperty(u"k"_qs, value, type));
    QVERIFY(result);
    // The text has no block, so the expected result is a block with this single line, a blank line
    // and the old text.
    QCOMPARE(*result, u"---\n"_qs + expectedLine + u"\n---\n\nBody"_qs);
    const QList<DocumentProperty> properties = Frontmatter::parsedProperties(*result);
    QCOMPARE(properties.size(), 1);
    QCOMPARE(properties.first().type(), readBack);
}

// Removing takes every line of the key with it, including list items, and the fences too once
// nothing else is left between them.
void TestFrontmatterWriting::removingProperty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // With the block goes the blank line under it. The blanks around Body and the mixed breaks
    // after it are the body's own and stay.
    QTest::newRow("the only property: block goes, body stays")
        << u"---\ntitle: A\n---\n\n Body \r\n\n"_qs << u"title"_qs << u" Body \r\n\n"_qs;
    QTest::newRow("the only property, no body") << u"---\ntitle: A\n---\n"_qs << u"title"_qs << QString();
    // A comment line is enough to keep the fences, since dropping them would lose it.
    QTest::newRow("other lines keep the block")
        << u"---\n# note\ntitle: A\n---\nBody"_qs << u"title"_qs << u"---\n# note\n---\nBody"_qs;
    // The items after a comment are the key's: none is left to join the key above.
    QTest::newRow("list with a comment at the start of a line")
        << u"---\ntitle: A\ntags:\n  - a\n# - old\n  - b\n# after\n---\n"_qs << u"tags"_qs
        << u"---\ntitle: A\n# after\n---\n"_qs;
    QTest::newRow("key in another case, all its lines")
        << u"---\nTags:\n  - a\nx: 1\ntags: b\n---\n"_qs << u"TAGS"_qs << u"---\nx: 1\n---\n"_qs;
    QTest::newRow("absent key") << u"---\na: 1\n---\n"_qs << u"b"_qs << u"---\na: 1\n---\n"_qs;
    QTest::newRow("never closed: unchanged") << u"---\na: 1\nBody"_qs << u"a"_qs << u"---\na: 1\nBody"_qs;
    // The blank line between two items goes with the list. The one after the last item is not part
    // of it, so it is left as the first line of the block.
    QTest::newRow("list goes with its key")
        << u"---\naliases:\n  - A\n\n  - B\n\ntitle: T\n---\n"_qs << u"aliases"_qs << u"---\n\ntitle: T\n---\n"_qs;
    QTest::newRow("key nested under another stays")
        << u"---\nauthor:\n  name: A\n---\n"_qs << u"name"_qs << u"---\nauthor:\n  name: A\n---\n"_qs;
    QTest::newRow("byte order mark stays when the block goes")
        << u"\uFEFF---\ntitle: A\n---\n\nBody"_qs << u"title"_qs << u"\uFEFFBody"_qs;
    QTest::newRow("no block: unchanged") << u"a: 1\n"_qs << u"a"_qs << u"a: 1\n"_qs;
    // Dropping the empty fences would put "---", "b: 2", "---" at the top, where it would be read
    // as front matter. The fences stay to keep the body a body.
    QTest::newRow("empty block stays when the body would become one")
        << u"---\na: 1\n---\n\n---\nb: 2\n---\n"_qs << u"a"_qs << u"---\n---\n\n---\nb: 2\n---\n"_qs;
}

void TestFrontmatterWriting::removingProperty()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Unlike setting, this returns a plain text: an absent key, an open block and a refused edit
    // all give the text back unchanged.
    const QString result = Frontmatter::removingProperty(text, key);
    QCOMPARE(result, expected);
    QVERIFY(!Frontmatter::parseFrontmatter(result).contains(key.toLower()));
}

// Besides its value a property has a form and items. For a list the items are its entries; for a
// nested value they are the lines under the key, less the indentation they share.
void TestFrontmatterWriting::propertiesCarryTheFormOfTheirValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("form"); // line, list or nested
    QTest::addColumn<QStringList>("items");

    const QString a = u"---\naliases:\n"_qs;
    QTest::newRow("value on the line") << u"---\naliases: A\n---\n"_qs << u"line"_qs << QStringList{};
    QTest::newRow("comments under a line value") << u"---\naliases: A\n  # c\n---\n"_qs << u"line"_qs << QStringList{};
    // Items keep the quotes they have in the text. The comma inside the quotes does not cut the
    // second one.
    QTest::newRow("block list") << a + u"  - A\n  - \"B, C\"\n---\n"_qs << u"list"_qs << QStringList{"A", "\"B, C\""};
    // A "#" behind an item's text is not cut off as a comment, so it belongs to the item.
    QTest::newRow("block list at the key's indentation")
        << a + u"- A\n- B # second\n---\n"_qs << u"list"_qs << QStringList{"A", "B # second"};
    QTest::newRow("block list with a comment and a blank line")
        << a + u"  - A\n  # between\n\n  - B\n---\n"_qs << u"list"_qs << QStringList{"A", "B"};
    QTest::newRow("block list with a comment at the start of a line")
        << a + u"  - A\n# - old\n  - B\n---\n"_qs << u"list"_qs << QStringList{"A", "B"};
    QTest::newRow("flow list") << u"---\naliases: [A, 'B, C', \"D\"]\n---\n"_qs << u"list"_qs
                               << QStringList{"A", "'B, C'", "\"D\""};
    // A list without items is still a list. Only the form tells it from a line value, which has no
    // items either.
    QTest::newRow("empty flow list") << u"---\naliases: []\n---\n"_qs << u"list"_qs << QStringList{};
    QTest::newRow("brackets around a link are a value")
        << u"---\nup: [[Home]]\n---\n"_qs << u"line"_qs << QStringList{};
    // A comma with nothing behind it does not make a list with an empty item; the brackets are
    // then read as an ordinary line value.
    QTest::newRow("trailing comma in brackets is a value") << u"---\nk: [a,]\n---\n"_qs << u"line"_qs << QStringList{};
    QTest::newRow("nested map") << u"---\nauthor:\n  name: Ada\n\n  mail: a@b\n---\n"_qs << u"nested"_qs
                                << QStringList{"name: Ada", "", "mail: a@b"};
    // The shared indentation is two blanks, so the second line, indented by four, keeps two of
    // them.
    QTest::newRow("block scalar") << u"---\nsummary: |\n  one\n    two\n---\n"_qs << u"nested"_qs
                                  << QStringList{"one", "  two"};
    // A block scalar's header is no value: what it holds is the lines under it, if any.
    QTest::newRow("block scalar without lines") << u"---\ndesc: >-\n\n---\n"_qs << u"nested"_qs << QStringList{};
    // Under a block scalar's header a "#" line is text, whereas under a line value or between list
    // items it is a comment.
    QTest::newRow("block scalar of a line starting with #")
        << u"---\nsummary: |\n  # not a comment\n---\n"_qs << u"nested"_qs << QStringList{"# not a comment"};
    // An item that itself holds a key and a value is more than plain text, so the whole value is
    // nested and its lines keep their dashes.
    QTest::newRow("list of maps") << a + u"- name: A\n---\n"_qs << u"nested"_qs << QStringList{"- name: A"};
    QTest::newRow("empty item") << a + u"  - A\n  -\n---\n"_qs << u"nested"_qs << QStringList{"- A", "-"};
    // The lines are indented by two and by one. They share one blank, which is taken off, so the
    // first keeps the other.
    QTest::newRow("items of two indentations")
        << a + u"  - A\n - B\n---\n"_qs << u"nested"_qs << QStringList{" - A", "- B"};
    QTest::newRow("item running on") << a + u"  - A\n    more\n---\n"_qs << u"nested"_qs
                                     << QStringList{"- A", "  more"};
    QTest::newRow("items under a value") << u"---\naliases: A\n  - B\n---\n"_qs << u"nested"_qs << QStringList{"- B"};
    // The two lines with this key give a single property, and it carries the form and items of the
    // later one.
    QTest::newRow("last occurrence is read")
        << u"---\naliases:\n  - A\naliases: [B]\n---\n"_qs << u"list"_qs << QStringList{"B"};
}

void TestFrontmatterWriting::propertiesCarryTheFormOfTheirValue()
{
    QFETCH(QString, text);
    QFETCH(QString, form);
    QFETCH(QStringList, items);
    const QList<DocumentProperty> properties = Frontmatter::parsedProperties(text);
    QCOMPARE(properties.size(), 1);
    // The form's number is used as the index, so the names must stand in the order of the Form
    // values.
    const QString forms[] = {u"line"_qs, u"list"_qs, u"nested"_qs};
    QCOMPARE(forms[int(properties[0].form())], form);
    QCOMPARE(properties[0].items(), items);
}

// A list is written as a list of its own kind, and only the lines of the items that
// changed change; comments, blank lines, line breaks and a byte order mark stay.
void TestFrontmatterWriting::listsAreWrittenAsLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("items"); // written as a list property
    QTest::addColumn<QString>("value"); // written as a line value when there are no items
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("readBack");

    // The list has a comment, a blank line, keys on both sides and a body, so a change to anything
    // but the asked items shows in the comparison.
    const QString block = u"---\ntitle: T\naliases:\n  - A\n  # the old name\n  - B\n\n  - C\nz: 1\n---\nBody\n"_qs;
    const auto blockWith = [](const QString& items) {
        return u"---\ntitle: T\naliases:\n"_qs + items + u"z: 1\n---\nBody\n"_qs;
    };
    QTest::newRow("item added at the end")
        << block << u"aliases"_qs << QStringList{"A", "B", "C", "D"} << QString()
        << blockWith(u"  - A\n  # the old name\n  - B\n\n  - C\n  - D\n"_qs) << QStringList{"A", "B", "C", "D"};
    // The new line goes straight under the key and takes the indentation of the items already
    // there.
    QTest::newRow("item added at the start")
        << block << u"aliases"_qs << QStringList{"Z", "A", "B", "C"} << QString()
        << blockWith(u"  - Z\n  - A\n  # the old name\n  - B\n\n  - C\n"_qs) << QStringList{"Z", "A", "B", "C"};
    QTest::newRow("one item changed") << block << u"aliases"_qs << QStringList{"A", "Bee", "C"} << QString()
                                      << blockWith(u"  - A\n  # the old name\n  - Bee\n\n  - C\n"_qs)
                                      << QStringList{"A", "Bee", "C"};
    // A comment at the start of a line does not end the list: the new item goes after B, not after
    // A.
    QTest::newRow("item added after a comment at the start of a line")
        << blockWith(u"  - A\n# - old\n  - B\n"_qs) << u"aliases"_qs << QStringList{"A", "B", "C"} << QString()
        << blockWith(u"  - A\n# - old\n  - B\n  - C\n"_qs) << QStringList{"A", "B", "C"};
    QTest::newRow("one item removed, the comment stays")
        << block << u"aliases"_qs << QStringList{"A", "C"} << QString()
        << blockWith(u"  - A\n  # the old name\n\n  - C\n"_qs) << QStringList{"A", "C"};
    // A bare "aliases:" with no item lines would not read as a list, so the key line gets "[]".
    // The comment and the blank line stay under it.
    QTest::newRow("every item removed: still a list")
        << block << u"aliases"_qs << QStringList{} << QString()
        << u"---\ntitle: T\naliases: []\n  # the old name\n\nz: 1\n---\nBody\n"_qs << QStringList{};
    // Unquoted, "Note: x" would read as a map, "- y" as an inner item and "#z" as a comment.
    // Quotes in the middle of an item change nothing, so the last one is left bare.
    QTest::newRow("items that would read otherwise are quoted")
        << block << u"aliases"_qs << QStringList{"A", "B", "C", "Note: x", "- y", "#z", "say \"hi\""} << QString()
        << blockWith(u"  - A\n  # the old name\n  - B\n\n  - C\n  - \"Note: x\"\n  - \"- y\"\n  - \"#z\"\n"
                     u"  - say \"hi\"\n"_qs)
        << QStringList{"A", "B", "C", "\"Note: x\"", "\"- y\"", "\"#z\"", "say \"hi\""};
    QTest::newRow("list at the key's indentation")
        << u"---\ntags:\n- a\n---\n"_qs << u"tags"_qs << QStringList{"a", "b"} << QString()
        << u"---\ntags:\n- a\n- b\n---\n"_qs << QStringList{"a", "b"};
    // "D, E" has to be quoted, as its comma would cut it in two inside brackets. The item that
    // comes with single quotes is written with them.
    QTest::newRow("flow list") << u"---\naliases: [A, 'B, C']\nz: 1\n---\n"_qs << u"aliases"_qs
                               << QStringList{"A", "'B, C'", "D, E"} << QString()
                               << u"---\naliases: [A, 'B, C', \"D, E\"]\nz: 1\n---\n"_qs
                               << QStringList{"A", "'B, C'", "\"D, E\""};
    // Where there is no list yet whose layout could be followed, the bracketed form on the key's
    // own line is used.
    QTest::newRow("line value becomes a list")
        << u"---\naliases: A\n---\n"_qs << u"aliases"_qs << QStringList{"A", "B"} << QString()
        << u"---\naliases: [A, B]\n---\n"_qs << QStringList{"A", "B"};
    QTest::newRow("new list key") << u"---\nz: 1\n---\n"_qs << u"aliases"_qs << QStringList{"A"} << QString()
                                  << u"---\nz: 1\naliases: [A]\n---\n"_qs << QStringList{"A"};
    // A plain string is written to a list by cutting it up: "a, b ,, c" gives a, b and c, the
    // empty piece is dropped, and the line of a stays as it is.
    QTest::newRow("a value written to a block list is cut at its commas")
        << u"---\ntags:\n  - a\n---\n"_qs << u"tags"_qs << QStringList{} << u"a, b ,, c"_qs
        << u"---\ntags:\n  - a\n  - b\n  - c\n---\n"_qs << QStringList{"a", "b", "c"};
    QTest::newRow("a bracketed value written to a flow list")
        << u"---\ntags: [a]\n---\n"_qs << u"tags"_qs << QStringList{} << u"[a, \"b, c\"]"_qs
        << u"---\ntags: [a, \"b, c\"]\n---\n"_qs << QStringList{"a", "\"b, c\""};
    QTest::newRow("crlf and byte order mark stay")
        << u"\uFEFF---\r\naliases:\r\n  - A\r\ntitle: T\r\n---\r\nBody\r\n"_qs << u"aliases"_qs << QStringList{"A", "B"}
        << QString() << u"\uFEFF---\r\naliases:\r\n  - A\r\n  - B\r\ntitle: T\r\n---\r\nBody\r\n"_qs
        << QStringList{"A", "B"};
}

void TestFrontmatterWriting::listsAreWrittenAsLists()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QStringList, items);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, readBack);

    // A row without a value goes through the overload for a whole property, with the list form and
    // the items. A row with one goes through the overload for a key and a string.
    const auto result = value.isEmpty()
        ? Frontmatter::settingProperty(
            text, DocumentProperty(key, QString(), DocumentPropertyType::text, DocumentProperty::Form::list, items))
        : Frontmatter::settingProperty(text, key, value);
    QVERIFY(result);
    QCOMPARE(*result, expected);
    DocumentProperty read(QString(), QString(), DocumentPropertyType::text);
    for (const DocumentProperty& property : Frontmatter::parsedProperties(*result))
        if (property.key() == key)
            read = property;
    QCOMPARE(read.form(), DocumentProperty::Form::list);
    QCOMPARE(read.items(), readBack);
    // Writing the items read back changes nothing.
    const auto again = Frontmatter::settingProperty(*result, read);
    QVERIFY(again);
    // Items such as "Note: x" are read back with their quotes on. Quoting them a second time would
    // change the text here.
    QCOMPARE(*again, *result);
}

// A value spread over lines under its key in any way other than a list of plain items
// is edited in the text only: no property edit changes or removes a line of it.
void TestFrontmatterWriting::nestedValuesAreNeverWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("nested map stays with its key")
        << u"---\nauthor:\n  name: A\n\n  mail: a@b\n\ntitle: T\n---\n"_qs << u"author"_qs;
    QTest::newRow("block scalar") << u"---\nsummary: |\n  one\n\n  two\n\nnext: 1\n---\n"_qs << u"summary"_qs;
    QTest::newRow("list of maps") << u"---\nitems:\n- name: first\n- name: second\n---\nBody"_qs << u"items"_qs;
    QTest::newRow("list with an empty item") << u"---\ntags:\n- a\n-\n---\n"_qs << u"tags"_qs;
    // The property read is the later "Author: B", a plain line value. Setting it would collapse
    // both places into one and lose the nested lines of the first, so the earlier occurrence alone
    // bars the edit.
    QTest::newRow("nested in an earlier occurrence")
        << u"\uFEFF---\r\nauthor:\r\n  name: A\r\nAuthor: B\r\n---\r\n"_qs << u"author"_qs;
}

void TestFrontmatterWriting::nestedValuesAreNeverWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    using Form = DocumentProperty::Form;
    // The string overload and the whole property in any of its three forms are refused alike, so
    // no form offers a way round the rule.
    QVERIFY(!Frontmatter::settingProperty(text, key, u"x"_qs));
    for (const Form form : {Form::line, Form::list, Form::nested})
        QVERIFY(!Frontmatter::settingProperty(
            text, DocumentProperty(key, u"x"_qs, DocumentPropertyType::text, form, {u"x"_qs})));
    QCOMPARE(Frontmatter::removingProperty(text, key), text);

    // A key missing from the map normally asks for its removal, and another value asks for a
    // change. For a nested key both requests leave the text as it is.
    PropertyMap map = Frontmatter::parseFrontmatter(text);
    map.remove(key);
    QCOMPARE(Frontmatter::updatingFrontmatter(text, map).value(), text);
    map.insert(key, u"x"_qs);
    QCOMPARE(Frontmatter::updatingFrontmatter(text, map).value(), text);
    // Neither map names the other properties, so those are treated alike on both sides. The
    // results can only match if the entry for the nested key has no effect.
    QCOMPARE(Frontmatter::updatingFrontmatter(text, {{key, u"x"_qs}}).value(),
             Frontmatter::updatingFrontmatter(text, {}).value());
}

QUILLMERE_TEST_GUILESS_MAIN(TestFrontmatterWriting)
} // namespace tst_frontmatterwriting
#include "tst_frontmatterwriting.moc"
