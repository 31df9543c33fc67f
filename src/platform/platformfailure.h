#pragma once

#include <QString>
#include <optional>

#include "foundation/expected.h"
#include "tessaraminderror.h"

// What a platform operation reports when it fails: a platform error, or a failure of
// the JSON reader or writer that the operation passes on as it is (a reply body that
// does not read, say).
class PlatformFailure {
public:
    PlatformFailure(const TessaramindError& error) // NOLINT: a platform error is a failure
        : m_platform(error)
    {
    }
    static PlatformFailure decoding(const QString& description)
    {
        PlatformFailure failure{TessaramindError::unknown(description)};
        failure.m_platform.reset();
        failure.m_description = description;
        return failure;
    }

    bool isPlatformError() const { return m_platform.has_value(); }
    // The platform error; nothing for a reader or writer failure.
    std::optional<TessaramindError> platformError() const { return m_platform; }
    // The platform error's message, or the reader's description.
    QString message() const { return m_platform ? m_platform->userMessage() : m_description; }

    bool operator==(const PlatformFailure&) const = default;

private:
    std::optional<TessaramindError> m_platform;
    QString m_description;
};

template <class T>
using PlatformResult = std::expected<T, PlatformFailure>;
