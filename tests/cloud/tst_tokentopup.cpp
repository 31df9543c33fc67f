/*
 * Checks the link behind the top-up button and the wording of the token gauge, with quotas built
 * by monthlyQuota. One test builds links and reads them back through QUrlQuery. The other is
 * driven by data: its _data function fills a table with a row per language, and Qt Test runs the
 * body once for each row. initTestCase runs before both and sets the override language to English,
 * which the plain help text compared at the end of the link test needs.
 */
#include <QUrlQuery>
#include <QTest>

#include "cloud/tessaramindstatuspresentation.h"
#include "cloud/tokentopup.h"
#include "interfacelanguage.h"
#include "monthlyquota.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_tokentopup {

using namespace Qt::StringLiterals;

// Where the status bar's top-up button leads and what its tooltip says.
class TestTokenTopUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }
    void topUpFallbackEncodesTheAccountHint();
    void gaugeReadsInTheInterfaceLanguage_data();
    void gaugeReadsInTheInterfaceLanguage();
};

void TestTokenTopUp::topUpFallbackEncodesTheAccountHint()
{
    TessaramindUser user;
    // The name holds characters with a meaning of their own in a link: a bare & would end the hint
    // and start a separate admin item, and a bare # would begin the fragment.
    user.username = u"anna&admin=1 #x"_s;
    const auto url = TokenTopUp::topUpURL(monthlyQuota(1000, 500, 500), user, u"https://tessaramind.com"_s);
    QVERIFY(url);
    QCOMPARE(url->scheme(), u"https"_s);
    QCOMPARE(url->path(), u"/app"_s);
    const QUrlQuery query(*url);
    // The four are section, context, source and account_hint; a fifth would mean that the & in the
    // name had split the hint.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 4);
    QCOMPARE(query.queryItemValue(u"section"_s), u"billing"_s);
    QCOMPARE(query.queryItemValue(u"context"_s), u"ai-tokens"_s);
    QCOMPARE(query.queryItemValue(u"source"_s), u"quillmere"_s);
    // Full decoding is asked for because the default form leaves characters such as & and #
    // percent-encoded, and the comparison would fail.
    QCOMPARE(query.queryItemValue(u"account_hint"_s, QUrl::FullyDecoded), u"anna&admin=1 #x"_s);
    QVERIFY(!url->hasFragment());
    // No user name: no hint; a server address that is not whole falls back to the page.
    const auto plain = TokenTopUp::topUpURL(monthlyQuota(1000, 500, 500, u"not an address"_s), std::nullopt,
                                            u"https://tessaramind.com"_s);
    QVERIFY(plain);
    QVERIFY(!QUrlQuery(*plain).hasQueryItem(u"account_hint"_s));
    // Without a quota and a top-up, the general help text.
    QCOMPARE(TokenTopUp::helpText(std::nullopt), u"Buy additional AI token credit through your Tessaramind account."_s);
}

void TestTokenTopUp::gaugeReadsInTheInterfaceLanguage_data()
{
    // The body fetches these columns by name at run time, so names and types must agree with its
    // QFETCH lines.
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("button");
    // The numbers in each row follow from monthlyQuota(800, 600, 200) in the test body: 600
    // remaining of 800 in the label, 200 used in the help. Changing that quota means changing all
    // the rows.
    QTest::newRow("English") << AppLanguage::en << u"Tokens 600 / 800"_s
                             << u"200 used, 600 remaining of 800 monthly AI tokens. Reset: pending."_s
                             << u"Add Token Credit in Tessaramind"_s;
    QTest::newRow("German") << AppLanguage::de << u"Tokens 600 / 800"_s
                            << u"200 verbraucht, 600 von 800 monatlichen KI-Tokens übrig. Wird zurückgesetzt: "
                               u"ausstehend."_s
                            << u"Token-Guthaben in Tessaramind aufladen"_s;
    QTest::newRow("Russian") << AppLanguage::ru << u"Токены 600 / 800"_s
                             << u"Использовано 200, осталось 600 из 800 ИИ-токенов в месяц. Сброс: ожидается."_s
                             << u"Пополнить баланс токенов в Tessaramind"_s;
    QTest::newRow("French") << AppLanguage::fr << u"Jetons 600 / 800"_s
                            << u"200 utilisés, 600 restants sur 800 jetons IA mensuels. Réinitialisation : en "
                               u"attente."_s
                            << u"Ajouter du crédit de jetons dans Tessaramind"_s;
}

// The token gauge's label and tooltip and the top-up button read in the interface
// language, the counts in their places.
void TestTokenTopUp::gaugeReadsInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, label);
    QFETCH(QString, help);
    QFETCH(QString, button);
    // Must come before the status and the button title are built, since neither call is given a
    // language.
    const InterfaceLanguage interfaceLanguage(language);
    const QuotaInfo quota = monthlyQuota(800, 600, 200, u"https://tessaramind.com/top-up"_s);
    const auto status = TokenTopUp::monthlyTokenStatus(quota);
    // A failed QVERIFY returns from the test, so the lines below do not dereference an empty
    // status.
    QVERIFY(status);
    QCOMPARE(status->inlineLabel, label);
    QCOMPARE(status->helpText, help);
    QCOMPARE(TessaramindStatusPresentation::tokenTopUpButtonTitle(quota), button);
}

QUILLMERE_TEST_GUILESS_MAIN(TestTokenTopUp)
} // namespace tst_tokentopup
#include "tst_tokentopup.moc"
