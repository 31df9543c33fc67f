/*
 * Converts a document's template binding to and from JSON and compares two bindings. The mode
 * travels as the text from rawValue, and fields that are not set stay unset on the way back in.
 */
#include "documenttemplatemetadata.h"

#include "foundation/recordequality.h"
#include "foundation/textrules.h"

QString rawValue(TemplateDocumentMode mode)
{
    switch (mode) {
    case TemplateDocumentMode::attached: return QStringLiteral("attached");
    case TemplateDocumentMode::template_: return QStringLiteral("template");
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return {};
}

template <>
const QList<TemplateDocumentMode>& allCases<TemplateDocumentMode>()
{
    static const QList<TemplateDocumentMode> cases = {TemplateDocumentMode::attached, TemplateDocumentMode::template_};
    return cases;
}

bool DocumentTemplateMetadata::hasBinding() const
{
    // Loops over pointers to the three members so that no optional is copied. A field holding only
    // blanks counts as empty, so an ID of two spaces alone is no binding.
    for (const std::optional<QString>* field : {&templateID, &templateVersion, &templateSource})
        if (*field && !TextRules::trimmedWhitespaceAndNewlines(**field).isEmpty())
            return true;
    return false;
}

OrderedJson DocumentTemplateMetadata::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insertIfPresent(QStringLiteral("templateID"), templateID);
    o.insertIfPresent(QStringLiteral("templateVersion"), templateVersion);
    o.insertIfPresent(QStringLiteral("templateSource"), templateSource);
    if (templateMode)
        o.insert(QStringLiteral("templateMode"), rawValue(*templateMode));
    o.insertIfPresent(QStringLiteral("recommendedThemeID"), recommendedThemeID);
    return o;
}

JsonResult<DocumentTemplateMetadata> DocumentTemplateMetadata::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("DocumentTemplateMetadata"));
    DocumentTemplateMetadata m;
    m.templateID = r.optString(QStringLiteral("templateID"));
    m.templateVersion = r.optString(QStringLiteral("templateVersion"));
    m.templateSource = r.optString(QStringLiteral("templateSource"));
    m.templateMode = r.optEnumeration<TemplateDocumentMode>(QStringLiteral("templateMode"));
    m.recommendedThemeID = r.optString(QStringLiteral("recommendedThemeID"));
    // One check after the last field covers every read above; on failure the partly filled record
    // is dropped.
    if (!r.ok())
        return std::unexpected(r.error());
    return m;
}

bool DocumentTemplateMetadata::operator==(const DocumentTemplateMetadata& other) const
{
    using RecordEquality::sameText;
    // Text goes through sameText, not the optional's own ==. A field added to the struct must be
    // added here too, or records differing only in it compare equal.
    return sameText(templateID, other.templateID) && sameText(templateVersion, other.templateVersion)
        && sameText(templateSource, other.templateSource) && templateMode == other.templateMode
        && sameText(recommendedThemeID, other.recommendedThemeID);
}
