/*
 * Checks, table by table, how code text becomes coloured spans: a language is looked up from a
 * hint, its expressions mark keywords, numbers, calls, strings and comments, and each token role
 * is given a colour from a theme. JSON goes through a scanner of its own that needs no language.
 * The data functions fill rows and the function of the same name checks one row at a time. No
 * state passes between rows, so they can run alone or in any order. Spans are compared as text,
 * which makes their order part of what is checked.
 */
#include <QTest>

#include "editor/syntaxhighlighter.h"
#include "foundation/hexcolor.h"
#include "stylespantext.h"
#include "testregistry.h"

namespace tst_syntaxhighlighter {

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test and pairs it with its table by name: find_data() feeds
// find(). Rename one without the other and the test loses its rows, so QFETCH has nothing to
// fetch.
class TestSyntaxHighlighter : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void keywordCounts_data();
    void keywordCounts();
    void highlight_data();
    void highlight();
    void json_data();
    void json();
    void tokenColor_data();
    void tokenColor();
};

void TestSyntaxHighlighter::find_data()
{
    QTest::addColumn<QString>("hint");
    // The id of the language the hint should lead to, not the alias that matched: "ts" gives
    // "javascript". Empty means that no language is found.
    QTest::addColumn<QString>("language");
    QTest::newRow("php") << u"php"_s << u"php"_s;
    QTest::newRow("upper case") << u"PHP"_s << u"php"_s;
    QTest::newRow("JS") << u"JS"_s << u"javascript"_s;
    QTest::newRow("TypeScript") << u"TypeScript"_s << u"javascript"_s;
    QTest::newRow("ts with spaces") << u" ts "_s << u"javascript"_s;
    QTest::newRow("py with tabs") << u"\tpy\t"_s << u"python"_s;
    QTest::newRow("python") << u"python"_s << u"python"_s;
    QTest::newRow("swift") << u"Swift"_s << u"swift"_s;
    QTest::newRow("shell") << u"shell"_s << u"bash"_s;
    QTest::newRow("zsh") << u"zsh"_s << u"bash"_s;
    QTest::newRow("sh") << u"sh"_s << u"bash"_s;
    // A hint must match an alias whole: neither "py3" nor "python foo" falls back to Python,
    // though both begin with one of its aliases.
    QTest::newRow("py3") << u"py3"_s << QString();
    QTest::newRow("further word") << u"python foo"_s << QString();
    // Only spaces and tabs around a hint are dropped. A line break stays part of it, so "\npy"
    // matches nothing.
    QTest::newRow("line break not trimmed") << u"\npy"_s << QString();
    QTest::newRow("empty") << u""_s << QString();
}

void TestSyntaxHighlighter::find()
{
    QFETCH(QString, hint);
    QFETCH(QString, language);
    const SyntaxHighlighter::Language* found = SyntaxHighlighter::find(hint);
    // A null result is turned into an empty string, so the rows without a language go through the
    // same comparison and nothing is dereferenced.
    QCOMPARE(found ? found->id : QString(), language);
}

void TestSyntaxHighlighter::keywordCounts_data()
{
    QTest::addColumn<QString>("language");
    // Exact counts: adding or removing a keyword in a language means changing its number here too.
    QTest::addColumn<int>("keywords");
    QTest::addColumn<QStringList>("aliases");
    QTest::newRow("php") << u"php"_s << 73 << QStringList{u"php"_s};
    QTest::newRow("javascript") << u"javascript"_s << 53
                                << QStringList{u"javascript"_s, u"js"_s, u"ts"_s, u"typescript"_s};
    QTest::newRow("python") << u"python"_s << 40 << QStringList{u"python"_s, u"py"_s};
    QTest::newRow("swift") << u"swift"_s << 58 << QStringList{u"swift"_s};
    QTest::newRow("bash") << u"bash"_s << 31 << QStringList{u"bash"_s, u"sh"_s, u"shell"_s, u"zsh"_s};
}

