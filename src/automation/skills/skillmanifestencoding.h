#pragma once

#include <QJsonObject>

#include "platform/skillrecords.h"

// Writes the skill records back as JSON objects with the keys they are read under.
// Required fields are always written; an absent optional field gives no member at
// all (never null), so a record read back from the output equals the one written.
namespace SkillManifestEncoding {

QJsonObject toJson(const SkillInput& input);
QJsonObject toJson(const SkillOutput& output);
QJsonObject toJson(const RunnerManifest& manifest);
QJsonObject toJson(const SkillInfo& info);
QJsonObject toJson(const SkillManifest& manifest);

} // namespace SkillManifestEncoding
