/*
 * Drives the suggestion panel with simulated key presses and clicks in a shown window, while a
 * local HTTP server gives canned replies. Each window test builds a fixture that publishes its
 * provider as the shared autocomplete source, opens a document in a text pane and leaves the caret
 * at the end. The debounce runs on a manual clock, so a test types, advances that clock, then
 * waits in real time for the network reply. Row labels, categories and line breaking are checked
 * through static helpers, without a window or server. Settings and the shared source are global,
 * so fixtures must follow one another, not overlap.
 */
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "cloud/autocompletepanel.h"
#include "cloud/autocompleteprovider.h"
#include "cloud/autocompletesuggestionview.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "platformtestkit.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_autocompletepanel {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kAutocomplete = "/scrivlet/v1/autocomplete";

// Numbers the suggestions from 1, so the row at index 1 carries "s2" and " more 2". The text
// starts with a space on purpose: the insertion tests expect it to be gone from the document.
QByteArray replyOf(int count)
{
    QList<QByteArray> list;
    for (int i = 1; i <= count; ++i)
        list << u"{\"id\":\"s%1\",\"text\":\" more %1\",\"confidence\":0.876,\"category\":\"heading\"}"_s.arg(i)
                    .toUtf8();
    return R"({"suggestions":[)" + list.join(',') + R"(],"quota":{"used":1,"limit":100,"remaining":99}})";
}

} // namespace

