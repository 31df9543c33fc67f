#pragma once

#include <QString>

#include "actioncontext.h"

// What must hold for an action to run.
enum class ActionPrecondition {
    none,
    documentOpen,
    documentHasPath,
    vaultActive,
    tessaramindConnected,
    tessaramindMirrorBound
};

namespace ActionPreconditions {

// none: always; documentOpen: a front document name; documentHasPath: a front document
// path; vaultActive: a vault name (an empty one counts); tessaramindConnected and
// tessaramindMirrorBound: the context's flags.
bool evaluate(ActionPrecondition precondition, const ActionContext& context);
// The runner's fixed German message for an unmet precondition; empty for none.
QString unmetMessage(ActionPrecondition precondition);

} // namespace ActionPreconditions
