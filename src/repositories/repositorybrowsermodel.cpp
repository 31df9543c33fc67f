/*
 * Holds the state of a repository browser with two sides, cloud workspaces on the platform and
 * local Git working copies, and runs the user's actions on them. An action checks its input,
 * starts an asynchronous request and hands the reply to await(), which runs a callback and then
 * emits changed(), the one signal by which views learn of new state. Selections are kept as ids
 * and looked up in the current lists when needed. Replies can arrive after the selection has moved
 * on, so share lists are stored just for the workspace they were asked for. Git operations share
 * one cancellation switch.
 */
#include "repositorybrowsermodel.h"

#include "externalrepositoryservice.h"
#include "foundation/futures.h"
#include "platform/tessaramindservice.h"
#include "repositorieslog.h"
#include "repositoryservice.h"

namespace {

// Passed through runExternalAction() as a plain int, where commitAction is handled by the default
// branch of the switch.
enum ExternalAction { pullAction, pushAction, commitAction };

} // namespace

// The services are held by reference and not owned, so they must outlive the model. Nothing is
// loaded here; start() does that.
RepositoryBrowserModel::RepositoryBrowserModel(RepositoryAccessMode initialMode, TessaramindService& platform,
                                               ExternalRepositoryService& repositories, RepositoryService& counters,
                                               QObject* parent)
    : QObject(parent)
    , m_initialMode(initialMode)
    , m_platform(platform)
    , m_repositories(repositories)
    , m_counters(counters)
    , m_cancel(GitCancellation::make())
    , m_selectedMode(initialMode)
{
    // The service's list and scan flag show in the external mode as they change.
    connect(&m_repositories, &ExternalRepositoryService::workspacesChanged, this, &RepositoryBrowserModel::changed);
    connect(&m_repositories, &ExternalRepositoryService::lastStatusByWorkspaceChanged, this,
            &RepositoryBrowserModel::changed);
    connect(&m_repositories, &ExternalRepositoryService::isScanningForWorkspacesChanged, this,
            &RepositoryBrowserModel::changed);
    // A new connection state only refreshes what is shown. The workspace list is not loaded by it;
    // that takes start() or refresh().
    connect(&m_platform.connection(), &PlatformConnection::connectionStateChanged, this,
            &RepositoryBrowserModel::changed);
}

RepositoryBrowserModel::~RepositoryBrowserModel()
{
    // Git operations still running hold this switch and are told to stop. Those started before a
    // cancelOperations() call were already cancelled there.
    m_cancel->cancel();
}

// Runs onResult with the future's result and then emits changed(), so a callback may set fields
// directly without emitting. The model is passed as the context of the continuation, which
// captures it by plain pointer.
template <class T, class Callback>
void RepositoryBrowserModel::await(const QFuture<T>& future, Callback&& onResult)
{
    ++m_pending;
    Futures::then(future, this, [this, onResult = std::forward<Callback>(onResult)](const QFuture<T>& done) mutable {
        // Lowered before the callback, which may itself call await(). In createAgent() the count
        // goes from 1 to 0, then back to 1 for the nested agent list request.
        --m_pending;
        // A void future has no result to read, so its callback takes no argument.
        if constexpr (std::is_void_v<T>)
            onResult();
        else
            onResult(done.result());
        emit changed();
    });
}

void RepositoryBrowserModel::setSelectedMode(RepositoryAccessMode mode)
{
    if (m_selectedMode == mode)
        return;
    m_selectedMode = mode;
    emit changed();
}

void RepositoryBrowserModel::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    emit changed();
}

void RepositoryBrowserModel::setError(const QString& message)
{
    m_errorMessage = message;
    emit changed();
}

void RepositoryBrowserModel::setLoading(bool loading)
{
    m_isLoading = loading;
    emit changed();
}

void RepositoryBrowserModel::setSaving(bool saving)
{
    m_isSaving = saving;
    emit changed();
}

