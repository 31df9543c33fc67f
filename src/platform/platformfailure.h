#pragma once

#include <QString>
#include <optional>

#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "tessaraminderror.h"

// What a platform operation reports when it fails: a platform error, a failure of the
// JSON reader or writer that the operation passes on as it is (a reply body that does
// not read, say), or a failure of the file system (the mirror pull writing notes).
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
    static PlatformFailure fileSystem(const FileError& error)
    {
        PlatformFailure failure =
            decoding(error.path.isEmpty() ? error.message : error.path + QStringLiteral(": ") + error.message);
        failure.m_file = error;
        return failure;
    }

    bool isPlatformError() const { return m_platform.has_value(); }
    // The platform error; nothing for a reader, writer or file-system failure.
    std::optional<TessaramindError> platformError() const { return m_platform; }
    // The file-system error; nothing for the others.
    std::optional<FileError> fileError() const { return m_file; }
    // The platform error's message, or the reader's or file system's description.
    QString message() const { return m_platform ? m_platform->userMessage() : m_description; }

    // For log lines: the kind of failure ("TessaramindError", "FileError", "JSONError")
    // and its number (the platform error's kind, the errno value, 0).
    QString domain() const
    {
        if (m_platform)
            return QStringLiteral("TessaramindError");
        return m_file ? QStringLiteral("FileError") : QStringLiteral("JSONError");
    }
    qint64 code() const
    {
        if (m_platform)
            return qint64(m_platform->kind());
        return m_file ? m_file->code : 0;
    }

    bool operator==(const PlatformFailure&) const = default;

private:
    std::optional<TessaramindError> m_platform;
    std::optional<FileError> m_file;
    QString m_description;
};

template <class T>
using PlatformResult = std::expected<T, PlatformFailure>;
