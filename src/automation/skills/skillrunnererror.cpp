/*
 * Words a failure as a German sentence: the kind picks the message key and the stored texts fill
 * it. A wrong input type uses both texts, while a missing skill and an invalid manifest use none.
 */
#include "skillrunnererror.h"

#include "automation/actionmessage.h"

QString SkillRunnerError::description() const
{
    switch (m_kind) {
    case Kind::missingInput:
        return ActionMessage::german(QStringLiteral("automation.result.skill_missing_input"), {m_first});
    case Kind::invalidInputType:
        return ActionMessage::german(QStringLiteral("automation.result.skill_input_type"), {m_first, m_second});
    case Kind::templateRenderFailed:
        return ActionMessage::german(QStringLiteral("automation.result.skill_render_failed"), {m_first});
    case Kind::permissionDenied:
        return ActionMessage::german(QStringLiteral("automation.result.skill_permission"), {m_first});
    case Kind::executionFailed:
        return ActionMessage::german(QStringLiteral("automation.result.skill_execution_failed"), {m_first});
    case Kind::skillNotFound: return ActionMessage::german(QStringLiteral("automation.result.skill_missing"));
    case Kind::invalidManifest:
        return ActionMessage::german(QStringLiteral("automation.result.skill_invalid_manifest"));
    }
    // Reached only if m_kind holds a value outside the enumeration. Without a default case, a
    // compiler that checks switches can report a newly added kind.
    return {};
}
