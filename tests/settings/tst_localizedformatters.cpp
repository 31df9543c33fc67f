/*
 * Checks how LocalizedFormatters words relative times, dates and whole numbers in each app
 * language. A test stores a language through setLanguage, calls a formatter and compares the text
 * it returns. The stored language is state shared by all tests and stays in place after one ends,
 * so each test sets its own before it formats anything. Times are measured from one fixed
 * reference instant, never from the clock, and local time is pinned to UTC once at the start, so
 * the expected texts can be written out in full.
 */
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

#include "foundation/keyvaluestore.h"
#include "foundation/preferredlanguages.h"
#include "settings/l10n.h"
#include "settings/localizedformatters.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_localizedformatters {

namespace {

// 2024-05-15 12:00:00 UTC.
const QDateTime referenceTime(QDate(2024, 5, 15), QTime(12, 0), QTimeZone::utc());

// Stores the raw value under the override key, where the formatters pick it up on their next call.
// QVERIFY returns from this helper only: if the write fails, the test is marked as failed but its
// remaining lines still run with the language stored before.
void setLanguage(AppLanguage language)
{
    QVERIFY(KeyValueStore::shared().setString(QString::fromLatin1(L10n::overrideKey), rawValue(language)));
}

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills the table, and the slot without
// the suffix then runs once for each row. Renaming one of a pair means renaming the other.
class TestLocalizedFormatters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void relativeString_data();
    void relativeString();
    void relativeStringHasTextForEveryUnitAndCount();
    void relativeStringOfUnusableTimes();

    void formatDateTimeMedium_data();
    void formatDateTimeMedium();
    void formatDateMedium();

    void formatInteger_data();
    void formatInteger();
    void formattersFollowOverrideNotSystem();
};

void TestLocalizedFormatters::initTestCase()
{
    TestEnvironment::isolate();
    // Local time is UTC here so that the expected clock times hold on any machine.
    qputenv("TZ", "UTC");
}

void TestLocalizedFormatters::init()
{
    // Qt Test calls this before every test function and every data row, so each starts from the
    // same empty list of preferred languages.
    PreferredLanguages::overrideForTesting(QStringList{});
}

void TestLocalizedFormatters::relativeString_data()
{
    QTest::addColumn<AppLanguage>("language");
    // Months and seconds are separate columns because a month has no fixed length in seconds. A
    // row gives calendar months to move from the reference, then seconds to add; negative values
    // lie in the past.
    QTest::addColumn<int>("months");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, AppLanguage language, int months, double seconds, const char* expected) {
        QTest::newRow(name) << language << months << seconds << QString::fromUtf8(expected);
    };
    constexpr double minute = 60, hour = 3600, day = 86400;
    row("now", AppLanguage::en, 0, 0, "in 0 sec.");
    // The fraction is cut off, which leaves zero, and zero takes the future wording even though
    // the time lies in the past.
    row("under a second past", AppLanguage::en, 0, -0.4, "in 0 sec.");
    row("seconds past", AppLanguage::en, 0, -30, "30 sec. ago");
    row("seconds future, cut down", AppLanguage::en, 0, 59.9, "in 59 sec.");
    row("one minute", AppLanguage::en, 0, -minute, "1 min. ago");
    // Only the largest whole unit is shown, without rounding: 2 h 59 min stays 2 hours.
    row("hours past", AppLanguage::en, 0, -2 * hour - 59 * minute, "2 hr. ago");
    row("hours future", AppLanguage::en, 0, 2 * hour, "in 2 hr.");
    row("one day", AppLanguage::en, 0, -day, "1 day ago");
    row("days", AppLanguage::en, 0, -3 * day, "3 days ago");
    row("one day future", AppLanguage::en, 0, day + hour, "in 1 day");
    row("one week", AppLanguage::en, 0, -7 * day, "1 wk. ago");
    // 20 days are 2.86 weeks, cut down to 2.
    row("weeks", AppLanguage::en, 0, -20 * day, "2 wk. ago");
    row("one month", AppLanguage::en, -1, 0, "1 mo. ago");
    // One month back from 15 May 12:00 is 15 April 12:00, and the added hour makes it 13:00. That
    // is 29 days and 23 hours, short of a calendar month, so it counts as 29 / 7 = 4 whole weeks.
    row("almost a month is weeks", AppLanguage::en, -1, hour, "4 wk. ago");
    row("months future", AppLanguage::en, 11, 0, "in 11 mo.");
    row("one year", AppLanguage::en, -12, 0, "1 yr. ago");
    // 62 months are 5 years and 2 months; the rest is dropped.
    row("years future", AppLanguage::en, 62, 0, "in 5 yr.");

    row("de day", AppLanguage::de, 0, -day, "vor 1 Tag");
    row("de days", AppLanguage::de, 0, -2 * day, "vor 2 Tagen");
    row("de hours future", AppLanguage::de, 0, 5 * hour, "in 5 Std.");
    row("de month future", AppLanguage::de, 1, 0, "in 1 Monat");
    row("fr year", AppLanguage::fr, -12, 0, "il y a 1 an");
    row("fr years future", AppLanguage::fr, 24, 0, "dans 2 ans");
    row("fr zero is singular", AppLanguage::fr, 0, 0, "dans 0 s");
    row("es month", AppLanguage::es, -1, 0, "hace 1 mes");
    row("es months future", AppLanguage::es, 3, 0, "dentro de 3 meses");
    row("it months", AppLanguage::it, -3, 0, "3 mesi fa");
    row("it day future", AppLanguage::it, 0, day, "tra 1 giorno");
    row("ru hours", AppLanguage::ru, 0, -2 * hour, "2 ч назад");
    // Russian picks the word by the last digits of the count: 1, 2, 21 and 22 take one
    // abbreviation here, while 5, 11 and 12 take the other. 11 and 12 are the cases that a rule
    // looking at the last digit alone would get wrong.
    row("ru 1 year", AppLanguage::ru, -12, 0, "1 г. назад");
    row("ru 2 years", AppLanguage::ru, -24, 0, "2 г. назад");
    row("ru 5 years", AppLanguage::ru, -60, 0, "5 л. назад");
    row("ru 11 years", AppLanguage::ru, -132, 0, "11 л. назад");
    row("ru 12 years", AppLanguage::ru, -144, 0, "12 л. назад");
    row("ru 21 years future", AppLanguage::ru, 252, 0, "через 21 г.");
    row("ru 22 years future", AppLanguage::ru, 264, 0, "через 22 г.");
}

