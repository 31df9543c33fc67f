/*
 * Feeds small documents to eight template extractors and checks the rows they return: label,
 * detail, line number and status, in order. The helpers pick an extractor by template id and
 * flatten its rows into strings, so that an expected result is a plain string list. One table of
 * documents serves two tests, once as written and once with the line breaks exchanged for other
 * kinds, which must not move a line number. Further tests check the section titles against six
 * language tables, the ids of repeated runs, the regular expressions and the upper limit of line
 * numbers.
 */
#include <QTest>

#include <QSet>
#include <limits>

#include "documents/aiagentbriefingtoolsworkflow.h"
#include "documents/bmcblockstatusworkflow.h"
#include "documents/customeronboardingtodosworkflow.h"
#include "documents/marketingfunnelmetricsworkflow.h"
#include "documents/networkinventoryhostsworkflow.h"
#include "documents/recipeingredientsworkflow.h"
#include "documents/saasconceptcompletenessworkflow.h"
#include "documents/screenplaycharactersworkflow.h"
#include "documents/workflowlines.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_workflowextractors {

// The eight workflow extractors, each given small documents of its template.
class TestWorkflowExtractors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls a slot ending in _data before the slot of the same name, and then runs that
    // slot once for each row of the table.
    void extract_data();
    void extract();
    void otherLineBreaksKeepTheLineNumbers_data();
    void otherLineBreaksKeepTheLineNumbers();
    void sectionTitleIsTranslated_data();
    void sectionTitleIsTranslated();
    void everyRunMakesFreshIds();
    void patternsCompile();
    void lineNumbersSaturate();
};

namespace {

// Gives nullptr for an unknown id, because QHash::value() returns a default value when the key is
// absent. Ids match only as written below; a variant such as "saas-concept-de" finds nothing here.
const TemplateWorkflowExtractor* extractorFor(const QString& templateId)
{
    // Function-local statics are built on the first call and live until the program ends, so the
    // pointers kept in the hash stay valid after the function returns.
    static const ScreenplayCharactersWorkflow screenplay;
    static const RecipeIngredientsWorkflow recipe;
    static const BMCBlockStatusWorkflow canvas;
    static const MarketingFunnelMetricsWorkflow funnel;
    static const SaaSConceptCompletenessWorkflow saas;
    static const CustomerOnboardingTodosWorkflow onboarding;
    static const AIAgentBriefingToolsWorkflow agent;
    static const NetworkInventoryHostsWorkflow network;
    // Stores the addresses of the objects above, so a new extractor needs both a static and an
    // entry here before a data row can name its template.
    static const QHash<QString, const TemplateWorkflowExtractor*> byId = {
        {u"screenplay-starter"_qs, &screenplay},
        {u"recipe-starter"_qs, &recipe},
        {u"business-model-canvas"_qs, &canvas},
        {u"marketing-funnel"_qs, &funnel},
        {u"saas-concept"_qs, &saas},
        {u"customer-onboarding-agenda"_qs, &onboarding},
        {u"ai-agent-briefing"_qs, &agent},
        {u"network-inventory"_qs, &network},
    };
    return byId.value(templateId);
}

QString statusName(WorkflowItemStatus status)
{
    // There is no default case, so a compiler that checks switches over enums can point out an
    // enumerator without a name.
    switch (status) {
    case WorkflowItemStatus::neutral: return u"neutral"_qs;
    case WorkflowItemStatus::success: return u"success"_qs;
    case WorkflowItemStatus::warning: return u"warning"_qs;
    case WorkflowItemStatus::error: return u"error"_qs;
    }
    // Reached only for a value outside the four cases. The compact row then ends in a bare bar,
    // which matches no expected row.
    return {};
}

// Each row as "label|detail|line|status", "~" standing for an absent field.
QStringList compact(const QList<WorkflowItem>& rows)
{
    QStringList out;
    for (const WorkflowItem& row : rows) {
        out << row.label() + u'|' + row.detail().value_or(u"~"_qs) + u'|'
                + (row.lineNumber() ? QString::number(*row.lineNumber()) : u"~"_qs) + u'|' + statusName(row.status());
    }
    return out;
}

QStringList extractCompact(const QString& templateId, const QString& text)
{
    const TemplateWorkflowExtractor* extractor = extractorFor(templateId);
    // QVERIFY cannot be used here: on failure it leaves the function with a bare return, and this
    // function has a result. An unknown id gives one string without bars instead, which equals no
    // compact row, so the caller's comparison fails and shows the cause.
    return extractor ? compact(extractor->extract(text)) : QStringList{u"no extractor"_qs};
}

// The nine canvas rows with the given counts (block name to count), all others empty.
QStringList canvasRows(const QHash<QString, int>& counts)
{
    QStringList rows;
    // Names and order are taken from the extractor's own table, so the expected rows follow that
    // table when it changes.
    for (const BMCBlockStatusWorkflow::Block& block : BMCBlockStatusWorkflow::headingAliases()) {
        // A block that counts doesn't name gets 0. The key has to be the block's name, not one of
        // its headings: a count under "Key Partners" would be ignored, one under "Key
        // Partnerships" is used.
        const int count = counts.value(block.name);
        // No entries is an error, one or two a warning, three or more a success. Customer Segments
        // with 3 gives "Customer Segments|3|~|success", Channels with 1 gives
        // "Channels|1|~|warning", and a block with none gives "leer" and error.
        const QString status = count == 0 ? u"error"_qs : count < 3 ? u"warning"_qs : u"success"_qs;
        rows << block.name + u'|' + (count == 0 ? u"leer"_qs : QString::number(count)) + u"|~|"_qs + status;
    }
    return rows;
}

// The nine concept rows with the given counts (section name to count).
QStringList saasRows(const QHash<QString, int>& counts)
{
    QStringList rows;
    for (const SaaSConceptCompletenessWorkflow::Section& section : SaaSConceptCompletenessWorkflow::sections()) {
        // As in canvasRows(), a section that is not named counts as 0, and the key is the
        // section's name rather than a heading.
        const int count = counts.value(section.name);
        const QString status = count == 0 ? u"error"_qs : count < 3 ? u"warning"_qs : u"success"_qs;
        // An empty section shows the figure 0 here, where the canvas shows a word:
        // "Pricing|0|~|error" against "Channels|leer|~|error".
        rows << section.name + u'|' + QString::number(count) + u"|~|"_qs + status;
    }
    return rows;
}

} // namespace

