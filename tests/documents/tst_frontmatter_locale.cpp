// Frontmatter numbers are read the same way whatever the user's locale. This test runs
// in a German locale, where the decimal separator is a comma.
#include <QCoreApplication>
#include <QTest>

#include <clocale>
#include <cstdlib>

#include "documents/frontmatter.h"
#include "testenvironment.h"

class TestFrontmatterLocale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void numbersReadInTheCLocale_data();
    void numbersReadInTheCLocale();
};

void TestFrontmatterLocale::initTestCase()
{
    TestEnvironment::isolate();
    // Without the German locale this test would prove nothing.
    QVERIFY2(QByteArray(std::localeconv()->decimal_point) == ",",
             "the de_DE.UTF-8 locale is missing (scripts/setup.sh installs it)");
    QCOMPARE(std::strtod("1,5", nullptr), 1.5);
}

void TestFrontmatterLocale::numbersReadInTheCLocale_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addColumn<DocumentPropertyType>("type");

    using T = DocumentPropertyType;
    QTest::newRow("point") << u"1.5"_qs << true << 1.5 << T::number;
    QTest::newRow("comma") << u"1,5"_qs << false << 0.0 << T::tags;
    QTest::newRow("exponent") << u"-2.5e3"_qs << true << -2500.0 << T::number;
    QTest::newRow("german thousands") << u"1.000,5"_qs << false << 0.0 << T::tags;
}

void TestFrontmatterLocale::numbersReadInTheCLocale()
{
    QFETCH(QString, value);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QFETCH(DocumentPropertyType, type);

    const auto parsed = Frontmatter::parsedNumber(value);
    QCOMPARE(parsed.has_value(), isNumber);
    if (parsed)
        QCOMPARE(*parsed, number);
    QCOMPARE(Frontmatter::inferPropertyType(u"amount"_qs, value), type);
    const auto properties = Frontmatter::parsedProperties(u"---\namount: "_qs + value + u"\n---\n"_qs);
    QCOMPARE(properties.size(), 1);
    QCOMPARE(properties.first().type(), type);
}

int main(int argc, char** argv)
{
    // The locale must be in place before the application object exists: it applies the
    // environment's locale when it is made.
    qputenv("LC_ALL", "de_DE.UTF-8");
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    TestFrontmatterLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frontmatter_locale.moc"