void TestSyntaxHighlighter::keywordCounts()
{
    QFETCH(QString, language);
    QFETCH(int, keywords);
    QFETCH(QStringList, aliases);
    const SyntaxHighlighter::Language* found = SyntaxHighlighter::find(language);
    QVERIFY(found);
    QCOMPARE(found->keywords.size(), keywords);
    // A set drops duplicates, so a keyword listed twice makes it smaller than the list and fails
    // here, even if the count above was raised to match.
    QCOMPARE(QSet<QString>(found->keywords.cbegin(), found->keywords.cend()).size(), keywords);
    QCOMPARE(found->aliases, aliases);
    // An invalid QRegularExpression matches nothing, so a mistyped pattern would show only as
    // missing colours. Checking validity names the broken pattern directly.
    QVERIFY(found->keywordExpression.isValid());
    QVERIFY(found->numberExpression.isValid());
    // Bash is the one language here without a function pattern; code that uses the pattern has to
    // allow for its absence.
    QCOMPARE(found->functionPattern.has_value(), language != u"bash"_s);
    for (const QRegularExpression& e : found->stringExpressions)
        QVERIFY2(e.isValid(), qPrintable(e.pattern()));
    for (const QRegularExpression& e : found->commentExpressions)
        QVERIFY2(e.isValid(), qPrintable(e.pattern()));
}

// Expected spans read role@start+length, in UTF-16 units of the whole text. They come grouped by
// kind, not by position: keywords, numbers, functions, strings, comments. Within strings,
// double-quoted ones precede single-quoted ones, so the PHP row lists str@15+3 before str@5+7.
void TestSyntaxHighlighter::highlight_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("bodyStart");
    QTest::addColumn<qsizetype>("bodyLength"); // -1: to the end of the text
    QTest::addColumn<QString>("expected");
    const qsizetype all = -1;

    QTest::newRow("php include_once") << u"php"_s << u"include_once"_s << qsizetype(0) << all << u"kw@0+12"_s;
    // Keywords match by case as the language lists them: "True" is none in PHP but is one in
    // Python.
    QTest::newRow("php true null, not True")
        << u"php"_s << u"true null True"_s << qsizetype(0) << all << u"kw@0+4 kw@5+4"_s;
    QTest::newRow("php comments") << u"php"_s << u"$a = 5; // five\n# hash\n/* b */"_s << qsizetype(0) << all
                                  << u"num@5+1 com@8+7 com@16+6 com@23+7"_s;
    QTest::newRow("php strings") << u"php"_s << u"echo 'it\\'s' . \"a\";"_s << qsizetype(0) << all
                                 << u"kw@0+4 str@15+3 str@5+7"_s;
    QTest::newRow("python keywords") << u"python"_s << u"True None self cls print"_s << qsizetype(0) << all
                                     << u"kw@0+4 kw@5+4 kw@10+4 kw@15+3 kw@19+5"_s;
    QTest::newRow("python print call") << u"python"_s << u"print(x)"_s << qsizetype(0) << all << u"kw@0+5 fn@0+5"_s;
    // A word before a parenthesis counts as a call even when it is a keyword and a space lies
    // between; the span stops at the word, hence fn@0+2 beside kw@0+2.
    QTest::newRow("keyword before a parenthesis")
        << u"python"_s << u"if (x):"_s << qsizetype(0) << all << u"kw@0+2 fn@0+2"_s;
    // The triple-quoted expression takes all 16 characters, then the single-quote one runs over
    // the same text: an empty string at 0, the body between the third and fourth quote at 2+12,
    // and another empty string at 14.
    QTest::newRow("python triple quotes") << u"python"_s << u"'''doc\nstring''' # note"_s << qsizetype(0) << all
                                          << u"str@0+16 str@0+2 str@2+12 str@14+2 com@17+6"_s;
    // Each expression searches the text on its own, so spans overlap: the "#" inside the string
    // starts a comment that runs to the line's end, over the closing quote and the 2.
    QTest::newRow("python hash in a string")
        << u"python"_s << u"s = \"a#b\" + 2"_s << qsizetype(0) << all << u"num@12+1 str@4+5 com@6+7"_s;
    QTest::newRow("python exponent") << u"python"_s << u"x = 1.5E-3"_s << qsizetype(0) << all << u"num@4+6"_s;
    QTest::newRow("bash echo, no functions")
        << u"bash"_s << u"echo hi; foo() { x; }"_s << qsizetype(0) << all << u"kw@0+4"_s;
    QTest::newRow("bash strings and number")
        << u"bash"_s << u"x='it''s' \"$y\" 42"_s << qsizetype(0) << all << u"num@15+2 str@10+4 str@2+4 str@6+3"_s;
    QTest::newRow("js template literal") << u"javascript"_s << u"`a\nb`"_s << qsizetype(0) << all << u"str@0+5"_s;
    QTest::newRow("js slashes in a string")
        << u"javascript"_s << u"\"a // b\""_s << qsizetype(0) << all << u"str@0+8 com@3+5"_s;
    QTest::newRow("js exponent") << u"javascript"_s << u"x = 1.5e3;"_s << qsizetype(0) << all << u"num@4+5"_s;
    QTest::newRow("js dollar names") << u"javascript"_s << u"let $el = f(2)"_s << qsizetype(0) << all
                                     << u"kw@0+3 num@12+1 fn@10+1"_s;
    QTest::newRow("swift triple quotes") << u"swift"_s << u"\"\"\"\na\n\"\"\""_s << qsizetype(0) << all
                                         << u"str@0+9 str@0+2 str@2+5 str@7+2"_s;
    QTest::newRow("swift block comment") << u"swift"_s << u"/* a\nb */ let"_s << qsizetype(0) << all
                                         << u"kw@10+3 com@0+9"_s;
    QTest::newRow("swift keywords") << u"swift"_s << u"guard let x = y else { return nil }"_s << qsizetype(0) << all
                                    << u"kw@0+5 kw@6+3 kw@16+4 kw@23+6 kw@30+3"_s;
    // The body starts after the fence line, at 6, and the span is reported at 6 too: offsets count
    // from the start of the text, not of the body.
    QTest::newRow("body inside a text") << u"javascript"_s << u"```js\nvar a\n```"_s << qsizetype(6) << qsizetype(6)
                                        << u"kw@6+3"_s;
    // A body reaching outside the text, 1 + 5 past a length of 3 or a start below zero, must yield
    // no spans.
    QTest::newRow("body past the end") << u"javascript"_s << u"var"_s << qsizetype(1) << qsizetype(5) << u""_s;
    QTest::newRow("negative start") << u"javascript"_s << u"var"_s << qsizetype(-1) << qsizetype(2) << u""_s;
    QTest::newRow("empty body") << u"javascript"_s << u"var"_s << qsizetype(3) << qsizetype(0) << u""_s;
}

