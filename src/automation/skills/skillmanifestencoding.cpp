/*
 * Builds JSON from the outermost record inwards: the manifest overload nests the skill's info and
 * the runner part, and the runner part turns its inputs and outputs into arrays through the list
 * helper. Two helpers decide whether an optional member appears, so the overloads hold little more
 * than keys. The functions share no state and can be called in any order.
 */
#include "skillmanifestencoding.h"

#include <QJsonArray>

namespace {

// Presence decides, not content: an optional holding an empty string is still written, as "".
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

// The qualified toJson call finds only overloads declared above this template, which the header
// provides; an overload for a new element type has to be declared there too.
template <class T>
void insertListIfPresent(QJsonObject& object, const QString& key, const std::optional<QList<T>>& list)
{
    // An absent list writes nothing, while a present but empty one is written as [], so the two
    // remain distinct.
    if (!list)
        return;
    QJsonArray array;
    for (const T& element : *list)
        array.append(SkillManifestEncoding::toJson(element));
    object.insert(key, array);
}

} // namespace

namespace SkillManifestEncoding {

QJsonObject toJson(const SkillInput& input)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), input.name);
    object.insert(QStringLiteral("type"), input.type);
    object.insert(QStringLiteral("required"), input.required);
    // The key differs from the field name because "default" is a reserved word in C++.
    insertIfPresent(object, QStringLiteral("default"), input.defaultValue);
    insertIfPresent(object, QStringLiteral("description"), input.description);
    return object;
}

QJsonObject toJson(const SkillOutput& output)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), output.name);
    object.insert(QStringLiteral("type"), output.type);
    insertIfPresent(object, QStringLiteral("description"), output.description);
    return object;
}

QJsonObject toJson(const RunnerManifest& manifest)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), rawValue(manifest.type));
    insertListIfPresent(object, QStringLiteral("inputs"), manifest.inputs);
    insertListIfPresent(object, QStringLiteral("outputs"), manifest.outputs);
    insertIfPresent(object, QStringLiteral("prompt_template"), manifest.promptTemplate);
    insertIfPresent(object, QStringLiteral("system_prompt"), manifest.systemPrompt);
    // Permissions are enum values without a toJson overload, so they become an array of raw values
    // here instead of going through insertListIfPresent. An empty list still gives [].
    if (manifest.permissions) {
        QJsonArray permissions;
        for (const SkillPermission permission : *manifest.permissions)
            permissions.append(rawValue(permission));
        object.insert(QStringLiteral("permissions"), permissions);
    }
    if (manifest.variables) {
        QJsonObject variables;
        for (auto it = manifest.variables->cbegin(); it != manifest.variables->cend(); ++it)
            variables.insert(it.key(), it.value());
        object.insert(QStringLiteral("variables"), variables);
    }
    return object;
}

QJsonObject toJson(const SkillInfo& info)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), info.id);
    object.insert(QStringLiteral("slug"), info.slug);
    object.insert(QStringLiteral("title"), info.title);
    insertIfPresent(object, QStringLiteral("description"), info.description);
    insertIfPresent(object, QStringLiteral("body_md"), info.bodyMd);
    object.insert(QStringLiteral("version"), info.version);
    return object;
}

QJsonObject toJson(const SkillManifest& manifest)
{
    QJsonObject object;
    object.insert(QStringLiteral("format_version"), manifest.formatVersion);
    object.insert(QStringLiteral("skill"), toJson(manifest.skill));
    // The runner part sits one level down, so an input list ends up under "manifest", then
    // "inputs", beside "skill".
    object.insert(QStringLiteral("manifest"), toJson(manifest.manifest));
    insertIfPresent(object, QStringLiteral("downloaded_at"), manifest.downloadedAt);
    return object;
}

} // namespace SkillManifestEncoding
