/*
 * Works out the marker groups, workflow items and fields of one document and stores them until the
 * next update. setDocument and a change of template call update at once, while a change of text
 * only starts the timer, whose timeout calls it. update alone writes the results, then emits
 * changed.
 */
#include "workflowpanelstate.h"

#include "documents/markdowndocument.h"
#include "documents/markerextractorregistry.h"
#include "documents/metaendblockreplacer.h"
#include "documents/templateworkflowextractor.h"
#include "documents/templateworkflowregistry.h"

#include <QTimer>

WorkflowPanelState::WorkflowPanelState(QObject* parent)
    : QObject(parent)
{
    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(restMilliseconds);
    connect(m_rest, &QTimer::timeout, this, &WorkflowPanelState::update);
}

void WorkflowPanelState::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    if (document == m_document)
        return;
    disconnect(m_connection);
    m_document = std::move(document);
    if (m_document)
        m_connection =
            connect(m_document.get(), &MarkdownDocument::changed, this, &WorkflowPanelState::documentChanged);
    m_lastTemplateID = templateID();
    m_lastRevision = m_document ? m_document->contentRevision() : 0;
    // Another document: its text counts as changed, its binding as new.
    update();
}

std::optional<QString> WorkflowPanelState::templateID() const
{
    if (!m_document)
        return std::nullopt;
    // templateMetadata goes before the detected binding; a binding without an ID gives nothing,
    // just as no document does.
    const auto& binding =
        m_document->templateMetadata() ? m_document->templateMetadata() : m_document->cachedDetectedTemplateMetadata();
    return binding ? binding->templateID : std::nullopt;
}

void WorkflowPanelState::documentChanged()
{
    const std::optional<QString> id = templateID();
    if (id != m_lastTemplateID) {
        m_lastTemplateID = id;
        // The update below reads the text as well, so a waiting one is no longer needed.
        m_rest->stop();
        update();
        return;
    }
    // Only a change of the text waits for it to rest.
    if (m_document && m_document->contentRevision() != m_lastRevision) {
        m_lastRevision = m_document->contentRevision();
        // Starting a running timer begins its interval anew, so update waits for a pause in the
        // changes.
        m_rest->start();
    }
}

void WorkflowPanelState::update()
{
    QList<WorkflowItem> items;
    std::optional<QString> title;
    QList<MarkerGroup> groups;
    QHash<QString, QString> fields;
    if (m_document) {
        // Comes before templateID, which may read the cached detection.
        m_document->refreshTemplateMetadataIfNeeded();
        const std::optional<QString> id = templateID();
        m_lastTemplateID = id;
        const QString text = m_document->content();
        groups = MarkerExtractorRegistry::extractAll(text, id);
        fields = MetaEndBlockReplacer::parseAllFields(text);
        if (groups.isEmpty() && id) {
            const auto& extractors = TemplateWorkflowRegistry::extractors();
            const TemplateWorkflowExtractor* extractor = extractors.value(*id);
            // An ID without an extractor of its own is tried again without "-de": "report-de"
            // becomes "report".
            if (!extractor)
                extractor = extractors.value(QString(*id).remove(QStringLiteral("-de")));
            if (extractor) {
                items = extractor->extract(text);
                title = extractor->sectionTitle();
            }
        }
    }
    // Without a document the four locals are still empty, which clears the earlier results.
    m_workflowItems = items;
    m_workflowTitle = title;
    m_markerGroups = groups;
    m_metaEndBlockFields = fields;
    emit changed();
}
