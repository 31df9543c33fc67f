/*
 * Keeps the last export's folder in one function-local static, which rememberExport() sets,
 * reset() empties and forDocument() checks on disk again at each call.
 */
#include "exportfolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString& lastExportFolder()
{
    static QString folder;
    return folder;
}

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString ExportFolder::forDocument(const std::optional<QString>& documentPath)
{
    if (documentPath && !documentPath->isEmpty()) {
        // Only the folder has to exist: absolutePath() works on the path's text, so a deleted note
        // still leads to its folder.
        const QString folder = QFileInfo(*documentPath).absolutePath();
        if (isFolder(folder))
            return folder;
    }
    if (isFolder(lastExportFolder()))
        return lastExportFolder();
    return QDir::homePath();
}

void ExportFolder::rememberExport(const QString& exportedFilePath)
{
    // An empty path leaves the remembered folder as it was.
    if (!exportedFilePath.isEmpty())
        lastExportFolder() = QFileInfo(exportedFilePath).absolutePath();
}

void ExportFolder::reset()
{
    lastExportFolder().clear();
}
