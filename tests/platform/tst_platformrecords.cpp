/*
 * Checks the platform code that works on plain values: member names, header integers, error texts,
 * JSON records, path segments and site roots. Tests with many cases come in pairs: the slot ending
 * in _data fills a table, and Qt Test runs its partner once per row. Record tests send raw JSON
 * through converted() before fromJson() sees it. The language is shared by the whole process, so
 * it is set to English at the start and the test that changes it sets it back. No server runs
 * here; the one service built is just asked for its addresses.
 */
#include <QJsonDocument>
#include <QTest>

#include "foundation/uuidtext.h"
#include "platform/accountrecords.h"
#include "platform/platformfailure.h"
#include "platform/platformjson.h"
#include "platform/platformpath.h"
#include "platform/repositoryrecords.h"
#include "platform/tessaraminderror.h"
#include "platform/tessaramindservice.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformrecords {

using namespace Qt::StringLiterals;

// The platform's records, errors and the small rules the client applies to names,
// identifiers and addresses.
class TestPlatformRecords : public QObject {
    Q_OBJECT

    static QJsonValue converted(const QByteArray& json)
    {
        // Text that does not parse becomes a null value instead of an error. A record then refuses
        // it, so JSON in a case that expects a refusal must be well formed, or the case passes for
        // the wrong reason.
        auto parsed = PlatformJson::parseConverted(json);
        return parsed ? *parsed : QJsonValue();
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        // Error texts are compared word for word below, so the language must not depend on the
        // machine's locale.
        L10n::setOverrideLanguage(AppLanguage::en);
    }