// The suggestion panel in an editor window, against a local platform server: typing
// asks after the debounce, the arrow keys move the selection around, Tab and a click
// insert the chosen suggestion as one undo step, and Escape hides the panel for good.
class TestAutocompletePanel : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        ManualScheduler debounce;
        // Declared after the scheduler whose address it takes, so it is built after it and
        // destroyed before it. The service comes from the base class and therefore already exists
        // here.
        AutocompleteProvider provider{*service, &debounce};
        std::shared_ptr<MarkdownDocument> document;
        QWidget window;
        TextEditView* pane = nullptr;

        // Settings, serving probe, user and account reply are set before the provider is published
        // and the editor is created, so the first keystroke finds autocompletion able to run. The
        // 1.0 second debounce is what the tests' advance(1000) relies on.
        explicit Fixture(const QString& content)
            : document(std::make_shared<MarkdownDocument>(u"Note"_s, content, Timestamp::fromSecondsSinceReference(1)))
        {
            AppSettings::shared().setEnableAutocomplete(true);
            AppSettings::shared().setAutocompleteDebounceSeconds(1.0);
            AppSettings::setPlatformServingProbe([] { return true; });
            connection.setUser(TessaramindUser{});
            server.setReply("GET", "/scrivlet/v1/account", LocalHttpServer::Reply::json(200, R"({"tier":"pro"})"));
            AutocompleteSource::setShared(&provider);
            window.resize(700, 480);
            auto* layout = new QVBoxLayout(&window);
            pane = new TextEditView(document, &AppSettings::shared(), &window);
            layout->addWidget(pane);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            view()->setFocus();
            // An empty selection at the end of the content is a caret there, so typing "!" after
            // "Hello" gives "Hello!".
            view()->setSelectedRange(TextRange{content.size(), 0});
        }
        ~Fixture() override
        {
            // The destructor body runs before the members are destroyed, so the global pointer is
            // cleared while the provider still exists and nothing can reach it afterwards.
            AutocompleteSource::setShared(nullptr);
            AppSettings::setPlatformServingProbe({});
        }
        EditorTextView* view() const { return pane->textView(); }
        int sent() const { return int(server.requests("POST", kAutocomplete).size()); }
        AutocompletePanel* panel() const
        {
            QWidget* frame = view()->autocompleteWindow();
            return frame ? frame->findChild<AutocompletePanel*>() : nullptr;
        }
        bool panelShown() const
        {
            QWidget* frame = view()->autocompleteWindow();
            // A frame may exist while hidden or fully transparent, so its presence is not enough;
            // the provider must also want suggestions shown. With no frame the result is false.
            return frame && frame->isVisible() && frame->windowOpacity() > 0 && provider.showSuggestions();
        }
        // Types, lets the debounce run out and waits for the reply.
        void typeAndAnswer(const QString& keys)
        {
            // The count is taken before typing, which lets the helper show two things: the
            // keystroke alone sends nothing, and running out the debounce sends exactly one
            // request.
            const int before = sent();
            QTest::keyClicks(view(), keys);
            QVERIFY(provider.isWaitingForResponse());
            QCOMPARE(sent(), before);
            debounce.advance(1000);
            QVERIFY(waitUntil([&] { return sent() == before + 1 && !provider.isLoading(); }));
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void typingShowsAtMostThree()
    {
        Fixture f(u"Hello"_s);
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(5)));
        f.typeAndAnswer(u"!"_s);
        QTRY_VERIFY(f.panelShown());
        QVERIFY(f.panel());
        QCOMPARE(f.panel()->width(), AutocompletePanel::panelWidth);
        // The server offers five suggestions, but the panel builds three rows with the first one
        // selected.
        QCOMPARE(f.panel()->rows().size(), 3);
        QVERIFY(f.panel()->rows().first()->isSelected());
        QVERIFY(!f.panel()->thinkingRow());
        QVERIFY(f.panel()->findChild<QWidget*>(u"autocompleteFooter"_s));
    }

    void arrowsWrapAndTabInsertsOneUndoStep()
    {
        Fixture f(u"Hello"_s);
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(3)));
        f.typeAndAnswer(u"!"_s);
        QTRY_VERIFY(f.panelShown());
        // Up from index 0 wraps to 2. The two Down presses then go 2 to 0 to 1, which makes "more
        // 2" the suggestion that Tab inserts.
        QTest::keyClick(f.view(), Qt::Key_Up);
        QCOMPARE(f.provider.selectedIndex(), 2);
        QVERIFY(f.panel()->rows().at(2)->isSelected());
        QVERIFY(!f.panel()->rows().at(0)->isSelected());
        QTest::keyClick(f.view(), Qt::Key_Down);
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.provider.selectedIndex(), 1);
        // The arrows moved the selection, not the caret.
        QCOMPARE(f.view()->selectedRange().location, qsizetype(6));

        QTest::keyClick(f.view(), Qt::Key_Tab);
        QCOMPARE(f.document->content(), u"Hello!more 2"_s);
        QVERIFY(!f.provider.showSuggestions());
        QTRY_VERIFY(!f.panelShown());
        // Inserting asks for nothing new.
        QVERIFY(!f.provider.isWaitingForResponse());
        // One undo takes out the whole insertion but leaves the typed "!", so the two are separate
        // steps.
        f.view()->undo();
        QCOMPARE(f.document->content(), u"Hello!"_s);
    }

    void clickingARowInsertsIt()
    {
        Fixture f(u"Hello"_s);
        f.server.setReply("POST", kAutocomplete, LocalHttpServer::Reply::json(200, replyOf(2)));
        f.typeAndAnswer(u"!"_s);
        QTRY_VERIFY(f.panelShown());
        f.panel()->rows().at(1)->click();
        QCOMPARE(f.document->content(), u"Hello!more 2"_s);
        QVERIFY(!f.provider.showSuggestions());
    }

    // Escape, or switching autocomplete off, while the request is under way: the late
    // reply never opens the panel and changes nothing.
    void lateReplyStaysAway_data()
    {
        QTest::addColumn<bool>("switchOff");
        QTest::newRow("Escape") << false;
        QTest::newRow("autocomplete switched off") << true;
    }

    void lateReplyStaysAway()
    {
        QFETCH(bool, switchOff);
        Fixture f(u"Hello"_s);
        auto slow = LocalHttpServer::Reply::json(200, replyOf(2));
        // The delay leaves time to press Escape or change the setting after the request has
        // reached the server but before its answer returns.
        slow.delayMs = 300;
        f.server.setReply("POST", kAutocomplete, slow);
        QTest::keyClicks(f.view(), u"!"_s);
        f.debounce.advance(1000);
        QVERIFY(waitUntil([&f] { return f.sent() == 1; }));
        if (switchOff)
            AppSettings::shared().setEnableAutocomplete(false);
        else
            QTest::keyClick(f.view(), Qt::Key_Escape);
        // Waits twice the reply delay in real time, so the checks below run after the late answer
        // had its chance to arrive.
        QTest::qWait(600);
        QVERIFY(!f.provider.isLoading());
        QVERIFY(!f.provider.showSuggestions());
        QVERIFY(!f.panelShown());
        QCOMPARE(f.document->content(), u"Hello!"_s);
        // The setting is shared by the whole process, so it is switched back on for whatever runs
        // next.
        AppSettings::shared().setEnableAutocomplete(true);
    }

    void thinkingWhileLoading()
    {
        Fixture f(u"Hello"_s);
        auto slow = LocalHttpServer::Reply::json(200, replyOf(2));
        slow.delayMs = 300;
        f.server.setReply("POST", kAutocomplete, slow);
        QTest::keyClicks(f.view(), u"!"_s);
        f.debounce.advance(1000);
        QVERIFY(f.provider.isLoading());
        // A second panel is built directly on the provider while it is loading, independent of the
        // editor's own. Being declared after the fixture, it is destroyed before the provider it
        // refers to.
        AutocompletePanel panel(f.provider, {}, {Qt::white, Qt::black, Qt::blue, true});
        QVERIFY(panel.thinkingRow());
        QVERIFY(panel.rows().isEmpty());
        const auto labels = panel.thinkingRow()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), L10n::f(u"autocomplete.panel.thinking"_s));
        // The same panel object must follow the provider: once loading ends, its thinking row is
        // gone and two suggestion rows stand in its place.
        QVERIFY(waitUntil([&f] { return !f.provider.isLoading(); }));
        QVERIFY(!panel.thinkingRow());
        QCOMPARE(panel.rows().size(), 2);
    }

    void rowLabels_data()
    {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("percent");
        // Percentages are cut, not rounded: 0.876 gives 87.6 and shows 87%, and 0.0099 gives 0.99
        // and shows 0%. Values that are not finite give an empty label.
        QTest::newRow("truncated") << 0.876 << u"87%"_s;
        QTest::newRow("whole") << 1.0 << u"100%"_s;
        QTest::newRow("zero") << 0.0 << u"0%"_s;
        QTest::newRow("just under") << 0.0099 << u"0%"_s;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QString();
    }
    void rowLabels()
    {
        QFETCH(double, confidence);
        QFETCH(QString, percent);
        QCOMPARE(AutocompleteSuggestionView::confidenceText(confidence), percent);
    }

    void categoryLabels_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("english");
        QTest::newRow("heading") << u"heading"_s << u"Heading"_s;
        QTest::newRow("code") << u"code"_s << u"Code"_s;
        QTest::newRow("list") << u"list"_s << u"List"_s;
        QTest::newRow("table") << u"table"_s << u"Table"_s;
        QTest::newRow("other") << u"prose"_s << u"Text"_s;
        // Matching is case sensitive, so "Heading" falls through to the same label as an unknown
        // category.
        QTest::newRow("upper case") << u"Heading"_s << u"Text"_s;
    }
    void categoryLabels()
    {
        QFETCH(QString, category);
        QFETCH(QString, english);
        const QString key = AutocompleteSuggestionView::categoryLabelKey(category);
        // The English table is passed explicitly to compare the wording. The other five languages
        // only have to contain the key, since their translations are not compared here.
        QCOMPARE(L10n::resolve(key, nullptr, L10n::table(u"en"_s)), english);
        for (const QString& code : {u"de"_s, u"fr"_s, u"es"_s, u"ru"_s, u"it"_s})
            QVERIFY2(L10n::table(code)->contains(key), qPrintable(code + u": "_s + key));
    }

    void longTextKeepsTwoLines()
    {
        QFont font;
        // The repeated words are far too wide for two lines of 300 pixels, so the second line must
        // end in an ellipsis (U+2026). Text that fits keeps its own line breaks and gets no
        // ellipsis.
        const QStringList lines =
            AutocompleteSuggestionView::displayLines(u"word "_s.repeated(200) + u"\nlast"_s, font, 300);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
        QCOMPARE(AutocompleteSuggestionView::displayLines(u"a\nb"_s, font, 300), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(AutocompleteSuggestionView::displayLines(u"short"_s, font, 300), QStringList{u"short"_s});
    }
};

QUILLMERE_TEST_MAIN(TestAutocompletePanel)
} // namespace tst_autocompletepanel
#include "tst_autocompletepanel.moc"
