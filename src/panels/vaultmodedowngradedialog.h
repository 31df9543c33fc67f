#pragma once

#include "vaultmodedialogframe.h"

class QCheckBox;
class WorkspaceViewModel;

// Confirms that an indexed vault turns lazy. OK (the default) switches the vault once
// the dialog has closed and, with "don't ask again" ticked, stores that choice in the
// settings for good; Cancel (also Escape) keeps the vault indexed and stores nothing.
// Both clear the model's showVaultModeDowngradeDialog. The box starts unticked.
class VaultModeDowngradeDialog : public VaultModeDialogFrame {
    Q_OBJECT
public:
    explicit VaultModeDowngradeDialog(WorkspaceViewModel& viewModel, QWidget* parent = nullptr);

    QCheckBox* dontAskAgain() const { return m_dontAskAgain; }

private:
    QCheckBox* m_dontAskAgain = nullptr;
};
