#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/jsonreader.h"

// Skills as the platform lists and hands them out. Read strictly, without any member
// name conversion: keys match exactly; a missing required key, a value of the wrong
// type, or an unlisted "type" or permission fails the whole record. Optional keys may be
// missing or null.

enum class SkillType { prompt, tool, chain };
QString rawValue(SkillType type);
template <>
const QList<SkillType>& allCases<SkillType>();

enum class SkillPermission { clipboard, fileWrite, fileRead, network, shell };
QString rawValue(SkillPermission permission);
template <>
const QList<SkillPermission>& allCases<SkillPermission>();

struct SkillInput {
    QString name;
    QString type;
    bool required = false;
    std::optional<QString> defaultValue; // "default"
    std::optional<QString> description;

    bool operator==(const SkillInput&) const = default;
    static JsonResult<SkillInput> fromJson(const QJsonValue& value);
};

struct SkillOutput {
    QString name;
    QString type;
    std::optional<QString> description;

    bool operator==(const SkillOutput&) const = default;
    static JsonResult<SkillOutput> fromJson(const QJsonValue& value);
};

// How a skill runs.
struct RunnerManifest {
    SkillType type = SkillType::prompt;
    std::optional<QList<SkillInput>> inputs;
    std::optional<QList<SkillOutput>> outputs;
    std::optional<QMap<QString, QString>> variables;
    std::optional<QString> promptTemplate; // "prompt_template"
    std::optional<QString> systemPrompt; // "system_prompt"
    std::optional<QList<SkillPermission>> permissions;

    bool operator==(const RunnerManifest&) const = default;
    static JsonResult<RunnerManifest> fromJson(const QJsonValue& value);
};

struct SkillInfo {
    QString id;
    QString slug;
    QString title;
    std::optional<QString> description;
    std::optional<QString> bodyMd; // "body_md"
    qint64 version = 0;

    bool operator==(const SkillInfo&) const = default;
    static JsonResult<SkillInfo> fromJson(const QJsonValue& value);
};

// A downloaded skill.
struct SkillManifest {
    QString formatVersion; // "format_version"
    SkillInfo skill;
    RunnerManifest manifest;
    std::optional<QString> downloadedAt; // "downloaded_at"

    bool operator==(const SkillManifest&) const = default;
    static JsonResult<SkillManifest> fromJson(const QJsonValue& value);
};

// One skill of the platform's list.
struct RemoteSkillListItem {
    QString id;
    QString slug;
    QString title;
    std::optional<QString> description;
    QStringList tags;
    qint64 version = 0;
    std::optional<RunnerManifest> manifest;
    QString runnerVersion; // "runner_version"

    bool operator==(const RemoteSkillListItem&) const = default;
    static JsonResult<RemoteSkillListItem> fromJson(const QJsonValue& value);
};

// The reply to the skill list.
struct SkillListResponse {
    QList<RemoteSkillListItem> skills;
    qint64 total = 0;

    bool operator==(const SkillListResponse&) const = default;
    static JsonResult<SkillListResponse> fromJson(const QJsonValue& value);
};
