/*
 * Checks how whole notes change when their front matter is set, removed or updated from a map of
 * properties. The tests compare the complete resulting text, so a lost comment, a changed line
 * break or a moved key fails them as much as a wrong value does. They then often parse the result
 * again to see that it holds just the expected keys. The larger table at the end is generated from
 * the pieces of the fixture, which supply both the text before an edit and the text expected after
 * it.
 */
#include "frontmatterfixture.h"
#include "testregistry.h"

namespace tst_frontmatterupdates {

using namespace frontmatterfixture;

// Updating front matter in place: what an update leaves of the text, keys and line breaks
// that cannot be written, and edits that touch only their own key's lines.
class TestFrontmatterUpdates : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once, before the first test function.
    void initTestCase();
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
    void editsChangeOnlyTheLinesOfTheirKey_data();
    void editsChangeOnlyTheLinesOfTheirKey();
};

void TestFrontmatterUpdates::initTestCase()
{
    TestEnvironment::isolate();
}

// None of these texts starts with front matter, so setting a key has to create a block and
// removing that key has to take the whole block away again.
void TestFrontmatterUpdates::settingThenRemovingRestoresText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << u"Body"_qs;
    // The text brings its own empty lines. Removing may take away only what setting put between
    // the block and the body, not these breaks.
    QTest::newRow("leading and trailing breaks") << u"\n\nBody\r\n\r\n"_qs;
    QTest::newRow("blank first line") << u"  \nx"_qs;
    QTest::newRow("emoji") << u"😀"_qs;
    // A fence counts only at the very start of the text. The "key: value" further down belongs to
    // the body and must come through untouched.
    QTest::newRow("horizontal rule later") << u"Intro\n---\nkey: value\n---\n"_qs;
}

void TestFrontmatterUpdates::settingThenRemovingRestoresText()
{
    QFETCH(QString, text);
    const auto set = Frontmatter::settingProperty(text, u"k"_qs, u"v"_qs);
    QVERIFY(set);
    QCOMPARE(Frontmatter::parseFrontmatter(*set).value(u"k"_qs), u"v"_qs);
    QCOMPARE(Frontmatter::removingProperty(*set, u"k"_qs), text);
}

void TestFrontmatterUpdates::updatingFrontmatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("map"); // "key=value"
    QTest::addColumn<QString>("expected");

    // The nested list under "c" has an empty value in the parsed map, which is why the rows below
    // write "c=" to leave it alone.
    const QString text = u"---\r\nb: 1\r\n# note\r\nc:\r\n  - x\r\n---\r\nBody\r\n"_qs;
    // A key missing from the map is removed with the lines under it: "c:" and its item go, while
    // the comment above them stays.
    QTest::newRow("one key removed") << text << QStringList{"b=1"} << u"---\r\nb: 1\r\n# note\r\n---\r\nBody\r\n"_qs;
    QTest::newRow("one key changed") << text << QStringList{"b=2", "c="}
                                     << u"---\r\nb: 2\r\n# note\r\nc:\r\n  - x\r\n---\r\nBody\r\n"_qs;
    // Existing keys keep their places and new ones follow them, sorted among themselves: given z
    // and a, the block ends with a, then z. The new lines take the CR LF of the text.
    QTest::newRow("keys added in key order")
        << text << QStringList{"b=1", "c=", "z=26", "a=1"}
        << u"---\r\nb: 1\r\n# note\r\nc:\r\n  - x\r\na: 1\r\nz: 26\r\n---\r\nBody\r\n"_qs;
    QTest::newRow("new block in key order")
        << u"Body"_qs << QStringList{"b=2", "a=1"} << u"---\na: 1\nb: 2\n---\n\nBody"_qs;
    // With nothing to write, a text without a block does not get an empty one.
    QTest::newRow("empty map, no block") << u"Body\n"_qs << QStringList{} << u"Body\n"_qs;
    // The comment keeps the block alive although no property is left, unlike a block that held
    // nothing else.
    QTest::newRow("empty map keeps lines that are no properties")
        << text << QStringList{} << u"---\r\n# note\r\n---\r\nBody\r\n"_qs;
}

void TestFrontmatterUpdates::updatingFrontmatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, map);
    QFETCH(QString, expected);
    PropertyMap properties;
    // Splits at the first "=" only, so a value may itself contain one; "c=" gives an empty value.
    for (const QString& entry : map)
        properties.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    const auto result = Frontmatter::updatingFrontmatter(text, properties);
    QVERIFY(result);
    QCOMPARE(*result, expected);
}

