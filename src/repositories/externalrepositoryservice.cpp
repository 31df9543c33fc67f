/*
 * Keeps the list of external Git working copies and runs the git commands and provider checks
 * behind it. Git work goes to the pool of GitCommandRunner with copies of the data it needs; the
 * continuation, tied to this object through Futures::then, then changes the members and emits the
 * signals. Apart from the constructor and refreshFromSettings, which load the list, each change to
 * it passes through persistWorkspaces, so memory, selection and settings move together. Statuses
 * and connection checks are held only in memory. Working copies are matched by local path when
 * added and by id afterwards.
 */
#include "externalrepositoryservice.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/fileerror.h"
#include "foundation/futures.h"
#include "http/httpaccess.h"
#include "gitauthentication.h"
#include "gitcommandrunner.h"
#include "remoterules.h"
#include "remoteurl.h"
#include "repositorieslog.h"
#include "settings/appsettings.h"
#include "workingcopygit.h"

// Keeps the git command's own result apart from the status read after it, so that a push that
// succeeded is not reported as failed because the status could not be read. The default error in
// status lets a failed operation be returned with its first member alone; applyOperationStatus
// does not look at status in that case.
struct ExternalRepositoryService::OperationOutcome {
    std::expected<void, ExternalRepositoryError> operation;
    std::expected<ExternalRepositoryStatus, ExternalRepositoryError> status =
        std::unexpected(ExternalRepositoryError::systemError(QString()));
};

namespace {

// Wraps a result known before any work starts, so that early refusals reach the caller through the
// same future type as a finished run.
template <class T>
QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// What the worker of openRepository hands to its continuation, which needs both parts to register
// the copy.
struct OpenedCopy {
    ExternalRepositoryStatus status;
    QString remoteURL;
};

// A network run whose transfer stays below 1 KB/s for a minute is ended by git itself.
const QList<GitConfigEntry>& lowSpeedLimits()
{
    // Built on the first call. C++ makes that initialisation thread-safe, which matters because
    // pool threads call this function.
    static const QList<GitConfigEntry> entries{{QStringLiteral("http.lowSpeedLimit"), QStringLiteral("1000")},
                                               {QStringLiteral("http.lowSpeedTime"), QStringLiteral("60")}};
    return entries;
}

// Runs the authenticated git command (the token read here, off the main thread).
GitRunOutcome runAuthenticated(ExternalGitProvider provider, const RepositoryProviderConfiguration& configuration,
                               const QString& remoteURL, const QStringList& arguments, const QString& folder,
                               const GitRunLimits& limits)
{
    // Fails before git is started when no login can be built for this URL.
    const auto config = GitAuthentication::credentialConfig(provider, configuration, remoteURL,
                                                            GitAuthentication::storedToken(provider));
    if (!config)
        return std::unexpected(config.error());
    // The login is passed in the configuration entries and not in the arguments. The + builds a
    // new list, so the shared static one stays free of credentials.
    return GitCommandRunner::runBlocking({arguments, arguments, folder, lowSpeedLimits() + *config}, limits);
}

} // namespace

ExternalRepositoryService& ExternalRepositoryService::shared()
{
    // Built on the first call and not deleted, so its destructor does not run during program exit,
    // when other static objects may already be gone.
    static ExternalRepositoryService* service = new ExternalRepositoryService(AppSettings::shared());
    return *service;
}

ExternalRepositoryService::ExternalRepositoryService(AppSettings& settings, const ProviderApiHosts& hosts,
                                                     QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hosts(hosts)
{
    // Loads the list without a signal and without repairSelection, so construction alone selects
    // nothing.
    m_workspaces = m_settings.repositorySettings().workspaces;
}

// Created at the first connection check; as a child of this object it is deleted with it.
HttpAccess* ExternalRepositoryService::network()
{
    if (!m_network)
        m_network = new HttpAccess(this);
    return m_network;
}

QMap<ExternalGitProvider, RepositoryConnectionCheck> ExternalRepositoryService::connectionChecks() const
{
    // The member holds only providers that have been checked. The gaps are filled in this copy, so
    // reading the map does not make a provider look checked.
    QMap<ExternalGitProvider, RepositoryConnectionCheck> checks = m_connectionChecks;
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>())
        if (!checks.contains(provider))
            checks.insert(provider, RepositoryConnectionCheck::idle());
    return checks;
}