void RepositoryBrowserModel::setFolderToDelete(const std::optional<RepositoryFolder>& folder)
{
    m_folderToDelete = folder;
    emit changed();
}

void RepositoryBrowserModel::setSelectedFolderID(const std::optional<QString>& id)
{
    if (m_selectedFolderID == id)
        return;
    // Set before the shares are requested, because loadSharesOf() compares its reply with this id.
    m_selectedFolderID = id;
    if (id) {
        // Emptied at once, so that the former workspace's shares do not show under the new one
        // while the request runs.
        m_selectedShares.clear();
        loadSharesOf(*id);
    }
    emit changed();
}

void RepositoryBrowserModel::setSelectedExternalWorkspaceID(const std::optional<QUuid>& id)
{
    if (m_selectedExternalWorkspaceID == id)
        return;
    m_selectedExternalWorkspaceID = id;
    emit changed();
}

void RepositoryBrowserModel::dismissCreatedAgentToken()
{
    m_createdAgentToken.reset();
    m_createdAgentName.clear();
    emit changed();
}

bool RepositoryBrowserModel::isPlatformConnected() const
{
    // A quota warning is still a working connection, so loading goes on in that state.
    const auto kind = m_platform.connectionState().kind;
    return kind == PlatformConnectionState::Kind::connected || kind == PlatformConnectionState::Kind::quotaWarning;
}

// Looks the id up in the loaded list and returns a copy. The result is empty when nothing is
// selected, and also when the id is set but the list does not contain it.
std::optional<RepositoryFolder> RepositoryBrowserModel::selectedTessaramindFolder() const
{
    if (!m_selectedFolderID)
        return std::nullopt;
    for (const RepositoryFolder& folder : m_folders)
        if (folder.id == *m_selectedFolderID)
            return folder;
    return std::nullopt;
}

std::optional<ExternalRepositoryWorkspace> RepositoryBrowserModel::selectedExternalWorkspace() const
{
    if (!m_selectedExternalWorkspaceID)
        return std::nullopt;
    for (const ExternalRepositoryWorkspace& workspace : m_repositories.workspaces())
        if (workspace.id == *m_selectedExternalWorkspaceID)
            return workspace;
    return std::nullopt;
}

// An owner flag that the platform did not give counts as "not the owner"; the "admin" permission
// is then enough on its own.
bool RepositoryBrowserModel::isManageable(const RepositoryFolder& folder)
{
    return folder.isOwner.value_or(false) || folder.permission == QStringLiteral("admin");
}

// Applies the same input tests as addShare() and adds the permission test, which addShare() leaves
// to its caller. A principal type other than "user" is treated as an agent.
bool RepositoryBrowserModel::canAddShare(const RepositoryFolder& folder) const
{
    if (!isManageable(folder))
        return false;
    if (sharePrincipalType == u"user")
        return !inviteEmail.trimmed().isEmpty();
    return !selectedAgentID.isEmpty();
}

// Also false while a save is running, which createRepository() itself does not check.
bool RepositoryBrowserModel::canCreateRepository() const
{
    return !newFolderName.trimmed().isEmpty() && !m_isSaving;
}

bool RepositoryBrowserModel::canClone() const
{
    return !remoteRepositoryURL.trimmed().isEmpty() && !m_isSaving;
}

bool RepositoryBrowserModel::canCommit() const
{
    return !commitMessage.trimmed().isEmpty();
}

bool RepositoryBrowserModel::canRefresh() const
{
    return !m_isLoading && !m_isSaving && !m_repositories.isScanningForWorkspaces();
}

QString RepositoryBrowserModel::errorText(const PlatformFailure& failure)
{
    // A failure with a platform error shows its code in front, as in "[code] message"; other
    // failures have just their message.
    if (const auto error = failure.platformError())
        return u'[' + error->code() + QStringLiteral("] ") + error->userMessage();
    return failure.message();
}

// ---- Cloud workspaces ----

