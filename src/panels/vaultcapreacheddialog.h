#pragma once

#include "vaultmodedialogframe.h"

class WorkspaceViewModel;

// Asked when an indexed vault's scan stopped at the file cap: switch the vault to lazy
// mode, raise the cap in the settings (the settings window on its vault tab), or go on
// (the default, also Escape). Every button clears the model's showCapReachedDialog; the
// switch runs once the dialog has closed.
class VaultCapReachedDialog : public VaultModeDialogFrame {
    Q_OBJECT
public:
    explicit VaultCapReachedDialog(WorkspaceViewModel& viewModel, QWidget* parent = nullptr);
};