ExternalRepositoryService::~ExternalRepositoryService() = default;

// Empty both when nothing is selected and when the selected id is no longer in the list;
// repairSelection relies on the second case.
std::optional<ExternalRepositoryWorkspace> ExternalRepositoryService::selectedWorkspace() const
{
    if (!m_selectedWorkspaceID)
        return std::nullopt;
    for (const ExternalRepositoryWorkspace& workspace : m_workspaces)
        if (workspace.id == *m_selectedWorkspaceID)
            return workspace;
    return std::nullopt;
}

void ExternalRepositoryService::setSelectedWorkspaceID(const std::optional<QUuid>& id)
{
    // The signal is sent only for a real change, so a slot that sets the same id again does not
    // start a loop.
    if (m_selectedWorkspaceID == id)
        return;
    m_selectedWorkspaceID = id;
    emit selectedWorkspaceIDChanged();
}

// Keeps a selection that still exists, otherwise takes the first entry, or none from an empty
// list. With A and B listed and B selected, a new list holding only A moves the selection to A.
void ExternalRepositoryService::repairSelection()
{
    if (selectedWorkspace())
        return;
    setSelectedWorkspaceID(m_workspaces.isEmpty() ? std::nullopt : std::optional<QUuid>(m_workspaces.first().id));
}

// Takes over a list that is already stored, so unlike persistWorkspaces it writes nothing back.
void ExternalRepositoryService::refreshFromSettings()
{
    m_workspaces = m_settings.repositorySettings().workspaces;
    emit workspacesChanged();
    repairSelection();
}

// The member is replaced before the signals go out, but the settings are written last. A directly
// connected slot must therefore read the list from this object, as the settings still hold the
// former one.
void ExternalRepositoryService::persistWorkspaces(const QList<ExternalRepositoryWorkspace>& list)
{
    m_workspaces = list;
    emit workspacesChanged();
    repairSelection();
    // Read afresh so that only the workspace list is replaced and the other repository settings
    // keep their current values.
    RepositorySettings settings = m_settings.repositorySettings();
    settings.workspaces = list;
    m_settings.setRepositorySettings(settings); // stores the settings at once
}

// The local path decides whether a copy is already known. A known entry is replaced in its place
// in the list, a new one goes to the front. The argument is changed too: it leaves with the id
// that is really in the list.
void ExternalRepositoryService::upsertWorkspace(ExternalRepositoryWorkspace& workspace)
{
    QList<ExternalRepositoryWorkspace> list = m_workspaces;
    for (ExternalRepositoryWorkspace& entry : list) {
        if (entry.localPath == workspace.localPath) {
            // Must come before the assignment below. Otherwise the entry would get a new id, and
            // the selection and the stored status would point to an entry that no longer exists.
            workspace.id = entry.id;
            entry = workspace;
            persistWorkspaces(list);
            return;
        }
    }
    list.prepend(workspace);
    persistWorkspaces(list);
}

void ExternalRepositoryService::setStatus(const QUuid& id, const ExternalRepositoryStatus& status)
{
    m_lastStatusByWorkspace.insert(id, status);
    emit lastStatusByWorkspaceChanged();
}

// A success updates the entry and clears its last error. A failure records only the error and the
// time, so the branch, the dirty flag and the last good status stay as they were last read.
void ExternalRepositoryService::applyStatus(const QUuid& id, const Outcome<ExternalRepositoryStatus>& status)
{
    QList<ExternalRepositoryWorkspace> list = m_workspaces;
    // Searched in the current list because the entry may have gone while git ran. In that case
    // nothing is persisted, though a successful status is still kept under its id.
    auto entry = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w.id == id; });
    if (status) {
        if (entry != list.end()) {
            entry->currentBranch = status->branch;
            entry->isDirty = status->isDirty;
            entry->lastStatusCheck = Timestamp::now();
            entry->lastError.reset();
            persistWorkspaces(list);
        }
        setStatus(id, *status);
        return;
    }
    qCWarning(lcRepositories) << "status of a working copy could not be read:" << status.error().description();
    if (entry != list.end()) {
        entry->lastError = status.error().description();
        entry->lastStatusCheck = Timestamp::now();
        persistWorkspaces(list);
    }
}

