#pragma once

#include <QHash>
#include <QString>

#include "templateworkflowextractor.h"

// The workflow extractor of each template that has one, by template id. The table is
// built once per process on first use and never changes.
namespace TemplateWorkflowRegistry {

// Template id to extractor; the extractors live until the process ends.
const QHash<QString, const TemplateWorkflowExtractor*>& extractors();

// The extractor for the id; else the one for the id with every "-de" removed (the
// German variants of the built-in templates); else none.
const TemplateWorkflowExtractor* extractor(const QString& templateId);

} // namespace TemplateWorkflowRegistry
