/*
 * Offers three ways on after a scan hit its file limit, each a button whose action the base class
 * runs just before it closes the dialog. The actions hold the view model through a QPointer, so
 * they stay harmless if it is destroyed while the dialog is open.
 */
#include "vaultcapreacheddialog.h"

#include "foundation/commandbus.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

VaultCapReachedDialog::VaultCapReachedDialog(WorkspaceViewModel& viewModel, QWidget* parent)
    : VaultModeDialogFrame(QStringLiteral("vault.mode.cap_reached.title"),
                           QStringLiteral("vault.mode.cap_reached.message"), 420, parent)
{
    const QPointer<WorkspaceViewModel> model(&viewModel);
    addButton(QStringLiteral("vault.mode.cap_reached.button.switch_lazy"), [model] {
        if (!model)
            return;
        model->setShowCapReachedDialog(false);
        // A zero timer fires from the event loop, after this click has closed the dialog. With the
        // model as context, the call is dropped if the model goes first.
        QTimer::singleShot(0, model, [model] {
            if (model)
                model->switchMode(VaultEnumerationMode::lazyTree);
        });
    });
    addButton(QStringLiteral("vault.mode.cap_reached.button.raise"), [model] {
        if (model)
            model->setShowCapReachedDialog(false);
        CommandBus::shared().post(CommandNames::openPreferences);
        CommandBus::shared().post(CommandNames::selectVaultSettingsTab);
    });
    // Added last, which makes it the default button.
    setEscapeButton(addButton(QStringLiteral("vault.mode.cap_reached.button.continue"), [model] {
        if (model)
            model->setShowCapReachedDialog(false);
    }));
}
