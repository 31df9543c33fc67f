/*
 * Builds small XLSX workbooks in memory from pieces of sheet XML, reads them with the Xlsx reader
 * and compares the resulting Markdown byte for byte. Data functions put the XML and the expected
 * text into named columns; the test slots fetch them, assemble the workbook and call convertBytes.
 * Sheet structure, plain numbers and number formats are tested apart, so a failing row points to
 * one part of the import. Cells of type s hold an index into the shared strings that the slot
 * passes, so the XML and the string list must change together.
 */
#include "testregistry.h"
#include "mdfmtimportfixture.h"

namespace tst_mdfmtimportxlsx {

using namespace mdfmtimportfixture;

// XLSX workbooks imported as Markdown tables: sheets, numbers and their formats.
class TestMdfmtImportXlsx : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two must be renamed together.
    void xlsxSheets_data();
    void xlsxSheets();
    void xlsxNumbers_data();
    void xlsxNumbers();
    void xlsxFormats_data();
    void xlsxFormats();
};

void TestMdfmtImportXlsx::xlsxSheets_data()
{
    QTest::addColumn<QList<OfficeFixtures::Sheet>>("sheets");
    QTest::addColumn<QByteArray>("markdown");

    // Row 4 is left out and B5 has a style but no value; both must come out blank. The literal is
    // split after \xBC because the d that follows is a hex digit and would be read as part of the
    // escape.
    const QByteArray sales = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
                             "t=\"s\"><v>2</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>42</v></c><c "
                             "r=\"C2\"><v>0.30000000000000004</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>S\xC3\xBC"
                             "d | West</t></is></c>"
                             "<c r=\"B3\" t=\"n\"><v>-1.5E-3</v></c><c r=\"C3\" t=\"b\"><v>1</v></c></row>"
                             "<row r=\"5\"><c r=\"A5\" t=\"str\"><f>A1&amp;\"x\"</f><v>formula text</v></c>"
                             "<c r=\"B5\" s=\"3\"/><c r=\"C5\" t=\"e\"><v>#DIV/0!</v></c></row>";
    // The cells start at row 2 and column B, and so does the expected table: empty rows and
    // columns before the first used cell are dropped, while the gap at row 4 of the sales sheet is
    // kept.
    const QByteArray notes = "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>4</v></c></row>"
                             "<row r=\"3\"><c r=\"B3\"><v>3.5</v></c><c r=\"C3\" t=\"b\"><v>0</v></c></row>";
    // The pipe inside the text is escaped so that it does not open another column. A formula cell
    // gives its stored result, not the formula.
    const QByteArray salesTable = "| Region | Units | Price |\n|---|---|---|\n| North | 42 | 0.3 |\n"
                                  "| S\xC3\xBC"
                                  "d \\| West | -1.5E-3 | TRUE |\n|  |  |  |\n"
                                  "| formula text |  | #DIV/0! |\n";
    // Markdown characters in a sheet name are escaped, so the asterisks stay literal in the
    // heading.
    QTest::newRow("two sheets, each under its name")
        << QList<OfficeFixtures::Sheet>{{"Sales", sales}, {"Notes *draft*", notes}}
        << "## Sales\n\n" + salesTable + "\n## Notes \\*draft\\*\n\n|  | Note |\n|---|---|\n| 3.5 | FALSE |\n";
    QTest::newRow("one sheet, no heading") << QList<OfficeFixtures::Sheet>{{"Sales", sales}} << salesTable;
    // An empty sheet keeps its heading and gets no table.
    QTest::newRow("empty sheet among others")
        << QList<OfficeFixtures::Sheet>{{"Empty", ""}, {"Notes", notes}}
        << QByteArray("## Empty\n\n## Notes\n\n|  | Note |\n|---|---|\n| 3.5 | FALSE |\n");
    // Without r attributes the cells take their places from their order. Index 99 is past the five
    // shared strings and gives a blank cell rather than a failed import.
    QTest::newRow("cells without references")
        << QList<OfficeFixtures::Sheet>{{"Plain",
                                         "<row><c><v>1</v></c><c><v>2</v></c></row>"
                                         "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>99</v></c></row>"}}
        << QByteArray("| 1 | 2 |\n|---|---|\n| Region |  |\n");
}

