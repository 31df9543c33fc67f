#include "skillrunnererror.h"

QString SkillRunnerError::description() const
{
    switch (m_kind) {
    case Kind::missingInput: return QStringLiteral("Eingabe fehlt: ") + m_first;
    case Kind::invalidInputType:
        return QStringLiteral("Eingabe '") + m_first + QStringLiteral("' muss vom Typ '") + m_second
            + QStringLiteral("' sein");
    case Kind::templateRenderFailed: return QStringLiteral("Template-Rendering fehlgeschlagen: ") + m_first;
    case Kind::permissionDenied: return QStringLiteral("Berechtigung fehlt: ") + m_first;
    case Kind::executionFailed: return QStringLiteral("Ausfuehrung fehlgeschlagen: ") + m_first;
    case Kind::skillNotFound: return QStringLiteral("Skill nicht gefunden");
    case Kind::invalidManifest: return QStringLiteral("Ungueltiges Skill-Manifest");
    }
    return {};
}
