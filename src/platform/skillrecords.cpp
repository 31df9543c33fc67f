/*
 * Reads the platform's skill JSON into records and gives the wire texts of the two enums. A list
 * reply leads through its items to their optional runner manifests, a download through
 * SkillManifest to the skill's details and its runner manifest; both end in the same
 * RunnerManifest reader with its inputs, outputs, variables and permissions. The readers first
 * check for an object, then pull their keys through one JsonReader and ask ok() at the end, before
 * the record is returned. Nested code reports into that same reader with fail(), so values read
 * after a failure do no harm: the record is dropped.
 */
#include "skillrecords.h"

#include <QJsonObject>

// There is no default case, so that a compiler warning on switches can point out an enumerator
// without a text. A value outside the enum gives a null string. A new enumerator has to be entered
// here and in allCases.
QString rawValue(SkillType type)
{
    switch (type) {
    case SkillType::prompt: return QStringLiteral("prompt");
    case SkillType::tool: return QStringLiteral("tool");
    case SkillType::chain: return QStringLiteral("chain");
    }
    return {};
}

template <>
const QList<SkillType>& allCases<SkillType>()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<SkillType> cases{SkillType::prompt, SkillType::tool, SkillType::chain};
    return cases;
}

// The wire text need not match the enumerator's name: fileWrite is "file_write" and fileRead is
// "file_read".
QString rawValue(SkillPermission permission)
{
    switch (permission) {
    case SkillPermission::clipboard: return QStringLiteral("clipboard");
    case SkillPermission::fileWrite: return QStringLiteral("file_write");
    case SkillPermission::fileRead: return QStringLiteral("file_read");
    case SkillPermission::network: return QStringLiteral("network");
    case SkillPermission::shell: return QStringLiteral("shell");
    }
    return {};
}

template <>
const QList<SkillPermission>& allCases<SkillPermission>()
{
    static const QList<SkillPermission> cases{SkillPermission::clipboard, SkillPermission::fileWrite,
                                              SkillPermission::fileRead, SkillPermission::network,
                                              SkillPermission::shell};
    return cases;
}

namespace {

JsonError notAnObject(const char* record)
{
    // Keeps one wording for the records here: "SkillInput" gives "SkillInput: expected an object".
    return JsonError{QStringLiteral("%1: expected an object").arg(QLatin1String(record))};
}

// A nested list of records that may be absent or null.
template <class T>
std::optional<QList<T>> optList(JsonReader& r, const QString& key,
                                const std::function<JsonResult<T>(const QJsonValue&)>& decode)
{
    // A nullopt can mean two things, a list that is not there or one that failed to decode.
    // Callers have to ask r.ok() to tell them apart. An empty array is neither: it gives a
    // present, empty list.
    const auto array = r.optArray(key);
    if (!array)
        return std::nullopt;
    auto decoded = Json::decodeArray<T>(QJsonValue(*array), decode);
    if (!decoded) {
        // The return type has no room for an error, so it is left in the caller's reader, with the
        // key in front to show which list failed.
        r.fail(QStringLiteral("\"%1\": %2").arg(key, decoded.error().message));
        return std::nullopt;
    }
    return *decoded;
}

} // namespace

JsonResult<SkillInput> SkillInput::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("SkillInput"));
    JsonReader r(value, QStringLiteral("SkillInput"));
    SkillInput input;
    input.name = r.string(QStringLiteral("name"));
    // Free text, here and in SkillOutput; only the manifest's own "type" has to be one of the
    // SkillType values.
    input.type = r.string(QStringLiteral("type"));
    input.required = r.boolean(QStringLiteral("required"));
    // The member cannot share the key's name, as default is a C++ keyword. The value is read as
    // text whatever "type" says, so a default of 5 without quotes fails the input.
    input.defaultValue = r.optString(QStringLiteral("default"));
    input.description = r.optString(QStringLiteral("description"));
    if (!r.ok())
        return std::unexpected(r.error());
    return input;
}

JsonResult<SkillOutput> SkillOutput::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("SkillOutput"));
    JsonReader r(value, QStringLiteral("SkillOutput"));
    SkillOutput output;
    output.name = r.string(QStringLiteral("name"));
    output.type = r.string(QStringLiteral("type"));
    output.description = r.optString(QStringLiteral("description"));
    if (!r.ok())
        return std::unexpected(r.error());
    return output;
}

