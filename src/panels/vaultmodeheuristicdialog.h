#pragma once

#include "vaultmodedialogframe.h"

class WorkspaceViewModel;

// The mode for a folder chosen as a vault that looks unsuited to indexing: Cancel (also
// Escape) forgets the folder; the other two open the model's pendingVaultURL in indexed
// or lazy mode (lazy is the default, whatever the folder's scores proposed). Every
// button clears showVaultHeuristicDialog and the pending folder.
class VaultModeHeuristicDialog : public VaultModeDialogFrame {
    Q_OBJECT
public:
    explicit VaultModeHeuristicDialog(WorkspaceViewModel& viewModel, QWidget* parent = nullptr);
};
