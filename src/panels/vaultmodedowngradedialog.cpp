/*
 * Asks before a vault leaves indexed mode, with a tick box placed between the message and the
 * buttons. Cancel only clears the model's flag; OK first saves the tick, if set, and then asks the
 * model to switch. The model is held through a QPointer because it may go away while the dialog is
 * open.
 */
#include "vaultmodedowngradedialog.h"

#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "workspace/workspaceviewmodel.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

VaultModeDowngradeDialog::VaultModeDowngradeDialog(WorkspaceViewModel& viewModel, QWidget* parent)
    : VaultModeDialogFrame(QStringLiteral("vault.mode.downgrade.title"), QStringLiteral("vault.mode.downgrade.message"),
                           380, parent)
{
    m_dontAskAgain = new QCheckBox(L10n::f(QStringLiteral("vault.mode.downgrade.dont_ask_again")), this);
    addRow(m_dontAskAgain);
    const QPointer<WorkspaceViewModel> model(&viewModel);
    // Added before OK, so that OK ends up as the default button.
    setEscapeButton(addButton(QStringLiteral("general.cancel"), [model] {
        if (model)
            model->setShowVaultModeDowngradeDialog(false);
    }));
    addButton(QStringLiteral("general.ok"), [this, model] {
        // Comes before the model check, so the choice is saved even if the model is gone.
        if (m_dontAskAgain->isChecked()) {
            AppSettings& settings = AppSettings::shared();
            settings.setHasSuppressedVaultModeDowngradeWarning(true);
            settings.saveSettings();
        }
        if (!model)
            return;
        model->setShowVaultModeDowngradeDialog(false);
        // Waits for the event loop, so the switch starts after the base class has closed the
        // dialog.
        QTimer::singleShot(0, model, [model] {
            if (model)
                model->switchMode(VaultEnumerationMode::lazyTree);
        });
    });
}
