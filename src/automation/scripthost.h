#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <chrono>

#include "scriptrun.h"

// Runs the action scripts: shell scripts shipped in the program's data folder, run
// with /bin/sh and the program's environment plus the run's own variables. The script
// gets its data only through those variables and the files they name, never as text
// spliced into a command. Both of its output pipes are read while it runs (standard
// output is discarded, the end of standard error kept), so a talkative script never
// stalls. The script runs in a process group of its own: whatever it started in the
// background ends when it ends. A script that runs past the time limit is killed
// together with everything it started, and the run reports so. Main thread.
namespace ScriptHost {

// The shipped scripts' folder: "share/quillmere/scripts" beside the program's own
// folder, else in the XDG data folders; a folder set for tests wins.
QString scriptsFolder();
void setScriptsFolderForTesting(const QString& folder);
// The path of the named script ("03-mail-to-note" -> ".../03-mail-to-note.sh"); empty
// when the folder holds no such regular file.
QString scriptPath(const QString& name);

// 60 seconds unless set otherwise.
std::chrono::milliseconds timeLimit();
void setTimeLimit(std::chrono::milliseconds limit);

// Starts the script at once; the future ends with the run.
QFuture<ScriptRun> run(const QString& scriptPath, const QHash<QString, QString>& environment);

} // namespace ScriptHost
