/*
 * Pins down how the text rules split, trim, order and compare strings, with exact expected values
 * for the small cases and a second, simpler computation for the random ones. A function ending in
 * _data fills a table, and Qt Test runs the function of the same base name once per row, so column
 * names and types must agree between the two. newlineSplit, shownOnOneLine and enumerateLines get
 * similar inputs but differ on CR LF, on a final break or on VT and FF, so one cannot stand in for
 * another. The random tests use fixed seeds, so a failure repeats.
 */
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

#include "foundation/onelinetext.h"
#include "foundation/textrules.h"
#include "testregistry.h"

namespace tst_textrules {

using namespace TextRules;
using namespace Qt::StringLiterals;

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    void newlineSplit_data();
    void newlineSplit();
    void shownOnOneLine_data();
    void shownOnOneLine();
    void enumerateLines_data();
    void enumerateLines();
    void lineRangesKeepBreakLengths();
    void trimming_data();
    void trimming();
    void standardOrder_data();
    void standardOrder();
    void sortingUsesCanonicalForms();
    void sortingAgreesWithTheStandardComparison();
    void canonicalEquality();
    void linesAroundAStretch();
};

// Every break character ends a line by itself here, so CR LF counts twice. The result has one
// entry more than the text has break characters, which is why the empty text still gives one empty
// line.
void TestTextRules::newlineSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("lf") << QStringLiteral("a\nb") << QStringList{"a", "b"};
    QTest::newRow("final break gives empty last line") << QStringLiteral("a\n") << QStringList{"a", ""};
    QTest::newRow("crlf yields an empty line between") << QStringLiteral("a\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("vt ff") << QStringLiteral("a\vb\fc") << QStringList{"a", "b", "c"};
    QTest::newRow("nel") << (QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")) << QStringList{"a", "b"};
    QTest::newRow("u2028 u2029") << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029))
                                 << QStringList{"a", "b", ""};
}

void TestTextRules::newlineSplit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextRules::newlineSplit(text), lines);
}

// A break becomes one mark, also at the start or end of the text. CR followed by LF is taken as a
// pair and gives one mark, while LF followed by CR is two breaks and gives two. A tab is no break
// and stays as it is.
void TestTextRules::shownOnOneLine_data()
{
    const QString mark(QChar(0x21B5));
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no break") << QStringLiteral("plain\tname") << QStringLiteral("plain\tname");
    QTest::newRow("lf") << QStringLiteral("first\nsecond") << (u"first"_qs + mark + u"second"_qs);
    QTest::newRow("crlf is one break") << QStringLiteral("a\r\nb") << (u"a"_qs + mark + u"b"_qs);
    QTest::newRow("lf cr is two") << QStringLiteral("a\n\rb") << (u"a"_qs + mark + mark + u"b"_qs);
    QTest::newRow("lone cr at the end") << QStringLiteral("a\r") << (u"a"_qs + mark);
    QTest::newRow("vt ff nel") << (u"a\vb\fc"_qs + QChar(0x85)) << (u"a"_qs + mark + u"b"_qs + mark + u"c"_qs + mark);
    QTest::newRow("u2028 u2029") << (QChar(0x2028) + u"x"_qs + QChar(0x2029)) << (mark + u"x"_qs + mark);
}

void TestTextRules::shownOnOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TextRules::shownOnOneLine(text), shown);
}

// A break closes the line before it and does not open a new one, so "a\n" is one line and the
// empty text has none. In "a\r\r\nb" the first CR stands alone and the second pairs with the LF,
// which gives "a", "" and "b".
void TestTextRules::enumerateLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("one line") << QStringLiteral("abc") << QStringList{"abc"};
    QTest::newRow("final break gives no empty line") << QStringLiteral("a\n") << QStringList{"a"};
    QTest::newRow("two final breaks") << QStringLiteral("a\n\n") << QStringList{"a", ""};
    QTest::newRow("crlf is one break") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringList{"a", "b"};
    QTest::newRow("cr cr lf") << QStringLiteral("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("nel") << (QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")) << QStringList{"a", "b"};
    QTest::newRow("u2028") << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")) << QStringList{"a", "b"};
    // VT and FF stay inside the line here, although newlineSplit and shownOnOneLine both treat
    // them as breaks.
    QTest::newRow("vt and ff do not end lines") << QStringLiteral("a\vb\fc") << QStringList{"a\vb\fc"};
}

