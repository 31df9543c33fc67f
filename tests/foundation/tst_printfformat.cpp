/*
 * Exercises printf-style formatting over a list of typed arguments. Strict formatting gives no
 * value when string and arguments disagree, the lenient form leaves what it cannot convert
 * standing in the text, and two further calls judge a format string without producing output. Rows
 * that should succeed go through strict, lenient and the fit check together, which holds the three
 * to the same answer; rows that should be refused go through the strict form and the fit check.
 * The C locale is passed wherever the expected text is compared without a particular language in
 * mind.
 */
#include <QTest>

#include "foundation/printfformat.h"
#include "testregistry.h"

namespace tst_printfformat {

using Args = QList<FormatArg>;
using Kinds = QList<std::optional<FormatArgKind>>;

class TestPrintfFormat : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void localeDecimalPoint();
    void refusesMismatches_data();
    void refusesMismatches();
    void lenientNeverFails_data();
    void lenientNeverFails();
    void largeOutputsAreComplete();
    void conversions_data();
    void conversions();
};

void TestPrintfFormat::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no conversions") << u"plain text"_qs << Args{} << u"plain text"_qs;
    // Surplus arguments are ignored; only missing or mismatched ones count as errors.
    QTest::newRow("unused argument") << u"plain"_qs << Args{qint64(1)} << u"plain"_qs;
    QTest::newRow("object text") << u"Hello %@!"_qs << Args{u"Ada"_qs} << u"Hello Ada!"_qs;
    QTest::newRow("object integer") << u"%@ notes"_qs << Args{qint64(42)} << u"42 notes"_qs;
    QTest::newRow("object double") << u"%@"_qs << Args{2.5} << u"2.5"_qs;
    QTest::newRow("string") << u"[%s]"_qs << Args{u"x"_qs} << u"[x]"_qs;
    QTest::newRow("d") << u"%d files"_qs << Args{qint64(3)} << u"3 files"_qs;
    QTest::newRow("negative d") << u"%d"_qs << Args{qint64(-17)} << u"-17"_qs;
    QTest::newRow("ld") << u"%ld"_qs << Args{qint64(7)} << u"7"_qs;
    // 2^53 + 1 would lose its last digit if the integer passed through a double on the way.
    QTest::newRow("lld 64-bit") << u"%lld"_qs << Args{qint64(9007199254740993)} << u"9007199254740993"_qs;
    QTest::newRow("i") << u"%i"_qs << Args{qint64(5)} << u"5"_qs;
    // The 64 bits of -1 are read as unsigned, which gives 2^64 - 1.
    QTest::newRow("u negative") << u"%llu"_qs << Args{qint64(-1)} << u"18446744073709551615"_qs;
    QTest::newRow("hex") << u"%x %X %#x"_qs << Args{qint64(255), qint64(255), qint64(255)} << u"ff FF 0xff"_qs;
    QTest::newRow("octal") << u"%o"_qs << Args{qint64(8)} << u"10"_qs;
    // The integer is taken as a Unicode code point. This one lies above U+FFFF, so it becomes two
    // UTF-16 units in the result.
    QTest::newRow("char") << u"%c"_qs << Args{qint64(0x1F600)} << QString::fromUtf8("\xF0\x9F\x98\x80");
    // 0xD800 is half of a surrogate pair and no character by itself, so the replacement character
    // stands in and the call still succeeds.
    QTest::newRow("char not a scalar") << u"%c"_qs << Args{qint64(0xD800)} << QString(QChar(0xFFFD));
    QTest::newRow("precision f") << u"%.2f"_qs << Args{3.14159} << u"3.14"_qs;
    // 2.5 is an exact tie, and ties go to the even digit, hence 2 and not 3.
    QTest::newRow("precision zero") << u"%.0f"_qs << Args{2.5} << u"2"_qs;
    QTest::newRow("default f") << u"%f"_qs << Args{1.5} << u"1.500000"_qs;
    QTest::newRow("e") << u"%.1e"_qs << Args{12345.0} << u"1.2e+04"_qs;
    QTest::newRow("g") << u"%g"_qs << Args{0.0001} << u"0.0001"_qs;
    QTest::newRow("percent") << u"100%%"_qs << Args{} << u"100%"_qs;
    QTest::newRow("percent beside conversion") << u"%d%%"_qs << Args{qint64(50)} << u"50%"_qs;
    // Positions count from 1 and may appear in any order in the text.
    QTest::newRow("positional") << u"%2$@ %1$d"_qs << Args{qint64(3), u"items"_qs} << u"items 3"_qs;
    QTest::newRow("positional reused") << u"%1$@-%1$@"_qs << Args{u"a"_qs} << u"a-a"_qs;
    QTest::newRow("width right") << u"[%5d]"_qs << Args{qint64(42)} << u"[   42]"_qs;
    QTest::newRow("width left") << u"[%-5d]"_qs << Args{qint64(42)} << u"[42   ]"_qs;
    QTest::newRow("zero pad") << u"%05d"_qs << Args{qint64(42)} << u"00042"_qs;
    QTest::newRow("plus") << u"%+d"_qs << Args{qint64(42)} << u"+42"_qs;
    QTest::newRow("width text") << u"[%6@]"_qs << Args{u"ab"_qs} << u"[    ab]"_qs;
    QTest::newRow("text precision") << u"%.3@"_qs << Args{u"abcdef"_qs} << u"abc"_qs;
    // Precision counts UTF-16 units: "a" takes one and the emoji two. A limit of two would cut the
    // pair in half, so the whole emoji is dropped.
    QTest::newRow("text precision keeps pairs")
        << u"%.2@"_qs << Args{QString::fromUtf8("a\xF0\x9F\x98\x80")} << u"a"_qs;
    QTest::newRow("grouping") << u"%'d"_qs << Args{qint64(1234567)} << u"1,234,567"_qs;
    // The sign and separators count towards the width: "-1,234" has six characters, so four spaces
    // bring it to ten.
    QTest::newRow("grouping negative width") << u"[%'10d]"_qs << Args{qint64(-1234)} << u"[    -1,234]"_qs;
    // Size modifiers are accepted but change nothing here, as integer arguments are passed as
    // qint64 whatever the letters say.
    QTest::newRow("size modifiers") << u"%zd %hd %jd %qd"_qs << Args{qint64(1), qint64(2), qint64(3), qint64(4)}
                                    << u"1 2 3 4"_qs;
    QTest::newRow("non-ASCII text around") << u"Größe: %d КБ"_qs << Args{qint64(12)} << u"Größe: 12 КБ"_qs;
}

