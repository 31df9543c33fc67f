/*
 * Supplies the shell script that replaces the program folder and the argument list that goes with
 * it. text() is constant, and arguments() puts the changing values in the positions the script
 * reads as $1 to $5, so the two have to be changed together.
 */
#include "relaunchscript.h"

// The script repeats the header's waitTicks, failureNoteName and logName as literals, so a change
// there needs one here. After 120 waits of 0.25 seconds the counter reaches 121 and the script
// gives up. It exits with 1 when setting aside fails, 2 for the copy, 3 for the check of the copy
// and 4 for a program still running.
QByteArray RelaunchScript::text()
{
    // "#!" has to be the first bytes, hence no line break after the opening delimiter.
    return QByteArrayLiteral(R"SH(#!/bin/sh
# Quillmere update: swaps the installed program folder after the program has quit.
trap '' HUP
pid=$1
current=$2
new=$3
stage=$4
backup=$5
here=$(dirname -- "$0")
note="$here/install-failed"
exec </dev/null >>"$here/update.log" 2>&1
echo "==> [$(date '+%Y-%m-%d %H:%M:%S')] $(basename -- "$0") start (parent pid $pid)"

start_program() {
    if command -v setsid >/dev/null 2>&1; then
        (cd / && setsid "$current/bin/quillmere" >/dev/null 2>&1 </dev/null &)
    else
        (cd / && "$current/bin/quillmere" >/dev/null 2>&1 </dev/null &)
    fi
}

pending="$current.pending-delete-$$"

# Nothing was installed: the unpacked and backup folders and this script go, unless
# the old folder could not be put back, when the set-aside folder and the backup are
# all that is left of it.
give_up() {
    echo "$1"
    : >"$note"
    if [ -e "$pending" ]; then
        echo "  keeping $pending and the backup"
    else
        if [ -n "$stage" ]; then rm -rf -- "$stage"; fi
        if [ -n "$backup" ]; then rm -rf -- "$backup"; fi
    fi
    if [ "$3" = start ]; then start_program; fi
    rm -f -- "$0"
    exit "$2"
}

i=0
while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt 120 ]; then
        give_up "  the program is still running; nothing changed" 4 keep
    fi
    sleep 0.25
done
echo "  parent gone after $i ticks"

echo "  mv current -> $pending"
if ! mv -- "$current" "$pending"; then
    give_up "mv current -> pending failed" 1 start
fi

echo "  cp new -> current"
if ! cp -a -- "$new" "$current"; then
    rm -rf -- "$current"
    mv -- "$pending" "$current" || echo "cannot put $pending back"
    give_up "cp new -> current failed - restored pending -> current" 2 start
fi

if [ ! -f "$current/bin/quillmere" ] || [ ! -x "$current/bin/quillmere" ]; then
    rm -rf -- "$current"
    mv -- "$pending" "$current" || echo "cannot put $pending back"
    give_up "post-copy sanity-check failed - restored pending -> current" 3 start
fi

echo "  cleanup pending+staging+backup"
rm -rf -- "$pending"
if [ -n "$stage" ]; then rm -rf -- "$stage"; fi
if [ -n "$backup" ]; then rm -rf -- "$backup"; fi

echo "  start new program"
start_program
echo "==> done"
rm -f -- "$0"
)SH");
}

QStringList RelaunchScript::arguments(qint64 processId, const QString& installedFolder, const QString& newFolder,
                                      const QString& stageFolder, const QString& backupFolder)
{
    // Empty folders stay in the list as empty arguments: left out, an empty stageFolder would move
    // backupFolder from $5 to $4.
    return {QString::number(processId), installedFolder, newFolder, stageFolder, backupFolder};
}