void TestWorkflowExtractors::initTestCase()
{
    TestEnvironment::isolate();
}

// The templates differ in what an unrecognised "##" heading does, and the rows pin this down. In
// the canvas, funnel and SaaS texts the section above goes on, so "k" under "## Anhang" still
// counts for ICP. In the recipe and agent texts the section ends, so "ignored" under "## Notes"
// gives no row. Headings with one or three number signs neither open nor end a section in these
// texts.
void TestWorkflowExtractors::extract_data()
{
    QTest::addColumn<QString>("templateId");
    // Many lines are near misses that must give no row, or less than they seem to offer. In the
    // network text "version 1.2.3" gives nothing, a line with two addresses gives its first one
    // only, and an empty first table cell gives an empty label instead of falling back to the
    // address. In the onboarding text "- [] task" and "* [ ] star" are passed over.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Recipe
    QTest::newRow("recipe") << u"recipe-starter"_qs
                            << u"# Pfannkuchen\n"
                               "- 1 Prise Zucker\n"
                               "## Zutaten (4 Portionen)\n"
                               "- 200 g Mehl\n"
                               "- 2 Eier\n"
                               "  * 1,5 l Milch\n"
                               "- Salz\n"
                               "+ 3 EL Öl\n"
                               "1. 100 ml Wasser\n"
                               "- 2 cups flour\n"
                               "### Tipp\n"
                               "- 5 Stk Eier\n"
                               "## Zubereitung\n"
                               "- 10 min rühren\n"_qs
                            << QStringList{u"Mehl|200 g|4|neutral"_qs,    u"Eier|2|5|neutral"_qs,
                                           u"Milch|1,5 l|6|neutral"_qs,   u"Salz|~|7|neutral"_qs,
                                           u"cups flour|2|10|neutral"_qs, u"Eier|5 Stk|12|neutral"_qs};
    QTest::newRow("recipe: one number sign, units in any case, huge quantity")
        << u"recipe-starter"_qs
        << u"# Zutaten\n"
           "- 200 g Mehl\n"
           "##  INGREDIENTS  \n"
           "-   3   PCS   eggs  \n"
           "- 2 TL salt\n"
           "- 123456789012345678901234567890 g sugar\n"
           "- 200g butter\n"_qs
        << QStringList{u"eggs|3 PCS|4|neutral"_qs, u"salt|2 TL|5|neutral"_qs,
                       u"sugar|123456789012345678901234567890 g|6|neutral"_qs, u"butter|200 g|7|neutral"_qs};
    // Without text there are no rows at all, unlike the canvas and SaaS extractors, which report
    // every block or section even then.
    QTest::newRow("recipe: empty") << u"recipe-starter"_qs << QString() << QStringList{};

    // Business model canvas
    QTest::newRow("canvas") << u"business-model-canvas"_qs << u"## Kundensegmente\n- a\n- b\n- c\n## Kanäle\n- d\n"_qs
                            << canvasRows({{u"Customer Segments"_qs, 3}, {u"Channels"_qs, 1}});
    // "- stray" stands before any recognised heading and is not counted. "Kostenstruktur" with
    // three number signs, or with one and no space, opens no block, so nothing below it reaches a
    // block of its own. Of the five entries between "## Key Partners" and "## CUSTOMER
    // RELATIONSHIPS" three count, all for Key Partnerships. The last two headings show that case
    // is ignored, also for an umlaut.
    QTest::newRow("canvas: unrecognised headings keep the block above")
        << u"business-model-canvas"_qs
        << u"- stray\n"
           "## Key Partners\n"
           "- x\n"
           "## Notes\n"
           "* y\n"
           "+ z\n"
           "### Kostenstruktur\n"
           "- w\n"
           "#Kostenstruktur\n"
           "1. v\n"
           "## CUSTOMER RELATIONSHIPS\n"
           "- r\n"
           "## UMSATZSTRÖME\n"
           "- s\n"
           "- t\n"_qs
        << canvasRows({{u"Key Partnerships"_qs, 3}, {u"Customer Relationships"_qs, 1}, {u"Revenue Streams"_qs, 2}});
    // A status list has to show what is still to be filled in, so an empty document gives the full
    // set of rows, each "leer" with status error.
    QTest::newRow("canvas: empty") << u"business-model-canvas"_qs << QString() << canvasRows({});

    // Marketing funnel
    QTest::newRow("funnel") << u"marketing-funnel"_qs
                            << u"CTR 5% before any stage\n"
                               "## TOFU\n"
                               "just text\n"
                               "## MOFU\n"
                               "- CTR 2,5 %\n"
                               "Conversion rate 4%\n"
                               "## Notes\n"
                               "- CAC 30 €\n"
                               "## Retention\n"
                               "- churn rate\n"
                               "- Monthly 99999999999999999999999 $\n"_qs
                            << QStringList{
                                   u"MOFU|~|~|neutral"_qs,
                                   u"CTR 2,5 %|CTR|5|neutral"_qs,
                                   u"Conversion rate 4%|4%|6|neutral"_qs,
                                   u"CAC 30 €|CAC|8|neutral"_qs,
                                   u"Retention|~|~|neutral"_qs,
                                   u"churn rate| churn |10|neutral"_qs,
                                   u"Monthly 99999999999999999999999 $|99999999999999999999999 $|11|neutral"_qs};
    QTest::newRow("funnel: stages in table order")
        << u"marketing-funnel"_qs << u"## BOFU\n- ROI 3\n## tofu funnel\nNPS 40\n### BOFU\n+ 12 £\n"_qs
        << QStringList{u"TOFU|~|~|neutral"_qs, u"NPS 40|NPS|4|neutral"_qs, u"+ 12 £|12 £|6|neutral"_qs,
                       u"BOFU|~|~|neutral"_qs, u"ROI 3|ROI|2|neutral"_qs};
    QTest::newRow("funnel: empty") << u"marketing-funnel"_qs << QString() << QStringList{};

    // SaaS concept
    QTest::newRow("saas") << u"saas-concept"_qs
                          << u"- stray\n"
                             "## Problem & Lösung\n"
                             "- a\n"
                             "- b\n"
                             "* c\n"
                             "## Lösung\n"
                             "- s\n"
                             "## Ideal Customer Profile\n"
                             "- i\n"
                             "- j\n"
                             "## Anhang\n"
                             "- k\n"
                             "## Go-To-Market\n"
                             "+ plus\n"
                             "### Pricing\n"
                             "- counts for GTM\n"_qs
                          << saasRows({{u"Problem"_qs, 3}, {u"Solution"_qs, 1}, {u"ICP"_qs, 3}, {u"GTM"_qs, 1}});
    // One number sign is not enough for "Pricing", and "Misc" is not a known section. With no
    // section open, both entries are dropped and each count stays 0.
    QTest::newRow("saas: no recognised heading")
        << u"saas-concept"_qs << u"# Pricing\n- a\n## Misc\n- b\n"_qs << saasRows({});
    QTest::newRow("saas: empty") << u"saas-concept"_qs << QString() << saasRows({});

    // AI agent briefing
    QTest::newRow("agent") << u"ai-agent-briefing"_qs
                           << u"- stray\n"
                              "## MCP Server\n"
                              "- search\n"
                              "* fetch\n"
                              "## Grenzen\n"
                              "* no payments\n"
                              "## Notes\n"
                              "- ignored\n"
                              "## Tools\n"
                              "### Boundaries\n"
                              "- shell\n"
                              "#Boundaries\n"
                              "+ plus\n"
                              "## Boundaries\n"
                              "- no deletes\n"_qs
                           << QStringList{u"search|Tools|3|success"_qs, u"fetch|Tools|4|success"_qs,
                                          u"no payments|Boundaries|6|warning"_qs, u"shell|Tools|11|success"_qs,
                                          u"no deletes|Boundaries|15|warning"_qs};
    // Tool conflicts are the marker extraction's to mark; these rows keep their section's status.
    QTest::newRow("agent: a tool inside a boundary is no conflict here")
        << u"ai-agent-briefing"_qs << u"## Tools\n- SSH\n## Boundaries\n- No SSH access\n"_qs
        << QStringList{u"SSH|Tools|2|success"_qs, u"No SSH access|Boundaries|4|warning"_qs};
    // A form feed cuts a piece but not an editor line: both rows point at line 1.
    QTest::newRow("agent: form feed") << u"ai-agent-briefing"_qs << u"## Tools\f- shell\f- grep\n- curl\n"_qs
                                      << QStringList{u"shell|Tools|1|success"_qs, u"grep|Tools|1|success"_qs,
                                                     u"curl|Tools|2|success"_qs};
    QTest::newRow("agent: empty") << u"ai-agent-briefing"_qs << QString() << QStringList{};

    // Screenplay
    const QString name41 = u'A' + QString(40, u'B');
    QTest::newRow("screenplay") << u"screenplay-starter"_qs
                                << u"ANNA:\n"
                                   "Hallo.\n"
                                   "MAX:\n"
                                   "Hi.\n"
                                   "ANNA:\n"
                                   "Anna:\n"
                                   "ANNA: Hallo\n"
                                   "ANNA :\n"
                                   "A:\n"
                                   "JO-JO:\n"
                                   "ÄRZTIN:   \n"_qs
            + name41 + u"B:\n"_qs + name41 + u":\n"_qs
                                << QStringList{u"ANNA|3×|1|neutral"_qs, u"MAX|1×|3|neutral"_qs,
                                               u"ÄRZTIN|1×|11|neutral"_qs, name41 + u"|1×|13|neutral"_qs};
    QTest::newRow("screenplay: most frequent first")
        << u"screenplay-starter"_qs << u"MAX:\n"_qs.repeated(9) + u"ANNA:\n"_qs.repeated(12)
        << QStringList{u"ANNA|12×|10|neutral"_qs, u"MAX|9×|1|neutral"_qs};
    QTest::newRow("screenplay: empty") << u"screenplay-starter"_qs << QString() << QStringList{};

    // Onboarding agenda
    QTest::newRow("onboarding") << u"customer-onboarding-agenda"_qs
                                << u"- [x] Kick-off\n"
                                   "- [ ] Zugang einrichten\n"
                                   "-[X]Vertrag\n"
                                   "* [ ] star\n"
                                   "- [] task\n"
                                   "  - [ ]   Schulung   \n"
                                   "+ [ ] plus\n"_qs
                                << QStringList{u"Zugang einrichten|~|2|warning"_qs, u"Schulung|~|6|warning"_qs,
                                               u"Kick-off|~|1|success"_qs, u"Vertrag|~|3|success"_qs};
    QTest::newRow("onboarding: empty") << u"customer-onboarding-agenda"_qs << QString() << QStringList{};

    // Network inventory
    QTest::newRow("network") << u"network-inventory"_qs
                             << u"| Host | IP | OS |\n"
                                "|------|----|----|\n"
                                "| web-01 | 10.0.0.5 | Linux |\n"
                                "gateway at 192.168.1.1\n"
                                "two 10.0.0.1 and 10.0.0.2\n"
                                "|  | 10.0.0.9 |\n"
                                "version 1.2.3\n"
                                "big 1234.5.6.7\n"_qs
                             << QStringList{u"web-01|10.0.0.5|3|neutral"_qs, u"192.168.1.1|192.168.1.1|4|neutral"_qs,
                                            u"10.0.0.1|10.0.0.1|5|neutral"_qs, u"|10.0.0.9|6|neutral"_qs,
                                            u"234.5.6.7|234.5.6.7|8|neutral"_qs};
    // Subnet conflicts are the marker extraction's to mark; host rows stay neutral.
    QTest::newRow("network: hosts of one subnet are no conflict here")
        << u"network-inventory"_qs << u"| a | 10.0.1.0/24 |\n| b | 10.0.1.128/25 |\n"_qs
        << QStringList{u"a|10.0.1.0|1|neutral"_qs, u"b|10.0.1.128|2|neutral"_qs};
    QTest::newRow("network: empty") << u"network-inventory"_qs << QString() << QStringList{};
}

