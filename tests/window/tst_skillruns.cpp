/*
 * Checks where the output of a skill run ends up and how front matter properties are removed or
 * updated, along with the change flags that go with them. The text rules are tested directly on
 * SkillRunText, while the window tests send a run through ContentView to a fake client that stands
 * in for the platform. That client leaves the promise open until the test calls answer(), so tabs
 * can be switched or closed in between. It must be set on the inspector column before runSkill,
 * and results are awaited with QTRY_COMPARE because they may arrive through the event loop.
 */
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include "documents/markdowndocument.h"
#include "panels/skillrunclient.h"
#include "panels/skillruntext.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/autocompletefallbacktoast.h"
#include "window/inspectorcolumn.h"
#include "window/inspectorwiring.h"
#include "windowfixture.h"

namespace tst_skillruns {

namespace {

// Answers skill runs when the test says so, and keeps what each run sent.
class FakeSkillRunClient : public SkillRunClient {
public:
    struct Run {
        QString slug;
        QMap<QString, QString> context;
        // Shared because QPromise can be moved but not copied, while Run is copied into the list
        // and the same promise is finished later.
        std::shared_ptr<QPromise<PlatformResult<QString>>> promise;
    };
    QList<Run> runs;

    // Returns a future that is running but has no result, so the caller stays in its waiting state
    // until answer() is called for this run.
    QFuture<PlatformResult<QString>> runSkill(const QString& slug, const QMap<QString, QString>& context) override
    {
        auto promise = std::make_shared<QPromise<PlatformResult<QString>>>();
        promise->start();
        runs << Run{slug, context, promise};
        return promise->future();
    }

    // The run is an index into runs, in the order of the runSkill calls, and must already exist.
    // Answer a run once: a finished promise takes no further result.
    void answer(int run, const PlatformResult<QString>& result)
    {
        runs[run].promise->addResult(result);
        // The result alone does not end the run; whoever waits for the future to finish is told
        // here.
        runs[run].promise->finish();
    }
};

// A missing or hidden toast gives an empty string, so comparing with a message checks the
// visibility and the wording together.
QString toastText(ContentView* content)
{
    auto* toast = content->autocompleteToast();
    return toast && toast->isVisible() ? toast->text() : QString();
}

} // namespace

class TestSkillRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // The settings object is shared by the tests, so the split is switched off before each of
    // them.
    void init() { AppSettings::shared().setSplitViewActive(false); }
    void outputPlacement_data();
    void outputPlacement();
    void insertionMarksTheDocument();
    void contextOfAnUnboundDocument();
    void outputLandsInTheOriginatingDocumentAfterATabSwitch();
    void outputForAClosedDocumentIsNotInserted();
    void failedRunShowsTheToast();
    void removingProperties_data();
    void removingProperties();
    void updatingAPropertyMarksTheDocument();
};

void TestSkillRuns::outputPlacement_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString block = u"<!-- quillmere::meta\ntemplate: x\n-->"_qs;
    // The two breaks after Intro become three before Summary, and two more separate it from the
    // block, which stays last.
    QTest::newRow("before the meta block's line break")
        << u"Intro\n\n"_qs + block << u"Intro\n\n\nSummary\n\n"_qs + block;
    QTest::newRow("legacy marker") << u"Intro\n\n<!-- scrivlet::meta\nk: v\n-->"_qs
                                   << u"Intro\n\n\nSummary\n\n<!-- scrivlet::meta\nk: v\n-->"_qs;
    QTest::newRow("no block: appended") << u"Intro"_qs << u"Intro\n\nSummary"_qs;
    // Empty text gets the same two leading breaks as any text without a block; there is no special
    // case for it.
    QTest::newRow("empty document") << QString() << u"\n\nSummary"_qs;
    // The first block is followed by more text, so it stays where it is and the output goes
    // between B and the last block.
    QTest::newRow("the trailing block of two") << u"A\n<!-- quillmere::meta\na: 1\n-->\nB\n"_qs + block
                                               << u"A\n<!-- quillmere::meta\na: 1\n-->\nB\n\nSummary\n\n"_qs + block;
    // The breaks put around the output follow the document's own CR LF style, and the break after
    // the block is kept.
    QTest::newRow("CR LF lines")
        << u"Intro\r\n\r\n<!-- quillmere::meta\r\ntemplate: x\r\n-->\r\n"_qs
        << u"Intro\r\n\r\n\r\nSummary\r\n\r\n<!-- quillmere::meta\r\ntemplate: x\r\n-->\r\n"_qs;
    // Without the closing marker there is no block to stay in front of, so the output is appended
    // after the last line.
    QTest::newRow("an opening without its end is text")
        << u"Intro\n<!-- quillmere::meta\nk: v"_qs << u"Intro\n<!-- quillmere::meta\nk: v\n\nSummary"_qs;
}