void TestSyntaxHighlighter::highlight()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(qsizetype, bodyStart);
    QFETCH(qsizetype, bodyLength);
    QFETCH(QString, expected);
    const SyntaxHighlighter::Language* found = SyntaxHighlighter::find(language);
    QVERIFY(found);
    // Only the length has a "to the end" marker; a negative start is passed on as it is, since one
    // row tests it.
    if (bodyLength < 0)
        bodyLength = text.size() - bodyStart;
    QCOMPARE(describeSpans(SyntaxHighlighter::spans(*found, text, bodyStart, bodyLength)), expected);
}

// Unlike the language spans, these are listed in the order of the text, and none overlap. An
// object's key is marked as a string like a value.
void TestSyntaxHighlighter::json_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("white space") << u"  \n\t"_s << u""_s;
    QTest::newRow("unterminated string") << u"\"abc"_s << u"str@0+4"_s;
    QTest::newRow("escaped quote") << u"\"a\\\"b\" 1"_s << u"str@0+6 num@7+1"_s;
    // The backslash has no character to escape: the span must end with the text at 2, not step one
    // past it.
    QTest::newRow("backslash at the end") << u"\"\\"_s << u"str@0+2"_s;
    QTest::newRow("lone minus") << u"-"_s << u"num@0+1"_s;
    QTest::newRow("signed exponent") << u"1e-5"_s << u"num@0+4"_s;
    QTest::newRow("literals in any case") << u"True TRUE tRuE"_s << u"kw@0+4 kw@5+4 kw@10+4"_s;
    // No word boundary is asked for after a literal: "truely" is marked for its first four
    // letters.
    QTest::newRow("start of a longer word") << u"truely nullify"_s << u"kw@0+4 kw@7+4"_s;
    QTest::newRow("other words") << u"foo"_s << u""_s;
    QTest::newRow("object") << u"{\"k\":[1,2.5E+3]}"_s
                            << u"punct@0+1 str@1+3 punct@4+1 punct@5+1 num@6+1 punct@7+1 num@8+6 punct@14+1 "
                               u"punct@15+1"_s;
    // The emoji is a surrogate pair, two units, so "null" after the space starts at 3.
    QTest::newRow("emoji outside a string") << u"😀 null"_s << u"kw@3+4"_s;
    QTest::newRow("lone surrogate") << u"\xdc00,"_s << u"punct@1+1"_s;
    QTest::newRow("markdown heading") << u"# x"_s << u""_s;
}

