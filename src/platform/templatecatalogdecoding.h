#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "platformfailure.h"
#include "remotetemplaterecords.h"

// The platform's template replies (catalogue, preview, definition) as the client reads
// them. Lenient where the platform is known to vary: member names in snake case or
// camel case, an alternative key for the id ("template_id") and for the text
// ("markdown"), localised texts as a string or an object by language code, and lists
// bare or in a {"data": ...} envelope. JSON null counts as an absent member; unless a
// field is read leniently, a present value of the wrong type fails the whole reply.
namespace TemplateCatalogDecoding {

inline constexpr const char* untitledTemplate = "Untitled Template";
inline constexpr const char* noDescription = "No description available.";
inline constexpr const char* previewPending = "Preview will be available after publication.";

// The text trimmed of white space and line breaks; nothing when that is empty.
std::optional<QString> nilIfEmpty(const std::optional<QString>& text);

// A localised text: a string as it stands (also when empty); from an object of strings,
// the "de" entry when languagePrefix is "de" and the entry is not empty, then the "en"
// entry when not empty, then the first entry in key order (possibly empty). An empty
// object, an object with a member that is not a string, or any other type: nothing.
std::optional<QString> localizedText(const QJsonValue& value, const QString& languagePrefix);

// The catalogue in the platform's order: an envelope {"data": [...]}, else a bare array;
// an entry without an id gets a random upper-case UUID, made here once, so the item keeps
// its identity however often it is read. Fails with unknown("Template catalog response
// could not be decoded.") when neither form reads.
PlatformResult<QList<RemoteTemplateCatalogItem>> decodeCatalog(const QByteArray& body, const QString& languagePrefix);

// A preview or definition body: {"data": {...}}, else a bare object. The fallback id is
// the id the caller asked for. Fails with unknown("Template preview response could not be
// decoded.") or unknown("Template definition response could not be decoded.").
PlatformResult<RemoteTemplatePreview> decodePreview(const QByteArray& body, const QString& fallbackTemplateID,
                                                    const QString& languagePrefix);
PlatformResult<RemoteTemplatePreview> decodeDefinition(const QByteArray& body, const QString& fallbackTemplateID,
                                                       const QString& languagePrefix);

} // namespace TemplateCatalogDecoding
