#pragma once

#include <QFuture>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <optional>

#include "externalrepositoryerror.h"
#include "foundation/expected.h"
#include "gitcancellation.h"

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

// The time limit and cancel switch an owner gives all the git runs of one operation.
struct GitRunLimits {
    std::chrono::milliseconds timeLimit{0}; // zero: the runner's default
    GitCancelToken cancel;
};

// Whether a run may start what the working copy's own configuration names.
enum class GitRunScope {
    // A command the user asked for (clone, pull, push, commit): hooks, filters, the
    // credential helper and the ssh command run as git runs them.
    userCommand,
    // A read the program makes on its own (branch, status, remote, after an open, a
    // refresh or an operation): git runs with readOnlyOptions(), so that no fsmonitor
    // command, hook or pager runs and the index is not written. Filters the repository
    // names are switched off by the caller (WorkingCopyGit::loadStatus).
    automaticRead,
};

struct GitRunRequest {
    QStringList arguments; // without the leading "git"
    std::optional<QStringList> redactedArguments; // shown in a failure instead of arguments
    QString workingDirectory; // empty: the application's current folder
    QList<GitConfigEntry> config; // secret values allowed
    // After this long git is killed and the run fails; zero: the runner's default.
    std::chrono::milliseconds timeLimit{0};
    GitCancelToken cancel; // none: the run cannot be cancelled
    GitRunScope scope = GitRunScope::userCommand;
};

// Runs the git command-line tool through "/usr/bin/env", so that the first git on the
// search path runs. Every run: standard input reads nothing, both output pipes are read
// while git runs (no size limit stalls it), git never prompts (GIT_TERMINAL_PROMPT=0), and
// GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE and inherited configuration variables are removed
// so that only the given folder and values apply. A run that ends with a status other than
// 0, or by a signal, is a failure naming the command by its redacted arguments.
//
// Every run has a time limit and may carry a cancel switch; git runs in a process group of
// its own, so that killing it also ends the helpers it started (git-remote-https). Runs
// take threads of the runner's own pool, never Qt's global one, so that git waiting on a
// slow server never holds up the program's other background work.
namespace GitCommandRunner {

// The time limit of a run that names none: long enough for a large clone, which the
// low-speed limit of network runs already ends when the transfer stalls.
inline constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::minutes(30)};

// The pool git runs take their threads from.
QThreadPool* pool();

// Runs git and waits for it; for worker threads.
GitRunOutcome runBlocking(const GitRunRequest& request);
// The same with the operation's limits.
GitRunOutcome runBlocking(GitRunRequest request, const GitRunLimits& limits);

// Runs git on a thread of the runner's pool.
QFuture<GitRunOutcome> run(const GitRunRequest& request);

// The options put before the command of an automatic read: no pager, no optional lock
// (git status would otherwise write the refreshed index, which runs the
// post-index-change hook), no fsmonitor command and no hooks folder. Given on the
// command line, they outrank every configuration file, also one a repository includes.
QStringList readOnlyOptions();

// The environment of a run: the application's, cleaned as described, plus the entries.
QProcessEnvironment environment(const QList<GitConfigEntry>& config);

// The failure of a run that ended with the status (or a crash) and the outputs.
ExternalRepositoryError failure(const GitRunRequest& request, const QString& output, const QString& errorOutput);

// The program that runs git.
inline constexpr const char* envProgram = "/usr/bin/env";

} // namespace GitCommandRunner
