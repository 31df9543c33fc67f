#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <functional>

#include "actionresult.h"
#include "scriptaction.h"

// Carries out palette actions by their id and reports each run as an ActionResult; a
// failure is a result, never an exception. It reaches documents and vaults only through
// ScriptingBridge::shared(). Main thread; long work (scripts, PDF rendering, the mirror
// sync) runs without blocking it and the future ends on the main thread.
namespace ActionRunner {

// Runs the action with the given id (the action's other fields play no part). A
// parameter missing from params is the empty text. A built-in action whose
// precondition fails in the bridge's current state, or that needs a program this
// system lacks, fails with the reason and runs nothing; an id that is neither a
// built-in action nor "skill:" and a skill id fails with "Unbekannte Aktion".
QFuture<ActionResult> run(const ScriptAction& action, const QHash<QString, QString>& params);
QFuture<ActionResult> run(const QString& actionId, const QHash<QString, QString>& params);

// The reply of the run-action command: "ok" or "fail", ": ", the message, and " — " with
// the detail when there is one.
QString replyText(const ActionResult& result);

// Who runs installed skills: takes the skill's id and the parameters. Without one, a
// skill action fails with "Skill nicht gefunden".
using SkillRun = std::function<QFuture<ActionResult>(const QString& skillId, const QHash<QString, QString>& params)>;
void setSkillRun(SkillRun run);

// The script actions' steps, for actions whose scripts can run on this system. The
// script (ScriptHost) writes a note's name and content into the files that
// SCRIVLET_OUT_FILENAME_PATH and SCRIVLET_OUT_CONTENT_PATH name; the note is then made
// in the active vault under a free name.
QFuture<ActionResult> runScriptThenMakeNote(const QString& scriptName, const QString& successMessage);
// The front document's text and name go to the files named by SCRIVLET_CONTENT_PATH and
// SCRIVLET_DOCNAME_PATH for the script.
QFuture<ActionResult> runScriptWithFrontDocument(const QString& scriptName, const QString& successMessage);

} // namespace ActionRunner
