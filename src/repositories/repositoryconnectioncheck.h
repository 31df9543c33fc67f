#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "externalrepositoryerror.h"
#include "foundation/printfformat.h"
#include "foundation/timestamp.h"

enum class RepositoryConnectionCheckStatus { idle, checking, success, warning, failure };

// A text of a check kept as its table key and arguments, and worded each time it is read,
// so that a result made before a language switch reads in the new language.
struct RepositoryCheckText {
    // An argument that is itself a table key (with no arguments of its own).
    struct Key {
        QString key;
        bool operator==(const Key&) const = default;
    };
    using Arg = std::variant<FormatArg, Key>;

    QString key;
    QList<Arg> args;

    QString text() const;
    bool operator==(const RepositoryCheckText& other) const;
};

// The outcome of testing the connection to one provider. Kept in memory only, one per
// provider.
struct RepositoryConnectionCheck {
    RepositoryConnectionCheckStatus status = RepositoryConnectionCheckStatus::idle;
    RepositoryCheckText titleText; // one-line result
    // The explanation: the error's description when there is one, else detailText.
    RepositoryCheckText detailText;
    std::optional<ExternalRepositoryError> error;
    std::optional<Timestamp> checkedAt;

    // The texts in the interface language of the moment of the call.
    QString title() const { return titleText.text(); }
    QString detail() const;

    // The check shown for a provider not tested yet.
    static RepositoryConnectionCheck idle();

    bool operator==(const RepositoryConnectionCheck& other) const;
};