void TestSkillRuns::outputPlacement()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(SkillRunText::withSkillOutput(content, u"Summary"_qs), expected);
}

void TestSkillRuns::insertionMarksTheDocument()
{
    MarkdownDocument document(u"Doc"_qs, u"Intro"_qs, Timestamp::now());
    SkillRunText::insertSkillOutput(u"  Output as it came  "_qs, document);
    // The two spaces on either side of the output survive: it is inserted untrimmed, after the
    // usual two breaks.
    QCOMPARE(document.content(), u"Intro\n\n  Output as it came  "_qs);
    QVERIFY(document.isModified());
}

void TestSkillRuns::contextOfAnUnboundDocument()
{
    MarkdownDocument document(u"Doc"_qs, u"Just text\n"_qs, Timestamp::now());
    const SkillRunText::Context context = SkillRunText::buildSkillContext(document);
    // The fallback tells an empty value from a missing key: the key must be there even when the
    // document has no template.
    QCOMPARE(context.value(u"template_id"_qs, u"<absent>"_qs), QString());
    QCOMPARE(context.value(u"body"_qs), u"Just text\n"_qs);
    QCOMPARE(context.size(), 2);
}

void TestSkillRuns::outputLandsInTheOriginatingDocumentAfterATabSwitch()
{
    Window w;
    FakeSkillRunClient client;
    w.content()->inspectorColumn()->setSkillRunClient(&client);
    w.model()->updateContent(u"First"_qs);
    // Holding the document itself lets the test read it after its tab has gone to the background.
    const std::shared_ptr<MarkdownDocument> first = w.model()->document();
    w.content()->runSkill(u"research-abstract"_qs);
    QCOMPARE(client.runs.size(), 1);
    QCOMPARE(client.runs[0].slug, u"research-abstract"_qs);
    QCOMPARE(client.runs[0].context.value(u"body"_qs), u"First"_qs);

    // Another tab is active when the platform answers.
    w.model()->createNewDocument();
    w.model()->updateContent(u"Second"_qs);
    const std::shared_ptr<MarkdownDocument> second = w.model()->document();
    client.answer(0, u"Output"_qs);
    QTRY_COMPARE(first->content(), u"First\n\nOutput"_qs);
    QVERIFY(first->isModified());
    QCOMPARE(second->content(), u"Second"_qs);
    // Inserting into the background document must not bring its tab to the front.
    QCOMPARE(w.model()->document(), second);
    // Two documents hold changed text at this point, so two answers are queued; the tests with a
    // single changed document queue one.
    w.asker.answers = {Asker::thirdButton, Asker::thirdButton};
}