void TestWorkflowExtractors::extract()
{
    QFETCH(QString, templateId);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    const TemplateWorkflowExtractor* extractor = extractorFor(templateId);
    // QVERIFY returns from the test when it fails, so the null pointer is not used below.
    QVERIFY(extractor);
    const QList<WorkflowItem> rows = extractor->extract(text);
    QCOMPARE(compact(rows), expected);
    // The compact form leaves out the id and the marker kind, so both are checked on the rows
    // themselves. Ids differ from run to run and can only be tested for being set; the marker kind
    // has to be absent on each row.
    for (const WorkflowItem& row : rows) {
        QVERIFY(!row.id().isNull());
        QVERIFY(!row.markerKind());
    }
}

// CR LF, a lone CR and the Unicode line separator each end one line, as in the editor.
void TestWorkflowExtractors::otherLineBreaksKeepTheLineNumbers_data()
{
    // The same documents and expectations are used again, so a row added to extract_data() is
    // tested with all the line breaks as well.
    extract_data();
}

void TestWorkflowExtractors::otherLineBreaksKeepTheLineNumbers()
{
    QFETCH(QString, templateId);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    for (const QString& lineBreak : {u"\r\n"_qs, u"\r"_qs, QString(QChar(0x2028))}) {
        // A fresh copy for each kind, because replace() changes the string in place and the next
        // round needs the original \n again.
        QString converted = text;
        converted.replace(u'\n', lineBreak);
        QCOMPARE(extractCompact(templateId, converted), expected);
    }
}

