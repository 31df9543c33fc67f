/*
 * Turns the bytes of a template reply into catalogue items or one preview. A body is parsed, then
 * read from its "data" member or, when that does not decode, from the body itself. Both kinds of
 * reply pass through one intermediate payload in which absence is still visible; the make
 * functions then put defaults in place of what is absent. Callers therefore get either complete
 * records or one localised failure, and the detail of a decoding error stays in here. Nothing is
 * kept between calls.
 */
#include "templatecatalogdecoding.h"

#include <QJsonArray>
#include <QJsonObject>

#include "foundation/uuidtext.h"
#include "platformjson.h"
#include "settings/l10n.h"

namespace TemplateCatalogDecoding {

namespace {

// The payload of one catalogue entry or preview, every member optional.
struct TemplatePayload {
    std::optional<QString> id;
    std::optional<QString> title;
    // Preferred to summary wherever both are present, even when it is an empty string.
    std::optional<QString> description;
    std::optional<QString> summary;
    std::optional<QString> previewMarkdown;
    // Filled from "content" or, when that is absent, from "markdown"; used only when
    // previewMarkdown is absent.
    std::optional<QString> content;
    std::optional<QString> author;
    std::optional<QString> language;
    std::optional<QString> unit;
    std::optional<QString> category;
    std::optional<QString> recommendedTheme;
    // This flag and the three below are read for catalogue entries only; in a preview payload they
    // stay empty.
    std::optional<bool> featured;
    std::optional<bool> premium;
    std::optional<bool> installable;
    std::optional<bool> previewAvailable;
};

// Chooses which members decodePayload reads and how strictly: recommendedTheme of the wrong type
// fails a catalogue entry, but counts as absent in a preview.
enum class PayloadKind { catalogEntry, preview };

// A member read by name that never fails: a string, else nothing.
std::optional<QString> lenientString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// "id", else "templateId" (from "template_id"), the latter read leniently.
std::optional<QString> payloadId(JsonReader& reader)
{
    // An "id" of the wrong type must not fall through to "templateId", or a malformed entry would
    // look as if it had simply used the other key. Only an absent "id" reaches the fallback.
    if (auto id = reader.optString(QStringLiteral("id")))
        return id;
    if (reader.has(QStringLiteral("id")))
        return std::nullopt; // the reader has recorded the wrong type
    return lenientString(reader.raw(), QStringLiteral("templateId"));
}

// Reads all members first and asks the reader once at the end whether any had the wrong type, so
// the single reads need no checks of their own. Members taken from the raw object bypass that
// record and cannot fail the payload.
JsonResult<TemplatePayload> decodePayload(const QJsonValue& value, PayloadKind kind, const QString& languagePrefix)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("template payload: expected an object")});
    JsonReader r(value, QStringLiteral("TemplatePayload"));
    const QJsonObject& raw = r.raw();
    TemplatePayload p;
    p.id = payloadId(r);
    p.title = r.optString(QStringLiteral("title"));
    p.description = r.optString(QStringLiteral("description"));
    p.summary = r.optString(QStringLiteral("summary"));
    p.author = r.optString(QStringLiteral("author"));
    p.language = r.optString(QStringLiteral("language"));
    // Read from the raw object because the value may be a string or an object by language; a shape
    // localizedText does not take leaves the field empty and the payload valid.
    p.unit = localizedText(raw.value(QStringLiteral("unit")), languagePrefix);
    p.category = localizedText(raw.value(QStringLiteral("category")), languagePrefix);
    if (kind == PayloadKind::catalogEntry) {
        p.recommendedTheme = r.optString(QStringLiteral("recommendedTheme"));
        p.featured = r.optBoolean(QStringLiteral("featured"));
        p.premium = r.optBoolean(QStringLiteral("premium"));
        p.installable = r.optBoolean(QStringLiteral("installable"));
        p.previewAvailable = r.optBoolean(QStringLiteral("previewAvailable"));
    } else {
        p.previewMarkdown = lenientString(raw, QStringLiteral("previewMarkdown"));
        p.content = r.optString(QStringLiteral("content"));
        // The second test separates an absent "content" from one of the wrong type. The latter has
        // already failed the payload, so "markdown" must not stand in for it.
        if (!p.content && !r.has(QStringLiteral("content")))
            p.content = lenientString(raw, QStringLiteral("markdown"));
        p.recommendedTheme = lenientString(raw, QStringLiteral("recommendedTheme"));
    }
    if (!r.ok())
        return std::unexpected(r.error());
    return p;
}