// The future only tells when the refresh is over; a failure is found in the entry's lastError.
QFuture<void> ExternalRepositoryService::refreshStatus(const ExternalRepositoryWorkspace& workspace,
                                                       const GitCancelToken& cancel)
{
    // Only the id and the folder travel with the run. The entry is looked up again afterwards, so
    // other fields changed in the meantime are not overwritten.
    const QUuid id = workspace.id;
    const QString folder = workspace.localPath;
    const GitRunLimits runLimits = limits(cancel);
    return Futures::then(
        QtConcurrent::run(GitCommandRunner::pool(),
                          [folder, runLimits] { return WorkingCopyGit::loadStatus(folder, runLimits); }),
        this, [this, id](const Outcome<ExternalRepositoryStatus>& status) { applyStatus(id, status); });
}

QFuture<void> ExternalRepositoryService::refreshDiscoveredWorkspaces()
{
    // One scan at a time. A second call gets a finished future at once and does not wait for the
    // scan that is running.
    if (m_isScanningForWorkspaces)
        return QtFuture::makeReadyFuture();
    m_isScanningForWorkspaces = true;
    emit isScanningForWorkspacesChanged(true);
    const QString root = m_settings.repositorySettings().defaultExternalCloneRoot;
    const QList<ExternalRepositoryWorkspace> snapshot = m_workspaces;
    // Runs on Qt's global thread pool, so a long scan takes no thread from the git commands.
    return Futures::then(
        QtConcurrent::run([snapshot, root] { return WorkingCopyGit::discoverWorkspaces(snapshot, root); }), this,
        [this](const QList<ExternalRepositoryWorkspace>& found) {
            // Merged into the list as it is now: entries opened, cloned or refreshed
            // while the scan ran stay as they are.
            QList<ExternalRepositoryWorkspace> list = m_workspaces;
            for (const ExternalRepositoryWorkspace& workspace : found) {
                // Compared with the growing list, so a path that was found twice is added once.
                // Listed entries are not removed here, even if the scan did not find them.
                const bool known = std::any_of(list.cbegin(), list.cend(),
                                               [&](const auto& w) { return w.localPath == workspace.localPath; });
                if (!known)
                    list << workspace;
            }
            persistWorkspaces(list);
            // Cleared after the list is stored, so a scan requested from a directly connected
            // workspacesChanged slot is still turned away.
            m_isScanningForWorkspaces = false;
            emit isScanningForWorkspacesChanged(false);
        });
}

RepositoryConnectionCheck ExternalRepositoryService::connectionCheck(ExternalGitProvider provider) const
{
    return m_connectionChecks.value(provider, RepositoryConnectionCheck::idle());
}

void ExternalRepositoryService::setConnectionCheck(ExternalGitProvider provider, const RepositoryConnectionCheck& check)
{
    m_connectionChecks.insert(provider, check);
    emit connectionChecksChanged(provider);
}