void TestMdfmtImportXlsx::xlsxSheets()
{
    QFETCH(QList<OfficeFixtures::Sheet>, sheets);
    QFETCH(QByteArray, markdown);
    // The order matters: the XML above refers to Region as 0, North as 3 and Note as 4.
    const QStringList strings{QStringLiteral("Region"), QStringLiteral("Units"), QStringLiteral("Price"),
                              QStringLiteral("North"), QStringLiteral("Note")};
    const auto result = convertBytes(Reader::Xlsx, OfficeFixtures::xlsx(sheets, strings));
    // QVERIFY returns from the slot on failure, so the next line never dereferences a missing
    // result.
    QVERIFY(result);
    QCOMPARE(*result, markdown);
}

// Numbers of up to 15 significant digits stay as written; longer ones are rounded to 15, which
// removes the tail left by binary fractions.
void TestMdfmtImportXlsx::xlsxNumbers_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("integer") << QByteArray("1234") << QByteArray("1234");
    QTest::newRow("fraction as written") << QByteArray("0.125") << QByteArray("0.125");
    QTest::newRow("binary noise") << QByteArray("0.30000000000000004") << QByteArray("0.3");
    QTest::newRow("noise below") << QByteArray("1.0999999999999999") << QByteArray("1.1");
    // Six digits before the point and nine after it make exactly 15, so nothing is rounded.
    QTest::newRow("fifteen digits kept") << QByteArray("123456.789012345") << QByteArray("123456.789012345");
    QTest::newRow("exponent as written") << QByteArray("1E-3") << QByteArray("1E-3");
    // Of the 20 digits, the fifteenth is a 5 followed by a 6, so it goes up to 6; the exponent
    // stands for the digits cut off.
    QTest::newRow("long integer rounded") << QByteArray("12345678901234567890") << QByteArray("1.23456789012346e+19");
    QTest::newRow("not a number") << QByteArray("n/a") << QByteArray("n/a");
}

void TestMdfmtImportXlsx::xlsxNumbers()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, shown);
    // The number has no s attribute, so no number format takes part in the result.
    const QByteArray data =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\"><v>" + written + "</v></c></row>";
    const auto result =
        convertBytes(Reader::Xlsx, OfficeFixtures::xlsx({{"Numbers", data}}, {QStringLiteral("Value")}));
    QVERIFY(result);
    QCOMPARE(*result, "| Value |\n|---|\n| " + shown + " |\n");
}