void TestWorkflowExtractors::sectionTitleIsTranslated_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QString>("key");
    QTest::newRow("screenplay") << u"screenplay-starter"_qs << u"workflow.screenplay.characters"_qs;
    QTest::newRow("recipe") << u"recipe-starter"_qs << u"workflow.recipe.ingredients"_qs;
    QTest::newRow("canvas") << u"business-model-canvas"_qs << u"workflow.bmc.blocks"_qs;
    QTest::newRow("funnel") << u"marketing-funnel"_qs << u"workflow.funnel.metrics"_qs;
    QTest::newRow("saas") << u"saas-concept"_qs << u"workflow.saas.completeness"_qs;
    QTest::newRow("onboarding") << u"customer-onboarding-agenda"_qs << u"workflow.onboarding.todos"_qs;
    QTest::newRow("agent") << u"ai-agent-briefing"_qs << u"workflow.aiagent.tools"_qs;
    QTest::newRow("network") << u"network-inventory"_qs << u"workflow.network.hosts"_qs;
}

void TestWorkflowExtractors::sectionTitleIsTranslated()
{
    QFETCH(QString, templateId);
    QFETCH(QString, key);

    const TemplateWorkflowExtractor* extractor = extractorFor(templateId);
    QVERIFY(extractor);
    // sectionTitle() gives the key of the translation, not the text shown to the user; the
    // language tables are searched with that key.
    QCOMPARE(extractor->sectionTitle(), key);
    for (const QString& code : {u"de"_qs, u"en"_qs, u"fr"_qs, u"es"_qs, u"ru"_qs, u"it"_qs}) {
        const QHash<QString, QString>* table = L10n::table(code);
        // The table pointer has to be checked first, since the next check reads through it. The
        // message names the language that failed.
        QVERIFY2(table, qPrintable(code));
        // QHash::value() gives an empty string for an absent key, so the first half catches a
        // language without an entry. The second half catches an entry that merely repeats its key.
        QVERIFY2(!table->value(key).isEmpty() && table->value(key) != key, qPrintable(code + u": "_qs + key));
    }
}

