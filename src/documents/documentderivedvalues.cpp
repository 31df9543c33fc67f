/*
 * Fills one set of derived values from a text, its title and its binding. The order counts: the
 * template signature builds on the content signature, and the sidebar may need the detected
 * metadata.
 */
#include "documentderivedvalues.h"

#include "documentstatistics.h"
#include "templatedetection.h"

DocumentDerivedValues DocumentDerivedValues::compute(const QString& text, const QString& title,
                                                     const std::optional<DocumentTemplateMetadata>& templateMetadata)
{
    DocumentDerivedValues values;
    values.title = title;
    values.templateMetadata = templateMetadata;
    values.contentSignature = DocumentStatistics::signature(text);
    values.stats = DocumentStatistics::compute(text);
    values.templateSignature = TemplateDetection::cacheSignatureOf(values.contentSignature, title);
    values.detectedTemplateMetadata = TemplateDetection::detectTemplateMetadata(text, title);
    // An explicit binding wins; the detected one serves only without it.
    values.templateSidebarSnapshot =
        TemplateDetection::sidebarSnapshot(text, templateMetadata ? templateMetadata : values.detectedTemplateMetadata);
    return values;
}
