#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "markergroup.h"
#include "markerlineextractor.h"

// The marker words of each template that defines marker lines, and the extraction of
// a document's marker groups. The table is built once per process on first use and
// never changes; everything here may be called from any thread.
namespace MarkerExtractorRegistry {

// Template id to its markers, in the order their groups are shown.
const QHash<QString, QList<MarkerLineExtractor>>& markersByTemplate();

// The markers for a template id: the id's own entry, else the entry for the id without
// a trailing "-de", else the entry for the id with every "-de" removed (the German
// variants of the built-in templates), else none.
const QList<MarkerLineExtractor>* markers(const QString& templateId);

// One group per marker of the template that finds at least one row, in the template's
// order. Tools whose name contains a declared boundary, or is contained in one
// (ignoring case), are marked as errors. No template id, or one without markers,
// gives no groups.
QList<MarkerGroup> extractAll(const QString& text, const std::optional<QString>& templateId);

} // namespace MarkerExtractorRegistry
