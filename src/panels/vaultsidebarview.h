#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/accountrecords.h"
#include "platform/workspacemirrorsync.h"
#include "settings/recentvault.h"
#include "settings/templatecolors.h"
#include "vault/vaultdescriptor.h"
#include "vaulttreecallbacks.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;
class PlatformConnection;
class VaultActionBar;
class VaultIndexProgressBar;
class VaultModeToggleButton;
class VaultTreeView;
class WorkspaceViewModel;

// The left column of a main window: a header with the open vault's name and folder,
// the mode toggle and an open-folder button; the index build's band; the action bar;
// the vault's file tree (without a vault, an invitation to open one); the recently
// opened vaults; and a footer with the platform account and the cloud workspace bound
// to the vault. The sidebar keeps nothing of its own: it shows its inputs and the
// window's view model and hands every gesture to one of its callbacks.
class VaultSidebarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int recentVaultLimit = 5;
    // How often the recent vaults' times are brought up to date while shown.
    static constexpr int recentClockMs = 30000;

    // The time a recent vault was last opened, as its row shows it at `now`.
    static QString openedWhen(Timestamp lastOpened, Timestamp now);
    // Brings the recent vaults' times up to date (the clock does it every 30 s).
    void refreshRecentTimes();

    // The view model and the connection are observed, not owned; either may be null.
    VaultSidebarView(WorkspaceViewModel* viewModel, PlatformConnection* connection, QWidget* parent = nullptr);
    ~VaultSidebarView() override;

    // --- Callbacks (set by the window)
    std::function<void()> onOpenVault;
    std::function<void(const RecentVault&)> onOpenRecentVault;
    std::function<void(const VaultNoteRef&)> onSelectNote;
    std::function<void(const VaultNoteRef&)> onDoubleClickNote;
    std::function<void(const QString&)> onNewNoteIn; // "" for the vault root
    std::function<void(const QString&)> onNewFolderIn;
    std::function<void(const VaultNoteRef&)> onRenameNote;
    std::function<void(const VaultNoteRef&)> onDeleteNote;
    std::function<void(const QString&)> onRenameFolder;
    std::function<void(const QString&)> onDeleteFolder;
    std::function<void()> onMirror;
    std::function<void()> onTessaramindConnect;
    std::function<void()> onPickMirrorWorkspace;
    // The account button of the footer: shows the account status.
    std::function<void()> onOpenAccount;

    // --- Inputs
    void setActiveVault(const std::optional<VaultDescriptor>& vault);
    void setRecentVaults(const QList<RecentVault>& vaults);
    void setColors(const TemplateColors& colors);
    void setSyncState(MirrorSyncState state);
    void setSyncTooltipDetail(const std::optional<QString>& detail);
    // The cloud workspace bound to the vault: its id (the vault's mirrorWorkspaceId) and
    // its name when the client knows it.
    void setActiveMirrorWorkspace(const std::optional<QString>& name, const std::optional<QString>& id);

    const std::optional<VaultDescriptor>& activeVault() const { return m_vault; }

    // --- Derived values
    // Whether the vault is the settings' default workspace folder: the bookmark (the
    // folder's path) names the vault's folder; a trailing separator plays no part. The
    // folder is only compared, never examined.
    static bool isDefaultVault(const std::optional<VaultDescriptor>& vault, const std::optional<QByteArray>& bookmark);
    // The connected account's display name, else its username, else the fixed text.
    static QString displayName(const std::optional<TessaramindUser>& user);
    static QString chipText(const std::optional<QString>& name, bool bound);
    bool isMirrorBound() const;

    // --- Parts (tests)
    QLabel* titleLabel() const { return m_title; }
    QLabel* folderLabel() const { return m_folder; }
    QLabel* defaultMark() const { return m_house; }
    QToolButton* openFolderButton() const { return m_openFolder; }
    VaultModeToggleButton* modeToggle() const { return m_toggle; }
    VaultIndexProgressBar* progressBar() const { return m_progress; }
    VaultActionBar* actionBar() const { return m_actionBar; }
    // Made on first use (by a vault shown, or here).
    VaultTreeView* tree() const;
    QWidget* emptyState() const { return m_emptyState; }
    QPushButton* emptyStateButton() const { return m_emptyButton; }
    QWidget* recentBlock() const { return m_recentBlock; }
    QList<QAbstractButton*> recentRows() const { return m_recentRows; }
    QLabel* connectedAsLabel() const { return m_connectedAs; }
    QToolButton* workspaceChip() const { return m_chip; }
    QPushButton* connectButton() const { return m_connect; }
    QToolButton* accountButton() const { return m_account; }
    QColor statusDotColour() const;
    // The colour of the secondary texts (folder name, captions, times, "Connected as").
    QColor secondaryText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);
    void refresh();
    void retranslate();
    void ensureTree();
    void refreshHeader();
    void refreshActionBar();
    void refreshRecent();
    void refreshFooter();
    // The workspace chip's text, shortened to the sidebar's width.
    void elideChipText();

    QPointer<WorkspaceViewModel> m_viewModel;
    QPointer<PlatformConnection> m_connection;
    std::optional<VaultDescriptor> m_vault;
    QList<RecentVault> m_recent;
    TemplateColors m_colors;
    bool m_hasColors = false;
    MirrorSyncState m_syncState = MirrorSyncState::idle;
    std::optional<QString> m_syncDetail;
    std::optional<QString> m_workspaceName;
    std::optional<QString> m_workspaceID;

    QLabel* m_title = nullptr;
    QLabel* m_house = nullptr;
    QLabel* m_folder = nullptr;
    QToolButton* m_openFolder = nullptr;
    VaultModeToggleButton* m_toggle = nullptr;
    VaultIndexProgressBar* m_progress = nullptr;
    VaultActionBar* m_actionBar = nullptr;
    VaultTreeView* m_tree = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QPushButton* m_emptyButton = nullptr;
    QWidget* m_recentBlock = nullptr;
    QLabel* m_recentCaption = nullptr;
    QVBoxLayout* m_recentRowsLayout = nullptr;
    QList<QAbstractButton*> m_recentRows;
    QTimer* m_recentClock = nullptr;
    QLabel* m_statusDot = nullptr;
    QLabel* m_footerTitle = nullptr;
    QLabel* m_connectedAs = nullptr;
    QToolButton* m_chip = nullptr;
    bool m_chipDressed = false;
    QColor m_shownDotColour;
    QPushButton* m_connect = nullptr;
    QToolButton* m_account = nullptr;
};
