#include "gitcommandrunner.h"

#include <QProcess>
#include <QtConcurrent>

#include "remoteurl.h"
#include "repositorieslog.h"
#include "settings/l10n.h"

namespace GitCommandRunner {

namespace {

// Text that is blank counts as none.
std::optional<QString> nilIfEmpty(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QProcessEnvironment environment(const QList<GitConfigEntry>& config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys()) {
        if (name.startsWith(u"GIT_CONFIG_KEY_") || name.startsWith(u"GIT_CONFIG_VALUE_"))
            env.remove(name);
    }
    for (const char* name : {"GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS", "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    if (!config.isEmpty()) {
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
    QString message;
    if (const auto error = nilIfEmpty(errorOutput))
        message = *error;
    else if (const auto out = nilIfEmpty(output))
        message = *out;
    else
        message = L10n::f(QStringLiteral("services.repository.error.unknown_git_error"));
    return ExternalRepositoryError::gitCommandFailed(command, RemoteUrl::redacted(message));
}

GitRunOutcome runBlocking(const GitRunRequest& request)
{
    QProcess process;
    process.setProgram(QString::fromLatin1(envProgram));
    process.setArguments(QStringList{QStringLiteral("git")} + request.arguments);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    process.setProcessEnvironment(environment(request.config));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        qCWarning(lcRepositories) << "git could not be started:" << process.errorString();
        return std::unexpected(ExternalRepositoryError::systemError(process.errorString()));
    }
    // QProcess reads both pipes into its own buffers while it waits, so git never blocks
    // on a full pipe however much it writes.
    process.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errorOutput = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::unexpected(failure(request, output, errorOutput));
    return GitCommandResult{output, errorOutput};
}

QFuture<GitRunOutcome> run(const GitRunRequest& request)
{
    return QtConcurrent::run([request] { return runBlocking(request); });
}

} // namespace GitCommandRunner
