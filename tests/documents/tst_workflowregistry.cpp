/*
 * Checks how a template id leads to its workflow extractor, and that the extractors in the
 * registry give repeatable rows. A table pairs ids with the section title of the extractor they
 * should find, including variants with "-de" and ids that should find none. The other tests make
 * sure that a variant reaches the very same object as the plain id, and run each registered
 * extractor twice over one mixed text to compare the rows and their ids.
 */
#include <QSet>
#include <QTest>

#include "documents/saasconceptcompletenessworkflow.h"
#include "documents/templateworkflowregistry.h"
#include "testregistry.h"

namespace tst_workflowregistry {

class TestWorkflowRegistry : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void germanVariantFindsTheSameExtractor();
    void everyRunMakesFreshIds();
};

void TestWorkflowRegistry::lookup_data()
{
    // The section title serves as the mark of an extractor, since the eight plain ids below lead
    // to eight different titles.
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QString>("sectionTitle"); // empty: no extractor

    QTest::newRow("screenplay") << u"screenplay-starter"_qs << u"workflow.screenplay.characters"_qs;
    QTest::newRow("recipe") << u"recipe-starter"_qs << u"workflow.recipe.ingredients"_qs;
    QTest::newRow("business model canvas") << u"business-model-canvas"_qs << u"workflow.bmc.blocks"_qs;
    QTest::newRow("marketing funnel") << u"marketing-funnel"_qs << u"workflow.funnel.metrics"_qs;
    QTest::newRow("saas concept") << u"saas-concept"_qs << u"workflow.saas.completeness"_qs;
    QTest::newRow("customer onboarding") << u"customer-onboarding-agenda"_qs << u"workflow.onboarding.todos"_qs;
    QTest::newRow("ai agent briefing") << u"ai-agent-briefing"_qs << u"workflow.aiagent.tools"_qs;
    QTest::newRow("network inventory") << u"network-inventory"_qs << u"workflow.network.hosts"_qs;
    QTest::newRow("German variant") << u"saas-concept-de"_qs << u"workflow.saas.completeness"_qs;
    // Taking out "-de" leaves "recipe-starter", so the part may also stand between two words and
    // not just at the end.
    QTest::newRow("-de between words") << u"recipe-de-starter"_qs << u"workflow.recipe.ingredients"_qs;
    // Both occurrences have to go: removing only the last would leave "network-de-inventory",
    // which is not a plain id.
    QTest::newRow("-de removed everywhere") << u"network-de-inventory-de"_qs << u"workflow.network.hosts"_qs;
    // The "-de" here is the start of "design" and not a part of its own, so the id does not count
    // as a variant of "recipe-starter".
    QTest::newRow("-de inside a word") << u"recipe-starter-design"_qs << QString();
    QTest::newRow("marker template only") << u"podcast-episode"_qs << QString();
    QTest::newRow("case matters") << u"Recipe-Starter"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestWorkflowRegistry::lookup()
{
    QFETCH(QString, templateId);
    QFETCH(QString, sectionTitle);
    const TemplateWorkflowExtractor* extractor = TemplateWorkflowRegistry::extractor(templateId);
    // Ids without an extractor end here, because the title below can only be read through a
    // pointer that is not null.
    if (sectionTitle.isEmpty()) {
        QCOMPARE(extractor, nullptr);
        return;
    }
    QVERIFY(extractor);
    QCOMPARE(extractor->sectionTitle(), sectionTitle);
}

void TestWorkflowRegistry::germanVariantFindsTheSameExtractor()
{
    const TemplateWorkflowExtractor* english = TemplateWorkflowRegistry::extractor(u"saas-concept"_qs);
    // dynamic_cast gives null for a null pointer as well as for another class, so this one check
    // covers both.
    QVERIFY(dynamic_cast<const SaaSConceptCompletenessWorkflow*>(english));
    // Compares addresses: the variant has to share the object, not get a second one of the same
    // class.
    QCOMPARE(TemplateWorkflowRegistry::extractor(u"saas-concept-de"_qs), english);
    // Eight entries match the eight plain ids in lookup_data(), so the "-de" forms have no entries
    // of their own.
    QCOMPARE(TemplateWorkflowRegistry::extractors().size(), 8);
}

void TestWorkflowRegistry::everyRunMakesFreshIds()
{
    // Mixes headings, list entries, a speaker line, an open task and a host table, so that one
    // text has something for several extractors.
    const QString text = u"# Title\n\n## Problem\n- One\n- Two\nANNA:\nHello\nTODO: Call\n- [ ] Task\n"
                         "| Host | IP |\n|---|---|\n| web01 | 10.0.0.1 |\n"_qs;
    const auto& table = TemplateWorkflowRegistry::extractors();
    // Iterators are used instead of a range-based loop because the key is needed for the failure
    // message.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QList<WorkflowItem> first = it.value()->extract(text);
        const QList<WorkflowItem> second = it.value()->extract(text);
        // Has to come before the loop, which uses the length of the first list to index both.
        QCOMPARE(first.size(), second.size());
        QSet<QUuid> ids;
        for (qsizetype i = 0; i < first.size(); ++i) {
            QCOMPARE(first[i].label(), second[i].label());
            QCOMPARE(first[i].detail(), second[i].detail());
            QCOMPARE(first[i].lineNumber(), second[i].lineNumber());
            QCOMPARE(first[i].status(), second[i].status());
            QVERIFY(!first[i].markerKind().has_value());
            ids << first[i].id() << second[i].id();
        }
        // Two rows a run have to give four different ids. An extractor that finds nothing in the
        // text passes with 0 on both sides.
        QVERIFY2(ids.size() == 2 * first.size(), qPrintable(it.key()));
    }
}

QUILLMERE_TEST_GUILESS_MAIN(TestWorkflowRegistry)
} // namespace tst_workflowregistry
#include "tst_workflowregistry.moc"