void TestTextRules::enumerateLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextRules::enumerateLines(text), lines);
}

void TestTextRules::lineRangesKeepBreakLengths()
{
    const QString text = QStringLiteral("ab\r\ncd\ne");
    // A range holds the start, the length without the break and the length of the break, which add
    // up to the next start: 0 + 2 + 2 = 4 after the CR LF and 4 + 2 + 1 = 7 after the lone LF. The
    // last line has no break, hence the 0.
    const QList<LineRange> expected = {{0, 2, 2}, {4, 2, 1}, {7, 1, 0}};
    QCOMPARE(enumerateLineRanges(text), expected);
}

void TestTextRules::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("whitespace");
    QTest::addColumn<QString>("withNewlines");
    QTest::newRow("blanks and tabs") << QStringLiteral(" \t a b \t") << QStringLiteral("a b") << QStringLiteral("a b");
    // trimmedWhitespace stops at the first line break from either end, so the blanks behind that
    // break stay too. Only trimmedWhitespaceAndNewlines gets through to the letter.
    QTest::newRow("line breaks stay in the first set")
        << QStringLiteral("\n a \r\n") << QStringLiteral("\n a \r\n") << QStringLiteral("a");
    QTest::newRow("no-break and ideographic spaces")
        << (QChar(0xA0) + QStringLiteral("x") + QChar(0x3000)) << QStringLiteral("x") << QStringLiteral("x");
    // U+2028 counts as a line break and not as a blank, so it survives the first trimming and not
    // the second.
    QTest::newRow("only blanks") << QStringLiteral(" \u2028 ") << QStringLiteral("\u2028") << QString();
}

void TestTextRules::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, whitespace);
    QFETCH(QString, withNewlines);
    QCOMPARE(trimmedWhitespace(text), whitespace);
    QCOMPARE(trimmedWhitespaceAndNewlines(text), withNewlines);
}

void TestTextRules::standardOrder_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    // The order follows the code points, with no folding of case: Z is 0x5A, the underscore 0x5F
    // and a is 0x61.
    QTest::newRow("upper-case before underscore") << QStringLiteral("Zeta") << QStringLiteral("_a");
    QTest::newRow("underscore before lower-case") << QStringLiteral("_a") << QStringLiteral("a");
    QTest::newRow("prefix first") << QStringLiteral("ab") << QStringLiteral("abc");
    // Scalar values, not UTF-16 units: U+FF21 sorts before U+1F600 although its unit is larger.
    QTest::newRow("scalar order beyond the BMP") << QStringLiteral("\uFF21") << QString::fromUcs4(U"\U0001F600");
}

void TestTextRules::standardOrder()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    // Both directions are checked, so a comparison that gives the same sign whichever way its
    // arguments stand fails.
    QVERIFY(compareStandard(lower, higher) < 0);
    QVERIFY(compareStandard(higher, lower) > 0);
}

void TestTextRules::sortingUsesCanonicalForms()
{
    // "é" decomposed (e + U+0301) normalises to U+00E9, which sorts after "f".
    QStringList list = {QStringLiteral("e\u0301"), QStringLiteral("f"), QStringLiteral("E")};
    // Only the comparison uses the composed form; the strings must come back in the spelling they
    // had, because QString equality does not normalise. Comparing the raw units would put the
    // decomposed name before "f", as 0x65 is below 0x66.
    sortStandard(list);
    QCOMPARE(list, (QStringList{QStringLiteral("E"), QStringLiteral("f"), QStringLiteral("e\u0301")}));
}