void TestWorkflowExtractors::everyRunMakesFreshIds()
{
    const QString text = u"## Kundensegmente\n- a\n- b\n"_qs;
    const BMCBlockStatusWorkflow canvas;
    const QList<WorkflowItem> first = canvas.extract(text);
    const QList<WorkflowItem> second = canvas.extract(text);
    // Apart from their ids, two runs over the same text have to agree in content and order.
    QCOMPARE(compact(second), compact(first));

    QSet<QUuid> ids;
    for (const WorkflowItem& row : first + second)
        ids.insert(row.id());
    // The set drops duplicates, so the sizes are equal only if no id occurs twice, neither within
    // one run nor across the two. Nine rows a run have to give 18 ids.
    QCOMPARE(ids.size(), first.size() + second.size());
}

// A QRegularExpression with a faulty pattern does not throw; it simply never matches, and an
// extractor would look as if the document had nothing to find. Testing the patterns directly names
// the real cause.
void TestWorkflowExtractors::patternsCompile()
{
    QVERIFY(RecipeIngredientsWorkflow::ingredientRegex().isValid());
    QVERIFY(MarketingFunnelMetricsWorkflow::metricRegex().isValid());
    QVERIFY(ScreenplayCharactersWorkflow::characterHeadingRegex().isValid());
    QVERIFY(CustomerOnboardingTodosWorkflow::todoRegex().isValid());
    QVERIFY(NetworkInventoryHostsWorkflow::ipRegex().isValid());
}

