#pragma once

#include <QString>
#include <optional>

#include "foundation/timestamp.h"

enum class RepositoryConnectionCheckStatus { idle, checking, success, warning, failure };

// The outcome of testing the connection to one provider. Kept in memory only, one per
// provider.
struct RepositoryConnectionCheck {
    RepositoryConnectionCheckStatus status = RepositoryConnectionCheckStatus::idle;
    QString title; // one-line result
    QString detail; // explanation
    std::optional<Timestamp> checkedAt;

    // The check shown for a provider not tested yet, its texts in the interface language
    // of the moment of the call.
    static RepositoryConnectionCheck idle();

    bool operator==(const RepositoryConnectionCheck& other) const;
};
