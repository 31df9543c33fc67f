#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"

// How a document relates to its template: created from or bound to it ("attached"), or
// itself a template definition ("template"; the case carries a trailing underscore
// because the word is reserved in C++).
enum class TemplateDocumentMode { attached, template_ };

QString rawValue(TemplateDocumentMode mode);
template <>
const QList<TemplateDocumentMode>& allCases<TemplateDocumentMode>();

// A document's binding to a template.
struct DocumentTemplateMetadata {
    std::optional<QString> templateID; // built-in slug or catalogue id
    std::optional<QString> templateVersion;
    std::optional<QString> templateSource;
    std::optional<TemplateDocumentMode> templateMode;
    std::optional<QString> recommendedThemeID;

    // Whether templateID, templateVersion or templateSource holds anything besides white
    // space and line breaks. The mode and the theme play no part.
    bool hasBinding() const;

    OrderedJson toJson() const;
    static JsonResult<DocumentTemplateMetadata> fromJson(const QJsonValue& value);

    bool operator==(const DocumentTemplateMetadata& other) const;
};
