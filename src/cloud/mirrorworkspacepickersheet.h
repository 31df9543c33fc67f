#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "mirrorworkspacecreatesheet.h"
#include "platform/platformfailure.h"
#include "platform/repositoryrecords.h"

class PlatformFailure;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TessaramindService;

// The sheet in which the user chooses the cloud workspace the open vault is mirrored
// into, creates a new one for it, or removes the vault's binding. It lists the
// account's workspaces through the platform client and reports the choice through
// onPick (an id, or none to unbind); it neither stores the binding nor starts a sync.
// A click on a row selects it; Confirm picks the selection.
class MirrorWorkspacePickerSheet : public QWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, list, empty };

    MirrorWorkspacePickerSheet(TessaramindService& service, const std::optional<QString>& currentBindingID,
                               std::function<void(const std::optional<QString>&)> onPick, std::function<void()> onClose,
                               QWidget* parent = nullptr);

    // Lists the workspaces afresh: loading, then the list (the bound workspace selected)
    // or the error. Finishes when the outcome is shown.
    QFuture<void> loadWorkspaces();
    // Creates a workspace named by the create sheet's name, trimmed; nothing for a name
    // that is empty once trimmed. On success the list is loaded again, the new workspace
    // selected (not picked) and the create sheet closed; on failure the create sheet
    // shows the error and keeps the name.
    void createWorkspace();
    // Opens the create sheet with an empty name and no error.
    void openCreateSheet();

    // What the user reads of a failure: for a platform error its message in the
    // interface language, which says what went wrong and what to do about it; for any
    // other failure its own description.
    static QString failureDescription(const PlatformFailure& failure);
    // The same after what failed: that the workspace could not be created.
    static QString creationFailureDescription(const PlatformFailure& failure);
    // The permission in upper case, or "READ" without one.
    static QString badgeText(const RepositoryFolder& workspace);

    // --- State and parts (tests)
    Content content() const;
    const QList<RepositoryFolder>& workspaces() const { return m_workspaces; }
    std::optional<QString> selectedID() const { return m_selectedID; }
    // The failure of the last listing in the interface language, worded anew on each call.
    std::optional<QString> loadError() const
    {
        return m_loadFailure ? std::optional(failureDescription(*m_loadFailure)) : std::nullopt;
    }
    // The rows in list order; each row's object name is "workspaceRow:" + its id.
    QList<QFrame*> rows() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* unbindButton() const { return m_unbind; }
    QPushButton* createNewButton() const { return m_createNew; }
    QPushButton* emptyCreateButton() const { return m_emptyCreate; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* closeButton() const { return m_close; }
    MirrorWorkspaceCreateSheet* createSheet() const { return m_createSheet; }

private:
    QWidget* loadingPage();
    QWidget* errorPage();
    QWidget* emptyPage();
    QFrame* workspaceRow(const RepositoryFolder& workspace, QWidget* parent);
    void select(const QString& id);
    void refresh();
    void refreshRows();
    void rebuildList();
    void retranslate();

    TessaramindService& m_service;
    const std::optional<QString> m_currentBindingID;
    std::function<void(const std::optional<QString>&)> m_onPick;
    std::function<void()> m_onClose;

    QList<RepositoryFolder> m_workspaces;
    bool m_loading = true;
    // Kept as the failure, not its words: a language switch words it anew.
    std::optional<PlatformFailure> m_loadFailure;
    std::optional<QString> m_selectedID;
    bool m_creating = false;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_loadingCaption = nullptr;
    QLabel* m_errorHeading = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_emptyHeading = nullptr;
    QLabel* m_emptyHint = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_emptyCreate = nullptr;
    QPushButton* m_createNew = nullptr;
    QPushButton* m_unbind = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_close = nullptr;
    QPointer<MirrorWorkspaceCreateSheet> m_createSheet;
};
