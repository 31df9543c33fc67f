/*
 * Chooses the folder a dialog starts in: the note's folder, the vault, the folder last remembered
 * for that kind, and finally home, which is not checked. Remembered folders sit in a static hash,
 * so they last only as long as the process.
 */
#include "dialogfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

QHash<DialogFolder::Kind, QString>& lastFolders()
{
    static QHash<DialogFolder::Kind, QString> folders;
    return folders;
}

bool isExistingFolder(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

} // namespace

QString DialogFolder::startFolder(Kind kind, const std::optional<QString>& notePath,
                                 const std::optional<QString>& vaultPath)
{
    if (notePath && !notePath->isEmpty() && QDir::isAbsolutePath(*notePath)) {
        // The note itself need not exist: "/a/b/new.md" gives "/a/b", and only that folder is
        // checked.
        const QString folder = QFileInfo(*notePath).absolutePath();
        if (isExistingFolder(folder))
            return folder;
    }
    if (vaultPath && isExistingFolder(*vaultPath))
        return QDir::cleanPath(*vaultPath);
    // A kind with nothing remembered yields an empty string, which the check rejects; a folder
    // deleted since it was remembered is passed over too.
    if (const QString last = lastFolders().value(kind); isExistingFolder(last))
        return last;
    return QDir::homePath();
}

void DialogFolder::rememberFile(Kind kind, const QString& chosenFilePath)
{
    if (!chosenFilePath.isEmpty() && QDir::isAbsolutePath(chosenFilePath))
        lastFolders().insert(kind, QFileInfo(chosenFilePath).absolutePath());
}

void DialogFolder::rememberFolder(Kind kind, const QString& chosenFolderPath)
{
    if (!chosenFolderPath.isEmpty() && QDir::isAbsolutePath(chosenFolderPath))
        lastFolders().insert(kind, QDir::cleanPath(chosenFolderPath));
}