// A text of more than two billion lines is out of reach of a test; the numbering
// itself must stop at the largest int rather than wrap.
void TestWorkflowExtractors::lineNumbersSaturate()
{
    // Line numbers are int while positions are qsizetype, which is wider on 64-bit platforms, so a
    // position can exceed what the result can hold.
    constexpr int largest = std::numeric_limits<int>::max();
    // Positions count from 0 and line numbers from 1.
    QCOMPARE(WorkflowLines::lineNumber(0), 1);
    // The cast comes before the subtraction. This position and the next are the last two for which
    // adding 1 still fits into an int.
    QCOMPARE(WorkflowLines::lineNumber(qsizetype(largest) - 2), largest - 1);
    QCOMPARE(WorkflowLines::lineNumber(qsizetype(largest) - 1), largest);
    // The first position past the limit: adding 1 would give one more than the largest int, so the
    // result stays where it was.
    QCOMPARE(WorkflowLines::lineNumber(qsizetype(largest)), largest);
    // Here adding 1 would overflow qsizetype itself, so the limit has to be applied before the
    // addition and not to its result.
    QCOMPARE(WorkflowLines::lineNumber(std::numeric_limits<qsizetype>::max()), largest);
}

QUILLMERE_TEST_GUILESS_MAIN(TestWorkflowExtractors)
} // namespace tst_workflowextractors
#include "tst_workflowextractors.moc"
