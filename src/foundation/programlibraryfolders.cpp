/*
 * Derives three candidate folders from the executable's own folder, resolving the ".." steps as
 * text only, so a listed folder need not exist.
 */
#include "programlibraryfolders.h"

#include <QCoreApplication>
#include <QDir>

QStringList ProgramLibraryFolders::all()
{
    if (!QCoreApplication::instance())
        return {};
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (programFolder.isEmpty())
        return {};
    return {
        QDir::cleanPath(programFolder + QStringLiteral("/../lib/quillmere")),
        QDir::cleanPath(programFolder + QStringLiteral("/../../lib")),
        QDir::cleanPath(programFolder + QStringLiteral("/../lib")),
    };
}
