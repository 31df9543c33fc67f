/*
 * Checks how the brand host is picked out of an application info dictionary and how the address of
 * the privacy page is built from it. Data tables drive fixed inputs through hostFrom() and the
 * two-argument privacyURL(). The calls without arguments, which read the shipped resource and the
 * desktop's languages, are then compared with results built from the same pieces.
 */
#include <QTest>

#include "foundation/preferredlanguages.h"
#include "settings/brandconfig.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_brandconfig {

class TestBrandConfig : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostFrom_data();
    void hostFrom();
    void shippedHost();
    void privacyURL_data();
    void privacyURL();
};

void TestBrandConfig::initTestCase()
{
    TestEnvironment::isolate();
}

void TestBrandConfig::hostFrom_data()
{
    QTest::addColumn<QJsonObject>("info");
    QTest::addColumn<QString>("expected");

    // Taken from the code under test, so the rows stay right if the default host changes.
    const QString fallback = QString::fromLatin1(BrandConfig::defaultHost);
    QTest::newRow("set") << QJsonObject{{u"QuillmereBrandHost"_qs, u"example.org"_qs}} << u"example.org"_qs;
    QTest::newRow("with port") << QJsonObject{{u"QuillmereBrandHost"_qs, u"host:8080"_qs}} << u"host:8080"_qs;
    QTest::newRow("empty text") << QJsonObject{{u"QuillmereBrandHost"_qs, u""_qs}} << fallback;
    // A value that is not a JSON string counts as absent: 42, null and an array holding a host
    // name each give the fallback.
    QTest::newRow("number") << QJsonObject{{u"QuillmereBrandHost"_qs, 42}} << fallback;
    QTest::newRow("null") << QJsonObject{{u"QuillmereBrandHost"_qs, QJsonValue::Null}} << fallback;
    QTest::newRow("array") << QJsonObject{{u"QuillmereBrandHost"_qs, QJsonArray{u"a.org"_qs}}} << fallback;
    QTest::newRow("missing") << QJsonObject{{u"CFBundleName"_qs, u"Quillmere"_qs}} << fallback;
    QTest::newRow("no dictionary") << QJsonObject{} << fallback;
}

void TestBrandConfig::hostFrom()
{
    QFETCH(QJsonObject, info);
    QFETCH(QString, expected);
    QCOMPARE(BrandConfig::hostFrom(info), expected);
}

void TestBrandConfig::shippedHost()
{
    QFile file(u":/Info.json"_qs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
    // The expectation is computed from the same resource, so no brand name is fixed in this test.
    QCOMPARE(BrandConfig::host(), BrandConfig::hostFrom(info));
    QVERIFY(!BrandConfig::host().isEmpty());
}

void TestBrandConfig::privacyURL_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("expected");

    // The first preferred language decides and its region is dropped: de-CH gives lang=de, while
    // en before de gives lang=en. Other languages, or none, give en.
    QTest::newRow("Swiss German first") << u"example.org"_qs << QStringList{u"de-CH"_qs, u"en"_qs}
                                        << u"https://example.org/privacy?lang=de"_qs;
    QTest::newRow("English first, German second")
        << u"example.org"_qs << QStringList{u"en"_qs, u"de"_qs} << u"https://example.org/privacy?lang=en"_qs;
    QTest::newRow("other language") << u"example.org"_qs << QStringList{u"fr-FR"_qs}
                                    << u"https://example.org/privacy?lang=en"_qs;
    QTest::newRow("no preferred languages")
        << u"example.org"_qs << QStringList{} << u"https://example.org/privacy?lang=en"_qs;
    QTest::newRow("host with port") << u"host:8080"_qs << QStringList{u"de"_qs}
                                    << u"https://host:8080/privacy?lang=de"_qs;
}

void TestBrandConfig::privacyURL()
{
    QFETCH(QString, host);
    QFETCH(QStringList, preferred);
    QFETCH(QString, expected);
    QCOMPARE(BrandConfig::privacyURL(host, preferred), expected);

    // The shipped host with the desktop's languages, read on every call.
    PreferredLanguages::overrideForTesting(preferred);
    // Keeps the query part, such as ?lang=de, because the row's host is not the shipped one.
    const QString suffix = expected.mid(expected.indexOf(u'?'));
    QCOMPARE(BrandConfig::privacyURL(), u"https://"_qs + BrandConfig::host() + u"/privacy"_qs + suffix);
}

QUILLMERE_TEST_GUILESS_MAIN(TestBrandConfig)
} // namespace tst_brandconfig
#include "tst_brandconfig.moc"