void TestLocalizedFormatters::relativeString()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, months);
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    setLanguage(language);
    const Timestamp reference = Timestamp::fromDateTime(referenceTime);
    // The months are added on the calendar first and the seconds to the result, which is the order
    // the rows are worked out for.
    const Timestamp date = Timestamp::fromDateTime(referenceTime.addMonths(months)).addingSeconds(seconds);
    QCOMPARE(LocalizedFormatters::relativeString(date, reference), expected);
}

void TestLocalizedFormatters::relativeStringHasTextForEveryUnitAndCount()
{
    const Timestamp reference = Timestamp::fromDateTime(referenceTime);
    // Each unit with the first count that would no longer be shown in it.
    const QList<std::pair<double, qint64>> units = {{1, 60}, {60, 60}, {3600, 24}, {86400, 7}, {7 * 86400, 5}};
    for (const AppLanguage language : allCases<AppLanguage>()) {
        setLanguage(language);
        // These counts reach the different plural forms of the languages, including the Russian
        // exceptions (11) and the return to the singular form (21).
        for (const qint64 count : {1, 2, 3, 5, 11, 21, 22, 25}) {
            QList<Timestamp> dates;
            for (const auto& [unit, limit] : units) {
                // A count at or past the limit would be shown in a larger unit and its number
                // would change: 25 hours read as 1 day, so the check for "25" below would fail.
                if (count < limit)
                    dates << reference.addingSeconds(double(count) * unit)
                          << reference.addingSeconds(-double(count) * unit);
            }
            // Twelve months would read as 1 year, so 11 is the last count shown in months.
            if (count < 12) {
                dates << Timestamp::fromDateTime(referenceTime.addMonths(int(count)));
                dates << Timestamp::fromDateTime(referenceTime.addMonths(-int(count)));
            }
            dates << Timestamp::fromDateTime(referenceTime.addYears(int(count)));
            dates << Timestamp::fromDateTime(referenceTime.addYears(-int(count)));
            for (const Timestamp date : dates) {
                const QString text = LocalizedFormatters::relativeString(date, reference);
                const QString context = rawValue(language) + u": "_qs + text;
                // A text beginning this way is the table key itself, which shows when the lookup
                // finds no entry.
                QVERIFY2(!text.startsWith(u"formatters."), qPrintable(context));
                // The number must survive as given, which also catches a date that was put in the
                // wrong unit.
                QVERIFY2(text.contains(QString::number(count)), qPrintable(context));
                // A percent sign left in the text means that a placeholder was not filled in.
                QVERIFY2(!text.contains(u'%'), qPrintable(context));
            }
        }
    }
}

