#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

#include "gitcancellation.h"
#include "platform/platformfailure.h"
#include "platform/repositoryrecords.h"
#include "platform/workspacesharing.h"
#include "settings/externalgitprovider.h"
#include "settings/externalrepositoryworkspace.h"
#include "settings/repositorysettings.h"

class ExternalRepositoryService;
class RepositoryService;
class TessaramindService;

// The state and the operations of the repository browser: the cloud workspaces of the
// Tessaramind account (list, create, delete, shares, agents) and the external Git working
// copies (open, clone, refresh, pull, push, commit). The view shows this state and calls
// these operations; it holds none of its own.
//
// Main thread only. Every reply is applied when it arrives, and only while what it
// answers is still current: shares only while their workspace is still selected. All
// replies are dropped once the model is gone, and its git runs are cancelled then (or
// earlier, by cancelOperations()).
class RepositoryBrowserModel : public QObject {
    Q_OBJECT
public:
    RepositoryBrowserModel(RepositoryAccessMode initialMode, TessaramindService& platform,
                           ExternalRepositoryService& repositories, RepositoryService& counters,
                           QObject* parent = nullptr);
    ~RepositoryBrowserModel() override;

    TessaramindService& platform() const { return m_platform; }
    ExternalRepositoryService& repositories() const { return m_repositories; }

    // ---- State ----
    RepositoryAccessMode initialMode() const { return m_initialMode; }
    RepositoryAccessMode selectedMode() const { return m_selectedMode; }
    void setSelectedMode(RepositoryAccessMode mode);

    const QList<RepositoryFolder>& folders() const { return m_folders; }
    QString newFolderName;
    ExternalGitProvider selectedProvider = ExternalGitProvider::github;
    QString remoteRepositoryURL;
    QString cloneFolderName;
    QString commitMessage;
    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();
    const std::optional<RepositoryFolder>& folderToDelete() const { return m_folderToDelete; }
    void setFolderToDelete(const std::optional<RepositoryFolder>& folder);
    const std::optional<QString>& selectedFolderID() const { return m_selectedFolderID; }
    // Selecting another workspace asks for its shares; those of the former one are put
    // away at once, so that they are never shown (or removed) under the new one.
    void setSelectedFolderID(const std::optional<QString>& id);
    const QList<RepositoryShare>& selectedShares() const { return m_selectedShares; }
    const QList<WorkspaceAgent>& agents() const { return m_agents; }
    QString inviteEmail;
    QString sharePrincipalType = QStringLiteral("user");
    QString selectedAgentID;
    QString invitePermission = QStringLiteral("read");
    QString newAgentName;
    const std::optional<QUuid>& selectedExternalWorkspaceID() const { return m_selectedExternalWorkspaceID; }
    void setSelectedExternalWorkspaceID(const std::optional<QUuid>& id);

    // The token of the agent created last, shown to the user once; gone once dismissed,
    // with the next agent, or with the browser. Never stored or logged.
    const std::optional<QString>& createdAgentToken() const { return m_createdAgentToken; }
    const QString& createdAgentName() const { return m_createdAgentName; }
    void dismissCreatedAgentToken();

    // ---- Derived ----
    bool isPlatformConnected() const;
    std::optional<RepositoryFolder> selectedTessaramindFolder() const;
    std::optional<ExternalRepositoryWorkspace> selectedExternalWorkspace() const;
    // The owner's or an administrator's workspace: shares may be added or removed.
    static bool isManageable(const RepositoryFolder& folder);
    bool canAddShare(const RepositoryFolder& folder) const;
    bool canCreateRepository() const;
    bool canClone() const;
    bool canCommit() const;
    bool canRefresh() const;
    // Whether an operation of this model is still waiting for its answer.
    bool isBusy() const { return m_pending > 0; }

    // The text shown for a failure: "[CODE] message" for a platform error, else its description.
    static QString errorText(const PlatformFailure& failure);

    // ---- Operations ----
    // What the sheet does when it is shown: loads the cloud list, reloads the working
    // copies from the settings, scans the clone root and picks the first selection.
    void start();
    // The header's refresh button: the mode shown only.
    void refresh();
    void loadRepositories();
    void confirmDeleteRepository();
    void createRepository();
    void connectPlatform();
    void addShare(const RepositoryFolder& folder);
    void deleteShare(const QString& shareID);
    void createAgent();

    void openLocalRepository(const QString& folder);
    void cloneExternalRepository();
    void refreshExternalSelection();
    void pullSelected();
    void pushSelected();
    void commitSelected();

    // Ends the git runs this browser started (the sheet's Done, the window's close).
    void cancelOperations();

signals:
    // Any field changed; the view redraws what depends on it.
    void changed();

private:
    template <class T, class Callback>
    void await(const QFuture<T>& future, Callback&& onResult);
    void setLoading(bool loading);
    void setSaving(bool saving);
    void setError(const QString& message);
    void loadSharesOf(const QString& folderID);
    void loadAgents();
    void runExternalAction(int action);

    RepositoryAccessMode m_initialMode;
    TessaramindService& m_platform;
    ExternalRepositoryService& m_repositories;
    RepositoryService& m_counters;
    GitCancelToken m_cancel;

    RepositoryAccessMode m_selectedMode;
    QList<RepositoryFolder> m_folders;
    bool m_isLoading = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    std::optional<RepositoryFolder> m_folderToDelete;
    std::optional<QString> m_selectedFolderID;
    QList<RepositoryShare> m_selectedShares;
    QList<WorkspaceAgent> m_agents;
    std::optional<QUuid> m_selectedExternalWorkspaceID;
    std::optional<QString> m_createdAgentToken;
    QString m_createdAgentName;
    int m_pending = 0;
};
