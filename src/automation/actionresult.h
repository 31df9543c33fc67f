#pragma once

#include <QString>
#include <optional>

// The outcome of one run: success, a short German message and an optional detail (a
// path, an identifier, an excerpt of output or an error text).
struct ActionResult {
    bool success = false;
    QString message;
    std::optional<QString> detail;

    static ActionResult ok(const QString& message, const std::optional<QString>& detail = std::nullopt)
    {
        return {true, message, detail};
    }
    static ActionResult failure(const QString& message, const std::optional<QString>& detail = std::nullopt)
    {
        return {false, message, detail};
    }

    bool operator==(const ActionResult&) const = default;
};
