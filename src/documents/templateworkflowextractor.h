#pragma once

#include <QList>
#include <QString>

#include "workflowitem.h"

// Reads the rows of a template's workflow panel out of a document text. Extractors
// keep no state: one shared instance per type serves every call, from any thread.
class TemplateWorkflowExtractor {
public:
    virtual ~TemplateWorkflowExtractor() = default;

    // The localisation key of the panel's title.
    virtual QString sectionTitle() const = 0;
    // The rows for the whole text, in the extractor's order. Never fails: a text with
    // nothing to report gives an empty list or the extractor's fixed summary rows.
    virtual QList<WorkflowItem> extract(const QString& text) const = 0;

protected:
    TemplateWorkflowExtractor() = default;
    TemplateWorkflowExtractor(const TemplateWorkflowExtractor&) = default;
    TemplateWorkflowExtractor& operator=(const TemplateWorkflowExtractor&) = default;
};