// The payload of an envelope {"data": ...}, else of the body itself.
template <class T>
JsonResult<T> decodeEnvelopedOrBare(const QJsonValue& body,
                                    const std::function<JsonResult<T>(const QJsonValue&)>& decode)
{
    // A "data" member that is absent or null means a bare body. One that is present but does not
    // decode is not final either: the body is tried next, and the error returned is then the one
    // from the body.
    if (body.isObject()) {
        const QJsonValue data = body.toObject().value(QStringLiteral("data"));
        if (!data.isNull() && !data.isUndefined()) {
            if (auto enveloped = decode(data))
                return enveloped;
        }
    }
    return decode(body);
}

RemoteTemplateCatalogItem makeCatalogItem(const TemplatePayload& p)
{
    RemoteTemplateCatalogItem item;
    // The argument of value_or is evaluated in any case, so a UUID is drawn for each entry and
    // dropped when the payload has an id.
    item.id = p.id.value_or(UuidText::format(UuidText::random()));
    item.title = p.title.value_or(QString::fromLatin1(untitledTemplate));
    // Presence decides, not content: an empty description is kept and hides the summary, and the
    // fixed text appears only when both are absent.
    item.summary = p.description ? *p.description : p.summary.value_or(QString::fromLatin1(noDescription));
    item.author = p.author;
    item.language = p.language;
    item.unit = p.unit;
    item.category = p.category;
    item.recommendedThemeID = p.recommendedTheme;
    item.isFeatured = p.featured.value_or(false);
    item.isPremium = p.premium.value_or(false);
    item.isInstallable = p.installable.value_or(false);
    // Unlike the three flags above, this one defaults to true, so an entry that does not mention
    // its preview is still offered with one.
    item.previewAvailable = p.previewAvailable.value_or(true);
    return item;
}

RemoteTemplatePreview makePreview(const TemplatePayload& p, const QString& fallbackTemplateID)
{
    RemoteTemplatePreview preview;
    // A reply without an id takes the one the caller passed in, not a random one as in the
    // catalogue, so the preview still matches the request.
    preview.templateID = p.id.value_or(fallbackTemplateID);
    preview.title = p.title.value_or(QString::fromLatin1(untitledTemplate));
    preview.summary = p.description ? *p.description : p.summary.value_or(QString::fromLatin1(noDescription));
    // The first text present wins, even an empty one. With neither, a small page is built: title
    // "Essay" and summary "Short", without a description, give "# Essay", a blank line and
    // "Short".
    if (p.previewMarkdown)
        preview.previewMarkdown = *p.previewMarkdown;
    else if (p.content)
        preview.previewMarkdown = *p.content;
    else
        preview.previewMarkdown = QStringLiteral("# ") + preview.title + QStringLiteral("\n\n")
            + (p.description ? *p.description : p.summary.value_or(QString::fromLatin1(previewPending)));
    preview.author = p.author;
    preview.language = p.language;
    preview.unit = p.unit;
    preview.category = p.category;
    preview.recommendedThemeID = p.recommendedTheme;
    return preview;
}

