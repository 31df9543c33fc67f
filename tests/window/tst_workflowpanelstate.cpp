/*
 * Checks how a workflow state object turns a bound document into marker groups, items, a title and
 * meta fields. The tests hand it a document, then read the derived values back at once or after a
 * wait. Content edits are gathered behind a delay that needs a running event loop, whereas a new
 * document or a changed template binding takes effect inside the call.
 */
#include <QTest>

#include "documents/markdowndocument.h"
#include "settings/documenttemplatemetadata.h"
#include "templates/workflowpanelstate.h"
#include "testregistry.h"

namespace tst_workflowpanelstate {

// The workflow section's data follows the current document: marker groups before a
// template's extractor, the meta block always, the text after it rests, the binding
// at once.
class TestWorkflowPanelState : public QObject {
    Q_OBJECT
private slots:
    void markersWinAndTheMetaBlockIsRead();
    void germanTemplatesUseTheirBaseExtractor();
    void textWaitsToRestBindingActsAtOnce();
};

namespace {

// The binding is set before the document is handed over, so setDocument finds text and template
// together.
std::shared_ptr<MarkdownDocument> bound(const QString& templateID, const QString& text)
{
    auto document = std::make_shared<MarkdownDocument>(u"Doc"_qs, text, Timestamp{});
    DocumentTemplateMetadata binding;
    binding.templateID = templateID;
    document->setTemplateMetadata(binding);
    return document;
}

} // namespace

void TestWorkflowPanelState::markersWinAndTheMetaBlockIsRead()
{
    WorkflowPanelState state;
    state.setDocument(bound(u"recipe-starter"_qs, u"INGR: Flour\n\n<!-- quillmere::meta\nk: v\n-->"_qs));
    QVERIFY(!state.markerGroups().isEmpty());
    QVERIFY(state.workflowItems().isEmpty());
    QVERIFY(!state.workflowTitle());
    QCOMPARE(state.metaEndBlockFields().value(u"k"_qs), u"v"_qs);
}

void TestWorkflowPanelState::germanTemplatesUseTheirBaseExtractor()
{
    WorkflowPanelState state;
    state.setDocument(bound(u"recipe-starter-de"_qs, u"# Brot\n\n- 500 g Mehl\n"_qs));
    QVERIFY(state.markerGroups().isEmpty());
    QVERIFY(state.workflowTitle().has_value());
    // An id that resolves to no template gives no title, even though the text has a heading.
    state.setDocument(bound(u"no-such-template"_qs, u"# Brot\n"_qs));
    QVERIFY(!state.workflowTitle());
}

void TestWorkflowPanelState::textWaitsToRestBindingActsAtOnce()
{
    WorkflowPanelState state;
    auto document = std::make_shared<MarkdownDocument>(u"Doc"_qs, u"plain"_qs, Timestamp{});
    state.setDocument(document);
    // Attached after setDocument, so the count starts at zero for the edits below.
    QSignalSpy updates(&state, &WorkflowPanelState::changed);
    for (int i = 0; i < 5; ++i)
        document->updateContent(u"INGR: Flour\n<!-- quillmere::meta\nk: %1\n-->"_qs.arg(i));
    // No event loop has run since the five edits, so a delayed update cannot have fired yet.
    QCOMPARE(updates.size(), 0);
    QVERIFY(state.metaEndBlockFields().isEmpty());
    QTRY_COMPARE(updates.size(), 1); // once, after the typing rested
    QCOMPARE(state.metaEndBlockFields().value(u"k"_qs), u"4"_qs);

    DocumentTemplateMetadata binding;
    binding.templateID = u"recipe-starter"_qs;
    document->setTemplateMetadata(binding);
    QVERIFY(updates.size() >= 2); // at once
    QVERIFY(!state.markerGroups().isEmpty());
}

QUILLMERE_TEST_MAIN(TestWorkflowPanelState)
} // namespace tst_workflowpanelstate
#include "tst_workflowpanelstate.moc"
