#include "actionprecondition.h"

namespace ActionPreconditions {

bool evaluate(ActionPrecondition precondition, const ActionContext& context)
{
    switch (precondition) {
    case ActionPrecondition::none: return true;
    case ActionPrecondition::documentOpen: return !context.frontDocumentName.isEmpty();
    case ActionPrecondition::documentHasPath: return !context.frontDocumentPath.isEmpty();
    case ActionPrecondition::vaultActive: return context.activeVaultName.has_value();
    case ActionPrecondition::tessaramindConnected: return context.tessaramindConnected;
    case ActionPrecondition::tessaramindMirrorBound: return context.activeVaultMirrorBound;
    }
    return false;
}

QString unmetMessage(ActionPrecondition precondition)
{
    switch (precondition) {
    case ActionPrecondition::none: return {};
    case ActionPrecondition::documentOpen: return QStringLiteral("Kein Dokument geöffnet");
    case ActionPrecondition::documentHasPath: return QStringLiteral("Dokument hat keinen Pfad");
    case ActionPrecondition::vaultActive: return QStringLiteral("Kein Vault aktiv");
    case ActionPrecondition::tessaramindConnected: return QStringLiteral("Tessaramind nicht verbunden");
    case ActionPrecondition::tessaramindMirrorBound: return QStringLiteral("Vault nicht mit Tessaramind verbunden");
    }
    return {};
}

} // namespace ActionPreconditions
