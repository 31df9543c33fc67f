/*
 * Checks two hex color readers, colorFromHex and nsColorFromHex, against the same texts. Text of
 * three, six or eight characters, once its ends are trimmed, must give one color from both; other
 * lengths must give each reader's own fallback. Each data function fills the rows that the test of
 * the same name then runs through both readers.
 */
#include <QColor>
#include <QTest>

#include "foundation/hexcolor.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_hexcolor {

using namespace Qt::StringLiterals;

class TestHexColor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void parse_data();
    void parse();
    void fallbackDiffersByConstructor_data();
    void fallbackDiffersByConstructor();
};

namespace {
// Takes alpha first, as the eight-digit texts do, and hands it to QColor last.
QColor argb(int a, int r, int g, int b)
{
    return QColor(r, g, b, a);
}
} // namespace

// Texts every constructor reads alike.
void TestHexColor::parse_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("three digits, white") << u"#FFF"_s << argb(255, 255, 255, 255);
    QTest::newRow("three digits, lower case") << u"#abc"_s << argb(255, 0xAA, 0xBB, 0xCC);
    QTest::newRow("six digits, bare") << u"FF8800"_s << argb(255, 0xFF, 0x88, 0x00);
    QTest::newRow("six digits, hash") << u"#FF8800"_s << argb(255, 0xFF, 0x88, 0x00);
    QTest::newRow("six digits, blanks around") << u" #FF8800 "_s << argb(255, 0xFF, 0x88, 0x00);
    QTest::newRow("punctuation at both ends") << u"##FF8800!;"_s << argb(255, 0xFF, 0x88, 0x00);
    QTest::newRow("symbol outside the BMP trimmed") << u"FFF\U0001F642"_s << argb(255, 255, 255, 255);
    QTest::newRow("eight digits are AARRGGBB: amigo selection") << u"#FF880033"_s << argb(0xFF, 0x88, 0x00, 0x33);
    QTest::newRow("eight digits are AARRGGBB: c3p64 selection") << u"#7869C455"_s << argb(0x78, 0x69, 0xC4, 0x55);
    // Eight characters with the prefix, so the value 0x0000FF00 splits into alpha 0 and green
    // 0xFF; as six digits it would be opaque.
    QTest::newRow("0x prefix counts toward the length") << u"0x00FF00"_s << argb(0, 0x00, 0xFF, 0x00);
    // Six characters choose the RRGGBB form, but only 0x12 is read, which lands in the lowest
    // byte, blue.
    QTest::newRow("reading stops at the first non-digit") << u"12G456"_s << argb(255, 0x00, 0x00, 0x12);
    QTest::newRow("no leading digit reads as zero") << u"#GGG"_s << argb(255, 0, 0, 0);
    // The e and its combining accent count as one, making three characters; reading stops at the
    // accent, so 0x00E doubles to blue 0xEE.
    QTest::newRow("length counts characters, not code units") << u"e\u030112"_s << argb(255, 0, 0, 0xEE);
}

void TestHexColor::parse()
{
    QFETCH(QString, hex);
    QFETCH(QColor, expected);
    QCOMPARE(colorFromHex(hex), expected);
    QCOMPARE(nsColorFromHex(hex), expected);
}

void TestHexColor::fallbackDiffersByConstructor_data()
{
    QTest::addColumn<QString>("hex");

    QTest::newRow("five digits") << u"#12345"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("only punctuation") << u"#"_s;
    QTest::newRow("seven characters") << u"#FF8800F"_s;
    // The inner blank counts, giving seven characters; dropping it would leave six valid digits.
    QTest::newRow("blank inside stays") << u"#FF 8800"_s;
    QTest::newRow("nine digits") << u"#FF8800331"_s;
}

void TestHexColor::fallbackDiffersByConstructor()
{
    QFETCH(QString, hex);
    // Nearly transparent near-black for the view layer, opaque black for drawing.
    QCOMPARE(colorFromHex(hex), QColor(1, 1, 0, 1));
    QCOMPARE(nsColorFromHex(hex), QColor(0, 0, 0, 255));
}

QUILLMERE_TEST_MAIN(TestHexColor)
} // namespace tst_hexcolor
#include "tst_hexcolor.moc"
