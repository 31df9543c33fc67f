/*
 * Ties each precondition to one field of the action context and to the message given when that
 * field does not satisfy it. ActionRunner::run asks evaluate first and fetches the message only
 * after a false. Both functions switch over the same enum, so a new precondition needs a case in
 * each.
 */
#include "actionprecondition.h"

#include "actionmessage.h"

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
    // Reached only by a value that matches no case; it counts as unmet, so the runner refuses the
    // action instead of starting it.
    return false;
}

QString unmetMessage(ActionPrecondition precondition)
{
    switch (precondition) {
    case ActionPrecondition::none: return {};
    case ActionPrecondition::documentOpen:
        return ActionMessage::german(QStringLiteral("automation.result.no_document"));
    case ActionPrecondition::documentHasPath: return ActionMessage::german(QStringLiteral("automation.result.no_path"));
    case ActionPrecondition::vaultActive: return ActionMessage::german(QStringLiteral("automation.result.no_vault"));
    case ActionPrecondition::tessaramindConnected:
        return ActionMessage::german(QStringLiteral("automation.result.not_connected"));
    case ActionPrecondition::tessaramindMirrorBound:
        return ActionMessage::german(QStringLiteral("automation.result.not_bound"));
    }
    return {};
}

} // namespace ActionPreconditions