void TestTextRules::sortingAgreesWithTheStandardComparison()
{
    // Names of letters that compose, marks, other scripts and signs past the basic
    // plane; names equal in their composed forms keep their order.
    const QList<QString> pieces = {
        QStringLiteral("e"),      QStringLiteral("\u0301"), QStringLiteral("\u00e9"), QStringLiteral("E"),
        QStringLiteral("\u0430"), QStringLiteral("\u4e2d"), QStringLiteral("\uff21"), QString::fromUcs4(U"\U0001F600"),
        QStringLiteral("_"),      QStringLiteral("1"),      QStringLiteral("\u1100"), QStringLiteral("\u1161")};
    QRandomGenerator random(3);
    QStringList list;
    for (int n = 0; n < 3000; ++n) {
        QString name;
        // A name has one to four pieces. About a quarter have just one of the twelve, so the list
        // is full of repeated names and ties.
        for (int length = 1 + random.bounded(4); length > 0; --length)
            name += pieces[random.bounded(pieces.size())];
        list.append(name);
    }
    QStringList expected = list;
    // The reference sort has to be stable: "e" with U+0301 and U+00E9 compare as equal but are
    // different strings to QCOMPARE, so two such names in swapped order would fail the test.
    std::stable_sort(expected.begin(), expected.end(), lessStandard);
    sortStandard(list);
    QCOMPARE(list, expected);
}

void TestTextRules::canonicalEquality()
{
    QVERIFY(canonicallyEqual(QStringLiteral("e\u0301"), QStringLiteral("\u00e9")));
    QVERIFY(!canonicallyEqual(QStringLiteral("e"), QStringLiteral("\u00e9")));
    QCOMPARE(compareStandard(QStringLiteral("e\u0301"), QStringLiteral("\u00e9")), 0);
}

// The lines around a stretch, read in growing pieces, are those a scan of the whole text
// finds: lines short and far longer than a piece, every kind of line break, stretches at
// the ends; past the limit, nothing.
void TestTextRules::linesAroundAStretch()
{
    const QStringList breaks = {u"\n"_s, u"\r\n"_s, u"\r"_s, QString(QChar(0x2028)), QString(QChar(0x85))};
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int lineCount = random.bounded(0, 6);
        for (int line = 0; line < lineCount; ++line) {
            // About half the lines are short (0 to 39 characters) and the others long (200 to
            // 2999), since bounded leaves out its upper end.
            text += QString(random.bounded(0, 2) ? random.bounded(0, 40) : random.bounded(200, 3000), u'x');
            // The last line gets a break only on a coin toss, so texts end both with and without
            // one.
            if (line + 1 < lineCount || random.bounded(0, 2))
                text += breaks[random.bounded(0, int(breaks.size()))];
        }
        // The + 1 lets both ends reach the size of the text, and from may equal to, so empty
        // stretches and stretches at the very end come up as well.
        const qsizetype from = random.bounded(0, int(text.size()) + 1);
        const qsizetype to = random.bounded(int(from), int(text.size()) + 1);
        // The expected span comes from walking outwards one character at a time. Only the ends of
        // the stretch move, so breaks inside it do not matter, and an end lying between CR and LF
        // stays there because either one counts as a break.
        qsizetype start = from;
        while (start > 0 && !isLineBreak(text[start - 1].unicode()))
            --start;
        qsizetype end = to;
        while (end < text.size() && !isLineBreak(text[end].unicode()))
            ++end;
        qsizetype read = 0;
        const auto slice = [&text, &read](qsizetype at, qsizetype count) {
            // Counts the characters asked for, not those returned, so requests running past the
            // end of the text weigh on the bound below too.
            read += count;
            return text.mid(at, count);
        };
        const std::optional<LineSpan> span = linesAround(from, to, text.size(), slice);
        QVERIFY(span);
        QCOMPARE(span->start, start);
        QCOMPARE(span->end, end);
        // Read in pieces that double: at most four times the lines, and a piece each side.
        QVERIFY2(read <= 4 * (end - start) + 1024, qPrintable(QString::number(read)));
    }
    const QString line = u"a\n"_s + QString(5000, u'x') + u"\nb"_s;
    const auto slice = [&line](qsizetype at, qsizetype count) { return line.mid(at, count); };
    // The long line runs from 2 to 5002, so from 2500 its ends are 2498 and 2502 characters away.
    // A limit of 1000 reaches neither and gives no span. A limit of 4000 is enough although the
    // line has 5000 characters, so the limit does not cap the length of the whole line.
    QVERIFY(!linesAround(2500, 2500, line.size(), slice, 1000));
    const std::optional<LineSpan> whole = linesAround(2500, 2500, line.size(), slice, 4000);
    QVERIFY(whole);
    QCOMPARE(whole->start, 2);
    QCOMPARE(whole->end, 5002);
}

QUILLMERE_TEST_GUILESS_MAIN(TestTextRules)
} // namespace tst_textrules
#include "tst_textrules.moc"