void TestMdfmtImportXlsx::xlsxFormats_data()
{
    // One workbook per case: a header cell, then one cell whose style 1 has the number
    // format given (a format code of its own, or a built-in id when the code is empty).
    QTest::addColumn<QByteArray>("code");
    // With a code, this is the id the workbook declares for it.
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QByteArray>("cell"); // the <c> element of A2
    QTest::addColumn<QByteArray>("shown");
    // Style 1 is the second cellXfs entry, the one that carries the format of the case; a case can
    // name another index instead.
    const auto number = [](const QByteArray& value, const QByteArray& style = "1") {
        return "<c r=\"A2\" s=\"" + style + "\"><v>" + value + "</v></c>";
    };
    const QByteArray none;

    // Serial numbers count days, 44197 being 2021-01-01. Dates come out in ISO form whatever order
    // or month names the format asks for.
    QTest::newRow("date, built-in 14") << none << 14 << false << number("44197") << QByteArray("2021-01-01");
    QTest::newRow("next day, built-in 14") << none << 14 << false << number("44198") << QByteArray("2021-01-02");
    QTest::newRow("day-month name, built-in 15") << none << 15 << false << number("44197") << QByteArray("2021-01-01");
    // The fraction is a share of 86,400 seconds: 0.632060185185185 gives 54,610 seconds, which is
    // 15:10:10.
    QTest::newRow("time, built-in 21") << none << 21 << false << number("0.632060185185185") << QByteArray("15:10:10");
    QTest::newRow("time without seconds, built-in 20")
        << none << 20 << false << number("0.999988425925926") << QByteArray("23:59:59");
    QTest::newRow("12-hour time, built-in 18") << none << 18 << false << number("0.75") << QByteArray("18:00:00");
    // The fraction gives about 86,398.999998 seconds. Rounding makes that 23:59:59, where cutting
    // it off would make 23:59:58.
    QTest::newRow("date and time rounded to the second, built-in 22")
        << none << 22 << false << number("41224.9999884259") << QByteArray("2012-11-11 23:59:59");
    QTest::newRow("time on day 0 of a date-time format")
        << none << 22 << false << number("0.5") << QByteArray("12:00:00");
    // An elapsed format counts whole days as hours, so 1.5 days are 36 hours. The plain time
    // format in the next row drops them, and 2.25 gives 06:00:00.
    QTest::newRow("elapsed hours, built-in 46") << none << 46 << false << number("1.5") << QByteArray("36:00:00");
    QTest::newRow("time of day of a value past one day")
        << none << 21 << false << number("2.25") << QByteArray("06:00:00");
    QTest::newRow("East Asian date, built-in 31") << none << 31 << false << number("44197") << QByteArray("2021-01-01");

    QTest::newRow("own ISO date") << QByteArray("yyyy-mm-dd") << 164 << false << number("44197")
                                  << QByteArray("2021-01-01");
    QTest::newRow("own day-first date and time")
        << QByteArray("dd/mm/yyyy\\ hh:mm") << 164 << false << number("44197.5") << QByteArray("2021-01-01 12:00:00");
    QTest::newRow("own long date with a locale")
        << QByteArray("[$-409]mmmm d, yyyy;@") << 164 << false << number("44197") << QByteArray("2021-01-01");
    // The neighbours of m decide its meaning: a month beside y here, minutes before s in the next
    // row, where the fraction is 61 seconds of a day.
    QTest::newRow("own month and year: m is a month")
        << QByteArray("mm/yy") << 164 << false << number("44228") << QByteArray("2021-02-01");
    QTest::newRow("own minutes and seconds: m before s is minutes")
        << QByteArray("mm:ss") << 164 << false << number("0.000706018518518519") << QByteArray("00:01:01");
    QTest::newRow("own 12-hour time") << QByteArray("h:mm AM/PM") << 164 << false << number("0.25")
                                      << QByteArray("06:00:00");
    // Elapsed minutes are still written with hours, so half a day is 12:00:00 and not 720:00.
    QTest::newRow("own elapsed minutes") << QByteArray("[mm]:ss") << 164 << false << number("0.5")
                                         << QByteArray("12:00:00");

    // Day 0 of the 1904 system is serial 1462 of the default one: 42735 + 1462 = 44197, again
    // 2021-01-01.
    QTest::newRow("1904 system, day 0") << none << 14 << true << number("0") << QByteArray("1904-01-01");
    QTest::newRow("1904 system, 2021") << none << 14 << true << number("42735") << QByteArray("2021-01-01");
    QTest::newRow("1904 system, date and time") << QByteArray("yyyy-mm-dd hh:mm:ss") << 164 << true
                                                << number("39762.9999884259") << QByteArray("2012-11-11 23:59:59");
    // The default system counts a 29 February 1900 that the calendar never had. Serial 60 must
    // give that day, so a plain day count from one starting date would be a day off either before
    // or after it.
    QTest::newRow("1900 system, first day") << none << 14 << false << number("1") << QByteArray("1900-01-01");
    QTest::newRow("1900 system, day before the leap day")
        << none << 14 << false << number("59") << QByteArray("1900-02-28");
    QTest::newRow("1900 system, the leap day it counts")
        << none << 14 << false << number("60") << QByteArray("1900-02-29");
    QTest::newRow("1900 system, day after") << none << 14 << false << number("61") << QByteArray("1900-03-01");
    QTest::newRow("last day there is") << none << 14 << false << number("2958465") << QByteArray("9999-12-31");

    QTest::newRow("percentage, built-in 9") << none << 9 << false << number("0.25") << QByteArray("25%");
    QTest::newRow("percentage with places, built-in 10")
        << none << 10 << false << number("0.25") << QByteArray("25.00%");
    // 0.285 is 28.5 percent and goes up to 29, although its binary value lies a shade below that
    // and could tip the rounding to 28.
    QTest::newRow("percentage rounded as shown") << none << 9 << false << number("0.285") << QByteArray("29%");
    QTest::newRow("own percentage") << QByteArray("0.0%") << 164 << false << number("-0.12345") << QByteArray("-12.3%");
    QTest::newRow("own percentage in a number format")
        << QByteArray("#,##0.00%") << 164 << false << number("1.5") << QByteArray("150.00%");

    QTest::newRow("percentage past 15 digits as stored")
        << QByteArray("0.000%") << 164 << false << number("1E+300") << QByteArray("1E+300");
    // The cell type goes before the style: read as a date serial, this 1 would be 1900-01-01.
    QTest::newRow("boolean") << none << 14 << false << QByteArray("<c r=\"A2\" s=\"1\" t=\"b\"><v>1</v></c>")
                             << QByteArray("TRUE");
    QTest::newRow("error value") << none << 14 << false
                                 << QByteArray("<c r=\"A2\" s=\"1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>")
                                 << QByteArray("#DIV/0!");
    // The stored value is used and TODAY() is not evaluated, so the result does not depend on the
    // day the test runs.
    QTest::newRow("formula's cached date")
        << none << 14 << false << QByteArray("<c r=\"A2\" s=\"1\"><f>TODAY()</f><v>44198</v></c>")
        << QByteArray("2021-01-02");
    QTest::newRow("formula's cached text")
        << none << 14 << false << QByteArray("<c r=\"A2\" s=\"1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>")
        << QByteArray("ab");

    // Formats that show neither a date, a time nor a percentage leave the value as stored: two
    // fixed places do not turn 0.125 into 0.13.
    QTest::newRow("general number as stored") << none << 0 << false << number("44197.25") << QByteArray("44197.25");
    QTest::newRow("fixed places as stored") << none << 2 << false << number("0.125") << QByteArray("0.125");
    // A cell without s falls back on style 0, so the date format of style 1 is not applied.
    QTest::newRow("no style") << none << 14 << false << QByteArray("<c r=\"A2\"><v>44197</v></c>")
                              << QByteArray("44197");
    // The workbook has styles 0 and 1, so 7 points past the end and the number stays as it is.
    QTest::newRow("unknown style") << none << 14 << false << number("44197", "7") << QByteArray("44197");
    QTest::newRow("quoted letters are no date")
        << QByteArray("0\" days\"") << 164 << false << number("12") << QByteArray("12");
    QTest::newRow("escaped letters are no date")
        << QByteArray("0\\d") << 164 << false << number("5") << QByteArray("5");
    QTest::newRow("colour and exponent") << QByteArray("[Red]0.00E+00") << 164 << false << number("1234")
                                         << QByteArray("1234");
    // A format declared in the workbook under id 14 wins over the built-in date with that id.
    QTest::newRow("own format in place of a built-in id")
        << QByteArray("0.00") << 14 << false << number("44197") << QByteArray("44197");
    QTest::newRow("negative date as stored") << none << 14 << false << number("-1") << QByteArray("-1");
    QTest::newRow("date past the year 9999 as stored")
        << none << 14 << false << number("2958466") << QByteArray("2958466");
    // A format with a date alone has nothing to show for day 0, unlike the date-time format above,
    // which still gives the time.
    QTest::newRow("date of day 0 as stored") << none << 14 << false << number("0.25") << QByteArray("0.25");
    QTest::newRow("text where a number belongs") << none << 14 << false << number("n/a") << QByteArray("n/a");
}

