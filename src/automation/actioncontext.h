#pragma once

#include <QString>
#include <optional>

// The state an action's precondition is tested against, taken when the palette opens
// or an action is run.
struct ActionContext {
    QString frontDocumentName; // empty when there is no front document
    QString frontDocumentPath; // empty when it has no file
    std::optional<QString> activeVaultName; // absent without a vault
    bool activeVaultMirrorBound = false;
    bool tessaramindConnected = false;

    bool operator==(const ActionContext&) const = default;
};
