#pragma once

#include <QFuture>
#include <QHash>
#include <QString>

#include "automation/actionresult.h"
#include "automation/scriptaction.h"
#include "installedskillartifact.h"

class SkillRunner;

// Installed skills as palette actions, and their runs for the action runner.
namespace SkillActions {

// The skill as an action of the skills section: id "skill:" and the skill's id, its
// title, its type as the hint ("Prompt", "Tool", "Chain"), "wrench" for a tool and
// "bolt.horizontal" otherwise, its description (else "Lokaler Skill"), one text
// parameter per declared input (placeholder: its description, else its default), and
// no precondition.
ScriptAction action(const InstalledSkillArtifact& skill);
// The installed skills of the store as actions, in the store's order (by title).
QList<ScriptAction> actions(const SkillRunner& runner);

// Runs the installed skill with the parameters as its inputs and no context. The
// output goes to the clipboard when it has at most 99,999 characters; the result is
// "Skill ausgefuehrt (<ms>ms)" with the output's first 200 characters (and "…" when
// there are more), or the runner's error message.
ActionResult run(SkillRunner& runner, const QString& skillId, const QHash<QString, QString>& params);

// Makes the action runner run skill actions through this store.
void connectRunner(SkillRunner& runner);

} // namespace SkillActions
