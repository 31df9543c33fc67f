#pragma once

// What the two halves of the safe file operations share: safefileops.cpp (exclusive
// creation, replacing, moving) and safefileholding.cpp (a replace that keeps what
// another program wrote meanwhile).

#include "fileerror.h"
#include "safefileops.h"

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <functional>

namespace SafeFileOps {

inline std::unexpected<FileError> failure(int code, const QString& path)
{
    return std::unexpected(FileError::fromCode(code, path));
}

// Replaces the file at path with what produce writes, unless mayReplace (when given)
// says no at the moment of the swap.
std::expected<void, FileError> replaceFileIf(const QString& path, const std::function<bool(const ByteSink&)>& produce,
                                             const std::function<bool()>& mayReplace);

} // namespace SafeFileOps
