#include <QTest>

#include "foundation/commandbus.h"
#include "foundation/keyvaluestore.h"
#include "foundation/preferredlanguages.h"
#include "settings/applanguage.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_l10n {

using Args = QList<FormatArg>;
using Table = QHash<QString, QString>;

namespace {

const QString overrideKey = QString::fromLatin1(L10n::overrideKey);

// Stores a raw value under the override key; nothing removes the entry.
void storeOverride(const std::optional<QString>& raw)
{
    if (raw)
        QVERIFY(KeyValueStore::shared().setString(overrideKey, *raw));
    else
        QVERIFY(KeyValueStore::shared().remove(overrideKey));
}

} // namespace

class TestL10n : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void storedOverride_data();
    void storedOverride();
    void settingOverridePostsEveryTime();

    void resolveOrder_data();
    void resolveOrder();
    void lookupFollowsOverride_data();
    void lookupFollowsOverride();
    void systemFollowsPreferredLanguages_data();
    void systemFollowsPreferredLanguages();
    void missingKey();
    void tables();

    void formatWithFallback_data();
    void formatWithFallback();
    void formatsInSystemLocale();

    void preferredPrefix_data();
    void preferredPrefix();
    void displayName_data();
    void displayName();
};

void TestL10n::initTestCase()
{
    TestEnvironment::isolate();
}

void TestL10n::init()
{
    PreferredLanguages::overrideForTesting(QStringList{});
    storeOverride(std::nullopt);
}

void TestL10n::storedOverride_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<AppLanguage>("expected");

    QTest::newRow("missing") << std::optional<QString>() << AppLanguage::system;
    QTest::newRow("system") << std::optional<QString>(u"system"_qs) << AppLanguage::system;
    QTest::newRow("de") << std::optional<QString>(u"de"_qs) << AppLanguage::de;
    QTest::newRow("it") << std::optional<QString>(u"it"_qs) << AppLanguage::it;
    QTest::newRow("upper case") << std::optional<QString>(u"DE"_qs) << AppLanguage::system;
    QTest::newRow("not offered") << std::optional<QString>(u"pt"_qs) << AppLanguage::system;
    QTest::newRow("padded") << std::optional<QString>(u" ru"_qs) << AppLanguage::system;
    QTest::newRow("empty") << std::optional<QString>(u""_qs) << AppLanguage::system;
}

void TestL10n::storedOverride()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(AppLanguage, expected);
    storeOverride(stored);
    QCOMPARE(L10n::overrideLanguage(), expected);
}

void TestL10n::settingOverridePostsEveryTime()
{
    LocalizationBus& bus = LocalizationBus::shared();
    const int before = bus.version();
    QSignalSpy versionSpy(&bus, &LocalizationBus::versionChanged);
    int posts = 0;
    QObject context;
    CommandBus::shared().observe(QString::fromLatin1(L10n::overrideDidChange), &context,
                                 [&posts](const CommandNotification& n) {
                                     QVERIFY(n.object.isNull());
                                     QVERIFY(n.userInfo.isEmpty());
                                     ++posts;
                                 });

    L10n::setOverrideLanguage(AppLanguage::fr);
    L10n::setOverrideLanguage(AppLanguage::fr);

    QCOMPARE(posts, 2);
    QCOMPARE(bus.version(), before + 2);
    QCOMPARE(versionSpy.count(), 2);
    QCOMPARE(KeyValueStore::shared().string(overrideKey), std::optional<QString>(u"fr"_qs));
    QCOMPARE(L10n::overrideLanguage(), AppLanguage::fr);

    L10n::setOverrideLanguage(AppLanguage::system);
    QCOMPARE(KeyValueStore::shared().string(overrideKey), std::optional<QString>(u"system"_qs));
    QCOMPARE(bus.version(), before + 3);
}

void TestL10n::resolveOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("withLocalized");
    QTest::addColumn<QString>("expected");

    QTest::newRow("translated") << u"both"_qs << true << u"Beide"_qs;
    QTest::newRow("only in English") << u"english.only"_qs << true << u"English only"_qs;
    // A translation that reads as its key is a translation all the same.
    QTest::newRow("translation equals key") << u"same"_qs << true << u"same"_qs;
    QTest::newRow("in no table") << u"nowhere"_qs << true << u"nowhere"_qs;
    QTest::newRow("no localized table") << u"both"_qs << false << u"Both"_qs;
    QTest::newRow("only localized") << u"local.only"_qs << true << u"Nur lokal"_qs;
}

