/*
 * Works a document's derived values out through a text job and hands them back to the document.
 * request() notes what it asks for and starts the job; the function given to run() computes from
 * the text, and the one it returns adopts the values and emits analysed() if the document accepts
 * them.
 */
#include "documentanalyzer.h"

#include "documentderivedvalues.h"
#include "documenttextjob.h"
#include "markdowndocument.h"

DocumentAnalyzer& DocumentAnalyzer::of(MarkdownDocument& document)
{
    // The constructor makes the analyser a child of the document, so a second call finds the first
    // one here.
    if (auto* existing = document.findChild<DocumentAnalyzer*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new DocumentAnalyzer(document);
}

DocumentAnalyzer::DocumentAnalyzer(MarkdownDocument& document)
    : QObject(&document)
    , m_document(document)
    , m_job(new DocumentTextJob(this))
{
}

bool DocumentAnalyzer::isCurrent() const
{
    return m_document.hasCurrentDerivedValues();
}

bool DocumentAnalyzer::isBusy() const
{
    return m_job->isBusy();
}

void DocumentAnalyzer::request()
{
    if (isCurrent()) {
        emit analysed();
        return;
    }
    const QString title = m_document.title();
    const auto templateMetadata = m_document.templateMetadata();
    Request asked{m_document.contentRevision(), title, templateMetadata};
    // Equality alone is not enough: once the job is idle, the same request must run again.
    if (m_job->isBusy() && m_lastRequest == asked)
        return;
    m_lastRequest = std::move(asked);
    m_job->run(&m_document, [this, title, templateMetadata](const QString& text) -> DocumentTextJob::Apply {
        auto values = DocumentDerivedValues::compute(text, title, templateMetadata);
        return [this, values = std::move(values)] {
            // The job calls back only while the text is the one computed from.
            if (m_document.adoptDerivedValues(m_document.contentRevision(), values))
                emit analysed();
        };
    });
}