// The check moves from checking to disabled, failed or the verdict of classify, and each step is
// stored and signalled. The result is read from there, as the future carries none.
QFuture<void> ExternalRepositoryService::checkConnection(ExternalGitProvider provider)
{
    setConnectionCheck(provider, ProviderProbe::checking(provider));
    const RepositoryProviderConfiguration configuration = m_settings.repositorySettings().configuration(provider);
    // GitHub is checked even when its configuration is not enabled; cloneRepository makes the same
    // exception.
    if (!configuration.isEnabled && provider != ExternalGitProvider::github) {
        setConnectionCheck(provider, ProviderProbe::disabled(provider));
        return QtFuture::makeReadyFuture();
    }
    const QString token = GitAuthentication::storedToken(provider);
    const auto request = ProviderProbe::providerProbeRequest(provider, configuration, token, m_hosts);
    if (!request) {
        setConnectionCheck(provider, ProviderProbe::failed(request.error()));
        return QtFuture::makeReadyFuture();
    }
    HttpReply* reply = network()->send(*request);
    // The configuration and token are captured, so the answer is judged against what was sent even
    // if the settings change before it arrives.
    return Futures::then(
        QtFuture::connect(reply, &HttpReply::finished), this, [this, provider, configuration, token, reply] {
            // Deletion waits for the event loop, so the reply can still be read in the rest of
            // this function.
            reply->deleteLater();
            const std::optional<int> status = reply->statusCode();
            // Without a status code there was no HTTP answer to classify. An unavailable network
            // gets a translated text around the system's description, another error shows that
            // description alone, and no error at all becomes the "no HTTP response" text.
            if (!status) {
                // The network's own description stays as the system gave it; ours are
                // worded when shown.
                const HttpReply::Error error = reply->error();
                setConnectionCheck(
                    provider,
                    error == HttpReply::Error::unavailable
                        ? ProviderProbe::failed(RepositoryCheckText{QStringLiteral("services.network.unavailable"),
                                                                    {reply->errorString()}})
                    : error != HttpReply::Error::none
                        ? ProviderProbe::failed(ExternalRepositoryError::systemError(reply->errorString()))
                        : ProviderProbe::failed(
                              RepositoryCheckText{QStringLiteral("services.repository.check.no_http_response"), {}}));
                return;
            }
            // An HTTP error status such as 401 also comes here, since the server did answer;
            // classify decides what it means.
            setConnectionCheck(
                provider, ProviderProbe::classify(provider, configuration, token, *status, reply->readAll()));
        });
}

// Uses the provider's configuration as it is at the time of the call. cloneRepository calls
// RemoteRules itself, so that the URL is checked against the same copy of the configuration that
// its worker uses later.
ExternalRepositoryService::Outcome<QString>
ExternalRepositoryService::normalizeRemoteURL(const QString& raw, ExternalGitProvider provider) const
{
    return RemoteRules::normalizeRemoteURL(raw, provider, m_settings.repositorySettings().configuration(provider));
}

ExternalGitProvider ExternalRepositoryService::inferProvider(const QString& remote) const
{
    return RemoteRules::inferProvider(remote, m_settings.repositorySettings());
}

QString ExternalRepositoryService::tokenKey(ExternalGitProvider provider)
{
    return GitAuthentication::tokenKey(provider);
}

bool ExternalRepositoryService::saveToken(const QString& token, ExternalGitProvider provider)
{
    return GitAuthentication::saveToken(token, provider);
}

// The common last step of opening and cloning: it adds or replaces the entry, records its status
// and selects it.
ExternalRepositoryWorkspace ExternalRepositoryService::registerWorkingCopy(ExternalGitProvider provider,
                                                                           const QString& path,
                                                                           const QString& remoteURL,
                                                                           const ExternalRepositoryStatus& status)
{
    ExternalRepositoryWorkspace workspace;
    // Provisional: upsertWorkspace replaces it with the existing id when the path is already
    // listed.
    workspace.id = QUuid::createUuid();
    workspace.provider = provider;
    workspace.name = QFileInfo(path).fileName();
    workspace.localPath = path;
    workspace.remoteURL = remoteURL;
    workspace.currentBranch = status.branch;
    workspace.isDirty = status.isDirty;
    workspace.lastStatusCheck = Timestamp::now();
    // Must run before the next two calls, because it may change the id they use.
    upsertWorkspace(workspace);
    setStatus(workspace.id, status);
    setSelectedWorkspaceID(workspace.id);
    return workspace;
}