void TestPrintfFormat::formats()
{
    QFETCH(QString, format);
    QFETCH(Args, args);
    QFETCH(QString, expected);
    const auto result = PrintfFormat::format(format, args, QLocale::c());
    QVERIFY(result.has_value());
    QCOMPARE(*result, expected);
    QVERIFY(PrintfFormat::fits(format, args));
    QCOMPARE(PrintfFormat::formatLenient(format, args, QLocale::c()), expected);
}

void TestPrintfFormat::localeDecimalPoint()
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(PrintfFormat::format(u"%.1f", {2.5}, german).value_or(QString()), u"2,5"_qs);
    QCOMPARE(PrintfFormat::format(u"%.1f", {2.5}, english).value_or(QString()), u"2.5"_qs);
    // Grouping and decimal point both follow the locale, and .891 is rounded to two places.
    QCOMPARE(PrintfFormat::format(u"%'.2f", {1234567.891}, german).value_or(QString()), u"1.234.567,89"_qs);
    // Integers never take a decimal point, and %@ shows a number as it stands.
    QCOMPARE(PrintfFormat::format(u"%d", {qint64(1200)}, german).value_or(QString()), u"1200"_qs);
    QCOMPARE(PrintfFormat::format(u"%@", {2.5}, german).value_or(QString()), u"2.5"_qs);
}

void TestPrintfFormat::refusesMismatches_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Args>("args");

    QTest::newRow("missing argument") << u"%@ and %@"_qs << Args{u"one"_qs};
    QTest::newRow("no arguments") << u"%d"_qs << Args{};
    QTest::newRow("positional beyond") << u"%3$@"_qs << Args{u"a"_qs, u"b"_qs};
    // Positions start at 1, so 0 names no argument.
    QTest::newRow("positional zero") << u"%0$@"_qs << Args{u"a"_qs};
    QTest::newRow("text for d") << u"%d"_qs << Args{u"3"_qs};
    QTest::newRow("double for d") << u"%d"_qs << Args{3.0};
    // Integers and doubles are not converted into each other: 3 is refused for %f just as 3.0 is
    // for %d.
    QTest::newRow("integer for f") << u"%f"_qs << Args{qint64(3)};
    QTest::newRow("text for f") << u"%.1f"_qs << Args{u"x"_qs};
    QTest::newRow("integer for s") << u"%s"_qs << Args{qint64(3)};
    QTest::newRow("double for c") << u"%c"_qs << Args{65.0};
    QTest::newRow("unknown conversion") << u"%k"_qs << Args{qint64(1)};
    // In C, %n writes a count through a pointer argument; here it is refused like an unknown
    // letter.
    QTest::newRow("write count") << u"%n"_qs << Args{qint64(1)};
    QTest::newRow("pointer") << u"%p"_qs << Args{qint64(1)};
    // A width taken from the argument list is not supported, even when enough integers are
    // supplied.
    QTest::newRow("star width") << u"%*d"_qs << Args{qint64(3), qint64(4)};
    QTest::newRow("lone percent at end") << u"100%"_qs << Args{};
    // The string ends after the size modifier, before a conversion letter is reached.
    QTest::newRow("unfinished conversion") << u"%ll"_qs << Args{qint64(1)};
    QTest::newRow("huge width") << u"%99999999999d"_qs << Args{qint64(1)};
    // 100000 would fit in an int, so this refusal needs a size limit and not merely an overflow
    // check.
    QTest::newRow("huge precision") << u"%.100000f"_qs << Args{1.0};
    // This is 2^32 + 1. If it wrapped in 32 bits it would become 1 and wrongly pick the argument
    // "a".
    QTest::newRow("huge position") << u"%4294967297$@"_qs << Args{u"a"_qs};
    // One bad argument, 1.5 for %d, refuses the whole string; no partly formatted text is
    // returned.
    QTest::newRow("one of several wrong") << u"%@ %d %@"_qs << Args{u"a"_qs, 1.5, u"c"_qs};
}