void TestSyntaxHighlighter::json()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describeSpans(SyntaxHighlighter::jsonSpans(text)), expected);
}

void TestSyntaxHighlighter::tokenColor_data()
{
    QTest::addColumn<bool>("themeCodeColors");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("color");
    // The substitute rows leave the theme's code colours unset: keywords then take the second
    // heading's colour, numbers the accent, functions the third heading's and strings the link's.
    QTest::newRow("keyword substitute") << false << int(StyleRole::CodeKeyword) << u"#220000"_s;
    QTest::newRow("number substitute") << false << int(StyleRole::CodeNumber) << u"#FF8800"_s;
    QTest::newRow("function substitute") << false << int(StyleRole::CodeFunction) << u"#330000"_s;
    QTest::newRow("string substitute") << false << int(StyleRole::CodeString) << u"#0000CC"_s;
    QTest::newRow("keyword") << true << int(StyleRole::CodeKeyword) << u"#0A0A0A"_s;
    QTest::newRow("number") << true << int(StyleRole::CodeNumber) << u"#0B0B0B"_s;
    QTest::newRow("function") << true << int(StyleRole::CodeFunction) << u"#0C0C0C"_s;
    QTest::newRow("string") << true << int(StyleRole::CodeString) << u"#0D0D0D"_s;
    QTest::newRow("comment") << true << int(StyleRole::CodeComment) << u"#777777"_s;
}

void TestSyntaxHighlighter::tokenColor()
{
    QFETCH(bool, themeCodeColors);
    QFETCH(int, role);
    QFETCH(QString, color);
    // Each field used gets a different value, so a role that reads the wrong one cannot pass by
    // chance.
    TemplateColors colors;
    colors.text = u"#E0E0E0"_s;
    colors.accent = u"#FF8800"_s;
    colors.heading2 = u"#220000"_s;
    colors.heading3 = u"#330000"_s;
    colors.link = u"#0000CC"_s;
    colors.comment = u"#777777"_s;
    if (themeCodeColors) {
        colors.codeKeyword = u"#0A0A0A"_s;
        colors.codeNumber = u"#0B0B0B"_s;
        colors.codeFunction = u"#0C0C0C"_s;
        colors.codeString = u"#0D0D0D"_s;
    }
    QCOMPARE(SyntaxHighlighter::tokenColor(StyleRole(role), colors), nsColorFromHex(color));

    // JSON punctuation has no theme colour of its own: it is the text colour at 60% opacity, with
    // or without code colours. QColor's comparison includes alpha, so the opacity is checked as
    // well.
    QColor punctuation = nsColorFromHex(colors.text);
    punctuation.setAlphaF(0.6f);
    QCOMPARE(SyntaxHighlighter::tokenColor(StyleRole::JsonPunctuation, colors), punctuation);
}

QUILLMERE_TEST_GUILESS_MAIN(TestSyntaxHighlighter)
} // namespace tst_syntaxhighlighter
#include "tst_syntaxhighlighter.moc"
