/*
 * Gives the two enumeration modes their JSON form and scores how well a folder suits each. Both
 * scores look for marker entries directly inside the folder; the lazy one also weighs the volume
 * and the number of entries. The scores are computed independently, and comparing them is left to
 * the caller.
 */
#include "vaultenumerationmode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>

QString rawValue(VaultEnumerationMode mode)
{
    switch (mode) {
    case VaultEnumerationMode::lazyTree: return QStringLiteral("lazyTree");
    case VaultEnumerationMode::indexedVault: return QStringLiteral("indexedVault");
    }
    return {};
}

template <>
const QList<VaultEnumerationMode>& allCases<VaultEnumerationMode>()
{
    static const QList<VaultEnumerationMode> cases = {VaultEnumerationMode::lazyTree,
                                                      VaultEnumerationMode::indexedVault};
    return cases;
}

namespace VaultEnumerationModes {

namespace {

// A file, folder or symbolic link to an existing entry, directly inside the folder.
bool containsEntry(const QString& folder, const QString& name)
{
    return QFileInfo::exists(QDir(folder).filePath(name));
}

// Whether the folder lists more than limit direct entries ("." and ".." aside, hidden
// ones included). Stops reading once past the limit; an unlistable folder has none.
bool hasMoreEntriesThan(const QString& folder, int limit)
{
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    int count = 0;
    // Entries are read one at a time, so a huge folder costs little more than limit steps.
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // With limit 50, the 51st entry ends the loop and the answer is true; exactly 50 entries
        // run to the end and give false.
        if (++count > limit)
            break;
    }
    closedir(dir);
    return count > limit;
}

} // namespace

OrderedJson toJson(VaultEnumerationMode mode)
{
    return OrderedJson(rawValue(mode));
}

JsonResult<VaultEnumerationMode> fromJson(const QJsonValue& value)
{
    // Tested first because toString() turns a number or an object into an empty string, and the
    // error would then blame the value instead of the type.
    if (!value.isString())
        return std::unexpected(JsonError{QStringLiteral("VaultEnumerationMode: expected a string")});
    if (auto mode = fromRawValue<VaultEnumerationMode>(value.toString()))
        return *mode;
    return std::unexpected(
        JsonError{QStringLiteral("VaultEnumerationMode: unknown value \"%1\"").arg(value.toString())});
}

int computeLazyBias(const QString& folder, const VolumeProbe& volumes)
{
    // Nothing can be read about a folder that is not there, not even its volume.
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return 0;

    int score = 0;
    // A probe without an answer does not equal false, so it adds nothing, here or in the next
    // test.
    if (volumes.isLocal(folder) == false)
        score = 2;
    if (volumes.isInternal(folder) == false)
        score += 1;

    static const QStringList projectMarkers = {
        QStringLiteral(".git"),         QStringLiteral("node_modules"),  QStringLiteral("Cargo.toml"),
        QStringLiteral("package.json"), QStringLiteral("Package.swift"), QStringLiteral("pom.xml"),
        QStringLiteral("go.mod"),
    };
    // Markers count once: a folder with both ".git" and "package.json" gets 2, not 4, which keeps
    // the highest score at 2 + 1 + 2 + 1 = 6.
    for (const QString& marker : projectMarkers) {
        if (containsEntry(folder, marker)) {
            score += 2;
            break;
        }
    }

    if (hasMoreEntriesThan(folder, 50))
        score += 1;
    return score;
}

int computeIndexedBias(const QString& folder, const VolumeProbe&)
{
    // QDir takes an empty path as the current directory, whose markers would otherwise be counted.
    // A missing folder needs no test of its own, since no marker is found in it.
    if (folder.isEmpty())
        return 0;
    static const QStringList vaultMarkers = {QStringLiteral(".obsidian"), QStringLiteral(".scrivlet"),
                                             QStringLiteral(".quillmere")};
    for (const QString& marker : vaultMarkers)
        if (containsEntry(folder, marker))
            return 3;
    return 0;
}

} // namespace VaultEnumerationModes
