#pragma once

#include <QString>
#include <optional>

#include "documents/templatesidebarsnapshot.h"
#include "documentstatscore.h"
#include "settings/documenttemplatemetadata.h"

// The values a document caches about its text (MarkdownDocument's statistics, template
// detection and template sidebar caches), worked out in one go from a copy of its text,
// title and explicit template binding. compute() is a pure function, safe on any thread;
// the document takes the result in with MarkdownDocument::adoptDerivedValues().
struct DocumentDerivedValues {
    // What they were computed from (the document checks them before taking them in).
    QString title;
    std::optional<DocumentTemplateMetadata> templateMetadata;

    quint64 contentSignature = 0;
    DocumentStatsCore stats;
    quint64 templateSignature = 0;
    std::optional<DocumentTemplateMetadata> detectedTemplateMetadata;
    std::optional<TemplateSidebarSnapshot> templateSidebarSnapshot;

    static DocumentDerivedValues compute(const QString& text, const QString& title,
                                         const std::optional<DocumentTemplateMetadata>& templateMetadata);
};
