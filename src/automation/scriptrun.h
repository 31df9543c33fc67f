#pragma once

#include <QByteArray>
#include <QString>

// How one run of an action script ended.
struct ScriptRun {
    enum class Outcome {
        exited, // the script ended by itself with exitCode
        crashed, // it was ended by a signal it did not get from us
        failedToStart, // /bin/sh could not be started: errorText says why
        timedOut, // it ran past the time limit and was killed with all it started
    };
    Outcome outcome = Outcome::exited;
    int exitCode = 0;
    QByteArray standardError; // its last 64 KiB
    QString errorText;
};