QFuture<ExternalRepositoryService::Outcome<ExternalRepositoryWorkspace>>
ExternalRepositoryService::openRepository(const QString& folder, const GitCancelToken& cancel)
{
    QString path = folder;
    // "/src/app//" becomes "/src/app", while "/" stays. A trailing slash would give an empty name
    // in registerWorkingCopy and would keep the path from matching an entry already listed.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const GitRunLimits runLimits = limits(cancel);
    // The worker stops at the first failure, and the list and the selection change only after both
    // reads have succeeded.
    return Futures::then(
        QtConcurrent::run(GitCommandRunner::pool(),
                          [path, runLimits]() -> Outcome<OpenedCopy> {
                              const auto status = WorkingCopyGit::loadStatus(path, runLimits);
                              if (!status)
                                  return std::unexpected(status.error());
                              const auto remote = WorkingCopyGit::remoteURL(path, runLimits);
                              if (!remote)
                                  return std::unexpected(remote.error());
                              // A token in the remote would be kept in the settings in the clear.
                              if (RemoteUrl::hasCredentials(*remote))
                                  return std::unexpected(ExternalRepositoryError::credentialsInRemoteURL(*remote));
                              return OpenedCopy{*status, *remote};
                          }),
        this, [this, path](const Outcome<OpenedCopy>& opened) -> Outcome<ExternalRepositoryWorkspace> {
            if (!opened)
                return std::unexpected(opened.error());
            return registerWorkingCopy(inferProvider(opened->remoteURL), path, opened->remoteURL, opened->status);
        });
}