void TestFrontmatterUpdates::updatingWithTheParsedMapChangesNothing_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("continuation") << u"continuation.md"_qs;
    QTest::newRow("crlf") << u"crlf.md"_qs;
    QTest::newRow("emoji") << u"emoji.md"_qs;
    QTest::newRow("no block") << u"noblock-crlf.md"_qs;
}

// Parsing and updating with the same map must be a no-op. This holds for lists and continuation
// lines only if the update compares values in the form in which the parser gives them.
void TestFrontmatterUpdates::updatingWithTheParsedMapChangesNothing()
{
    QFETCH(QString, input);
    const QString text = fixtureText(input);
    const auto result = Frontmatter::updatingFrontmatter(text, Frontmatter::parseFrontmatter(text));
    QVERIFY(result);
    // Compared as UTF-8 bytes, so that line breaks and characters outside the basic plane count
    // exactly.
    QCOMPARE(result->toUtf8(), text.toUtf8());
}

void TestFrontmatterUpdates::lineBreaksInValuesCannotAddKeys_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");

    // Each break character becomes one blank, which leaves the fence in the middle of the line,
    // where it closes nothing. CR LF in the next row is two characters and so gives two blanks.
    QTest::newRow("lf and fence") << u"x\n---\nadmin: true"_qs << u"x --- admin: true"_qs;
    QTest::newRow("crlf") << u"x\r\nadmin: true"_qs << u"x  admin: true"_qs;
    QTest::newRow("cr") << u"x\radmin: true"_qs << u"x admin: true"_qs;
    // Vertical tab, form feed and the Unicode separators of the next row count as line breaks too,
    // not just LF and CR.
    QTest::newRow("vt ff") << u"x\vadmin: 1\fb: 2"_qs << u"x admin: 1 b: 2"_qs;
    QTest::newRow("nel ls ps") << (u"x"_qs + QChar(0x85) + u"a: 1"_qs + QChar(0x2028) + u"b: 2"_qs + QChar(0x2029)
                                   + u"c: 3"_qs)
                               << u"x a: 1 b: 2 c: 3"_qs;
}

void TestFrontmatterUpdates::lineBreaksInValuesCannotAddKeys()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    const QString text = u"---\ntitle: A\n---\nBody\n"_qs;

    const auto set = Frontmatter::settingProperty(text, u"title"_qs, value);
    QVERIFY(set);
    // The overload taking a bare key and value writes the text without quotes even though it
    // contains ": ".
    QCOMPARE(*set, u"---\ntitle: "_qs + written + u"\n---\nBody\n"_qs);
    QCOMPARE(Frontmatter::parseFrontmatter(*set).keys(), QStringList{u"title"_qs});

    // The overload taking a typed property may format or quote the value differently, so only the
    // keys are compared: "admin" must not appear among them.
    const auto typed =
        Frontmatter::settingProperty(text, DocumentProperty(u"title"_qs, value, DocumentPropertyType::tags));
    QVERIFY(typed);
    QCOMPARE(Frontmatter::parseFrontmatter(*typed).keys(), QStringList{u"title"_qs});

    // An update from a map must write the same text as setting the single key.
    const auto updated = Frontmatter::updatingFrontmatter(text, {{u"title"_qs, value}});
    QVERIFY(updated);
    QCOMPARE(*updated, *set);
}

// Each of these keys would read back as something else, such as a list item, a comment or another
// key.
void TestFrontmatterUpdates::unwritableKeysAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << u" \t "_qs;
    QTest::newRow("list dash") << u" - item"_qs;
    QTest::newRow("list dash and tab") << u"-\tx"_qs;
    // Written, "#tag: v" would be a comment.
    QTest::newRow("comment sign") << u"#tag"_qs;
    QTest::newRow("comment sign after blanks") << u" # note"_qs;
    // Written as it stands, this key would give two lines, "admin: true" and "x: v".
    QTest::newRow("colon") << u"admin: true\nx"_qs;
    // A colon is refused even without a blank after it, since the line would be "a:b: v" and its
    // key no longer certain.
    QTest::newRow("lone colon") << u"a:b"_qs;
    QTest::newRow("lf") << u"a\nb"_qs;
    QTest::newRow("cr") << u"a\rb"_qs;
    QTest::newRow("line separator") << (u"a"_qs + QChar(0x2028) + u"b"_qs);
    QTest::newRow("nel") << (u"a"_qs + QChar(0x85) + u"b"_qs);
}

