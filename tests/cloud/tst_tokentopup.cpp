#include <QUrlQuery>
#include <QtTest>

#include "cloud/tokentopup.h"
#include "monthlyquota.h"
#include "testenvironment.h"

using namespace Qt::StringLiterals;

// Where the status bar's top-up button leads and what its tooltip says.
class TestTokenTopUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void topUpFallbackEncodesTheAccountHint();
};

void TestTokenTopUp::topUpFallbackEncodesTheAccountHint()
{
    TessaramindUser user;
    user.username = u"anna&admin=1 #x"_s;
    const auto url = TokenTopUp::topUpURL(monthlyQuota(1000, 500, 500), user, u"https://tessaramind.com"_s);
    QVERIFY(url);
    QCOMPARE(url->scheme(), u"https"_s);
    QCOMPARE(url->path(), u"/app"_s);
    const QUrlQuery query(*url);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 4);
    QCOMPARE(query.queryItemValue(u"section"_s), u"billing"_s);
    QCOMPARE(query.queryItemValue(u"context"_s), u"ai-tokens"_s);
    QCOMPARE(query.queryItemValue(u"source"_s), u"quillmere"_s);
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

QTEST_GUILESS_MAIN(TestTokenTopUp)
#include "tst_tokentopup.moc"
