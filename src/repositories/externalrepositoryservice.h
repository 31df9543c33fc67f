#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <chrono>
#include <optional>

#include "externalrepositoryerror.h"
#include "externalrepositorystatus.h"
#include "foundation/expected.h"
#include "gitcancellation.h"
#include "gitcommandrunner.h"
#include "providerprobe.h"
#include "repositoryconnectioncheck.h"
#include "settings/externalgitprovider.h"
#include "settings/externalrepositoryworkspace.h"

class AppSettings;
class HttpAccess;

// The Git working copies registered with the application, the selected one, the last
// status read from each, the provider connection checks and the search for working copies
// under the clone root; and the operations that register or change working copies with
// git (open, clone, pull, push, commit).
//
// Main thread only. Git runs and the discovery scan run on worker threads; their results
// are applied here, on the main thread, each against the state current at that moment.
// Every asynchronous operation gives a future that finishes once its result is applied.
class ExternalRepositoryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanningForWorkspaces READ isScanningForWorkspaces NOTIFY isScanningForWorkspacesChanged)
public:
    template <class T>
    using Outcome = std::expected<T, ExternalRepositoryError>;

    // The application's service over AppSettings::shared(), made on first use.
    static ExternalRepositoryService& shared();
    // A service over other settings and provider hosts (tests).
    explicit ExternalRepositoryService(AppSettings& settings, const ProviderApiHosts& hosts = {},
                                       QObject* parent = nullptr);
    ~ExternalRepositoryService() override;

    const QList<ExternalRepositoryWorkspace>& workspaces() const { return m_workspaces; }
    std::optional<QUuid> selectedWorkspaceID() const { return m_selectedWorkspaceID; }
    const QHash<QUuid, ExternalRepositoryStatus>& lastStatusByWorkspace() const { return m_lastStatusByWorkspace; }
    QMap<ExternalGitProvider, RepositoryConnectionCheck> connectionChecks() const;
    bool isScanningForWorkspaces() const { return m_isScanningForWorkspaces; }
    // The entry whose id is selected; nothing when none is or it left the list.
    std::optional<ExternalRepositoryWorkspace> selectedWorkspace() const;

    // Reloads the list from the settings and repairs the selection.
    void refreshFromSettings();
    // Reads the working copy's status; a failure is recorded in its entry, never passed on.
    QFuture<void> refreshStatus(const ExternalRepositoryWorkspace& workspace, const GitCancelToken& cancel = {});
    // Registers the working copies found directly below the clone root. A call while a
    // search runs returns at once. What the search finds is merged into the list as it is
    // when the search ends, so entries registered meanwhile are kept.
    QFuture<void> refreshDiscoveredWorkspaces();

    // Provider connection checks; the results live in memory only.
    RepositoryConnectionCheck connectionCheck(ExternalGitProvider provider) const;
    QFuture<void> checkConnection(ExternalGitProvider provider);

    // Working-copy operations. A cancelled token ends the operation's git runs (the
    // operation fails with a cancelled error); a remote that carries a credential in its
    // address is refused before git starts. A clone makes its folder itself and removes
    // it again when it fails or is cancelled. The reads that follow an open, a clone or
    // an operation are automatic reads (GitRunScope::automaticRead); the commands the
    // user asked for run hooks, filters and helpers as git does.
    QFuture<Outcome<ExternalRepositoryWorkspace>> openRepository(const QString& folder,
                                                                 const GitCancelToken& cancel = {});
    QFuture<Outcome<ExternalRepositoryWorkspace>> cloneRepository(ExternalGitProvider provider,
                                                                  const QString& remoteURL,
                                                                  const std::optional<QString>& destinationName,
                                                                  const GitCancelToken& cancel = {});
    QFuture<Outcome<void>> pull(const ExternalRepositoryWorkspace& workspace, const GitCancelToken& cancel = {});
    QFuture<Outcome<void>> push(const ExternalRepositoryWorkspace& workspace, const GitCancelToken& cancel = {});
    QFuture<Outcome<void>> commitAllChanges(const ExternalRepositoryWorkspace& workspace, const QString& message,
                                            const GitCancelToken& cancel = {});

    // The time after which one git run of these operations is killed and fails; zero
    // gives the runner's default.
    void setGitTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    std::chrono::milliseconds gitTimeLimit() const { return m_timeLimit; }

    // The remote URL for what the user typed, and the provider guessed for a remote.
    Outcome<QString> normalizeRemoteURL(const QString& raw, ExternalGitProvider provider) const;
    ExternalGitProvider inferProvider(const QString& remote) const;

    // Token storage (the preferences' token fields).
    static QString tokenKey(ExternalGitProvider provider);
    static bool saveToken(const QString& token, ExternalGitProvider provider);

signals:
    void workspacesChanged();
    void selectedWorkspaceIDChanged();
    void lastStatusByWorkspaceChanged();
    void connectionChecksChanged(ExternalGitProvider provider);
    void isScanningForWorkspacesChanged(bool scanning);
    // A pull, push or commit ended (however it ended) in the working copy at folder: git
    // may have changed files there (a pull's new text, what a hook rewrote).
    void workingCopyFilesChanged(const QString& folder);

private:
    void persistWorkspaces(const QList<ExternalRepositoryWorkspace>& list);
    void upsertWorkspace(ExternalRepositoryWorkspace& workspace);
    void repairSelection();
    void setSelectedWorkspaceID(const std::optional<QUuid>& id);
    void setStatus(const QUuid& id, const ExternalRepositoryStatus& status);
    void setConnectionCheck(ExternalGitProvider provider, const RepositoryConnectionCheck& check);
    // Records a status read (success or failure) in the entry with the id.
    void applyStatus(const QUuid& id, const Outcome<ExternalRepositoryStatus>& status);
    // Registers a working copy read from disk and selects it.
    ExternalRepositoryWorkspace registerWorkingCopy(ExternalGitProvider provider, const QString& path,
                                                    const QString& remoteURL, const ExternalRepositoryStatus& status);
    QFuture<Outcome<void>> pullOrPush(const ExternalRepositoryWorkspace& workspace, const QStringList& arguments,
                                      const GitCancelToken& cancel);
    // What a git operation that ends with a status read gives back to the main thread.
    struct OperationOutcome;
    // Once the operation is done, records its status read in the entry with the id,
    // tells that git ran in the folder and gives back the operation's own result.
    QFuture<Outcome<void>> applyOperationStatus(const QUuid& id, const QString& folder,
                                                const QFuture<OperationOutcome>& operation);
    GitRunLimits limits(const GitCancelToken& cancel) const { return {m_timeLimit, cancel}; }

    AppSettings& m_settings;
    ProviderApiHosts m_hosts;
    // Made on the first request: a window that never checks a provider needs none.
    HttpAccess* network();
    HttpAccess* m_network = nullptr;

    QList<ExternalRepositoryWorkspace> m_workspaces;
    std::optional<QUuid> m_selectedWorkspaceID;
    QHash<QUuid, ExternalRepositoryStatus> m_lastStatusByWorkspace;
    // A provider without an entry has not been checked: it reads as
    // RepositoryConnectionCheck::idle(), looked up when read, in the language of then.
    QMap<ExternalGitProvider, RepositoryConnectionCheck> m_connectionChecks;
    bool m_isScanningForWorkspaces = false;
    std::chrono::milliseconds m_timeLimit{0};
};