// Shared by previews and definitions, which differ only in the failure text. Unparsable JSON and a
// payload of the wrong shape both end in that same text.
PlatformResult<RemoteTemplatePreview> decodeOnePreview(const QByteArray& body, const QString& fallbackTemplateID,
                                                       const QString& languagePrefix, const QString& failureText)
{
    const auto parsed = PlatformJson::parseConverted(body);
    if (!parsed)
        return std::unexpected(PlatformFailure(TessaramindError::unknown(failureText)));
    // The payload type is named here because it cannot be deduced from a lambda; decodeCatalog
    // passes a std::function and leaves it out.
    const auto payload = decodeEnvelopedOrBare<TemplatePayload>(
        *parsed, [&](const QJsonValue& value) { return decodePayload(value, PayloadKind::preview, languagePrefix); });
    if (!payload)
        return std::unexpected(PlatformFailure(TessaramindError::unknown(failureText)));
    return makePreview(*payload, fallbackTemplateID);
}

} // namespace

std::optional<QString> nilIfEmpty(const std::optional<QString>& text)
{
    // TemplateInstaller uses this only to test for blank text and writes the untrimmed original.
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> localizedText(const QJsonValue& value, const QString& languagePrefix)
{
    if (value.isString())
        return value.toString();
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.isEmpty())
        return std::nullopt;
    // All members are checked before one is chosen, so {"en": "Unit", "fr": 3} gives nothing
    // although "en" alone would do.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    // A missing code gives an undefined value, whose toString() is empty, so missing and empty
    // entries are passed over alike.
    const auto entry = [&object](const char* code) { return object.value(QLatin1String(code)).toString(); };
    if (languagePrefix == QLatin1String("de") && !entry("de").isEmpty())
        return entry("de");
    if (!entry("en").isEmpty())
        return entry("en");
    // QJsonObject iterates in key order, so {"fr": "Cours", "es": "Curso"} gives "Curso". The
    // emptiness test above guarantees that a first entry exists.
    return object.begin().value().toString();
}

PlatformResult<QList<RemoteTemplateCatalogItem>> decodeCatalog(const QByteArray& body, const QString& languagePrefix)
{
    const auto failure = [] {
        return std::unexpected(PlatformFailure(TessaramindError::unknown(
            L10n::f(QStringLiteral("services.tessaramindservice.template_catalog_undecodable")))));
    };
    const auto parsed = PlatformJson::parseConverted(body);
    if (!parsed)
        return failure();
    // The declared std::function type lets the envelope helper deduce its result type. The prefix
    // is captured by reference, which holds because the list is decoded before this function
    // returns.
    const std::function<JsonResult<QList<TemplatePayload>>(const QJsonValue&)> decodeList =
        [&languagePrefix](const QJsonValue& value) {
            return Json::decodeArray<TemplatePayload>(value, [&languagePrefix](const QJsonValue& element) {
                return decodePayload(element, PayloadKind::catalogEntry, languagePrefix);
            });
        };
    const auto payloads = decodeEnvelopedOrBare(*parsed, decodeList);
    if (!payloads)
        return failure();
    QList<RemoteTemplateCatalogItem> items;
    items.reserve(payloads->size());
    // Defaults are filled in only after the whole list has decoded, in the order of the payloads.
    for (const TemplatePayload& payload : *payloads)
        items.append(makeCatalogItem(payload));
    return items;
}

PlatformResult<RemoteTemplatePreview> decodePreview(const QByteArray& body, const QString& fallbackTemplateID,
                                                    const QString& languagePrefix)
{
    return decodeOnePreview(body, fallbackTemplateID, languagePrefix,
                            L10n::f(QStringLiteral("services.tessaramindservice.template_preview_undecodable")));
}

// The template's text arrives in previewMarkdown here too; that is the field TemplateInstaller
// writes to disk.
PlatformResult<RemoteTemplatePreview> decodeDefinition(const QByteArray& body, const QString& fallbackTemplateID,
                                                       const QString& languagePrefix)
{
    return decodeOnePreview(body, fallbackTemplateID, languagePrefix,
                            L10n::f(QStringLiteral("services.tessaramindservice.template_definition_undecodable")));
}

} // namespace TemplateCatalogDecoding