void RepositoryBrowserModel::start()
{
    m_selectedMode = m_initialMode;
    loadRepositories();
    m_repositories.refreshFromSettings();
    const QFuture<void> scan = m_repositories.refreshDiscoveredWorkspaces();
    // The selection waits for the scan, since the list may change until then. The service's own
    // selected workspace wins, then the first in the list; an empty list clears the selection.
    await(scan, [this] {
        if (const auto id = m_repositories.selectedWorkspaceID())
            m_selectedExternalWorkspaceID = id;
        else if (!m_repositories.workspaces().isEmpty())
            m_selectedExternalWorkspaceID = m_repositories.workspaces().first().id;
        else
            m_selectedExternalWorkspaceID.reset();
    });
}

void RepositoryBrowserModel::refresh()
{
    if (m_selectedMode == RepositoryAccessMode::externalGit)
        await(m_repositories.refreshDiscoveredWorkspaces(), [] {});
    else
        loadRepositories();
}

void RepositoryBrowserModel::connectPlatform()
{
    // Nothing is done with the end of the attempt: the new state shows through
    // connectionStateChanged. The workspace list is not loaded here.
    await(m_platform.connect(), [] {});
}

void RepositoryBrowserModel::loadRepositories()
{
    // Without a connection this is a quiet no-op: the loaded list stays and no error is set.
    if (!isPlatformConnected())
        return;
    setLoading(true);
    await(m_platform.listWorkspaceTree(), [this](const PlatformResult<QList<RepositoryFolder>>& listed) {
        // On failure the former list and selection stay in place beside the error.
        if (!listed) {
            setError(errorText(listed.error()));
            setLoading(false);
            return;
        }
        m_folders = *listed;
        // Written directly instead of through setSelectedFolderID(), which would request the
        // shares as well; the next step does that for a new and a kept selection alike.
        if (!m_selectedFolderID && !m_folders.isEmpty())
            m_selectedFolderID = m_folders.first().id;
        if (m_selectedFolderID)
            loadSharesOf(*m_selectedFolderID);
        m_counters.setLoadedFolderCount(m_folders.size());
        m_counters.setTotalFolderCount(m_folders.size());
        loadAgents();
        // Loading ends with the workspace list. The shares and agents requested just above may
        // still be on their way and are counted in m_pending.
        setLoading(false);
    });
}

void RepositoryBrowserModel::loadSharesOf(const QString& folderID)
{
    await(m_platform.listWorkspaceShares(folderID),
          [this, folderID](const PlatformResult<QList<RepositoryShare>>& shares) {
              // A reply for a workspace that is no longer selected is put away.
              if (m_selectedFolderID != folderID)
                  return;
              // A failure shows as an empty list without an error message, unlike the reloads
              // after a share is added or deleted.
              m_selectedShares = shares ? *shares : QList<RepositoryShare>();
          });
}

void RepositoryBrowserModel::loadAgents()
{
    await(m_platform.listAgents(), [this](const PlatformResult<QList<WorkspaceAgent>>& agents) {
        // A failed request empties the list and reports nothing; createAgent() reloads in a
        // stricter way.
        m_agents = agents ? *agents : QList<WorkspaceAgent>();
    });
}

void RepositoryBrowserModel::confirmDeleteRepository()
{
    if (!m_folderToDelete)
        return;
    // A copy, because the optional it comes from is emptied before the request is made.
    const RepositoryFolder folder = *m_folderToDelete;
    // Confirmed once: the question is gone before anyone hears of the change, or it
    // would be asked again for the workspace being deleted.
    m_folderToDelete.reset();
    setSaving(true);
    await(m_platform.deleteRepository(folder.id), [this](const PlatformResult<void>& deleted) {
        if (deleted)
            loadRepositories();
        else
            setError(errorText(deleted.error()));
        // The reload has only been started at this point. It raises the loading flag itself, so
        // that flag covers the time until the new list arrives.
        setSaving(false);
    });
}

