#pragma once

#include <QString>

#include "platform/skillrecords.h"

// The names a skill's type and permissions are shown by, in the interface language.
namespace SkillTexts {

QString typeName(SkillType type);
QString permissionName(SkillPermission permission);

} // namespace SkillTexts