void TestSkillRuns::outputForAClosedDocumentIsNotInserted()
{
    Window w;
    FakeSkillRunClient client;
    w.content()->inspectorColumn()->setSkillRunClient(&client);
    // A second tab, so that closing it leaves another document that could wrongly receive the
    // output.
    w.model()->createNewDocument();
    w.model()->updateContent(u"Gone soon"_qs);
    // This reference keeps the closed document alive, so its text can still be checked after the
    // tab is gone.
    const std::shared_ptr<MarkdownDocument> closing = w.model()->document();
    w.content()->runSkill(u"podcast-shownotes"_qs);
    w.model()->closeTab(*w.model()->activeTab(), false);
    const std::shared_ptr<MarkdownDocument> remaining = w.model()->document();
    const QString remainingText = remaining->content();
    client.answer(0, u"Output"_qs);
    // Waiting for the toast comes first: it shows that the answer was handled, without which the
    // unchanged texts below would prove nothing.
    QTRY_COMPARE(toastText(w.content()), L10n::f(u"window.skill_output_document_closed"_qs));
    QCOMPARE(closing->content(), u"Gone soon"_qs);
    QCOMPARE(remaining->content(), remainingText);
}

void TestSkillRuns::failedRunShowsTheToast()
{
    Window w;
    FakeSkillRunClient client;
    w.content()->inspectorColumn()->setSkillRunClient(&client);
    w.model()->updateContent(u"Text"_qs);
    w.content()->runSkill(u"landing-cta-variants"_qs);
    // The failure travels as an ordinary result holding an error; the promise finishes normally
    // and is not cancelled.
    client.answer(0, std::unexpected(PlatformFailure(TessaramindError::unknown(u"offline"_qs))));
    QTRY_COMPARE(toastText(w.content()), L10n::f(InspectorColumn::skillUnavailableKey));
    QCOMPARE(w.model()->document()->content(), u"Text"_qs);
    w.asker.answers = {Asker::thirdButton};
}

void TestSkillRuns::removingProperties_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString doc = u"---\ntitle: Plan\ntags:\n  - a\n  - b\nstatus: draft\n---\n\nBody\n"_qs;
    QTest::newRow("absent key changes nothing") << doc << u"owner"_qs << doc;
    // The lines "  - a" and "  - b" belong to tags and go with it; status, the next key, stays.
    QTest::newRow("a list removes its own lines")
        << doc << u"tags"_qs << u"---\ntitle: Plan\nstatus: draft\n---\n\nBody\n"_qs;
    QTest::newRow("one line") << doc << u"status"_qs << u"---\ntitle: Plan\ntags:\n  - a\n  - b\n---\n\nBody\n"_qs;
    QTest::newRow("no front matter") << u"Body\n"_qs << u"title"_qs << u"Body\n"_qs;
}

void TestSkillRuns::removingProperties()
{
    QFETCH(QString, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    Window w;
    w.model()->updateContent(content);
    // Setting up the text may itself set the flags, so both are cleared here and a flag found
    // later comes from removeProperty.
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    InspectorWiring::removeProperty(*w.model(), key);
    QCOMPARE(w.model()->document()->content(), expected);
    // The rows for owner and for text without front matter expect the same text back, so both
    // flags must stay clear; tags and status expect them set.
    const bool changed = expected != content;
    QCOMPARE(w.model()->document()->isModified(), changed);
    QCOMPARE(w.model()->isDirty(), changed);
    w.asker.answers = {Asker::thirdButton};
}

void TestSkillRuns::updatingAPropertyMarksTheDocument()
{
    Window w;
    w.model()->updateContent(u"---\ntitle: Plan\n---\nBody\n"_qs);
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    InspectorWiring::updateProperty(*w.model(), DocumentProperty(u"status"_qs, u"done"_qs, DocumentPropertyType::text));
    QVERIFY(w.model()->document()->content().contains(u"status: done"_qs));
    QVERIFY(w.model()->document()->isModified());
    QVERIFY(w.model()->isDirty());
    // The model's own property list must have been read again too: title from the start and the
    // added status make two.
    QVERIFY(w.model()->documentProperties().size() >= 2);
    w.asker.answers = {Asker::thirdButton};
}

QUILLMERE_TEST_MAIN(TestSkillRuns)
} // namespace tst_skillruns
#include "tst_skillruns.moc"