void TestL10n::resolveOrder()
{
    QFETCH(QString, key);
    QFETCH(bool, withLocalized);
    QFETCH(QString, expected);
    const Table localized{{u"both"_qs, u"Beide"_qs}, {u"same"_qs, u"same"_qs}, {u"local.only"_qs, u"Nur lokal"_qs}};
    const Table english{
        {u"both"_qs, u"Both"_qs}, {u"same"_qs, u"Same in English"_qs}, {u"english.only"_qs, u"English only"_qs}};
    QCOMPARE(L10n::resolve(key, withLocalized ? &localized : nullptr, &english), expected);
    // Without an English table the key stands in.
    if (!withLocalized)
        QCOMPARE(L10n::resolve(key, nullptr, nullptr), key);
}

void TestL10n::lookupFollowsOverride_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("de") << AppLanguage::de << u"Systemsprache"_qs;
    QTest::newRow("en") << AppLanguage::en << u"System language"_qs;
    QTest::newRow("fr") << AppLanguage::fr << u"Langue du système"_qs;
    QTest::newRow("es") << AppLanguage::es << u"Idioma del sistema"_qs;
    QTest::newRow("ru") << AppLanguage::ru << u"Язык системы"_qs;
    QTest::newRow("it") << AppLanguage::it << u"Lingua di sistema"_qs;
    QTest::newRow("system without preferred languages") << AppLanguage::system << u"System language"_qs;
}

void TestL10n::lookupFollowsOverride()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    // The desktop's preference must not leak into a pinned language.
    PreferredLanguages::overrideForTesting(QStringList{u"it-IT"_qs});
    if (language == AppLanguage::system)
        PreferredLanguages::overrideForTesting(QStringList{});
    L10n::setOverrideLanguage(language);
    QCOMPARE(L10n::f(u"language.system"_qs), expected);
    // The override is read anew on every call, never cached.
    storeOverride(u"de"_qs);
    QCOMPARE(L10n::f(u"language.system"_qs), u"Systemsprache"_qs);
}

void TestL10n::systemFollowsPreferredLanguages_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<std::optional<QString>>("tableCode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("region given") << QStringList{u"fr-CA"_qs, u"en"_qs} << std::optional<QString>(u"fr"_qs)
                                  << u"Langue du système"_qs;
    QTest::newRow("first without table skipped")
        << QStringList{u"zh-Hans-CN"_qs, u"ru-RU"_qs} << std::optional<QString>(u"ru"_qs) << u"Язык системы"_qs;
    QTest::newRow("none with table") << QStringList{u"ja"_qs} << std::optional<QString>() << u"System language"_qs;
    QTest::newRow("empty") << QStringList{} << std::optional<QString>() << u"System language"_qs;
}

void TestL10n::systemFollowsPreferredLanguages()
{
    QFETCH(QStringList, preferred);
    QFETCH(std::optional<QString>, tableCode);
    QFETCH(QString, expected);
    PreferredLanguages::overrideForTesting(preferred);
    storeOverride(u"system"_qs);
    QCOMPARE(L10n::localizedTableCode(), tableCode);
    QCOMPARE(L10n::f(u"language.system"_qs), expected);
}

void TestL10n::missingKey()
{
    storeOverride(u"de"_qs);
    const QString key = u"views.nothing.holds_this"_qs;
    QCOMPARE(L10n::f(key), key);
    // A missing key is its own format; a doubled percent sign is kept by the plain
    // form and halved by the formatted one.
    QCOMPARE(L10n::f(u"%@ of 100%%"_qs), u"%@ of 100%%"_qs);
    QCOMPARE(L10n::f(u"%@ of 100%%"_qs, {u"All"_qs}), u"All of 100%"_qs);
    QCOMPARE(L10n::f(u"Quillmere"_qs), u"Quillmere"_qs);
    // German texts whose keys are the German words stay German.
    QCOMPARE(L10n::f(u"Aktionen"_qs), u"Aktionen"_qs);
    QCOMPARE(L10n::f(u"Aktionen-Palette…"_qs), u"Aktionen-Palette…"_qs);
    storeOverride(u"en"_qs);
    QCOMPARE(L10n::f(u"Aktionen"_qs), u"Actions"_qs);
    storeOverride(u"de"_qs);
}

void TestL10n::tables()
{
    for (const AppLanguage language : allCases<AppLanguage>()) {
        if (const auto code = AppLanguages::bundleCode(language)) {
            const Table* table = L10n::table(*code);
            QVERIFY2(table, qPrintable(*code));
            QVERIFY(table->contains(u"language.system"_qs));
            QCOMPARE(L10n::table(*code), table); // read once, same table every time
        }
    }
    QVERIFY(!L10n::table(u"pt"_qs));
    QVERIFY(!L10n::table(QString()));
}