    void camelCaseNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"title"_s << u"title"_s;
        QTest::newRow("camel stays") << u"documentCount"_s << u"documentCount"_s;
        QTest::newRow("snake") << u"document_count"_s << u"documentCount"_s;
        // Words are lower-cased before they are joined: OWNER and EMAIL give "owner" and "Email".
        QTest::newRow("upper words") << u"OWNER_EMAIL"_s << u"ownerEmail"_s;
        // Once a name has an inner underscore, every later word keeps one capital and the rest is
        // lowered, so "syncAt" turns into "Syncat". The row "camel stays" has no underscore, and
        // its inner capital survives.
        QTest::newRow("mixed word") << u"last_syncAt"_s << u"lastSyncat"_s;
        // Underscores at the edges are kept and just the inner one is used up: "_", "private",
        // "Key", "_".
        QTest::newRow("edges stay") << u"_private_key_"_s << u"_privateKey_"_s;
        // The empty word between the two underscores adds nothing, so the result is the same as
        // for a single one.
        QTest::newRow("double underscore") << u"a__b"_s << u"aB"_s;
        // There is no word to convert here, and the name comes back unchanged instead of empty.
        QTest::newRow("only underscores") << u"__"_s << u"__"_s;
    }
    void camelCaseNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(PlatformJson::camelCaseName(name), expected);
    }

    void headerIntegers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("expected"); // -1 for none
        QTest::newRow("plain") << QByteArray("12") << qint64(12);
        QTest::newRow("plus") << QByteArray("+7") << qint64(7);
        QTest::newRow("minus") << QByteArray("-3") << qint64(-3);
        // The whole text has to be a number; a readable beginning such as 12 is not enough.
        QTest::newRow("letters after") << QByteArray("12abc") << qint64(-1);
        // Blanks are not trimmed on either side, so a padded number counts as unreadable.
        QTest::newRow("blank before") << QByteArray(" 7") << qint64(-1);
        QTest::newRow("blank after") << QByteArray("7 ") << qint64(-1);
        QTest::newRow("sign only") << QByteArray("+") << qint64(-1);
        QTest::newRow("empty") << QByteArray("") << qint64(-1);
        QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
        // This is one more than a qint64 can hold. It has to be refused, not wrapped to a negative
        // number or cut down to the largest value, which the next row shows is still read.
        QTest::newRow("too large") << QByteArray("9223372036854775808") << qint64(-1);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << qint64(9223372036854775807LL);
    }
    void headerIntegers()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, expected);
        const auto value = PlatformJson::headerInteger(text);
        // The table uses -1 for "no value", yet -1 is also a number a header could hold. The test
        // on the text keeps the two apart, so that a row with the text "-1" would be compared as a
        // value.
        if (expected == -1 && text != "-1")
            QVERIFY(!value);
        else
            QCOMPARE(value, std::optional<qint64>(expected));
    }

    void errorMessagesAndCodes_data()
    {
        QTest::addColumn<TessaramindError>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        // An unknown error carries its own text, and that text is the message. The other rows have
        // fixed texts that belong to the kind of error.
        QTest::newRow("unknown") << TessaramindError::unknown(u"Invalid response"_s) << u"Invalid response"_s
                                 << u"UNKNOWN"_s;
        QTest::newRow("network") << TessaramindError::networkError()
                                 << u"Network unavailable. Please check your connection and try again."_s
                                 << u"SYNC_NETWORK"_s;
        QTest::newRow("server") << TessaramindError::serverError()
                                << u"The server is currently unavailable. Please try again later."_s
                                << u"SYNC_SERVER"_s;
        QTest::newRow("auth") << TessaramindError::notAuthenticated()
                              << u"Please connect your Tessaramind account before using this feature."_s
                              << u"AUTH_REQUIRED"_s;
        QTest::newRow("feature") << TessaramindError::featureNotAvailable()
                                 << u"This feature requires a connected Tessaramind account or a higher plan."_s
                                 << u"FEATURE_UNAVAILABLE"_s;
        QTest::newRow("rate") << TessaramindError::rateLimited()
                              << u"Too many requests in a short time. Please wait a moment and try again."_s
                              << u"QUOTA_RATE_LIMIT"_s;
        QTest::newRow("not found") << TessaramindError::documentNotFound()
                                   << u"The document could not be found in the cloud."_s << u"SYNC_NOT_FOUND"_s;
        QTest::newRow("conflict") << TessaramindError::conflictDetected()
                                  << u"A sync conflict was detected. Please choose a version to keep."_s
                                  << u"SYNC_CONFLICT"_s;
    }
    void errorMessagesAndCodes()
    {
        QFETCH(TessaramindError, error);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QCOMPARE(error.userMessage(), message);
        QCOMPARE(error.code(), code);
        // Wrapping an error in a PlatformFailure must not change what the user reads.
        QCOMPARE(PlatformFailure(error).message(), message);
    }

    void unknownTextIsNotTranslated()
    {
        L10n::setOverrideLanguage(AppLanguage::de);
        // Text handed to unknown() stays as it was given even in German, while the network error,
        // checked next, follows the language.
        QCOMPARE(TessaramindError::unknown(u"Invalid response"_s).userMessage(), u"Invalid response"_s);
        QCOMPARE(TessaramindError::networkError().userMessage(),
                 u"Netzwerk nicht verfügbar. Bitte überprüfe deine Verbindung und versuche es erneut."_s);
        // The override outlives this test, so English is put back for the tests that run after it.
        L10n::setOverrideLanguage(AppLanguage::en);
    }

    void errorBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // empty: the fallback
        // A message of nothing but blanks counts as missing, and the search goes on to the next
        // member. Together with the rows below this gives the order message, reason, error.
        QTest::newRow("blank message, error word") << QByteArray(R"({"error":"quota","message":"   "})") << u"quota"_s;
        QTest::newRow("trimmed message") << QByteArray(R"({"message":"\n  Plan expired  "})") << u"Plan expired"_s;
        QTest::newRow("reason before error") << QByteArray(R"({"error":"e","reason":"r"})") << u"r"_s;
        QTest::newRow("message before reason") << QByteArray(R"({"reason":"r","message":"m"})") << u"m"_s;
        QTest::newRow("null message") << QByteArray(R"({"message":null,"error":"e"})") << u"e"_s;
        // With no text to show, whether the body is empty, is not JSON, or has no usable string,
        // the caller's fallback is returned.
        QTest::newRow("empty body") << QByteArray() << QString();
        QTest::newRow("html") << QByteArray("<html><body>Forbidden</body></html>") << QString();
        // A number is not turned into text; an error member has to be a string to be used.
        QTest::newRow("number error") << QByteArray(R"({"error":42})") << QString();
        QTest::newRow("array") << QByteArray(R"(["message"])") << QString();
        QTest::newRow("all blank") << QByteArray(R"({"message":" ","reason":"\t"})") << QString();
    }
    void errorBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The fallback is of another kind than unknown, so the checks below can tell whether the
        // text came from the body or the fallback was returned.
        const TessaramindError error = TessaramindError::fromErrorBody(body, TessaramindError::featureNotAvailable());
        if (expected.isEmpty()) {
            QCOMPARE(error, TessaramindError::featureNotAvailable());
        } else {
            QCOMPARE(error.kind(), TessaramindError::Kind::unknown);
            QCOMPARE(error.userMessage(), expected);
        }
    }

    void quotaInfoReading()
    {
        // "limit" falls back to "apiCallsDaily".
        auto q = QuotaInfo::fromJson(converted(R"({"used":3,"apiCallsDaily":200})"));
        QVERIFY(q);
        QCOMPARE(q->limit, 200);
        QCOMPARE(q->used, 3);

        // Used and limit only: no monthly allowance; with a reset time, one built from them.
        q = QuotaInfo::fromJson(converted(R"({"used":10,"limit":1000})"));
        QVERIFY(q && !q->aiTokensMonthly);
        q = QuotaInfo::fromJson(converted(R"({"used":10,"limit":1000,"resets_at":"2026-01-01"})"));
        QVERIFY(q && q->aiTokensMonthly);
        // Used 10, limit 1000 and the reset time move over from the record itself. The second
        // member stays empty, as the JSON has nothing for it.
        QCOMPARE(*q->aiTokensMonthly, (MonthlyTokenQuota{10, std::nullopt, 1000, u"2026-01-01"_s}));

        // A bare number is the monthly limit.
        q = QuotaInfo::fromJson(converted(R"({"used":1,"limit":5,"aiTokensMonthly":50000})"));
        QVERIFY(q);
        // The 50000 lands in the limit alone; the record's own used 1 and limit 5 are not mixed
        // in.
        QCOMPARE(*q->aiTokensMonthly, (MonthlyTokenQuota{std::nullopt, std::nullopt, 50000, std::nullopt}));

        // A monthly object without "limit" counts as absent; limit 0 then gives none.
        q = QuotaInfo::fromJson(converted(R"({"limit":0,"ai_tokens_monthly":{"used":4}})"));
        // The record still reads although its monthly object is incomplete. An incomplete top-up
        // is treated more strictly, as shown further down.
        QVERIFY(q);
        QVERIFY(!q->aiTokensMonthly);

        // A monthly object read from snake-case names.
        q = QuotaInfo::fromJson(converted(R"({"limit":9,"ai_tokens_monthly":{"limit":7,"resets_at":"x"}})"));
        QVERIFY(q);
        // The limit is the monthly object's own 7, not the 9 of the record around it.
        QCOMPARE(*q->aiTokensMonthly, (MonthlyTokenQuota{std::nullopt, std::nullopt, 7, u"x"_s}));

        // A top-up without "enabled" fails the whole record; a complete one reads.
        QVERIFY(!QuotaInfo::fromJson(converted(R"({"used":1,"limit":2,"topUp":{"currency":"EUR"}})")));
        q = QuotaInfo::fromJson(converted(
            R"({"used":1,"limit":2,"top_up":{"enabled":true,"account_url":"https:\/\/x","pricing_margin_rate":0.05}})"));
        QVERIFY(q && q->topUp);
        QCOMPARE(q->topUp->accountUrl, std::optional<QString>(u"https://x"_s));
        QCOMPARE(q->topUp->pricingMarginRate, std::optional<double>(0.05));
        QVERIFY(q->aiTokensMonthly); // derived: a top-up is present

        // A member of the wrong type fails the record.
        QVERIFY(!QuotaInfo::fromJson(converted(R"({"used":"many"})")));
    }

    void quotaInfoWriting()
    {
        QuotaInfo q;
        q.used = 5;
        q.limit = 10;
        // The text is compared byte for byte, so the order of members counts. Optional members
        // without a value are left out, not written as null.
        QCOMPARE(*q.toJson().toJson(), QByteArray(R"({"used":5,"limit":10})"));
        q.remaining = 5;
        q.topUp = TokenTopUpInfo{true, std::nullopt, std::nullopt, u"EUR"_s, std::nullopt};
        // The same holds inside the top-up: three of its five members are empty and do not appear.
        QCOMPARE(*q.toJson().toJson(),
                 QByteArray(R"({"used":5,"limit":10,"remaining":5,"topUp":{"enabled":true,"currency":"EUR"}})"));
    }

    void accountTiers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<PlanTier>("tier");
        QTest::newRow("pro") << QByteArray(R"({"tier":"pro"})") << PlanTier::pro;
        QTest::newRow("plus") << QByteArray(R"({"tier":"plus"})") << PlanTier::plus;
        // Tier names are matched with their case, so "Pro" is as unknown as "enterprise".
        QTest::newRow("capital Pro") << QByteArray(R"({"tier":"Pro"})") << PlanTier::basic;
        QTest::newRow("none") << QByteArray(R"({})") << PlanTier::basic;
        QTest::newRow("other") << QByteArray(R"({"tier":"enterprise"})") << PlanTier::basic;
    }
    void accountTiers()
    {
        QFETCH(QByteArray, json);
        QFETCH(PlanTier, tier);
        auto record = AccountRecord::fromJson(converted(json));
        // An unknown or missing tier lowers the account to basic but does not make the record
        // unreadable.
        QVERIFY(record);
        QCOMPARE(record->user().tier, tier);
    }

    void repositoryFolders()
    {
        // The three documents cover the three sources of an identity: a remote_id, a document_id,
        // and neither of them.
        const QByteArray snake = R"({"workspaces":[{"id":"w1","name":"Notes","path":"/notes","document_count":2,
            "sync_enabled":true,"owner_email":"a@b","can_write":false,
            "documents":[{"remote_id":"r1","title":"A"},{"document_id":"d2","title":"B"},{"title":"C"}]}]})";
        auto list = RepositoryFolder::listFromTreeResponse(converted(snake));
        // The error is read just when there is no list, because a result that holds a value has no
        // error to give.
        QVERIFY2(list, qPrintable(list ? QString() : list.error().message));
        QCOMPARE(list->size(), 1);
        const RepositoryFolder& folder = list->first();
        QCOMPARE(folder.documentCount, 2);
        QVERIFY(folder.syncEnabled);
        QCOMPARE(folder.ownerEmail, std::optional<QString>(u"a@b"_s));
        QCOMPARE(folder.canWrite, std::optional<bool>(false));
        QCOMPARE(folder.documents->at(0).id(), u"r1"_s);
        QCOMPARE(folder.documents->at(1).id(), u"d2"_s);
        // A document without either id gets one identity when read, kept on every read and
        // copy, and a new one when read again.
        const RepositoryTreeDocument anonymous = folder.documents->at(2);
        QVERIFY(UuidText::parse(anonymous.id()));
        // Asking twice shows that the identity is not made afresh by each call to id().
        QCOMPARE(anonymous.id(), anonymous.id());
        // The variable above is a copy, so this compares the copy with the document still in the
        // folder.
        QCOMPARE(folder.documents->at(2).id(), anonymous.id());
        // No fallback is made for a document that came with an id of its own.
        QVERIFY(folder.documents->at(0).fallbackId.isEmpty());
        const auto again = RepositoryFolder::listFromTreeResponse(converted(snake));
        QVERIFY(again->first().documents->at(2).id() != anonymous.id());

        // Camel-case names read the same.
        const QByteArray camel =
            R"({"workspaces":[{"id":"w1","name":"Notes","path":"/notes","documentCount":2,"syncEnabled":true}]})";
        // Owner, write permission and documents are missing here, and the listing still reads, so
        // these members are optional.
        QVERIFY(RepositoryFolder::listFromTreeResponse(converted(camel)));

        // Missing required members fail the listing as a whole.
        QVERIFY(!RepositoryFolder::listFromTreeResponse(
            converted(R"({"workspaces":[{"id":"w1","name":"N","path":"/","sync_enabled":true}]})")));
        // The document has no title. One bad document inside one workspace is enough to refuse the
        // whole list.
        QVERIFY(!RepositoryFolder::listFromTreeResponse(converted(
            R"({"workspaces":[{"id":"w","name":"N","path":"/","document_count":1,"sync_enabled":true,"documents":[{"remote_id":"x"}]}]})")));
        QVERIFY(!RepositoryFolder::listFromTreeResponse(converted(R"({"folders":[]})")));
        // An empty list of workspaces is a valid answer, unlike the reply above that lacks the
        // member.
        auto empty = RepositoryFolder::listFromTreeResponse(converted(R"({"workspaces":[]})"));
        QVERIFY(empty && empty->isEmpty());
    }

    void pathSegments_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // "-" for refused
        // Letters, digits and the four marks - _ . ~ are unreserved in URLs and need no escape.
        QTest::newRow("plain") << u"abc-123_x.y~z"_s << u"abc-123_x.y~z"_s;
        QTest::newRow("slash") << u"a/b"_s << u"a%2Fb"_s;
        QTest::newRow("query and fragment") << u"a?b#c"_s << u"a%3Fb%23c"_s;
        // The dots may stay because the encoded slash keeps the whole id one segment: "..%2Fetc"
        // is not a step to the parent.
        QTest::newRow("dot dot inside") << u"../etc"_s << u"..%2Fetc"_s;
        // The percent sign is encoded as well, otherwise an id that holds one could be read as an
        // escape.
        QTest::newRow("blank and percent") << u"a b%"_s << u"a%20b%25"_s;
        // The escapes are the UTF-8 bytes of the letter, C3 and A9.
        QTest::newRow("non-ascii") << u"é"_s << u"%C3%A9"_s;
        QTest::newRow("empty") << QString() << u"-"_s;
        // Dots need no encoding, so an id of "." or ".." would remain a relative step in the path.
        // It can just be refused.
        QTest::newRow("dot") << u"."_s << u"-"_s;
        QTest::newRow("dot dot") << u".."_s << u"-"_s;
    }
    void pathSegments()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const auto segment = PlatformPath::segment(id);
        if (expected == u"-"_s)
            QVERIFY(!segment);
        else
            QCOMPARE(segment, std::optional<QString>(expected));
    }

    void loopbackSiteRoots_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "-" for refused
        QTest::newRow("ipv4") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080"_s;
        // The slash at the end is dropped, so that a path starting with a slash can be appended
        // without doubling it.
        QTest::newRow("trailing slash") << u"http://127.0.0.1:8080/"_s << u"http://127.0.0.1:8080"_s;
        QTest::newRow("localhost https") << u"https://localhost:9"_s << u"https://localhost:9"_s;
        QTest::newRow("ipv6") << u"http://[::1]:7"_s << u"http://[::1]:7"_s;
        QTest::newRow("other loopback") << u"http://127.0.0.2"_s << u"http://127.0.0.2"_s;
        QTest::newRow("real host") << u"https://tessaramind.com"_s << u"-"_s;
        // The host begins like a loopback address but is an ordinary name, so comparing the
        // beginning of the text would not be enough.
        QTest::newRow("lookalike") << u"http://127.0.0.1.example.com"_s << u"-"_s;
        // User info is refused even though the host itself is loopback.
        QTest::newRow("user info") << u"http://me@127.0.0.1"_s << u"-"_s;
        QTest::newRow("other scheme") << u"ftp://127.0.0.1"_s << u"-"_s;
        QTest::newRow("private network") << u"http://192.168.1.2"_s << u"-"_s;
        QTest::newRow("garbage") << u"not a url"_s << u"-"_s;
    }
    void loopbackSiteRoots()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto root = TessaramindService::loopbackSiteRoot(text);
        if (expected == u"-"_s)
            QVERIFY(!root);
        else
            QCOMPARE(root, std::optional<QString>(expected));
    }

    void clientSiteRootIsFixedUnlessLoopback()
    {
        TessaramindService::Options options;
        options.accountKey = [] { return std::optional<QString>(); };
        // This root is not a loopback address, so the service has to ignore it and use its fixed
        // one.
        options.siteRoot = QUrl(u"https://evil.example"_s);
        PlatformConnection connection;
        // The service gets a pointer, so the connection is declared first and is destroyed after
        // the service.
        options.connection = &connection;
        TessaramindService service(options);
        QCOMPARE(service.baseURL(), u"https://tessaramind.com"_s);
        QCOMPARE(service.scrivletBaseURL(), u"https://tessaramind.com/scrivlet/v1"_s);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformRecords)
} // namespace tst_platformrecords
#include "tst_platformrecords.moc"
