/*
 * Runs short git reads in a working copy and turns their text into values. loadStatus() asks for
 * the branch, lists the configuration, lets filterOverrides() derive values that switch off the
 * repository's own filters, and runs status with them before parseStatus() counts the lines. A
 * failed step ends the chain and its error goes to the caller. discoverWorkspaces() looks at the
 * file system and runs no git.
 */
#include "workingcopygit.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace WorkingCopyGit {

namespace {

// Marks the run as an automatic read and blocks until git ends. The entries in config apply to
// this run alone.
GitRunOutcome read(const QStringList& arguments, const QString& folder, const GitRunLimits& limits,
                   const QList<GitConfigEntry>& config = {})
{
    GitRunRequest request{arguments, {}, folder, config};
    request.scope = GitRunScope::automaticRead;
    return GitCommandRunner::runBlocking(std::move(request), limits);
}

// Runs git in the folder without the working copy's own configuration starting anything.
GitRunOutcome readStatusOutput(const QString& folder, const GitRunLimits& limits)
{
    // Reading the configuration starts nothing (no index, no hooks, no filters).
    const GitRunOutcome config = GitCommandRunner::runBlocking(
        [&] {
            GitRunRequest request{{QStringLiteral("config"), QStringLiteral("--show-scope"), QStringLiteral("-z"),
                                   QStringLiteral("--list")},
                                  {},
                                  folder,
                                  {}};
            request.scope = GitRunScope::automaticRead;
            return request;
        }(),
        limits);
    if (!config)
        return config;
    const std::optional<QList<GitConfigEntry>> overrides = filterOverrides(config->output);
    // A filter that cannot be switched off stops the work here, before status runs.
    if (!overrides)
        return std::unexpected(ExternalRepositoryError::unsafeFilter(folder));
    // Status may run a clean filter to compare a file's content with the index, which is why this
    // command needs the overrides and the branch query does not.
    return read({QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--ignore-submodules=dirty")},
                folder, limits, *overrides);
}

} // namespace

// The branch and the status come from separate runs, so a checkout made in between can pair the
// old branch with the new status.
Outcome<ExternalRepositoryStatus> loadStatus(const QString& folder, const GitRunLimits& limits)
{
    const GitRunOutcome branch = read({QStringLiteral("branch"), QStringLiteral("--show-current")}, folder, limits);
    if (!branch)
        return std::unexpected(branch.error());
    const GitRunOutcome status = readStatusOutput(folder, limits);
    if (!status)
        return std::unexpected(status.error());
    return parseStatus(branch->output, status->output);
}

std::optional<QList<GitConfigEntry>> filterOverrides(const QString& scopedConfigList)
{
    // Pairs of a scope and "key\nvalue" (or "key" alone), each ended by a NUL. Git gives
    // section and variable names in lower case and the driver's name as written.
    const QStringList fields = scopedConfigList.split(QChar(0));
    QStringList drivers;
    // For "local", NUL, "filter.x.clean\ncat", NUL the split gives three fields, the last one
    // empty. The bound i + 1 < 3 reads the one pair and passes over the empty field.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString& scope = fields[i];
        if (scope == u"global" || scope == u"system")
            continue;
        const QString& entry = fields[i + 1];
        // For a key without a value indexOf() gives -1, and left(-1) returns the whole entry,
        // which is the key.
        const QString key = entry.left(entry.indexOf(u'\n'));
        if (!key.startsWith(u"filter."))
            continue;
        // A driver's name may contain dots, so it ends at the last one. In "filter.a.b.clean" the
        // last dot is at 10, and mid(7, 3) gives "a.b".
        const qsizetype lastDot = key.lastIndexOf(u'.');
        if (lastDot <= 7)
            continue; // "filter.x" names no driver
        const QString name = key.mid(7, lastDot - 7);
        // A name whose bytes are not UTF-8 could not be named again on the command line.
        if (name.contains(QChar::ReplacementCharacter))
            return std::nullopt;
        // A driver usually sets several variables, but its name is needed once.
        if (!drivers.contains(name))
            drivers << name;
    }
    // Each driver yields four entries: three empty commands and required=false. An empty list
    // means that there is nothing to switch off, unlike nullopt, which means that it cannot be
    // done.
    QList<GitConfigEntry> entries;
    for (const QString& name : drivers) {
        const QString prefix = QStringLiteral("filter.") + name + u'.';
        // An empty command is no filter; a driver marked required would then fail the run.
        for (const char* variable : {"clean", "smudge", "process"})
            entries << GitConfigEntry{prefix + QLatin1String(variable), QString()};
        entries << GitConfigEntry{prefix + QStringLiteral("required"), QStringLiteral("false")};
    }
    return entries;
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
    const GitRunOutcome result =
        read({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, folder, limits);
    if (!result)
        return std::unexpected(result.error());
    return result->output.trimmed();
}

QList<ExternalRepositoryWorkspace> discoverWorkspaces(const QList<ExternalRepositoryWorkspace>& existing,
                                                      const QString& root)
{
    // Paths are compared as plain text, so an existing entry is recognised when its localPath is
    // spelled like the absolute path built below.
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
        // The id is new on each call, so a folder keeps its identity just when the caller passes
        // the earlier result in as existing.
        workspace.id = QUuid::createUuid();
        // The provider and the branch are fixed starting values, since nothing here asks git about
        // the copy.
        workspace.provider = ExternalGitProvider::github;
        workspace.name = child.fileName();
        workspace.localPath = path;
        workspace.currentBranch = QStringLiteral("main");
        found << workspace;
    }
    return found;
}

} // namespace WorkingCopyGit