void TestLocalizedFormatters::relativeStringOfUnusableTimes()
{
    setLanguage(AppLanguage::en);
    const Timestamp reference = Timestamp::fromDateTime(referenceTime);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and infinity give no usable distance, and the expected text is the one for no difference
    // at all.
    QCOMPARE(LocalizedFormatters::relativeString(Timestamp::fromSecondsSinceReference(nan), reference),
             u"in 0 sec."_qs);
    QCOMPARE(LocalizedFormatters::relativeString(Timestamp::fromSecondsSinceReference(inf), reference),
             u"in 0 sec."_qs);
    // Beyond every calendar: still a count of years, never garbage.
    const QString far = LocalizedFormatters::relativeString(Timestamp::fromSecondsSinceReference(-1e300), reference);
    QVERIFY2(far.endsWith(u" yr. ago"), qPrintable(far));
    // The direction is told by "ago", so the count itself must carry no sign, even for a distance
    // this large.
    QVERIFY2(!far.startsWith(u'-'), qPrintable(far));
}

void TestLocalizedFormatters::formatDateTimeMedium_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, AppLanguage language, const char* input, const char* expected) {
        QTest::newRow(name) << language << QString::fromUtf8(input) << QString::fromUtf8(expected);
    };
    const char* iso = "2024-05-01T12:30:00.000Z";
    row("en", AppLanguage::en, iso, "May 1, 2024, 12:30 PM");
    row("de", AppLanguage::de, iso, "01.05.2024, 12:30");
    row("fr", AppLanguage::fr, iso, "1 mai 2024, 12:30");
    row("es", AppLanguage::es, iso, "1 may 2024, 12:30");
    row("it", AppLanguage::it, iso, "1 mag 2024, 12:30");
    row("ru", AppLanguage::ru, iso, "1 мая 2024 г., 12:30");
    // 14:30 at +02:00 is 12:30 UTC, the local time of these tests.
    row("offset", AppLanguage::de, "2024-05-01T14:30:00.5+02:00", "01.05.2024, 12:30");
    // 20:15 plus 4:30 is 24:45, so the date moves on to 1 May as well.
    row("negative offset across midnight", AppLanguage::de, "2024-04-30T20:15:00.123-04:30", "01.05.2024, 00:45");
    // Seconds are dropped rather than rounded: 12:30:59 does not become 12:31.
    row("long fraction", AppLanguage::de, "2024-05-01T12:30:59.123456789Z", "01.05.2024, 12:30");
    row("leap day", AppLanguage::de, "2024-02-29T08:00:00.000Z", "29.02.2024, 08:00");

    // From here on the input is not accepted as a date, and the formatter must hand it back
    // unchanged, down to the trailing blank. A fraction with at least one digit and a zone are
    // both required.
    row("no fraction", AppLanguage::de, "2024-05-01T12:30:00Z", "2024-05-01T12:30:00Z");
    row("empty fraction", AppLanguage::de, "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00.Z");
    row("no zone", AppLanguage::de, "2024-05-01T12:30:00.000", "2024-05-01T12:30:00.000");
    row("space for T", AppLanguage::de, "2024-05-01 12:30:00.000Z", "2024-05-01 12:30:00.000Z");
    // 2023 is no leap year; the day must not roll over to 1 March.
    row("no such day", AppLanguage::de, "2023-02-29T12:30:00.000Z", "2023-02-29T12:30:00.000Z");
    row("hour 24", AppLanguage::de, "2024-05-01T24:00:00.000Z", "2024-05-01T24:00:00.000Z");
    row("offset out of range", AppLanguage::de, "2024-05-01T12:30:00.000+24:00", "2024-05-01T12:30:00.000+24:00");
    row("trailing text", AppLanguage::de, "2024-05-01T12:30:00.000Z ", "2024-05-01T12:30:00.000Z ");
    row("wide digits", AppLanguage::de, "２０２４-05-01T12:30:00.000Z", "２０２４-05-01T12:30:00.000Z");
    row("date only", AppLanguage::de, "2024-05-01", "2024-05-01");
    row("empty", AppLanguage::de, "", "");
}

