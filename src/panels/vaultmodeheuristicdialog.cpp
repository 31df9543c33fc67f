/*
 * Turns the three answers of the dialog into calls of one helper, which differ only in the mode
 * they pass. The helper works on the view model's pending folder and leaves nothing pending
 * behind.
 */
#include "vaultmodeheuristicdialog.h"

#include "workspace/workspaceviewmodel.h"

#include <QPointer>
#include <QPushButton>

namespace {

// No mode means cancel. The vault opens only if both a mode and a pending folder are there; the
// clean-up runs either way.
void finish(WorkspaceViewModel* model, std::optional<VaultEnumerationMode> mode)
{
    if (!model)
        return;
    model->setShowVaultHeuristicDialog(false);
    // A copy of its own, so the path stays valid whatever happens to the pending value while the
    // vault opens.
    const std::optional<QString> folder = model->pendingVaultURL();
    if (mode && folder)
        model->openVault(*folder, *mode);
    model->setPendingVaultURL(std::nullopt);
    model->setPendingVaultMode(std::nullopt);
}

} // namespace

VaultModeHeuristicDialog::VaultModeHeuristicDialog(WorkspaceViewModel& viewModel, QWidget* parent)
    : VaultModeDialogFrame(QStringLiteral("vault.mode.heuristic.title"), QStringLiteral("vault.mode.heuristic.message"),
                           480, parent)
{
    const QPointer<WorkspaceViewModel> model(&viewModel);
    setEscapeButton(addButton(QStringLiteral("general.cancel"), [model] { finish(model, std::nullopt); }));
    addButton(QStringLiteral("vault.mode.heuristic.button.force_indexed"),
              [model] { finish(model, VaultEnumerationMode::indexedVault); });
    addButton(QStringLiteral("vault.mode.heuristic.button.lazy"),
              [model] { finish(model, VaultEnumerationMode::lazyTree); });
}
