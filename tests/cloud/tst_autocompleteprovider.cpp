/*
 * Exercises the suggestion provider without any editor: tests hand it the text before and after
 * the caret and read back its state. A request normally passes through a debounce on a manual
 * clock, an HTTP call to a local server, cleaning of the returned texts, and a cache keyed by the
 * text near the caret. The fixture helpers follow that path, typing first and then firing the
 * timer and waiting for the answer. Counting requests at the server tells a cache hit from a new
 * call. The clamping, fence-stripping and key functions are static and are mostly tested directly
 * with data rows.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <limits>

#include "cloud/autocompleteprovider.h"
#include "platformtestkit.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_autocompleteprovider {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kAutocomplete = "/scrivlet/v1/autocomplete";

// Goes through QJsonDocument so that line breaks and quotes in the text are escaped; the fence
// tests pass multi-line texts that would otherwise break the JSON.
QByteArray suggestion(const QString& id, const QString& text)
{
    QJsonObject object{{u"id"_s, id}, {u"text"_s, text}, {u"confidence"_s, 0.5}, {u"category"_s, u"text"_s}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray reply(const QList<QByteArray>& suggestions)
{
    return R"({"suggestions":[)" + suggestions.join(',') + R"(],"quota":{"used":1,"limit":100,"remaining":99}})";
}

QByteArray replyOf(int count)
{
    QList<QByteArray> list;
    for (int i = 1; i <= count; ++i)
        list << suggestion(u"s%1"_s.arg(i), u"one %1"_s.arg(i));
    return reply(list);
}

} // namespace

// The suggestion provider against a local platform server: the debounce, the generation
// that drops late replies, the cache, the cleaning of code fences and the selection.
class TestAutocompleteProvider : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        ManualScheduler debounce;
        // Held by pointer so that it can be created at the end of the constructor, once the
        // settings and the user are in place. It is declared after the scheduler it uses and so is
        // destroyed first.
        std::unique_ptr<AutocompleteProvider> provider;

        Fixture()
        {
            AppSettings::shared().setEnableAutocomplete(true);
            AppSettings::shared().setAutocompleteDebounceSeconds(2.0);
            connection.setUser(TessaramindUser{});
            // The quota refresh that follows a reply finds the account still there.
            server.setReply("GET", "/scrivlet/v1/account", LocalHttpServer::Reply::json(200, R"({"tier":"pro"})"));
            provider = std::make_unique<AutocompleteProvider>(*service, &debounce);
        }
        // Autocomplete requests that reached the server.
        int sent() const { return int(server.requests("POST", kAutocomplete).size()); }
        // Accepts more requests than asked for, so a test that needs an exact number compares
        // sent() itself afterwards.
        bool waitForSent(int count)
        {
            return waitUntil([this, count] { return sent() >= count; });
        }
        // The document id and the two last arguments stay fixed, so the contexts in these tests
        // differ only in the text around the caret.
        void type(const QString& before, const QString& after = {})
        {
            provider->requestSuggestions(u"doc"_s, before, after, u"auto"_s, u"neutral"_s);
        }
        // Lets the debounce run out and waits for the reply of the request it sends.
        void fireAndAnswer()
        {
            const int before = sent();
            // 5000 ms is the upper limit of the debounce, so this fires the pending timer whatever
            // delay the settings hold.
            debounce.advance(5000);
            QVERIFY(waitForSent(before + 1));
            QVERIFY(waitUntil([this] { return !provider->isLoading(); }));
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void showsThreeAfterTheDebounce()
    {
        Fixture f;
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(5)));
        f.type(u"Hello"_s, u" after"_s);
        QVERIFY(f.provider->isWaitingForResponse());
        QVERIFY(!f.provider->showSuggestions());
        // The fixture sets 2.0 seconds, so this stops one millisecond short of the timer. The
        // short real wait then gives a request sent too early the chance to reach the server and
        // be counted.
        f.debounce.advance(1999);
        QTest::qWait(20);
        QCOMPARE(f.sent(), 0);
        QVERIFY(!f.provider->isLoading());
        f.fireAndAnswer();
        QCOMPARE(f.provider->suggestionTexts(), (QStringList{u"one 1"_s, u"one 2"_s, u"one 3"_s}));
        QVERIFY(f.provider->showSuggestions());
        QCOMPARE(f.provider->selectedIndex(), 0);
        QVERIFY(!f.provider->isWaitingForResponse());
        // The whole cleaned reply is kept.
        QCOMPARE(f.provider->cachedSuggestions(AutocompleteProvider::cacheKey(u"Hello"_s, u" after"_s))->size(), 5);
    }

    void debounceIsClamped_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("delayMs");
        // The accepted range is 500 to 5000 ms: 0.1 s is raised to 500 and 10 s is lowered to
        // 5000. A value that is not a number ends up at the upper limit.
        QTest::newRow("below") << 0.1 << 500;
        QTest::newRow("default") << 2.0 << 2000;
        QTest::newRow("above") << 10.0 << 5000;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 5000;
    }
    void debounceIsClamped()
    {
        QFETCH(double, seconds);
        QFETCH(int, delayMs);
        QCOMPARE(AutocompleteProvider::debounceMs(seconds), delayMs);
        if (std::isnan(seconds))
            return; // the settings do not store it
        Fixture f;
        AppSettings::shared().setAutocompleteDebounceSeconds(seconds);
        f.type(u"x"_s);
        // Besides the static function, this checks that the clamped delay is what the provider
        // really hands to the scheduler after a keystroke.
        QCOMPARE(f.debounce.delays.last(), delayMs);
    }

    void selectionWraps()
    {
        Fixture f;
        // With no suggestions both moves must leave the index at 0; wrapping over an empty list
        // has nothing to land on.
        f.provider->selectNext();
        f.provider->selectPrevious();
        QCOMPARE(f.provider->selectedIndex(), 0);
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(3)));
        f.type(u"Hello"_s);
        f.fireAndAnswer();
        // With three suggestions the index goes from 0 back to 2, forward to 0, then through 1 to
        // 2 again.
        f.provider->selectPrevious();
        QCOMPARE(f.provider->selectedIndex(), 2);
        QCOMPARE(f.provider->selectedSuggestionText(), std::optional<QString>(u"one 3"_s));
        f.provider->selectNext();
        QCOMPARE(f.provider->selectedIndex(), 0);
        f.provider->selectNext();
        f.provider->selectNext();
        QCOMPARE(f.provider->selectedIndex(), 2);
    }

    // A reply that arrives after its request was cleared, or after autocompletion can no
    // longer run, never brings suggestions back.
    void lateReplyStaysHidden_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("escape") << u"escape"_s;
        QTest::newRow("switched off") << u"switched off"_s;
        QTest::newRow("account gone") << u"account gone"_s;
    }
    void lateReplyStaysHidden()
    {
        QFETCH(QString, what);
        Fixture f;
        auto slow = LocalHttpServer::Reply::json(200, replyOf(2));
        slow.delayMs = 300;
        f.server.setReply("POST", kAutocomplete, slow);
        f.type(u"Hello"_s);
        f.debounce.advance(5000);
        QVERIFY(f.waitForSent(1));
        QVERIFY(f.provider->isLoading());
        // Each case ends the request's right to show anything in a different way: an explicit
        // clear, the setting, or the loss of the signed-in user. All three must leave the provider
        // idle with an empty list.
        if (what == u"escape")
            f.provider->clearSuggestions();
        else if (what == u"switched off")
            AppSettings::shared().setEnableAutocomplete(false);
        else
            f.connection.setUser(std::nullopt);
        // The reply is held for 300 ms, so after this wait it has had time to arrive and be
        // ignored.
        QTest::qWait(600);
        QVERIFY(!f.provider->isLoading());
        QVERIFY(!f.provider->showSuggestions());
        QVERIFY(f.provider->suggestions().isEmpty());
        QVERIFY(!f.provider->isWaitingForResponse());
        AppSettings::shared().setEnableAutocomplete(true);
    }

    void typingAgainDropsTheOlderReply()
    {
        Fixture f;
        auto slow = LocalHttpServer::Reply::json(200, replyOf(2));
        slow.delayMs = 200;
        f.server.setReply("POST", kAutocomplete, slow);
        f.type(u"Hel"_s);
        f.debounce.advance(5000);
        QVERIFY(f.waitForSent(1));
        // Types again while the request for "Hel" is still under way. The manual clock is not
        // advanced after this, so the timer for "Hell" stays pending through the rest of the test.
        f.type(u"Hell"_s);
        QVERIFY(waitUntil([&f] { return !f.provider->isLoading(); }));
        QVERIFY(!f.provider->showSuggestions());
        // The new keystroke's timer still runs, and the old reply is not kept for the new key.
        QVERIFY(f.provider->isWaitingForResponse());
        QCOMPARE(f.debounce.pending(), 1);
        QVERIFY(!f.provider->cachedSuggestions(AutocompleteProvider::cacheKey(u"Hell"_s, {})));
    }

    void cacheAnswersAtOnce()
    {
        Fixture f;
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(2)));
        // The tail fills the 100 characters the key takes from before the caret, and the 50 "z"
        // fill the part after it. The differing words lie outside both, so the two contexts share
        // one key.
        const QString tail = u"y"_s.repeated(100);
        f.type(u"older text "_s + tail, u"z"_s.repeated(50) + u" far after"_s);
        f.fireAndAnswer();
        f.provider->clearSuggestions();
        // The same last 100 and first 50 characters, whatever lies beyond them.
        f.type(u"other older text "_s + tail, u"z"_s.repeated(50) + u" different"_s);
        QVERIFY(f.provider->showSuggestions());
        QCOMPARE(f.provider->suggestions().size(), 2);
        QVERIFY(!f.provider->isWaitingForResponse());
        // A cache hit starts no timer, and the count below stays at the one request that filled
        // the cache.
        QCOMPARE(f.debounce.pending(), 0);
        QTest::qWait(20);
        QCOMPARE(f.sent(), 1);
    }

    void emptyReplyIsCachedAndShowsNothing()
    {
        Fixture f;
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, reply({})));
        f.type(u"Hello"_s);
        f.fireAndAnswer();
        QVERIFY(!f.provider->showSuggestions());
        // An empty answer counts as a hit: the same context schedules nothing and sends no second
        // request, so the cache must tell an empty list from a missing entry.
        f.type(u"Hello"_s);
        QVERIFY(!f.provider->showSuggestions());
        QCOMPARE(f.debounce.pending(), 0);
        QCOMPARE(f.sent(), 1);
    }

    // The platform's "unavailable" answer is no answer to the text: it is not cached,
    // and the same context asks the platform again.
    void fallbackIsNotCached()
    {
        Fixture f;
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(503, R"({"reason":"provider_down"})"));
        f.type(u"Hello"_s);
        f.debounce.advance(5000);
        // The debounce clock is advanced once, yet two requests arrive: the first attempt and its
        // retry, which does not wait for another debounce.
        QVERIFY(f.waitForSent(2)); // one retry
        QVERIFY(waitUntil([&f] { return !f.provider->isLoading(); }));
        QVERIFY(!f.provider->showSuggestions());
        QCOMPARE(f.provider->cacheSize(), 0);

        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(1)));
        f.type(u"Hello"_s);
        // Waiting, instead of answering at once, shows that the failed attempt left nothing in the
        // cache for this context.
        QVERIFY(f.provider->isWaitingForResponse());
        f.fireAndAnswer();
        QCOMPARE(f.provider->suggestionTexts(), QStringList{u"one 1"_s});
    }

    void failureClearsAndCachesNothing()
    {
        Fixture f;
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(500, "{}"));
        f.type(u"Hello"_s);
        f.debounce.advance(5000);
        // A 500 answer is also tried twice before the provider gives up, and then it is neither
        // loading nor waiting.
        QVERIFY(f.waitForSent(2));
        QVERIFY(waitUntil([&f] { return !f.provider->isLoading(); }));
        QVERIFY(!f.provider->showSuggestions());
        QVERIFY(!f.provider->isWaitingForResponse());
        QCOMPARE(f.provider->cacheSize(), 0);
    }

    void cacheKeepsFifty()
    {
        Fixture f;
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(1)));
        // Every round uses a new context, so each one must reach the server. The size grows by one
        // up to 50 at i = 49 and stays there at i = 50, when an older entry has to make room.
        for (int i = 0; i < 51; ++i) {
            f.type(u"key %1"_s.arg(i));
            f.fireAndAnswer();
            QCOMPARE(f.provider->cacheSize(), std::min(i + 1, 50));
        }
        QCOMPARE(f.sent(), 51);
    }

    void nothingToCompleteSendsNothing()
    {
        Fixture f;
        // With no text on either side of the caret there is no context to complete, so even a
        // fully elapsed debounce sends no request.
        f.type(QString(), QString());
        f.debounce.advance(5000);
        QTest::qWait(20);
        QCOMPARE(f.sent(), 0);
        QVERIFY(!f.provider->isWaitingForResponse());
        QVERIFY(!f.provider->isLoading());
    }

    void switchedOffOnlyClears()
    {
        Fixture f;
        // Switched off after the fixture has switched it on, so the keystroke meets a provider
        // that exists but may not run. It must not leave a timer that could fire later.
        AppSettings::shared().setEnableAutocomplete(false);
        f.type(u"Hello"_s);
        QCOMPARE(f.debounce.pending(), 0);
        QVERIFY(!f.provider->isWaitingForResponse());
        AppSettings::shared().setEnableAutocomplete(true);
    }

    void stripsCodeFences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Cleaning trims surrounding whitespace and removes a fence at the start or end, with the
        // language word after an opening fence. Text made of nothing but fence characters becomes
        // empty.
        QTest::newRow("plain") << u"  plain text \n"_s << u"plain text"_s;
        QTest::newRow("fenced with language") << u"```swift\nlet x = 1\n```"_s << u"let x = 1"_s;
        QTest::newRow("only backticks") << u"```"_s << QString();
        QTest::newRow("only fence characters") << u" ``~~`` \n"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // Here the fence is followed by "code here" with no line break, so the words count as
        // content and are kept instead of being dropped like the language in "```swift".
        QTest::newRow("fence and text on one line") << u"```code here"_s << u"code here"_s;
        // The opening and closing fences need not use the same character, and either one is
        // removed without the other being present.
        QTest::newRow("tilde open, backtick close") << u"~~~\nline\n```"_s << u"line"_s;
        QTest::newRow("closing fence only") << u"text\n~~~  "_s << u"text"_s;
        QTest::newRow("inner fence kept") << u"a ``` b"_s << u"a ``` b"_s;
        QTest::newRow("several lines") << u"~~~md\n# A\n- b\n~~~"_s << u"# A\n- b"_s;
    }
    void stripsCodeFences()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AutocompleteProvider::stripCodeFences(text), expected);
    }

    void fenceOnlySuggestionsAreDropped()
    {
        Fixture f;
        // Of the three texts, the bare fence and the blank one are empty after cleaning and are
        // dropped. The middle one becomes "foo()" and keeps its own id, so ids must stay attached
        // to their texts while the list is filtered.
        f.server.setReply("POST", kAutocomplete,
                          LocalHttpServer::Reply::json(
                              200,
                              reply({suggestion(u"a"_s, u"```"_s), suggestion(u"b"_s, u"```js\nfoo()\n```"_s),
                                     suggestion(u"c"_s, u"  \n "_s)})));
        f.type(u"Hello"_s);
        f.fireAndAnswer();
        QCOMPARE(f.provider->suggestionTexts(), QStringList{u"foo()"_s});
        QCOMPARE(f.provider->suggestions().first().id, u"b"_s);
    }

    // The key reads only the end of a long text; it matches the key taken over the
    // whole text, grapheme for grapheme.
    void cacheKeyCountsGraphemes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Three emoji joined by zero-width joiners form one grapheme of eight UTF-16 units.
        // Counting code units would therefore keep far too little of the text, or cut an emoji
        // apart.
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        // A flag is two regional indicators that count as one grapheme of four UTF-16 units.
        const QString flag = u"\U0001F1E9\U0001F1EA"_s;
        QTest::newRow("short") << u"abc"_s << u"def"_s;
        QTest::newRow("long ascii") << u"x"_s.repeated(9000) + u"end"_s << u"start"_s + u"y"_s.repeated(9000);
        QTest::newRow("long emoji") << u"a"_s + family.repeated(3000) << family.repeated(3000) + u"b"_s;
        QTest::newRow("long flag run") << u"a"_s + flag.repeated(2001) << flag.repeated(2001);
        // The extra indicator makes an odd run of 3001. Pairs are formed from the start of the
        // run, so every later pair is shifted by one and the last indicator stands alone. Reading
        // only the end of the text must still find these same boundaries.
        QTest::newRow("odd flag run") << u"a\U0001F1E9"_s + flag.repeated(1500) << QString();
        // Each letter with its combining mark is two code units but one grapheme, so the 100
        // graphemes taken before the caret span 200 units.
        QTest::newRow("combining marks") << u"e\u0301"_s.repeated(1500) << u"o\u0308"_s.repeated(700);
    }
    void cacheKeyCountsGraphemes()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // The reference takes the last 100 graphemes before the caret and the first 50 after it
        // from the full strings, joined by a bar. The key must equal it exactly, or the same
        // context could be stored under one key and looked up under another.
        const QString expected =
            AutocompleteWire::lastGraphemes(before, 100) + u'|' + AutocompleteWire::firstGraphemes(after, 50);
        QCOMPARE(AutocompleteProvider::cacheKey(before, after), expected);
    }
};

QUILLMERE_TEST_MAIN(TestAutocompleteProvider)
} // namespace tst_autocompleteprovider
#include "tst_autocompleteprovider.moc"
