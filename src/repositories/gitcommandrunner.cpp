/*
 * Runs the git tool as a child process and turns its end into a result or an error. Both run and
 * the overload with limits lead to the one runBlocking that does the work: it builds the command
 * line and environment, starts the process, then polls until git ends, the cancel token is set or
 * the deadline passes. A bad exit goes through failure, which picks the text to show and redacts
 * it. The only state shared between runs is the thread pool and whatever cancel token their
 * requests have in common.
 */
#include "gitcommandrunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QtConcurrent>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "remoteurl.h"
#include "repositorieslog.h"
#include "settings/l10n.h"

namespace GitCommandRunner {

namespace {

// Text that is blank counts as none.
std::optional<QString> nilIfEmpty(const QString& text)
{
    // Only the test trims; text that passes is returned with its white space.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QProcessEnvironment environment(const QList<GitConfigEntry>& config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a separate list, so removing from env inside the loop is fine.
    for (const QString& name : env.keys()) {
        if (name.startsWith(u"GIT_CONFIG_KEY_") || name.startsWith(u"GIT_CONFIG_VALUE_"))
            env.remove(name);
    }
    for (const char* name : {"GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS", "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    if (!config.isEmpty()) {
        // The count has to match the numbered pairs, which start at 0: three entries give a count
        // of 3 and the suffixes 0, 1 and 2. Git reads exactly that many and fails on a missing
        // one.
        env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(config.size()));
        for (qsizetype i = 0; i < config.size(); ++i) {
            env.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(i), config[i].key);
            env.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(i), config[i].value);
        }
    }
    return env;
}

ExternalRepositoryError failure(const GitRunRequest& request, const QString& output, const QString& errorOutput)
{
    const QStringList& words = request.redactedArguments ? *request.redactedArguments : request.arguments;
    const QString command = RemoteUrl::redacted((QStringList{QStringLiteral("git")} + words).join(u' '));
    // Standard error comes first, but some refusals are written to standard output, such as
    // commit's "nothing to commit", so that is tried before the general text.
    QString message;
    if (const auto error = nilIfEmpty(errorOutput))
        message = *error;
    else if (const auto out = nilIfEmpty(output))
        message = *out;
    else
        message = L10n::f(QStringLiteral("services.repository.error.unknown_git_error"));
    return ExternalRepositoryError::gitCommandFailed(command, RemoteUrl::redacted(message));
}

QStringList readOnlyOptions()
{
    return {QStringLiteral("--no-pager"), QStringLiteral("--no-optional-locks"),
            QStringLiteral("-c"),         QStringLiteral("core.fsmonitor=false"),
            QStringLiteral("-c"),         QStringLiteral("core.hooksPath=/dev/null")};
}

QThreadPool* pool()
{
    // Made once, on first use, and never deleted. Four runs go at a time and a fifth waits in the
    // queue; its time limit does not start until its process has.
    static QThreadPool* threads = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setObjectName(QStringLiteral("git"));
        return p;
    }();
    return threads;
}

namespace {

// Ends git and every helper in its process group, and waits for git.
void killGroup(QProcess& process)
{
    // The process id is 0 once git is not running, and kill with 0 would signal the application's
    // own process group, hence the test.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished(5000);
}

} // namespace

GitRunOutcome runBlocking(const GitRunRequest& request)
{
    const QString command =
        RemoteUrl::redacted((QStringList{QStringLiteral("git")}
                             + (request.redactedArguments ? *request.redactedArguments : request.arguments))
                                .join(u' '));
    // Catches a run cancelled while it was still queued, before a process exists.
    if (request.cancel && request.cancel->isCancelled())
        return std::unexpected(ExternalRepositoryError::cancelled(command));
    QProcess process;
    // A process group of its own, so that a kill reaches git's helpers as well.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.setProgram(QString::fromLatin1(envProgram));
    QStringList arguments{QStringLiteral("git")};
    // These are options of git itself and must stand before the subcommand: env gets git, then the
    // options, then for example status.
    if (request.scope == GitRunScope::automaticRead)
        arguments += readOnlyOptions();
    process.setArguments(arguments + request.arguments);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    process.setProcessEnvironment(environment(request.config));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // Waits without a limit for the start. The program started is env, so a git that is not on the
    // search path does not show up here: env starts, exits with a non-zero status and is reported
    // by failure.
    if (!process.waitForStarted(-1)) {
        qCWarning(lcRepositories) << "git could not be started:" << process.errorString();
        return std::unexpected(ExternalRepositoryError::systemError(process.errorString()));
    }
    // QProcess reads both pipes into its own buffers while it waits, so git never blocks
    // on a full pipe however much it writes.
    const auto limit = request.timeLimit.count() > 0 ? request.timeLimit : defaultTimeLimit;
    const QDeadlineTimer deadline(limit);
    // Waits in slices of 50 ms, so a cancel or an expired deadline is noticed about that soon.
    // Cancel is tested first and wins when both apply.
    while (!process.waitForFinished(50)) {
        // waitForFinished also returns false when the process has already ended; without this the
        // loop would go on to the deadline and report a timeout.
        if (process.state() == QProcess::NotRunning)
            break;
        if (request.cancel && request.cancel->isCancelled()) {
            killGroup(process);
            qCInfo(lcRepositories) << "git run cancelled:" << command;
            return std::unexpected(ExternalRepositoryError::cancelled(command));
        }
        if (deadline.hasExpired()) {
            killGroup(process);
            qCWarning(lcRepositories) << "git run stopped after" << limit.count() << "ms:" << command;
            return std::unexpected(ExternalRepositoryError::timedOut(command));
        }
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errorOutput = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::unexpected(failure(request, output, errorOutput));
    return GitCommandResult{output, errorOutput};
}

GitRunOutcome runBlocking(GitRunRequest request, const GitRunLimits& limits)
{
    // The operation's limits replace those in the request, also when they are zero or empty.
    request.timeLimit = limits.timeLimit;
    request.cancel = limits.cancel;
    return runBlocking(request);
}

QFuture<GitRunOutcome> run(const GitRunRequest& request)
{
    // The request is copied into the task, so the caller's may go away. The copied token still
    // points to the same switch, which is the way to stop the run; cancelling the future does not.
    return QtConcurrent::run(pool(), [request] { return runBlocking(request); });
}

} // namespace GitCommandRunner
