#include "workingcopygit.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace WorkingCopyGit {

Outcome<ExternalRepositoryStatus> loadStatus(const QString& folder, const GitRunLimits& limits)
{
    const GitRunOutcome branch = GitCommandRunner::runBlocking(
        {{QStringLiteral("branch"), QStringLiteral("--show-current")}, {}, folder, {}}, limits);
    if (!branch)
        return std::unexpected(branch.error());
    const GitRunOutcome status = GitCommandRunner::runBlocking(
        {{QStringLiteral("status"), QStringLiteral("--porcelain")}, {}, folder, {}}, limits);
    if (!status)
        return std::unexpected(status.error());
    return parseStatus(branch->output, status->output);
}

ExternalRepositoryStatus parseStatus(const QString& branchOutput, const QString& statusOutput)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines;
    for (const QString& piece : statusOutput.split(lineBreak)) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    ExternalRepositoryStatus status;
    status.branch = branchOutput.trimmed();
    if (status.branch.isEmpty())
        status.branch = QStringLiteral("main");
    status.changedFiles = lines.size();
    status.isDirty = !lines.isEmpty();
    if (!lines.isEmpty())
        status.lastOutput = lines.join(u'\n');
    return status;
}

Outcome<QString> remoteURL(const QString& folder, const GitRunLimits& limits)
{
    const GitRunOutcome result = GitCommandRunner::runBlocking(
        {{QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, {}, folder, {}}, limits);
    if (!result)
        return std::unexpected(result.error());
    return result->output.trimmed();
}

QList<ExternalRepositoryWorkspace> discoverWorkspaces(const QList<ExternalRepositoryWorkspace>& existing,
                                                      const QString& root)
{
    QSet<QString> known;
    for (const ExternalRepositoryWorkspace& workspace : existing)
        known.insert(workspace.localPath);
    QList<ExternalRepositoryWorkspace> found;
    const QDir dir(root);
    if (!dir.exists())
        return found;
    // Hidden children are skipped (QDir leaves them out without QDir::Hidden).
    for (const QFileInfo& child : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        const QString path = child.absoluteFilePath();
        if (!QFileInfo::exists(path + QStringLiteral("/.git")) || known.contains(path))
            continue;
        known.insert(path);
        ExternalRepositoryWorkspace workspace;
        workspace.id = QUuid::createUuid();
        workspace.provider = ExternalGitProvider::github;
        workspace.name = child.fileName();
        workspace.localPath = path;
        workspace.currentBranch = QStringLiteral("main");
        found << workspace;
    }
    return found;
}

} // namespace WorkingCopyGit
