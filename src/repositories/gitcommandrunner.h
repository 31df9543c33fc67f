#pragma once

#include <QFuture>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

#include "externalrepositoryerror.h"
#include "foundation/expected.h"

// What one successful git run wrote, decoded as UTF-8 (bytes that are not UTF-8 become
// replacement characters, so output is never lost to a decoding failure).
struct GitCommandResult {
    QString output; // standard output, untrimmed
    QString errorOutput; // standard error, untrimmed
};

using GitRunOutcome = std::expected<GitCommandResult, ExternalRepositoryError>;

// One git configuration value for a single run, handed over in the environment
// (GIT_CONFIG_COUNT, GIT_CONFIG_KEY_n, GIT_CONFIG_VALUE_n) so that it never appears in the
// argument list, which every local user can read.
struct GitConfigEntry {
    QString key;
    QString value;
};

struct GitRunRequest {
    QStringList arguments; // without the leading "git"
    std::optional<QStringList> redactedArguments; // shown in a failure instead of arguments
    QString workingDirectory; // empty: the application's current folder
    QList<GitConfigEntry> config; // secret values allowed
};

// Runs the git command-line tool through "/usr/bin/env", so that the first git on the
// search path runs. Every run: standard input reads nothing, both output pipes are read
// while git runs (no size limit stalls it), git never prompts (GIT_TERMINAL_PROMPT=0), and
// GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE and inherited configuration variables are removed
// so that only the given folder and values apply. A run that ends with a status other than
// 0, or by a signal, is a failure naming the command by its redacted arguments.
namespace GitCommandRunner {

// Runs git and waits for it; for worker threads.
GitRunOutcome runBlocking(const GitRunRequest& request);

// Runs git on a worker thread.
QFuture<GitRunOutcome> run(const GitRunRequest& request);

// The environment of a run: the application's, cleaned as described, plus the entries.
QProcessEnvironment environment(const QList<GitConfigEntry>& config);

// The failure of a run that ended with the status (or a crash) and the outputs.
ExternalRepositoryError failure(const GitRunRequest& request, const QString& output, const QString& errorOutput);

// The program that runs git.
inline constexpr const char* envProgram = "/usr/bin/env";

} // namespace GitCommandRunner