void TestL10n::formatWithFallback_data()
{
    QTest::addColumn<QString>("localized");
    QTest::addColumn<QString>("english");
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("translation fits") << u"%lld Notizen"_qs << u"%lld notes"_qs << Args{qint64(3)} << u"3 Notizen"_qs;
    QTest::newRow("reordered translation")
        << u"%2$@ : %1$lld"_qs << u"%lld in %@"_qs << Args{qint64(3), u"Inbox"_qs} << u"Inbox : 3"_qs;
    QTest::newRow("wrong type in translation")
        << u"%@ Notizen in %d"_qs << u"%lld notes in %@"_qs << Args{qint64(3), u"Inbox"_qs} << u"3 notes in Inbox"_qs;
    QTest::newRow("too many conversions in translation")
        << u"%@ %@ %@"_qs << u"%@ and %@"_qs << Args{u"a"_qs, u"b"_qs} << u"a and b"_qs;
    QTest::newRow("broken conversion in translation")
        << u"%q Notizen"_qs << u"%lld notes"_qs << Args{qint64(2)} << u"2 notes"_qs;
    QTest::newRow("neither fits") << u"%d %d"_qs << u"%lld of %lld"_qs << Args{qint64(1)} << u"1 of %lld"_qs;
}

void TestL10n::formatWithFallback()
{
    QFETCH(QString, localized);
    QFETCH(QString, english);
    QFETCH(Args, args);
    QFETCH(QString, expected);
    QCOMPARE(L10n::formatWithFallback(localized, english, args, QLocale::c()), expected);
}

void TestL10n::formatsInSystemLocale()
{
    // Arguments are laid out in the desktop's locale, not the override's.
    storeOverride(u"de"_qs);
    const QString format = u"%.1f"_qs; // in no table: its own format
    const QString expected = PrintfFormat::format(format, {2.5}, QLocale::system()).value_or(QString());
    QCOMPARE(L10n::f(format, {2.5}), expected);
    if (QLocale::system().decimalPoint() == u".")
        QCOMPARE(L10n::f(format, {2.5}), u"2.5"_qs);
    QCOMPARE(L10n::formatWithFallback(format, format, {2.5}, QLocale(QLocale::German)), u"2,5"_qs);
}

void TestL10n::preferredPrefix_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Han script") << u"system"_qs << QStringList{u"zh-Hans-CN"_qs, u"de"_qs} << u"zh"_qs;
    QTest::newRow("Swiss German") << u"system"_qs << QStringList{u"de-CH"_qs} << u"de"_qs;
    QTest::newRow("Brazilian Portuguese") << u"system"_qs << QStringList{u"pt-BR"_qs} << u"pt"_qs;
    QTest::newRow("upper case tag") << u"system"_qs << QStringList{u"FR-fr"_qs} << u"fr"_qs;
    QTest::newRow("no preferred languages") << u"system"_qs << QStringList{} << u"en"_qs;
    QTest::newRow("unknown stored value") << u"DE"_qs << QStringList{u"es-MX"_qs} << u"es"_qs;
    QTest::newRow("override wins") << u"ru"_qs << QStringList{u"de-DE"_qs} << u"ru"_qs;
}

void TestL10n::preferredPrefix()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, preferred);
    QFETCH(QString, expected);
    storeOverride(stored);
    PreferredLanguages::overrideForTesting(preferred);
    QCOMPARE(L10n::preferredPrefix(), expected);
}

void TestL10n::displayName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("system in German") << u"de"_qs << AppLanguage::system << u"Systemsprache"_qs;
    QTest::newRow("system in Italian") << u"it"_qs << AppLanguage::system << u"Lingua di sistema"_qs;
    QTest::newRow("system in English") << u"en"_qs << AppLanguage::system << u"System language"_qs;
    QTest::newRow("own name") << u"de"_qs << AppLanguage::ru << u"Русский"_qs;
    QTest::newRow("own name in Russian") << u"ru"_qs << AppLanguage::fr << u"Français"_qs;
}

void TestL10n::displayName()
{
    QFETCH(QString, stored);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    storeOverride(stored);
    QCOMPARE(AppLanguages::displayName(language), expected);
}

QUILLMERE_TEST_GUILESS_MAIN(TestL10n)
} // namespace tst_l10n
#include "tst_l10n.moc"