// The address and the provider are checked before anything is created on disk. The folders are
// then made on the calling thread, and only the git commands and the clean-up run on the pool.
QFuture<ExternalRepositoryService::Outcome<ExternalRepositoryWorkspace>>
ExternalRepositoryService::cloneRepository(ExternalGitProvider provider, const QString& remoteURL,
                                           const std::optional<QString>& destinationName, const GitCancelToken& cancel)
{
    using Result = Outcome<ExternalRepositoryWorkspace>;
    const QString trimmed = remoteURL.trimmed();
    if (trimmed.isEmpty())
        return ready<Result>(std::unexpected(ExternalRepositoryError::missingRemoteURL()));
    // A token in the address would show in the process list and be kept in the working
    // copy's configuration and in the settings.
    if (RemoteUrl::hasCredentials(trimmed))
        return ready<Result>(std::unexpected(ExternalRepositoryError::credentialsInRemoteURL(trimmed)));
    // One copy serves the whole call, so the provider check, the URL rules and the clone root
    // belong to the same state of the settings.
    const RepositorySettings settings = m_settings.repositorySettings();
    const RepositoryProviderConfiguration configuration = settings.configuration(provider);
    if (!configuration.isEnabled && provider != ExternalGitProvider::github)
        return ready<Result>(std::unexpected(ExternalRepositoryError::providerDisabled(providerDisplayName(provider))));
    const Outcome<QString> url = RemoteRules::normalizeRemoteURL(trimmed, provider, configuration);
    if (!url)
        return ready<Result>(std::unexpected(url.error()));

    const QString root = settings.defaultExternalCloneRoot;
    std::error_code created;
    // The error_code overload reports a failure without throwing. A root that already exists as a
    // folder is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(root).toStdString()), created);
    // When no error code was set but the root is still not a folder, ENOTDIR supplies the message.
    if (created || !QFileInfo(root).isDir()) {
        const FileError error = FileError::fromCode(created ? created.value() : ENOTDIR, root);
        qCWarning(lcRepositories) << "clone folder" << root << "cannot be made:" << error.message;
        return ready<Result>(
            std::unexpected(ExternalRepositoryError::systemError(QStringLiteral("%1: %2").arg(root, error.message))));
    }
    // Only possible after the root exists, as Qt returns an empty string for a missing path. Links
    // are resolved, so the path stored for the new copy does not depend on how the root was
    // written.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString name = RemoteRules::cloneFolderName(destinationName, *url);
    // Either name would mean the root itself. With the root "/home/me/src" and the name ".", the
    // error says that "src" already exists.
    if (name.isEmpty() || name == u".")
        return ready<Result>(std::unexpected(ExternalRepositoryError::destinationExists(QFileInfo(root).fileName())));
    // The name is joined to the root with a slash below, so one with several components, such as
    // "a/b", would put the clone somewhere other than directly in the root.
    if (!RemoteRules::isSingleComponent(name))
        return ready<Result>(std::unexpected(ExternalRepositoryError::invalidDestinationName(name)));
    const QString destination = canonicalRoot + u'/' + name;
    const QFileInfo destinationInfo(destination);
    // exists() follows links and is false for one whose target is missing, so links are tested
    // separately.
    if (destinationInfo.exists() || destinationInfo.isSymLink())
        return ready<Result>(std::unexpected(ExternalRepositoryError::destinationExists(name)));
    // The folder is made here, and only when nothing is there yet, so that a clone that
    // fails or is cancelled removes exactly the folder it made (git clones into an empty
    // folder as into a new one).
    if (::mkdir(QFile::encodeName(destination).constData(), 0777) != 0) {
        // Something took the name between the test above and mkdir, so the user gets the same
        // message as for a folder found earlier.
        if (errno == EEXIST)
            return ready<Result>(std::unexpected(ExternalRepositoryError::destinationExists(name)));
        // errno is turned into an error before logging, since later calls may overwrite it.
        const FileError error = FileError::fromCode(errno, destination);
        qCWarning(lcRepositories) << "clone folder" << destination << "cannot be made:" << error.message;
        return ready<Result>(std::unexpected(
            ExternalRepositoryError::systemError(QStringLiteral("%1: %2").arg(destination, error.message))));
    }

    const QString cloneURL = *url;
    const GitRunLimits runLimits = limits(cancel);
    return Futures::then(
        QtConcurrent::run(
            GitCommandRunner::pool(),
            [provider, configuration, cloneURL, destination, runLimits]() -> Outcome<ExternalRepositoryStatus> {
                // "--" keeps git from reading the URL or the path as an option.
                const QStringList arguments{QStringLiteral("clone"), QStringLiteral("--"), cloneURL, destination};
                // Called on the spot, so that each early return inside it, including one after a
                // cancelled run, leads to the single clean-up below.
                const auto cloned = [&]() -> Outcome<ExternalRepositoryStatus> {
                    // No working folder is needed, because the destination is an absolute path.
                    const GitRunOutcome clone =
                        runAuthenticated(provider, configuration, cloneURL, arguments, {}, runLimits);
                    if (!clone)
                        return std::unexpected(clone.error());
                    // Makes origin hold exactly the URL that is registered in the settings. This
                    // changes only local configuration and so needs no login.
                    const GitRunOutcome setURL = GitCommandRunner::runBlocking(
                        {{QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), cloneURL},
                         {},
                         destination,
                         {}},
                        runLimits);
                    if (!setURL)
                        return std::unexpected(setURL.error());
                    // An unreadable status counts as a failed clone too, and the folder is then
                    // removed.
                    return WorkingCopyGit::loadStatus(destination, runLimits);
                }();
                // A clone that did not end registered leaves nothing behind: a half-made
                // ".git" would be listed by the next discovery scan. Done here, on the
                // worker, so that it happens also when nobody waits for the answer.
                if (!cloned && !QDir(destination).removeRecursively())
                    qCWarning(lcRepositories) << "the folder of a failed clone could not be removed:" << destination;
                return cloned;
            }),
        this, [this, provider, cloneURL, destination](const Outcome<ExternalRepositoryStatus>& status) -> Result {
            if (!status)
                return std::unexpected(status.error());
            return registerWorkingCopy(provider, destination, cloneURL, *status);
        });
}

