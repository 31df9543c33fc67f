#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The shell script that swaps the installed program folder once the running program
// has quit. Its text never changes: every value comes in as an argument, so no path
// can alter what it does.
//
//   $1  process id to wait for        $2  installed program folder
//   $3  new program folder            $4  folder to remove afterwards (may be empty)
//   $5  backup folder to remove afterwards (may be empty)
//
// It logs to "update.log" beside itself. It is started once the program has agreed to
// quit. When the program is still running after waitTicks quarter-seconds it changes
// nothing. Otherwise it sets the installed folder aside, copies the new one into place
// and checks that "bin/quillmere" is an executable file; when any step fails it puts
// the old folder back. Every failure leaves the note "install-failed" beside itself,
// which the program shows as a failed installation when it next starts, removes the
// new and backup folders (kept only when the old folder could not be put back) and
// itself; the script then starts the old version again unless it is still running.
// After a successful swap it removes the set-aside, new and backup folders, starts the
// new version and deletes itself.
namespace RelaunchScript {

inline constexpr int waitTicks = 120; // 30 seconds
inline const QString failureNoteName = QStringLiteral("install-failed");
inline const QString logName = QStringLiteral("update.log");

QByteArray text();

// The arguments after the script's path, in order.
QStringList arguments(qint64 processId, const QString& installedFolder, const QString& newFolder,
                      const QString& stageFolder, const QString& backupFolder);

} // namespace RelaunchScript
