#pragma once

#include <QString>
#include <optional>

#include "settings/vaultenumerationmode.h"

// The panels and questions a workspace window shows or is about to show. These belong
// to the window, which will hold them in its own state once it has one; until then the
// view model keeps them here, apart from its workspace state, and publishes them
// through its own properties.
struct WorkspacePresentationState {
    bool showExportPanel = false;
    // The file cap an index build reached.
    bool showCapReachedDialog = false;
    // The lazy-or-indexed choice for a folder that looks unsuited to indexing: the
    // folder waiting for it and the mode its scores propose.
    bool showVaultHeuristicDialog = false;
    std::optional<QString> pendingVaultURL;
    std::optional<VaultEnumerationMode> pendingVaultMode;
    // The warning before an indexed vault is switched to lazy mode.
    bool showVaultModeDowngradeDialog = false;
};