void TestPrintfFormat::refusesMismatches()
{
    QFETCH(QString, format);
    QFETCH(Args, args);
    QVERIFY(!PrintfFormat::format(format, args).has_value());
    QVERIFY(!PrintfFormat::fits(format, args));
}

void TestPrintfFormat::lenientNeverFails_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing argument") << u"%@ and %@"_qs << Args{u"one"_qs} << u"one and %@"_qs;
    // A conversion that fails still uses up its argument: "x" is passed over with %d, so %@
    // receives "y".
    QTest::newRow("wrong type") << u"%d files in %@"_qs << Args{u"x"_qs, u"y"_qs} << u"%d files in y"_qs;
    QTest::newRow("unknown") << u"a %k b"_qs << Args{} << u"a %k b"_qs;
    QTest::newRow("lone percent") << u"100%"_qs << Args{} << u"100%"_qs;
    // A space is a flag in printf, so "% o" can be taken for an octal conversion. With no argument
    // to fill it, the text must stay as written.
    QTest::newRow("percent space") << u"50% off"_qs << Args{} << u"50% off"_qs;
}

void TestPrintfFormat::lenientNeverFails()
{
    QFETCH(QString, format);
    QFETCH(Args, args);
    QFETCH(QString, expected);
    QCOMPARE(PrintfFormat::formatLenient(format, args, QLocale::c()), expected);
}

void TestPrintfFormat::largeOutputsAreComplete()
{
    // Wider than any fixed buffer would hold.
    const QString wide = *PrintfFormat::format(u"%2000d", {qint64(7)}, QLocale::c());
    // The result is 1999 spaces of padding followed by the digit.
    QCOMPARE(wide.size(), 2000);
    QVERIFY(wide.endsWith(u" 7"));
    const QString big = *PrintfFormat::format(u"%.0f", {1e300}, QLocale::c());
    // 1e300 is a 1 followed by 300 more digits.
    QCOMPARE(big.size(), 301);
    // Only the leading digits are compared, because the double nearest to 1e300 is not an exact
    // power of ten and its later digits are not all zero.
    QVERIFY(big.startsWith(u"1000000000"));
}

void TestPrintfFormat::conversions_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Kinds>("kinds");

    const auto any = FormatArgKind::Any;
    const auto integer = FormatArgKind::Integer;
    const auto floating = FormatArgKind::Floating;
    const auto text = FormatArgKind::Text;
    // %% prints a percent sign and takes no argument, so the string is valid with an empty list.
    QTest::newRow("none") << u"100%% sure"_qs << true << Kinds{};
    QTest::newRow("sequential") << u"%@ has %lld notes, %.1f%%, %s"_qs << true << Kinds{any, integer, floating, text};
    QTest::newRow("d and lld alike") << u"%d"_qs << true << Kinds{integer};
    // The list follows argument positions, not the order in the text: %1$@ comes first although it
    // is written last.
    QTest::newRow("positional reordered") << u"%2$lld von %1$@"_qs << true << Kinds{any, integer};
    // Argument 1 is never used, so its place holds an empty optional and argument 2 keeps its
    // index.
    QTest::newRow("gap") << u"%2$@"_qs << true << Kinds{std::nullopt, any};
    QTest::newRow("same kind twice") << u"%1$d %1$x"_qs << true << Kinds{integer};
    // One argument cannot be both integer and floating, so the string is invalid whatever is
    // passed.
    QTest::newRow("two kinds for one") << u"%1$d %1$f"_qs << false << Kinds{};
    QTest::newRow("malformed") << u"%d %k"_qs << false << Kinds{};
    QTest::newRow("lone percent") << u"50%"_qs << false << Kinds{};
}

void TestPrintfFormat::conversions()
{
    QFETCH(QString, format);
    QFETCH(bool, valid);
    QFETCH(Kinds, kinds);
    const auto result = PrintfFormat::conversions(format);
    QCOMPARE(result.has_value(), valid);
    // For invalid rows the result holds no value and must not be dereferenced; their empty list
    // only fills the column.
    if (valid)
        QCOMPARE(*result, kinds);
}

QUILLMERE_TEST_GUILESS_MAIN(TestPrintfFormat)
} // namespace tst_printfformat
#include "tst_printfformat.moc"
