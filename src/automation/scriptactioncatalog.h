#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "actionavailability.h"
#include "actioncontext.h"
#include "actiongroup.h"
#include "scriptaction.h"

// The built-in actions of the action palette, in palette order. The catalogue only
// describes; ActionRunner carries the actions out by their id.
namespace ScriptActionCatalog {

// The eleven built-in actions, built once.
const QList<ScriptAction>& all();
// The actions of the group in catalogue order; empty for skills (the palette lists the
// installed skills itself, as actions whose id is "skill:" and the skill's id).
QList<ScriptAction> actions(ActionGroup group);
// The built-in action with exactly this id (case-sensitive).
std::optional<ScriptAction> find(const QString& id);

// Why the action cannot run on this system at all (it needs a program that Linux
// lacks), in the interface language; none for an action that can.
std::optional<QString> platformUnavailableReason(const QString& id);
// Whether the action can run in the context: not when the system lacks what it needs
// (the reason above), nor when its precondition fails (the runner's message for it).
ActionAvailability availability(const ScriptAction& action, const ActionContext& context);

} // namespace ScriptActionCatalog
