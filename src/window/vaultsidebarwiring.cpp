#include "vaultsidebarwiring.h"

#include <QLayout>
#include <QPointer>

#include "contentview.h"
#include "heldinputwait.h"
#include "panels/vaultsidebarview.h"
#include "panels/vaulttrash.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacemirrorsync.h"
#include "settings/appsettings.h"
#include "settings/localizationbus.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"
#include "windowlog.h"
#include "workspace/workspaceviewmodel.h"

namespace {

std::optional<QString> parentPath(const QString& folderPath)
{
    return folderPath.isEmpty() ? std::nullopt : std::optional<QString>(folderPath);
}

} // namespace

VaultSidebarView* vaultSidebarOf(const ContentView& view)
{
    return view.sidebarSlot() ? view.sidebarSlot()->findChild<VaultSidebarView*>(QString(), Qt::FindDirectChildrenOnly)
                              : nullptr;
}

VaultSidebarView* installVaultSidebar(ContentView& view)
{
    WorkspaceViewModel* vm = view.viewModel();
    TessaramindService* platform = &TessaramindService::shared();
    auto* sidebar = new VaultSidebarView(vm, &platform->connection(), view.sidebarSlot());
    view.sidebarSlot()->layout()->addWidget(sidebar);
    WorkspaceMirrorSync* mirror = &WorkspaceMirrorSync::of(*vm);

    // --- Inputs
    const auto followVault = [sidebar, vm, platform] {
        const auto& vault = vm->activeVault();
        sidebar->setActiveVault(vault);
        const std::optional<QString> id = vault ? vault->mirrorWorkspaceId : std::nullopt;
        sidebar->setActiveMirrorWorkspace(id ? platform->cachedWorkspaceName(*id) : std::nullopt, id);
    };
    followVault();
    QObject::connect(vm, &WorkspaceViewModel::activeVaultChanged, sidebar, followVault);
    QObject::connect(platform, &TessaramindService::cachedWorkspacesChanged, sidebar, followVault);

    sidebar->setRecentVaults(AppSettings::shared().recentVaults());
    sidebar->setColors(AppSettings::shared().resolvedThemeColors());
    QObject::connect(&AppSettings::shared(), &AppSettings::changed, sidebar, [sidebar](const QString& setting) {
        if (setting.isEmpty() || setting == SettingKey::recentVaults)
            sidebar->setRecentVaults(AppSettings::shared().recentVaults());
        if (SettingKey::concernsThemeColors(setting))
            sidebar->setColors(AppSettings::shared().resolvedThemeColors());
        else if (setting == SettingKey::defaultWorkspaceFolderBookmark)
            sidebar->setActiveVault(sidebar->activeVault()); // the house mark
    });

    sidebar->setSyncState(mirror->mirrorSyncState());
    sidebar->setSyncTooltipDetail(mirror->lastMirrorSyncError());
    QObject::connect(mirror, &WorkspaceMirrorSync::mirrorSyncStateChanged, sidebar,
                     [sidebar](MirrorSyncState state) { sidebar->setSyncState(state); });
    QObject::connect(mirror, &WorkspaceMirrorSync::lastMirrorSyncErrorChanged, sidebar,
                     [sidebar, mirror] { sidebar->setSyncTooltipDetail(mirror->lastMirrorSyncError()); });
    // The detail is worded as it is read: a language switch reads it again.
    QObject::connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, sidebar,
                     [sidebar, mirror = QPointer<WorkspaceMirrorSync>(mirror)] {
                         if (mirror)
                             sidebar->setSyncTooltipDetail(mirror->lastMirrorSyncError());
                     });

    // --- Gestures
    ContentView* window = &view;
    sidebar->onOpenVault = [window] { window->openVaultFromDialog(); };
    sidebar->onOpenRecentVault = [vm](const RecentVault& entry) { vm->openVault(entry.path, entry.enumerationMode); };
    // A click shows the note as a preview, a double click pins it, each in the active
    // column of the split editor.
    // While the window holds its tabs (a close or a move to the trash waits for typed
    // input, or asks about unsaved edits), each gesture comes in its turn. A note the
    // gesture opens or creates takes the keyboard.
    const auto inTurn = [window = QPointer<ContentView>(window)](std::function<void()> work) {
        if (window)
            window->heldInputWait().whenFree(std::move(work));
    };
    sidebar->onSelectNote = [window, inTurn](const VaultNoteRef& ref) {
        inTurn([window, ref] { window->openAndFocus([window, ref] { window->handleSidebarSelect(ref); }); });
    };
    sidebar->onDoubleClickNote = [window, inTurn](const VaultNoteRef& ref) {
        inTurn([window, ref] { window->openAndFocus([window, ref] { window->handleSidebarDoubleClick(ref); }); });
    };
    sidebar->onNewNoteIn = [window, vm, inTurn](const QString& folder) {
        inTurn([window, vm, folder] {
            window->openAndFocus(
                [vm, folder] { vm->createNoteInVault(L10n::f(u"workspace.untitled_document"_qs), parentPath(folder)); },
                ContentView::NewNoteCaret::atEnd);
        });
    };
    sidebar->onNewFolderIn = [vm, inTurn](const QString& folder) {
        inTurn([vm, folder] { vm->createFolderInVault(L10n::f(u"workspace.new_folder_name"_qs), parentPath(folder)); });
    };
    sidebar->onRenameNote = [window, inTurn](const VaultNoteRef& ref) {
        inTurn([window, ref] { window->requestRenameNote(ref); });
    };
    sidebar->onRenameFolder = [window, inTurn](const QString& path) {
        inTurn([window, path] { window->requestRenameFolder(path); });
    };
    // Deleting moves to the trash; a folder only once the user confirmed it, and the
    // unsaved edits of the tabs that would close with it are asked about as closing
    // those tabs asks (once the notes of it still being read are in, and what was typed
    // for them has landed).
    const auto trash = [window, vm] {
        return VaultTrash(*vm, window->services().asker,
                          [window = QPointer<ContentView>(window)](std::function<bool(const WorkspaceTab&)> closes,
                                                                   std::function<void(bool)> answer) {
                              if (!window) {
                                  answer(false);
                                  return;
                              }
                              window->confirmTrashingTabs(std::move(closes), std::move(answer));
                          });
    };
    // The window holds its tabs from the request to its outcome, also while the move
    // waits for a read of a note inside.
    const auto heldUntilDone = [window] {
        auto hold = std::make_shared<std::shared_ptr<void>>(window->heldInputWait().holdTabs());
        return [hold](bool) { hold->reset(); };
    };
    sidebar->onDeleteNote = [trash, inTurn, heldUntilDone](const VaultNoteRef& ref) {
        inTurn([trash, heldUntilDone, ref] { trash().deleteNote(ref, heldUntilDone()); });
    };
    sidebar->onDeleteFolder = [trash, inTurn, heldUntilDone](const QString& path) {
        inTurn([trash, heldUntilDone, path] { trash().deleteFolder(path, heldUntilDone()); });
    };
    // A bound vault is mirrored; an unbound one asks for its workspace first.
    sidebar->onMirror = [window] { window->mirrorActiveVault(); };
    // Without an account key a connection cannot start: the account status asks for one.
    sidebar->onTessaramindConnect = [platform, window] {
        if (platform->connectionState().isOnline())
            return;
        const auto key = platform->accountKey();
        if (!key || key->isEmpty()) {
            window->presentHostedSheet(HostedSheet::Kind::accountStatus);
            return;
        }
        platform->connect();
    };
    sidebar->onOpenAccount = [window] { window->presentHostedSheet(HostedSheet::Kind::accountStatus); };
    sidebar->onPickMirrorWorkspace = [window, vm] {
        if (vm->activeVault())
            window->presentHostedSheet(HostedSheet::Kind::mirrorWorkspacePicker);
    };
    return sidebar;
}