void RepositoryBrowserModel::createRepository()
{
    const QString name = newFolderName.trimmed();
    if (name.isEmpty())
        return;
    setSaving(true);
    await(m_platform.createRepository(name, true), [this](const PlatformResult<RepositoryFolder>& created) {
        if (!created) {
            setError(errorText(created.error()));
            setSaving(false);
            return;
        }
        // Cleared on success alone; after a failure the typed name is still there for another try.
        newFolderName.clear();
        loadRepositories();
        setSaving(false);
    });
}

// Shares the workspace with a user or an agent, then reads its shares again. The saving flag stays
// up across both requests, so every way out of the callbacks has to lower it.
void RepositoryBrowserModel::addShare(const RepositoryFolder& folder)
{
    const QString email = inviteEmail.trimmed();
    const bool toUser = sharePrincipalType == u"user";
    if (toUser && email.isEmpty())
        return;
    if (!toUser && selectedAgentID.isEmpty())
        return;
    setSaving(true);
    // The callbacks run after this call has returned, when the folder reference may no longer be
    // valid, so they capture a copy of the id.
    const QString folderID = folder.id;
    // Exactly one of the two recipients is filled in: the e-mail address for a user, the agent's
    // id otherwise.
    await(m_platform.shareWorkspace(folderID, toUser ? std::optional(email) : std::nullopt,
                                    toUser ? std::nullopt : std::optional(selectedAgentID), invitePermission),
          [this, folderID](const PlatformResult<RepositoryShare>& shared) {
              if (!shared) {
                  setError(errorText(shared.error()));
                  setSaving(false);
                  return;
              }
              inviteEmail.clear();
              selectedAgentID.clear();
              await(m_platform.listWorkspaceShares(folderID),
                    [this, folderID](const PlatformResult<QList<RepositoryShare>>& shares) {
                        if (!shares) {
                            setError(errorText(shares.error()));
                            setSaving(false);
                            return;
                        }
                        // The user may have selected another workspace during the two requests;
                        // this list must not replace that one's shares.
                        if (m_selectedFolderID == folderID)
                            m_selectedShares = *shares;
                        loadRepositories();
                        setSaving(false);
                    });
          });
}

void RepositoryBrowserModel::deleteShare(const QString& shareID)
{
    // The selected workspace is needed for reading the shares again afterwards. Without one in the
    // loaded list, nothing is deleted.
    const std::optional<RepositoryFolder> folder = selectedTessaramindFolder();
    if (!folder)
        return;
    const QString folderID = folder->id;
    await(m_platform.deleteWorkspaceShare(shareID), [this, folderID](const PlatformResult<void>& deleted) {
        if (!deleted) {
            setError(errorText(deleted.error()));
            return;
        }
        await(m_platform.listWorkspaceShares(folderID),
              [this, folderID](const PlatformResult<QList<RepositoryShare>>& shares) {
                  if (!shares)
                      setError(errorText(shares.error()));
                  else if (m_selectedFolderID == folderID)
                      m_selectedShares = *shares;
              });
    });
}

void RepositoryBrowserModel::createAgent()
{
    const QString name = newAgentName.trimmed();
    if (name.isEmpty())
        return;
    await(m_platform.createAgent(name, QString(), std::nullopt), [this](const PlatformResult<WorkspaceAgent>& created) {
        if (!created) {
            setError(errorText(created.error()));
            return;
        }
        newAgentName.clear();
        // The platform gives the whole token only now: shown once, kept nowhere else.
        m_createdAgentToken.reset();
        // Set even when the reply has no token, so the name can be present while the token is
        // empty. dismissCreatedAgentToken() clears both.
        m_createdAgentName = created->name;
        if (created->token && !created->token->isEmpty())
            m_createdAgentToken = created->token;
        // Unlike loadAgents(), a failure here is reported and the former list is kept.
        await(m_platform.listAgents(), [this](const PlatformResult<QList<WorkspaceAgent>>& agents) {
            if (agents)
                m_agents = *agents;
            else
                setError(errorText(agents.error()));
        });
    });
}

// ---- External Git ----