void TestLocalizedFormatters::formatDateTimeMedium()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    setLanguage(language);
    QCOMPARE(LocalizedFormatters::formatDateTimeMedium(input), expected);
}

void TestLocalizedFormatters::formatDateMedium()
{
    const Timestamp date = Timestamp::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 30), QTimeZone::utc()));
    setLanguage(AppLanguage::en);
    QCOMPARE(LocalizedFormatters::formatDateMedium(date), u"May 1, 2024, 12:30 PM"_qs);
    setLanguage(AppLanguage::de);
    QCOMPARE(LocalizedFormatters::formatDateMedium(date), u"01.05.2024, 12:30"_qs);
    // Unlike relativeString, which still returns a text for such times, a date that cannot be
    // placed on the calendar gives an empty string.
    QCOMPARE(LocalizedFormatters::formatDateMedium(Timestamp::fromSecondsSinceReference(std::nan(""))), QString());
    QCOMPARE(LocalizedFormatters::formatDateMedium(Timestamp::fromSecondsSinceReference(1e300)), QString());
}

void TestLocalizedFormatters::formatInteger_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected"); // '_' stands for the language's group separator

    QTest::newRow("de") << AppLanguage::de << qint64(1200000) << u"1_200_000"_qs;
    QTest::newRow("en") << AppLanguage::en << qint64(1200000) << u"1_200_000"_qs;
    QTest::newRow("fr") << AppLanguage::fr << qint64(1200000) << u"1_200_000"_qs;
    QTest::newRow("ru") << AppLanguage::ru << qint64(1200000) << u"1_200_000"_qs;
    QTest::newRow("it") << AppLanguage::it << qint64(1200000) << u"1_200_000"_qs;
    QTest::newRow("es millions") << AppLanguage::es << qint64(1200000) << u"1_200_000"_qs;
    // Spanish leaves four-digit numbers ungrouped and starts grouping at five digits, hence 1234
    // but 12_345.
    QTest::newRow("es four digits") << AppLanguage::es << qint64(1234) << u"1234"_qs;
    QTest::newRow("es five digits") << AppLanguage::es << qint64(12345) << u"12_345"_qs;
    QTest::newRow("es negative") << AppLanguage::es << qint64(-1234567) << u"-1_234_567"_qs;
    QTest::newRow("de small") << AppLanguage::de << qint64(999) << u"999"_qs;
    QTest::newRow("de zero") << AppLanguage::de << qint64(0) << u"0"_qs;
    QTest::newRow("de negative") << AppLanguage::de << qint64(-1200000) << u"-1_200_000"_qs;
    // The smallest qint64 has no positive counterpart, so code that negates the value before
    // grouping its digits would overflow here.
    QTest::newRow("de smallest") << AppLanguage::de << std::numeric_limits<qint64>::min()
                                 << u"-9_223_372_036_854_775_808"_qs;
}

void TestLocalizedFormatters::formatInteger()
{
    QFETCH(AppLanguage, language);
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    setLanguage(language);
    // The separator is read from Qt's locale data because it differs between languages and may be
    // a special kind of blank. Every row must name a language that has a bundle code, since the
    // result is dereferenced.
    const QString separator = QLocale(*AppLanguages::bundleCode(language)).groupSeparator();
    QCOMPARE(LocalizedFormatters::formatInteger(value), QString(expected).replace(u"_"_qs, separator));
}

void TestLocalizedFormatters::formattersFollowOverrideNotSystem()
{
    setLanguage(AppLanguage::de);
    QCOMPARE(LocalizedFormatters::overrideLocale().language(), QLocale::German);
    QCOMPARE(LocalizedFormatters::formatInteger(1200000), u"1.200.000"_qs);
    // The text lookup formats in the desktop's locale instead.
    QCOMPARE(L10n::f(u"%.1f"_qs, {2.5}), PrintfFormat::format(u"%.1f", {2.5}, QLocale::system()).value_or(QString()));

    // Switching within one test shows that the stored language is read again on each call. With
    // system stored, the expected values come from QLocale::system(), as they depend on the
    // machine.
    setLanguage(AppLanguage::system);
    QCOMPARE(LocalizedFormatters::overrideLocale(), QLocale::system());
    QCOMPARE(LocalizedFormatters::formatInteger(42), QLocale::system().toString(42));
}

QUILLMERE_TEST_GUILESS_MAIN(TestLocalizedFormatters)
} // namespace tst_localizedformatters
#include "tst_localizedformatters.moc"
