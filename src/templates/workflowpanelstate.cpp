/*
 * Keeps one set of derived fields in step with a document's text and template binding. compute()
 * builds the fields from a text and an ID, and apply() stores them with their revision and emits
 * changed(). update() runs both directly, while updateAway() hands them to m_job. setDocument()
 * picks between the two by length, documentChanged() by what changed: a new binding goes straight
 * to update(), new text first waits for m_rest.
 */
#include "workflowpanelstate.h"

#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"
#include "documents/markerextractorregistry.h"
#include "documents/metaendblockreplacer.h"
#include "documents/templateworkflowextractor.h"
#include "documents/templatedetection.h"
#include "documents/templateworkflowregistry.h"

#include <QTimer>

WorkflowPanelState::WorkflowPanelState(QObject* parent)
    : QObject(parent)
{
    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(restMilliseconds);
    connect(m_rest, &QTimer::timeout, this, &WorkflowPanelState::updateAway);
    m_job = new DocumentTextJob(this);
}

void WorkflowPanelState::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    if (document == m_document)
        return;
    // The old document's signal and job go first, so that neither writes into the fields of the
    // new one. A running rest timer is stopped by update() or updateAway() below.
    disconnect(m_connection);
    m_job->cancel();
    m_document = std::move(document);
    if (m_document)
        m_connection =
            connect(m_document.get(), &MarkdownDocument::changed, this, &WorkflowPanelState::documentChanged);
    m_lastTemplateID = templateID();
    m_lastRevision = m_document ? m_document->contentRevision() : 0;
    // Another document: its text counts as changed, its binding as new.
    if (m_document && m_document->contentLength() >= awayFromLength) {
        apply({}, 0);
        // apply() has just marked this document as worked through at revision 0. Without the
        // reset, a document at revision 0 with no binding could match in updateAway() and its text
        // would be skipped.
        m_fieldsOf = nullptr;
        updateAway();
        return;
    }
    update();
}

std::optional<QString> WorkflowPanelState::templateID() const
{
    if (!m_document)
        return std::nullopt;
    const auto& binding =
        m_document->templateMetadata() ? m_document->templateMetadata() : m_document->cachedDetectedTemplateMetadata();
    return binding ? binding->templateID : std::nullopt;
}

void WorkflowPanelState::documentChanged()
{
    // An edit clears the document's detected binding until it is worked out again: that
    // says nothing about the binding, which the rested update reads from the text.
    const bool known = m_document
        && (m_document->templateMetadata() || m_document->cachedTemplateDetectionSignature()
            || m_document->contentRevision() == m_lastRevision);
    const std::optional<QString> id = templateID();
    if (known && id != m_lastTemplateID) {
        m_lastTemplateID = id;
        m_rest->stop();
        update();
        return;
    }
    // Only a change of the text waits for it to rest.
    if (m_document && m_document->contentRevision() != m_lastRevision) {
        // Noting the revision keeps a later signal without a text change from starting the timer
        // again. start() restarts a running timer: edits at 0, 300 and 500 ms give one timeout, at
        // about 1100 ms.
        m_lastRevision = m_document->contentRevision();
        m_rest->start();
    }
}

void WorkflowPanelState::update()
{
    m_rest->stop();
    m_job->cancel();
    if (!m_document) {
        apply({}, 0);
        return;
    }
    // Must come before templateID(), which only reads the explicit or cached binding.
    m_document->refreshTemplateMetadataIfNeeded();
    const quint64 revision = m_document->contentRevision();
    apply(compute(m_document->content(), templateID()), revision);
}

void WorkflowPanelState::updateAway()
{
    m_rest->stop();
    if (!m_document) {
        update();
        return;
    }
    const quint64 revision = m_document->contentRevision();
    // The binding in force: the explicit one, else the one the text declares (read
    // again below from the text itself when the document has not detected it yet).
    const bool detected = m_document->hasCurrentDerivedValues();
    if (detected && m_fieldsOf == m_document.get() && m_fieldsRevision == revision && templateID() == m_lastTemplateID)
        return;
    const std::optional<DocumentTemplateMetadata> explicitBinding = m_document->templateMetadata();
    const std::optional<QString> knownID = detected || explicitBinding ? templateID() : std::nullopt;
    // Kept apart from knownID because an empty ID can be a known answer, namely no template. Only
    // when this is false does the job detect the binding from the text.
    const bool knowsID = detected || explicitBinding;
    const QString title = m_document->title();
    // The outer function works on its own copies and the static compute(); members are written
    // only by the function it returns.
    m_job->run(m_document.get(), [this, revision, knownID, knowsID, title](const QString& text) {
        const std::optional<QString> id = knowsID ? knownID : [&]() -> std::optional<QString> {
            const auto binding = TemplateDetection::detectTemplateMetadata(text, title);
            return binding ? binding->templateID : std::nullopt;
        }();
        Fields fields = compute(text, id);
        return DocumentTextJob::Apply(
            [this, revision, fields = std::move(fields)]() mutable { apply(std::move(fields), revision); });
    });
}

bool WorkflowPanelState::isUpdating() const
{
    return m_rest->isActive() || m_job->isBusy();
}

WorkflowPanelState::Fields WorkflowPanelState::compute(const QString& text, const std::optional<QString>& templateID)
{
    Fields fields;
    fields.templateID = templateID;
    fields.markerGroups = MarkerExtractorRegistry::extractAll(text, templateID);
    fields.metaEndBlockFields = MetaEndBlockReplacer::parseAllFields(text);
    if (fields.markerGroups.isEmpty() && templateID) {
        const auto& extractors = TemplateWorkflowRegistry::extractors();
        // An ID without an extractor of its own is tried again without "-de": "invoice-de" is
        // looked up as it stands, then as "invoice".
        const TemplateWorkflowExtractor* extractor = extractors.value(*templateID);
        if (!extractor)
            extractor = extractors.value(QString(*templateID).remove(QStringLiteral("-de")));
        if (extractor) {
            fields.workflowItems = extractor->extract(text);
            fields.workflowTitle = extractor->sectionTitle();
        }
    }
    return fields;
}

void WorkflowPanelState::apply(Fields fields, quint64 revision)
{
    m_lastTemplateID = fields.templateID;
    m_fieldsOf = m_document.get();
    m_fieldsRevision = revision;
    m_workflowItems = std::move(fields.workflowItems);
    m_workflowTitle = std::move(fields.workflowTitle);
    m_markerGroups = std::move(fields.markerGroups);
    m_metaEndBlockFields = std::move(fields.metaEndBlockFields);
    // Emitted last, so that a slot reading the getters sees fields from one computation. It is
    // sent even when the values equal the previous ones.
    emit changed();
}
