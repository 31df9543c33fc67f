/*
 * Maps skill types and permissions to translated names, looked up at each call, so a text asked
 * for after a language change comes in the new language.
 */
#include "skilltexts.h"

#include "settings/l10n.h"

namespace SkillTexts {

QString typeName(SkillType type)
{
    switch (type) {
    case SkillType::prompt: return L10n::f(QStringLiteral("automation.skill_type.prompt"));
    case SkillType::tool: return L10n::f(QStringLiteral("automation.skill_type.tool"));
    case SkillType::chain: return L10n::f(QStringLiteral("automation.skill_type.chain"));
    }
    // A value outside the listed types falls back to its raw text, so a label still has something
    // to show.
    return rawValue(type);
}

QString permissionName(SkillPermission permission)
{
    switch (permission) {
    case SkillPermission::clipboard: return L10n::f(QStringLiteral("automation.skill_permission.clipboard"));
    case SkillPermission::fileWrite: return L10n::f(QStringLiteral("automation.skill_permission.file_write"));
    case SkillPermission::fileRead: return L10n::f(QStringLiteral("automation.skill_permission.file_read"));
    case SkillPermission::network: return L10n::f(QStringLiteral("automation.skill_permission.network"));
    case SkillPermission::shell: return L10n::f(QStringLiteral("automation.skill_permission.shell"));
    }
    // The same fallback as for types: the raw value stands in for a missing name.
    return rawValue(permission);
}

} // namespace SkillTexts