void TestFrontmatterUpdates::unwritableKeysAreRefused()
{
    QFETCH(QString, key);
    const QString text = u"---\ntitle: A\n---\nBody\n"_qs;
    // The check and all three ways of writing must agree, so that a caller asking isWritableKey
    // first is not refused afterwards.
    QVERIFY(!Frontmatter::isWritableKey(key));
    QVERIFY(!Frontmatter::settingProperty(text, key, u"v"_qs));
    QVERIFY(!Frontmatter::settingProperty(text, DocumentProperty(key, u"v"_qs, DocumentPropertyType::text)));
    // One unwritable key refuses the whole update: the change of "title" is not made on its own.
    QVERIFY(!Frontmatter::updatingFrontmatter(text, {{u"title"_qs, u"B"_qs}, {key, u"v"_qs}}));
}

void TestFrontmatterUpdates::editsChangeOnlyTheLinesOfTheirKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("before"); // the properties the text holds
    QTest::addColumn<QString>("operation"); // "set", "remove" or "update"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("after");

    // These names select the pieces in generatedPieces and also begin the row names. Five
    // arrangements, two line breaks and two marks make twenty texts.
    const QString arrangements[] = {u"scalars around nested values"_qs, u"nested values first and last"_qs,
                                    u"block scalar ends the block"_qs, u"list and comment only"_qs,
                                    u"a nested map alone"_qs};
    const std::pair<QString, QString> lineBreaks[] = {{u"LF"_qs, u"\n"_qs}, {u"CR LF"_qs, u"\r\n"_qs}};
    const std::pair<QString, QString> marks[] = {{QString(), QString()}, {u", byte order mark"_qs, u"\uFEFF"_qs}};
    // The rows do not carry this value, so the test function repeats it; both places must hold the
    // same text.
    const QString newValue = u"Changed: now"_qs;

    for (const QString& arrangement : arrangements) {
        for (const auto& [breakName, lineBreak] : lineBreaks) {
            for (const auto& [markName, mark] : marks) {
                const GeneratedText generated{generatedPieces(arrangement), lineBreak, mark};
                const QString text = generated.text();
                const QStringList before = pairs(generated.properties());
                const QString prefix = arrangement + u", "_qs + breakName + markName + u": "_qs;
                // The return type is spelled out so that the lambda hands on the reference;
                // QTestData cannot be copied, and the columns are streamed into it.
                const auto row = [&](const QString& name) -> QTestData& {
                    return QTest::newRow(qPrintable(prefix + name));
                };

                for (const Piece& piece : generated.pieces) {
                    // Pieces without a key get no rows of their own, but they stay in every
                    // generated text and so are checked by each edit of their neighbours.
                    if (piece.key.isEmpty())
                        continue;
                    const QList<Piece> set = generated.with(piece.key, newValue);
                    const QList<Piece> removed = generated.without(piece.key);
                    row(u"set "_qs + piece.key) << text << before << u"set"_qs << piece.key << generated.text(set)
                                                << pairs(generated.properties(set));
                    row(u"remove "_qs + piece.key) << text << before << u"remove"_qs << piece.key
                                                   << generated.text(removed) << pairs(generated.properties(removed));
                    // Updating with the key left out must give the very text that removing the key
                    // gives, so both rows share their expectation.
                    row(u"update without "_qs + piece.key)
                        << text << before << u"update"_qs << piece.key << generated.text(removed)
                        << pairs(generated.properties(removed));
                }
                // "reviewed" stands for a key the text does not have yet, which tests adding
                // instead of replacing.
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
void TestFrontmatterUpdates::editsChangeOnlyTheLinesOfTheirKey()
{
    QFETCH(QString, text);
    QFETCH(QStringList, before);
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(QStringList, after);

    // Confirms that the text parses to the properties it was generated from, so that a failure
    // further down points to the edit and not to the starting point.
    QCOMPARE(pairs(Frontmatter::parseFrontmatter(text)), before);

    QString result;
    if (operation == u"set") {
        const auto set = Frontmatter::settingProperty(text, key, u"Changed: now"_qs);
        // Refused only for a nested value, which stays as it is.
        QVERIFY(set || expected == text);
        // A refused edit leaves the text as it was, and the comparisons below then apply to it in
        // the same way.
        result = set.value_or(text);
    } else if (operation == u"remove") {
        result = Frontmatter::removingProperty(text, key);
    } else {
        // Starting from the parsed map keeps all other keys at their present values, so the
        // missing key is the only difference the update sees.
        PropertyMap properties = Frontmatter::parseFrontmatter(text);
        properties.remove(key);
        const auto updated = Frontmatter::updatingFrontmatter(text, properties);
        QVERIFY(updated);
        result = *updated;
    }
    QCOMPARE(result, expected);
    QCOMPARE(pairs(Frontmatter::parseFrontmatter(result)), after);
}

QUILLMERE_TEST_GUILESS_MAIN(TestFrontmatterUpdates)
} // namespace tst_frontmatterupdates
#include "tst_frontmatterupdates.moc"