void TestMdfmtImportXlsx::xlsxFormats()
{
    QFETCH(QByteArray, code);
    QFETCH(int, id);
    QFETCH(bool, date1904);
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, shown);
    OfficeFixtures::Workbook workbook;
    workbook.sheets = {
        {"Sheet1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\">" + cell + "</row>"}};
    workbook.sharedStrings = {QStringLiteral("Value")};
    const QByteArray idText = QByteArray::number(id);
    // The code is escaped because it goes into an XML attribute, which the quotes in 0" days"
    // would end. The order of the xf entries sets the style numbers: 0 is general, 1 is the format
    // under test.
    workbook.styles = (code.isEmpty() ? QByteArray()
                                      : "<numFmts count=\"1\"><numFmt numFmtId=\"" + idText + "\" formatCode=\""
                               + QString::fromUtf8(code).toHtmlEscaped().toUtf8() + "\"/></numFmts>")
        + "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"" + idText
        + "\" applyNumberFormat=\"1\"/></cellXfs>";
    if (date1904)
        workbook.properties = "<workbookPr date1904=\"1\"/>";
    const auto result = convertBytes(Reader::Xlsx, OfficeFixtures::xlsx(workbook));
    QVERIFY(result);
    QCOMPARE(*result, "| Value |\n|---|\n| " + shown + " |\n");
}

QUILLMERE_TEST_GUILESS_MAIN(TestMdfmtImportXlsx)
} // namespace tst_mdfmtimportxlsx
#include "tst_mdfmtimportxlsx.moc"