// Both commands differ only in their arguments; the login, the run and the status read afterwards
// are shared.
QFuture<ExternalRepositoryService::Outcome<void>>
ExternalRepositoryService::pullOrPush(const ExternalRepositoryWorkspace& workspace, const QStringList& arguments,
                                      const GitCancelToken& cancel)
{
    // Opening and cloning refuse such a URL, but entries loaded from the settings have not passed
    // that check in this class.
    if (RemoteUrl::hasCredentials(workspace.remoteURL))
        return ready<Outcome<void>>(
            std::unexpected(ExternalRepositoryError::credentialsInRemoteURL(workspace.remoteURL)));
    const GitRunLimits runLimits = limits(cancel);
    const RepositoryProviderConfiguration configuration =
        m_settings.repositorySettings().configuration(workspace.provider);
    // Copied because the worker may outlive the caller's workspace. The [=] below captures these
    // values and not this, so the worker does not touch the object.
    const ExternalGitProvider provider = workspace.provider;
    const QString remoteURL = workspace.remoteURL;
    const QString folder = workspace.localPath;
    const QUuid id = workspace.id;
    return applyOperationStatus(id, folder, QtConcurrent::run(GitCommandRunner::pool(), [=]() -> OperationOutcome {
                                    // The arguments name no remote, so git picks it from the
                                    // folder's own configuration; the stored URL is used only to
                                    // build the login.
                                    const GitRunOutcome run = runAuthenticated(provider, configuration, remoteURL,
                                                                               arguments, folder, runLimits);
                                    if (!run)
                                        return {std::unexpected(run.error())};
                                    return {{}, WorkingCopyGit::loadStatus(folder, runLimits)};
                                }));
}

// Ends pull, push and commit in the same way, back on this object once the worker is done.
QFuture<ExternalRepositoryService::Outcome<void>>
ExternalRepositoryService::applyOperationStatus(const QUuid& id, const QString& folder,
                                                const QFuture<OperationOutcome>& operation)
{
    return Futures::then(operation, this, [this, id, folder](const OperationOutcome& outcome) -> Outcome<void> {
        // Sent after a failure as well, because git may have changed the folder before it stopped.
        emit workingCopyFilesChanged(folder);
        // The entry keeps its former status and gets no lastError; the caller alone learns of the
        // failure.
        if (!outcome.operation)
            return outcome.operation;
        // A status that could not be read ends up in the entry's lastError, while the caller still
        // gets success for the operation.
        applyStatus(id, outcome.status);
        return {};
    });
}

QFuture<ExternalRepositoryService::Outcome<void>>
ExternalRepositoryService::pull(const ExternalRepositoryWorkspace& workspace, const GitCancelToken& cancel)
{
    // With --ff-only git refuses a pull when the branches have diverged, instead of creating a
    // merge commit.
    return pullOrPush(workspace, {QStringLiteral("pull"), QStringLiteral("--ff-only")}, cancel);
}

QFuture<ExternalRepositoryService::Outcome<void>>
ExternalRepositoryService::push(const ExternalRepositoryWorkspace& workspace, const GitCancelToken& cancel)
{
    return pullOrPush(workspace, {QStringLiteral("push")}, cancel);
}

QFuture<ExternalRepositoryService::Outcome<void>>
ExternalRepositoryService::commitAllChanges(const ExternalRepositoryWorkspace& workspace, const QString& message,
                                            const GitCancelToken& cancel)
{
    // A message of nothing but white space counts as missing, and is refused before anything is
    // staged.
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        return ready<Outcome<void>>(std::unexpected(ExternalRepositoryError::missingCommitMessage()));
    const QString folder = workspace.localPath;
    const QUuid id = workspace.id;
    const GitRunLimits runLimits = limits(cancel);
    return applyOperationStatus(
        id, folder, QtConcurrent::run(GitCommandRunner::pool(), [folder, trimmed, runLimits]() -> OperationOutcome {
            // Stages new, changed and deleted files alike. Both commands are local and run without
            // a login.
            const GitRunOutcome add = GitCommandRunner::runBlocking(
                {{QStringLiteral("add"), QStringLiteral("--all")}, {}, folder, {}}, runLimits);
            if (!add)
                return {std::unexpected(add.error())};
            // The message is an argument of its own, so quotes and line breaks in it need no
            // escaping. Git exits with a failure status when there is nothing to commit.
            const GitRunOutcome commit = GitCommandRunner::runBlocking(
                {{QStringLiteral("commit"), QStringLiteral("-m"), trimmed}, {}, folder, {}}, runLimits);
            // Staging is not undone, so after a failed commit the changes stay in the index.
            if (!commit)
                return {std::unexpected(commit.error())};
            return {{}, WorkingCopyGit::loadStatus(folder, runLimits)};
        }));
}
