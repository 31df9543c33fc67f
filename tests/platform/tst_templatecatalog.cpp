/*
 * Checks how template catalogue, preview and definition replies are turned into values, and how
 * the catalogue object fetches and caches them. The decoding tests pass raw bytes straight to the
 * decoders and compare the result as one flat text line per item. The fetching tests build a
 * fixture with a local HTTP server, script its replies, await the futures, and then compare both
 * the results and the number of requests that arrived. That request count is what tells a cache
 * hit from a new fetch, so the order of calls within a test matters.
 */
#include <QJsonDocument>
#include <QTest>

#include "foundation/uuidtext.h"
#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/templatecatalog.h"
#include "platform/templatecatalogdecoding.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_templatecatalog {

using namespace Qt::StringLiterals;

namespace {
// Serves both as the route given to the local server and as the expected request target, so a
// comparison with it also proves that no query string was added.
const QByteArray kCatalog = "/scrivlet/v1/templates/catalog";
// The second entry has only a template_id, so this body covers the fallback id, the default title
// and the default description as well as a complete entry.
const QByteArray kTwoEntries = R"({"data":[{"id":"t1","title":"Plan","description":"D"},{"template_id":"t2"}]})";
// Stands in through value_or when a failure carries no platform error. Its text matches no
// expected error, so such a case ends as a failed comparison instead of a read from an empty
// optional.
const TessaramindError kNone = TessaramindError::unknown(u"(not a platform error)"_s);
const QString kCatalogFailure = u"Template catalog response could not be decoded."_s;

// Gives the platform error's text, or the marker DECODING when the failure holds none. Tests that
// expect a readable decoding message therefore also prove that the failure was wrapped in a
// platform error.
QString failureText(const PlatformFailure& failure)
{
    return failure.platformError() ? failure.platformError()->text() : u"DECODING"_s;
}

// An entry as one line: "id|title|summary|unit|category|theme|featured|premium|
// installable|preview", "*" for a generated id, "-" for an absent text.
QString summaryLine(const RemoteTemplateCatalogItem& item)
{
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QStringLiteral("-")); };
    // Random ids cannot be compared literally, so only their form is checked: a parsable UUID,
    // upper case, 36 characters. An id such as "t1" does not parse and is printed as it is.
    const bool generated = UuidText::parse(item.id) && item.id == item.id.toUpper() && item.id.size() == 36;
    // The order of the fields must match the expected strings in the data rows. The flags print as
    // 0 or 1.
    const QStringList fields{generated ? QStringLiteral("*") : item.id,
                             item.title,
                             item.summary,
                             text(item.unit),
                             text(item.category),
                             text(item.recommendedThemeID),
                             QString::number(item.isFeatured),
                             QString::number(item.isPremium),
                             QString::number(item.isInstallable),
                             QString::number(item.previewAvailable)};
    return fields.join(QLatin1Char('|'));
}
} // namespace

// The template catalogue, previews and definitions: the lenient reading of the
// platform's replies and the in-memory caches.
class TestTemplateCatalog : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        // Declared in the derived struct, so it is destroyed before the base and the service it
        // was built on. The base is also fully constructed before the constructor body below uses
        // that service.
        std::unique_ptr<TemplateCatalog> catalog;
        Fixture() { catalog = std::make_unique<TemplateCatalog>(*service); }
    };