JsonResult<RunnerManifest> RunnerManifest::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("RunnerManifest"));
    JsonReader r(value, QStringLiteral("RunnerManifest"));
    RunnerManifest manifest;
    manifest.type = r.enumeration<SkillType>(QStringLiteral("type"));
    manifest.inputs = optList<SkillInput>(r, QStringLiteral("inputs"), &SkillInput::fromJson);
    manifest.outputs = optList<SkillOutput>(r, QStringLiteral("outputs"), &SkillOutput::fromJson);
    // Only string values are taken, with no conversion: {"a":"x","b":3} fails the manifest because
    // of b. After the break the part-filled map is still assigned, but the ok() check below keeps
    // it from getting out.
    if (const auto variables = r.optObject(QStringLiteral("variables"))) {
        QMap<QString, QString> map;
        for (auto it = variables->begin(); it != variables->end(); ++it) {
            if (!it.value().isString()) {
                r.fail(QStringLiteral("\"variables\" holds a value that is not a string"));
                break;
            }
            map.insert(it.key(), it.value().toString());
        }
        manifest.variables = map;
    }
    manifest.promptTemplate = r.optString(QStringLiteral("prompt_template"));
    manifest.systemPrompt = r.optString(QStringLiteral("system_prompt"));
    // Read as plain texts first, then matched one by one. An unknown name fails the manifest
    // instead of being skipped, so a skill cannot appear to ask for less than it does:
    // ["network","camera"] ends with unknown value "camera" for "permissions". Order and
    // duplicates are kept.
    if (const auto permissions = r.optStringArray(QStringLiteral("permissions"))) {
        QList<SkillPermission> list;
        for (const QString& raw : *permissions) {
            const auto permission = fromRawValue<SkillPermission>(raw);
            if (!permission) {
                r.fail(QStringLiteral("unknown value \"%1\" for \"permissions\"").arg(raw));
                break;
            }
            list.append(*permission);
        }
        manifest.permissions = list;
    }
    if (!r.ok())
        return std::unexpected(r.error());
    return manifest;
}

JsonResult<SkillInfo> SkillInfo::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("SkillInfo"));
    JsonReader r(value, QStringLiteral("SkillInfo"));
    SkillInfo info;
    info.id = r.string(QStringLiteral("id"));
    info.slug = r.string(QStringLiteral("slug"));
    info.title = r.string(QStringLiteral("title"));
    info.description = r.optString(QStringLiteral("description"));
    info.bodyMd = r.optString(QStringLiteral("body_md"));
    info.version = r.integer(QStringLiteral("version"));
    if (!r.ok())
        return std::unexpected(r.error());
    return info;
}

JsonResult<SkillManifest> SkillManifest::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("SkillManifest"));
    JsonReader r(value, QStringLiteral("SkillManifest"));
    SkillManifest manifest;
    // Required, but its value is not compared with anything here; a caller that supports only
    // certain formats has to check it.
    manifest.formatVersion = r.string(QStringLiteral("format_version"));
    // Both nested records are required in a download, unlike in a list item, where the runner
    // manifest may be left out.
    manifest.skill = r.record<SkillInfo>(QStringLiteral("skill"), &SkillInfo::fromJson);
    manifest.manifest = r.record<RunnerManifest>(QStringLiteral("manifest"), &RunnerManifest::fromJson);
    manifest.downloadedAt = r.optString(QStringLiteral("downloaded_at"));
    if (!r.ok())
        return std::unexpected(r.error());
    return manifest;
}

JsonResult<RemoteSkillListItem> RemoteSkillListItem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("RemoteSkillListItem"));
    JsonReader r(value, QStringLiteral("RemoteSkillListItem"));
    RemoteSkillListItem item;
    item.id = r.string(QStringLiteral("id"));
    item.slug = r.string(QStringLiteral("slug"));
    item.title = r.string(QStringLiteral("title"));
    item.description = r.optString(QStringLiteral("description"));
    // Required even when there are no tags: the platform has to send an empty array.
    item.tags = r.stringArray(QStringLiteral("tags"));
    item.version = r.integer(QStringLiteral("version"));
    // May be missing, but one that is present has to read in full, or the item fails with it.
    item.manifest = r.optRecord<RunnerManifest>(QStringLiteral("manifest"), &RunnerManifest::fromJson);
    item.runnerVersion = r.string(QStringLiteral("runner_version"));
    if (!r.ok())
        return std::unexpected(r.error());
    return item;
}

JsonResult<SkillListResponse> SkillListResponse::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("SkillListResponse"));
    JsonReader r(value, QStringLiteral("SkillListResponse"));
    SkillListResponse response;
    // optList also accepts a missing key, and value_or turns that into an empty list.
    response.skills = optList<RemoteSkillListItem>(r, QStringLiteral("skills"), &RemoteSkillListItem::fromJson)
                          .value_or(QList<RemoteSkillListItem>());
    // Restores the rule that the key must be there: {"skills":[],"total":0} is an empty list,
    // {"total":0} a failure. ok() is asked first so that a list that failed to decode is not
    // reported as missing.
    if (r.ok() && !r.has(QStringLiteral("skills")))
        r.fail(QStringLiteral("missing \"skills\""));
    // Not compared with the number of skills read: a total of 40 beside 2 skills is accepted.
    response.total = r.integer(QStringLiteral("total"));
    if (!r.ok())
        return std::unexpected(r.error());
    return response;
}
