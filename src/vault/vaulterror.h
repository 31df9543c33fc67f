#pragma once

#include <QString>

// The vault service's own error. Its one case, notADirectory, carries the folder that
// could not be opened as a vault; callers word their own message.
struct VaultError {
    enum class Case { notADirectory };

    Case kind = Case::notADirectory;
    QString path; // the rejected folder

    static VaultError notADirectory(const QString& path) { return {Case::notADirectory, path}; }

    bool operator==(const VaultError&) const = default;
};
