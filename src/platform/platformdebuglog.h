#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include "foundation/printfformat.h"

// The platform client's opt-in debug log. On when the environment variable
// "QUILLMERE_DEBUG_LOG" is exactly "1", else when "SCRIVLET_DEBUG_LOG" is exactly "1";
// read once per process. Lines go to "QuillmereDebug.log" in the user's state folder
// ($XDG_STATE_HOME/quillmere, ~/.local/state/quillmere when unset), created with mode
// 0600 in a folder of mode 0700, as "[2026-01-02 03:04:05 +0000] message". Callers
// write what happened, never a header, an account key or a token. Every failure is
// ignored.
class PlatformDebugLog {
public:
    PlatformDebugLog() = delete;

    static bool enabled();
    // Formats printf-style (only when enabled) and appends the line.
    static void write(const QString& format, const QList<FormatArg>& arguments = {});

    // The switch as the environment sets it.
    static bool switchFromEnvironment(const QProcessEnvironment& environment);
    static QString filePath();
    // The line written for a message at a moment.
    static QString line(const QDateTime& when, const QString& message);

    // Tests only: reads the environment again at the next call.
    static void resetForTesting();
};
