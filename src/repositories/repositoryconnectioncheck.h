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

    // The check shown for a provider not tested yet. Its texts are looked up once, at
    // first use, and keep the language that was active then.
    static const RepositoryConnectionCheck& idle();

    bool operator==(const RepositoryConnectionCheck& other) const;
};