void RepositoryBrowserModel::openLocalRepository(const QString& folder)
{
    setLoading(true);
    await(m_repositories.openRepository(folder, m_cancel),
          [this](const ExternalRepositoryService::Outcome<ExternalRepositoryWorkspace>& opened) {
              // The repository just opened becomes the selection; on failure the former selection
              // stays.
              if (opened)
                  m_selectedExternalWorkspaceID = opened->id;
              else
                  setError(opened.error().description());
              setLoading(false);
          });
}

void RepositoryBrowserModel::cloneExternalRepository()
{
    setSaving(true);
    const QString name = cloneFolderName.trimmed();
    // A blank folder name is passed as no name at all, not as an empty text.
    await(m_repositories.cloneRepository(selectedProvider, remoteRepositoryURL,
                                         name.isEmpty() ? std::nullopt : std::optional(name), m_cancel),
          [this](const ExternalRepositoryService::Outcome<ExternalRepositoryWorkspace>& cloned) {
              if (cloned) {
                  m_selectedExternalWorkspaceID = cloned->id;
                  // The inputs are cleared after a successful clone only, so a failed one can be
                  // corrected and started again.
                  remoteRepositoryURL.clear();
                  cloneFolderName.clear();
              } else {
                  setError(cloned.error().description());
              }
              setSaving(false);
          });
}

void RepositoryBrowserModel::refreshExternalSelection()
{
    const std::optional<ExternalRepositoryWorkspace> workspace = selectedExternalWorkspace();
    if (!workspace)
        return;
    // The callback has nothing to do, as the new status is announced by the service's
    // lastStatusByWorkspaceChanged signal, connected in the constructor.
    await(m_repositories.refreshStatus(*workspace, m_cancel), [] {});
}

void RepositoryBrowserModel::pullSelected()
{
    runExternalAction(pullAction);
}

void RepositoryBrowserModel::pushSelected()
{
    runExternalAction(pushAction);
}

void RepositoryBrowserModel::commitSelected()
{
    runExternalAction(commitAction);
}

// Shared course of pull, push and commit: run the operation, then refresh the status, with the
// saving flag raised until both are done. Without a selected working copy nothing happens.
void RepositoryBrowserModel::runExternalAction(int action)
{
    // The working copy shown at the click; a later change of selection does not redirect it.
    const std::optional<ExternalRepositoryWorkspace> workspace = selectedExternalWorkspace();
    if (!workspace)
        return;
    setSaving(true);
    QFuture<ExternalRepositoryService::Outcome<void>> operation;
    switch (action) {
    case pullAction: operation = m_repositories.pull(*workspace, m_cancel); break;
    case pushAction: operation = m_repositories.push(*workspace, m_cancel); break;
    // Being the default branch, this also makes sure that the future is assigned before it is
    // awaited.
    default: operation = m_repositories.commitAllChanges(*workspace, commitMessage, m_cancel); break;
    }
    await(operation, [this, action](const ExternalRepositoryService::Outcome<void>& outcome) {
        if (!outcome) {
            // The typed message stays, so that the user can mend what failed and retry.
            setError(outcome.error().description());
            setSaving(false);
            return;
        }
        // A pull or push leaves a message that the user is still writing untouched.
        if (action == commitAction)
            commitMessage.clear();
        // The selection is looked up again, so the status is refreshed for the working copy shown
        // now. Saving ends when that refresh does, hence the return before the line that lowers
        // the flag.
        if (const auto selected = selectedExternalWorkspace()) {
            await(m_repositories.refreshStatus(*selected, m_cancel), [this] { setSaving(false); });
            return;
        }
        setSaving(false);
    });
}

void RepositoryBrowserModel::cancelOperations()
{
    // Reaches the Git operations that were given this switch. Platform requests take no switch and
    // run on. The object is replaced and not reset, so operations that hold the old one stay
    // cancelled.
    m_cancel->cancel();
    // Operations started after this (the sheet stays open) run with a fresh switch.
    m_cancel = GitCancellation::make();
}
