/*
 * Builds the content widgets of two hosted sheets and hands their factories to HostedSheetFrame. A
 * factory hides the frame's own buttons and gives its view callbacks that end the dialog. Those
 * callbacks hold QPointers, because the dialog or the workspace model may be gone when they run.
 */
#include "cloudsheets.h"

#include "cloud/mirrorworkspacepickersheet.h"
#include "cloud/tessaramindstatusview.h"
#include "cloudlog.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacemirrorsync.h"
#include "settings/l10n.h"
#include "workspace/hostedsheetframe.h"
#include "workspace/workspaceviewmodel.h"

#include <QDialog>
#include <QPointer>

namespace {

QWidget* makeMirrorPicker(HostedSheetFrame& sheet)
{
    WorkspaceViewModel* workspace = sheet.workspace();
    if (!workspace)
        return nullptr;
    const auto& vault = workspace->activeVault();
    const std::optional<QString> binding = vault ? vault->mirrorWorkspaceId : std::nullopt;
    const QPointer<QDialog> frame(&sheet.dialog());
    const QPointer<WorkspaceViewModel> model(workspace);
    auto onPick = [frame, model](const std::optional<QString>& id) {
        // The sheet closes first, so every outcome below, the missing vault included, is reported
        // with the picker already accepted.
        if (frame)
            frame->accept();
        if (model && !model->activeVault()) {
            // A binding belongs to a vault: without one open, nothing could be bound.
            model->setErrorMessage(L10n::f(QStringLiteral("workspace.error.mirror_needs_open_vault")));
            return;
        }
        if (model)
            model->setMirrorWorkspace(id);
        // A pick without an id ends here: the setting has been passed on, but there is no
        // workspace to sync with.
        if (!id || !model || !model->activeVault())
            return;
        WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*model);
        // A run in progress is left alone; the new binding is stored already, so no second run is
        // started over it.
        if (sync.isRunning()) {
            qCInfo(lcCloud) << "mirror sync already running; the new binding syncs with the next run";
            return;
        }
        sync.syncActiveVaultMirror();
    };
    auto onClose = [frame] {
        if (frame)
            frame->reject();
    };
    sheet.hideFrameButtons();
    return new MirrorWorkspacePickerSheet(TessaramindService::shared(), binding, std::move(onPick), std::move(onClose),
                                          &sheet.dialog());
}

QWidget* makeAccountStatus(HostedSheetFrame& sheet)
{
    sheet.hideFrameButtons();
    auto* view = new TessaramindStatusView(TessaramindService::shared(), &sheet.dialog());
    view->onDismiss = [frame = QPointer<QDialog>(&sheet.dialog())] {
        if (frame)
            frame->accept();
    };
    return view;
}

} // namespace

namespace CloudSheets {

void registerViews()
{
    // The static's initialiser runs on the first call only, which is what makes repeated calls
    // harmless.
    static const bool registered = [] {
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::mirrorWorkspacePicker, makeMirrorPicker);
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::accountStatus, makeAccountStatus);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace CloudSheets