private slots:
    // Runs once before the first test, so the isolated environment is in place before a fixture is
    // built.
    void initTestCase() { TestEnvironment::isolate(); }
    // The client's own failure texts are read in English.
    void init() { L10n::setOverrideLanguage(AppLanguage::en); }

    // Every form the platform has been seen to send, and what fails the whole catalogue.
    void catalogDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The language code handed to the decoder, which picks the text from values sent as an
        // object keyed by language.
        QTest::addColumn<QString>("prefix");
        // "id|title|summary|unit|category|theme|featured|premium|installable|preview" per
        // entry, "*" for a generated id, "-" for absent; empty list for a failure.
        QTest::addColumn<QStringList>("expected");

        // The second entry shows the defaults: the id comes from template_id, title and
        // description get fixed English texts, the three flags are 0, and preview is 1 because a
        // missing preview flag counts as available.
        QTest::newRow("enveloped") << kTwoEntries << u"en"_s
                                   << QStringList{u"t1|Plan|D|-|-|-|0|0|0|1"_s,
                                                  u"t2|Untitled Template|No description available.|-|-|-|0|0|0|1"_s};
        // The root may be the array itself, without a data envelope. With no description present,
        // the summary key supplies the text.
        QTest::newRow("bare list") << QByteArray(R"([{"id":"a","summary":"S","featured":true}])") << u"en"_s
                                   << QStringList{u"a|Untitled Template|S|-|-|-|1|0|0|1"_s};
        // Each entry uses one spelling of the theme and preview keys, and both must give the same
        // fields. The explicit false turns off the preview flag, which is otherwise 1.
        QTest::newRow("snake and camel keys")
            << QByteArray(R"([{"id":"a","recommended_theme":"retro","preview_available":false,"installable":true},
                             {"id":"b","recommendedTheme":"dark","previewAvailable":false,"premium":true}])")
            << u"en"_s
            << QStringList{u"a|Untitled Template|No description available.|-|-|retro|0|0|1|0"_s,
                           u"b|Untitled Template|No description available.|-|-|dark|0|1|0|0"_s};
        // A key that is present but empty still counts: the title stays empty instead of becoming
        // the default, and the empty description wins over the summary "S".
        QTest::newRow("description before summary, empty counts")
            << QByteArray(R"([{"id":"a","title":"","description":"","summary":"S"}])") << u"en"_s
            << QStringList{u"a|||-|-|-|0|0|0|1"_s};
        QTest::newRow("localised objects, English")
            << QByteArray(R"([{"id":"a","unit":{"de":"Stück","en":"piece"},"category":{"de":"","en":"Plans"}}])")
            << u"en"_s << QStringList{u"a|Untitled Template|No description available.|piece|Plans|-|0|0|0|1"_s};
        // Same body as the row before, read with "de". The unit gives the German text, but the
        // German category is empty, so the English "Plans" is taken.
        QTest::newRow("localised objects, German")
            << QByteArray(R"([{"id":"a","unit":{"de":"Stück","en":"piece"},"category":{"de":"","en":"Plans"}}])")
            << u"de"_s << QStringList{u"a|Untitled Template|No description available.|Stück|Plans|-|0|0|0|1"_s};
        // With neither the wanted language nor English present, the text that is there is used
        // rather than none.
        QTest::newRow("localised object without de or en")
            << QByteArray(R"([{"id":"a","unit":{"fr":"pièce"}}])") << u"de"_s
            << QStringList{u"a|Untitled Template|No description available.|pièce|-|-|0|0|0|1"_s};
        // A number, an object whose text is a number, an empty object and an array all read as
        // absent here. They do not fail the entry, unlike a wrong type in id or featured.
        QTest::newRow("localised values that yield nothing")
            << QByteArray(R"([{"id":"a","unit":5,"category":{"en":3}},{"id":"b","unit":{},"category":[]}])") << u"en"_s
            << QStringList{u"a|Untitled Template|No description available.|-|-|-|0|0|0|1"_s,
                           u"b|Untitled Template|No description available.|-|-|-|0|0|0|1"_s};
        // A null id is skipped in favour of template_id, and a null flag reads as 0 instead of
        // failing as a string flag does.
        QTest::newRow("nulls are absent")
            << QByteArray(R"({"data":[{"id":null,"template_id":"t","title":null,"featured":null}]})") << u"en"_s
            << QStringList{u"t|Untitled Template|No description available.|-|-|-|0|0|0|1"_s};
        // Only the fallback key is lenient: the number is ignored and an id is generated. The same
        // number under "id" fails the catalogue.
        QTest::newRow("wrong template_id counts as absent")
            << QByteArray(R"([{"template_id":7}])") << u"en"_s
            << QStringList{u"*|Untitled Template|No description available.|-|-|-|0|0|0|1"_s};
        // Success with no entries. An empty expected list means just that; failure is marked by
        // the single entry "!", which the test function checks first.
        QTest::newRow("empty envelope") << QByteArray(R"({"data":[]})") << u"en"_s << QStringList{};

        QTest::newRow("numeric id fails") << QByteArray(R"([{"id":5}])") << u"en"_s << QStringList{u"!"_s};
        // One bad entry rejects the whole reply, even though the entry before it is valid.
        QTest::newRow("enveloped numeric id fails")
            << QByteArray(R"({"data":[{"id":"a"},{"id":5}]})") << u"en"_s << QStringList{u"!"_s};
        QTest::newRow("string flag fails") << QByteArray(R"([{"featured":"yes"}])") << u"en"_s << QStringList{u"!"_s};
        // An object root is accepted only with a data key; another list inside it is not picked
        // up.
        QTest::newRow("object without data") << QByteArray(R"({"items":[]})") << u"en"_s << QStringList{u"!"_s};
        QTest::newRow("not JSON") << QByteArray("<html>") << u"en"_s << QStringList{u"!"_s};
    }
    void catalogDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, prefix);
        QFETCH(QStringList, expected);
        const auto decoded = TemplateCatalogDecoding::decodeCatalog(body, prefix);
        // The marker row ends here, after checking that the failure carries the fixed catalogue
        // text rather than a parser message.
        if (expected == QStringList{u"!"_s}) {
            QVERIFY(!decoded);
            QCOMPARE(failureText(decoded.error()), kCatalogFailure);
            return;
        }
        // The condition inside the message keeps error() from being called on a result that holds
        // a value.
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().message()));
        // Compared before the loop, since QCOMPARE leaves the function on a mismatch and at(i)
        // then stays within range.
        QCOMPARE(decoded->size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(summaryLine(decoded->at(i)), expected.at(i));
    }

    // A generated id is made once, when the reply is read: copies keep it, a new reading
    // makes another.
    void generatedIdsAreMadeOnce()
    {
        // Neither entry has an id or a template_id, so both ids must be generated.
        const QByteArray body = R"([{"title":"A"},{"title":"B"}])";
        const auto first = TemplateCatalogDecoding::decodeCatalog(body, u"en"_s);
        const auto second = TemplateCatalogDecoding::decodeCatalog(body, u"en"_s);
        const RemoteTemplateCatalogItem copy = first->at(0);
        QCOMPARE(copy.id, first->at(0).id);
        // Reads the same item twice. This would fail if the id were made on access instead of
        // being stored during decoding.
        QCOMPARE(first->at(0).id, first->at(0).id);
        // Ids must differ between entries of one reply, and also between two readings of the same
        // bytes.
        QVERIFY(first->at(0).id != first->at(1).id);
        QVERIFY(first->at(0).id != second->at(0).id);
    }

    void previewDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        // "templateID|title|summary|markdown|theme"; "!" for a failure.
        QTest::addColumn<QString>("expected");
        // Nothing is required: the id falls back to the requested "req", and the markdown is built
        // from the default title and a fixed sentence.
        QTest::newRow("empty object")
            << QByteArray("{}")
            << u"req|Untitled Template|No description available.|# Untitled Template\n\nPreview will be available after publication.|-"_s;
        // The id in the reply replaces the requested one, and preview_markdown "P" wins over
        // content "C". The next rows continue the order: content before markdown.
        QTest::newRow("enveloped, preview markdown first")
            << QByteArray(R"({"data":{"template_id":"t9","title":"T","preview_markdown":"P","content":"C"}})")
            << u"t9|T|No description available.|P|-"_s;
        QTest::newRow("content before markdown") << QByteArray(R"({"content":"C","markdown":"M"})")
                                                 << u"req|Untitled Template|No description available.|C|-"_s;
        QTest::newRow("markdown alone") << QByteArray(R"({"markdown":"M","recommended_theme":"retro"})")
                                        << u"req|Untitled Template|No description available.|M|retro"_s;
        // Without a markdown key, the text is put together as a heading from the title, a blank
        // line and the description. The description "D" is preferred to the summary "S", as in the
        // catalogue.
        QTest::newRow("generated from description")
            << QByteArray(R"({"title":"Plan","summary":"S","description":"D"})") << u"req|Plan|D|# Plan\n\nD|-"_s;
        // These four keys read as absent when their type is wrong, so the result equals that of an
        // empty object. The content and id keys are strict, as the failing rows below show.
        QTest::newRow("lenient keys of the wrong type")
            << QByteArray(R"({"preview_markdown":3,"markdown":true,"recommendedTheme":1,"template_id":2})")
            << u"req|Untitled Template|No description available.|# Untitled Template\n\nPreview will be available after publication.|-"_s;
        // The numeric title makes the inner object unreadable, so the outer object is tried
        // instead. It has none of the known keys, which leaves only the defaults.
        QTest::newRow("envelope with a bad payload reads as a bare object")
            << QByteArray(R"({"data":{"title":4}})")
            << u"req|Untitled Template|No description available.|# Untitled Template\n\nPreview will be available after publication.|-"_s;
        QTest::newRow("content of the wrong type fails") << QByteArray(R"({"content":1})") << u"!"_s;
        QTest::newRow("numeric id fails") << QByteArray(R"({"id":1})") << u"!"_s;
        QTest::newRow("an array fails") << QByteArray("[]") << u"!"_s;
    }
    void previewDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // One body goes through both decoders, with "req" as the fallback id. They must agree on
        // success and differ only in their failure text.
        const auto preview = TemplateCatalogDecoding::decodePreview(body, u"req"_s, u"en"_s);
        const auto definition = TemplateCatalogDecoding::decodeDefinition(body, u"req"_s, u"en"_s);
        if (expected == u"!"_s) {
            QCOMPARE(failureText(preview.error()), u"Template preview response could not be decoded."_s);
            QCOMPARE(failureText(definition.error()), u"Template definition response could not be decoded."_s);
            return;
        }
        QVERIFY(preview);
        QCOMPARE(*definition, *preview);
        const QString fields = QStringList{preview->templateID, preview->title, preview->summary,
                                           preview->previewMarkdown, preview->recommendedThemeID.value_or(u"-"_s)}
                                   .join(u'|');
        QCOMPARE(fields, expected);
    }

    void catalogueCache()
    {
        Fixture f;
        f.server.setReply("GET", kCatalog, LocalHttpServer::Reply::json(200, kTwoEntries));
        const auto first = f.await(f.catalog->fetchTemplateCatalog(std::nullopt));
        QCOMPARE(first->size(), 2);
        QCOMPARE(f.catalog->templateCatalog(), *first);
        // The plain fetch must carry no query part, so the full target equals the bare path.
        QCOMPARE(f.server.requests().first().target, kCatalog);

        // A cache hit sends nothing, also for an empty query.
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(std::nullopt)), *first);
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(u""_s)), *first);
        QCOMPARE(f.server.requestCount(), 1);

        // A search is sent trimmed, published, and not cached.
        f.server.setReply("GET", kCatalog, LocalHttpServer::Reply::json(200, R"([{"id":"s1"}])"));
        // The surrounding spaces and the line break are trimmed, leaving "plan b", and the inner
        // space is sent as %20.
        const auto searched = f.await(f.catalog->fetchTemplateCatalog(u"  plan b \n"_s));
        QCOMPARE(searched->size(), 1);
        QCOMPARE(f.server.requests().last().target, kCatalog + "?search=plan%20b");
        // The published list follows the latest answer, even one that is not cached. The plain
        // fetch after it takes the first list from the cache and publishes it again, which is why
        // the count stays at 2.
        QCOMPARE(f.catalog->templateCatalog(), *searched);
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(std::nullopt)), *first);
        QCOMPARE(f.catalog->templateCatalog(), *first);
        QCOMPARE(f.server.requestCount(), 2);

        // Three spaces: no search item, not served from the cache, not cached.
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(u"   "_s)), *searched);
        QCOMPARE(f.server.requests().last().target, kCatalog);
        // The server now answers with the single entry "s1", so getting the two-entry list back
        // proves that the blank query did not overwrite the cache.
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(std::nullopt)), *first);
        QCOMPARE(f.server.requestCount(), 3);

        // forceRefresh asks again and replaces the cache.
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(std::nullopt, true)), *searched);
        // The forced fetch makes the fourth request. The plain fetch after it returns the new list
        // and leaves the count at 4, so the cache now holds the refreshed answer.
        QCOMPARE(f.server.requestCount(), 4);
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(std::nullopt)), *searched);
        QCOMPARE(f.server.requestCount(), 4);
    }

    // An empty list is a valid result but does not count as cached content, so a plain fetch asks
    // the server again. Two fetches therefore make two requests.
    void emptyCatalogueIsNoCacheHit()
    {
        Fixture f;
        f.server.setReply("GET", kCatalog, LocalHttpServer::Reply::json(200, R"({"data":[]})"));
        QVERIFY(f.await(f.catalog->fetchTemplateCatalog(std::nullopt))->isEmpty());
        QVERIFY(f.await(f.catalog->fetchTemplateCatalog(std::nullopt))->isEmpty());
        QCOMPARE(f.server.requestCount(), 2);
    }

    void catalogueFailuresKeepTheCache()
    {
        Fixture f;
        // The five queued replies are used up in order, one for each request: a successful load,
        // then four forced refreshes that fail in different ways. A repeated attempt would take
        // the reply meant for the next check.
        f.server.enqueue("GET", kCatalog, LocalHttpServer::Reply::json(200, kTwoEntries));
        f.server.enqueue("GET", kCatalog, LocalHttpServer::Reply::json(403, R"({"reason":"Upgrade first"})"));
        f.server.enqueue("GET", kCatalog, LocalHttpServer::Reply::json(403, "{}"));
        f.server.enqueue("GET", kCatalog, LocalHttpServer::Reply::json(200, R"([{"id":1}])"));
        f.server.enqueue("GET", kCatalog, LocalHttpServer::Reply::make(404));
        const auto first = *f.await(f.catalog->fetchTemplateCatalog(std::nullopt));

        const auto refused = f.await(f.catalog->fetchTemplateCatalog(std::nullopt, true));
        // The reason in the 403 body becomes the error text. The next refusal has an empty object
        // as its body and maps to the feature error instead.
        QCOMPARE(refused.error().platformError().value_or(kNone), TessaramindError::unknown(u"Upgrade first"_s));
        QCOMPARE(f.await(f.catalog->fetchTemplateCatalog(std::nullopt, true)).error().platformError().value_or(kNone),
                 TessaramindError::featureNotAvailable());
        QCOMPARE(failureText(f.await(f.catalog->fetchTemplateCatalog(std::nullopt, true)).error()), kCatalogFailure);
        QCOMPARE(f.await(f.catalog->fetchTemplateCatalog(std::nullopt, true)).error().platformError().value_or(kNone),
                 TessaramindError::serverError());
        // Neither the published list nor the cache was touched by the four failures. The last
        // plain fetch is answered from the cache, so the total stays at five.
        QCOMPARE(f.catalog->templateCatalog(), first);
        QCOMPARE(*f.await(f.catalog->fetchTemplateCatalog(std::nullopt)), first);
        QCOMPARE(f.server.requestCount(), 5);
    }

    // A 503 is tried again, unlike the 403 and 404 replies above: one first attempt and two
    // repeats give three requests before the error is reported.
    void catalogueRetriesTwice()
    {
        Fixture f;
        f.server.setReply("GET", kCatalog, LocalHttpServer::Reply::make(503));
        QCOMPARE(f.await(f.catalog->fetchTemplateCatalog(std::nullopt)).error().platformError().value_or(kNone),
                 TessaramindError::serverError());
        QCOMPARE(f.server.requestCount(), 3);
    }

    void previewCache()
    {
        Fixture f;
        // The id "a/b c" must arrive with its slash as %2F and its space as %20. A bare slash
        // would split it into two path segments and ask for another resource.
        const QByteArray path = "/scrivlet/v1/templates/a%2Fb%20c/preview";
        f.server.enqueue("GET", path, LocalHttpServer::Reply::json(200, R"({"data":{"title":"One"}})"));
        f.server.enqueue("GET", path, LocalHttpServer::Reply::json(200, R"({"data":{"title":"Two"}})"));
        // The id goes into the path as one segment.
        const auto first = f.await(f.catalog->fetchTemplatePreview(u"a/b c"_s));
        QCOMPARE(first->title, u"One"_s);
        // The reply names no id, so the result keeps the requested one in its plain form, not the
        // escaped form used in the path.
        QCOMPARE(first->templateID, u"a/b c"_s);
        QCOMPARE(f.server.requests().first().path, path);

        QCOMPARE(*f.await(f.catalog->fetchTemplatePreview(u"a/b c"_s)), *first);
        // A reply titled "Two" is already waiting, so an equal result and a count of 1 show that
        // the second call was served from the cache.
        QCOMPARE(f.server.requestCount(), 1);

        // The forced call takes the second reply and stores it, so the plain call after it also
        // gives "Two" without a third request.
        QCOMPARE(f.await(f.catalog->fetchTemplatePreview(u"a/b c"_s, true))->title, u"Two"_s);
        QCOMPARE(f.await(f.catalog->fetchTemplatePreview(u"a/b c"_s))->title, u"Two"_s);
        QCOMPARE(f.server.requestCount(), 2);

        // An id that is no path segment sends nothing.
        QCOMPARE(f.await(f.catalog->fetchTemplatePreview(u".."_s)).error().platformError().value_or(kNone),
                 TemplateCatalog::invalidEndpoint());
        QCOMPARE(f.server.requestCount(), 2);
    }

    void previewAndDefinitionStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TessaramindError>("previewError");
        QTest::addColumn<TessaramindError>("definitionError");
        QTest::newRow("404") << 404 << QByteArray() << TessaramindError::documentNotFound()
                             << TessaramindError::documentNotFound();
        // The two calls differ here for the same reply: the preview passes on the server's
        // message, while the definition reports the general feature error.
        QTest::newRow("403 with a message")
            << 403 << QByteArray(R"({"message":"Premium only"})") << TessaramindError::unknown(u"Premium only"_s)
            << TessaramindError::featureNotAvailable();
        QTest::newRow("500") << 500 << QByteArray() << TessaramindError::serverError()
                             << TessaramindError::serverError();
        // A 204 is a success status, but it brings no template, so both calls must report a server
        // error.
        QTest::newRow("204") << 204 << QByteArray() << TessaramindError::serverError()
                             << TessaramindError::serverError();
    }
    void previewAndDefinitionStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(TessaramindError, previewError);
        QFETCH(TessaramindError, definitionError);
        Fixture f;
        // Both routes get the same status and body, so a difference between the two results comes
        // from the client's mapping and not from the server.
        f.server.setReply("GET", "/scrivlet/v1/templates/t/preview", LocalHttpServer::Reply::json(status, body));
        f.server.setReply("GET", "/scrivlet/v1/templates/t", LocalHttpServer::Reply::json(status, body));
        QCOMPARE(f.await(f.catalog->fetchTemplatePreview(u"t"_s)).error().platformError().value_or(kNone),
                 previewError);
        QCOMPARE(f.await(f.catalog->fetchTemplateDefinition(u"t"_s)).error().platformError().value_or(kNone),
                 definitionError);
        // A failure leaves nothing in the cache.
        f.server.setReply("GET", "/scrivlet/v1/templates/t/preview", LocalHttpServer::Reply::json(200, "{}"));
        // Needs no forced refresh: the earlier failure for the same id must not be remembered, so
        // this plain call reaches the new 200 reply.
        QVERIFY(f.await(f.catalog->fetchTemplatePreview(u"t"_s)));
    }

    // A preview or definition far larger than any template is refused before it is
    // decoded; one within the limit still arrives whole.
    void oversizedTemplateBodiesAreRefused()
    {
        Fixture f;
        // The content alone is one byte over the limit, so the whole body exceeds it whatever the
        // JSON around it adds.
        const QByteArray huge = "{\"data\":{\"title\":\"T\",\"content\":\""
            + QByteArray(TemplateCatalog::maxTemplateBodyBytes + 1, 'a') + "\"}}";
        const QByteArray fits = "{\"data\":{\"title\":\"T\",\"content\":\"" + QByteArray(512 * 1024, 'b') + "\"}}";
        f.server.setReply("GET", "/scrivlet/v1/templates/big", LocalHttpServer::Reply::json(200, huge));
        f.server.setReply("GET", "/scrivlet/v1/templates/big/preview", LocalHttpServer::Reply::json(200, huge));
        f.server.setReply("GET", "/scrivlet/v1/templates/ok", LocalHttpServer::Reply::json(200, fits));

        const auto definition = f.await(f.catalog->fetchTemplateDefinition(u"big"_s));
        QVERIFY(!definition);
        QCOMPARE(definition.error().platformError().value_or(kNone),
                 TessaramindError::unknown(u"Response too large"_s));
        QVERIFY(!f.await(f.catalog->fetchTemplatePreview(u"big"_s)));
        // Refused once, refused for good: the request is not repeated.
        QCOMPARE(f.server.requests("GET", "/scrivlet/v1/templates/big").size(), 1);

        const auto small = f.await(f.catalog->fetchTemplateDefinition(u"ok"_s));
        QVERIFY(small);
        // Comparing the full length, 524288 characters, shows that the accepted text was not cut
        // short. The content key ends up in previewMarkdown for definitions too.
        QCOMPARE(small->previewMarkdown.size(), 512 * 1024);
    }

    // Unlike previews, a definition is requested each time it is fetched: two plain calls for the
    // same id give two requests.
    void definitionIsNeverCached()
    {
        Fixture f;
        f.server.setReply("GET", "/scrivlet/v1/templates/t",
                          LocalHttpServer::Reply::json(200, "{\"data\":{\"title\":\"T\",\"content\":\"# T\"}}"));
        QCOMPARE(f.await(f.catalog->fetchTemplateDefinition(u"t"_s))->previewMarkdown, u"# T"_s);
        QVERIFY(f.await(f.catalog->fetchTemplateDefinition(u"t"_s)));
        QCOMPARE(f.server.requestCount(), 2);
    }

    void withoutAccountKeyNothingIsSent()
    {
        // Set up by hand instead of through the fixture, so that the key callback can return
        // nothing. The service options hold a plain pointer to the connection, which is declared
        // earlier and so outlives the service and the catalogue.
        LocalHttpServer server;
        server.listen();
        PlatformConnection connection;
        TessaramindService::Options options;
        options.connection = &connection;
        options.accountKey = [] { return std::optional<QString>(); };
        options.siteRoot = server.url();
        TessaramindService service(options);
        TemplateCatalog catalog(service);
        auto future = catalog.fetchTemplateCatalog(std::nullopt);
        QVERIFY(waitFor(future));
        // The missing key shows up as an ordinary failed result in the future, and the request
        // count of 0 shows that the refusal came before anything was sent.
        QCOMPARE(future.result().error().platformError().value_or(kNone), TessaramindError::notAuthenticated());
        QCOMPARE(server.requestCount(), 0);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestTemplateCatalog)
} // namespace tst_templatecatalog
#include "tst_templatecatalog.moc"
