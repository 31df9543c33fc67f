#include "shownfiles.h"

#include <QFileInfo>

#include "pathform.h"

void ShownFiles::set(const QList<QString>& files)
{
    QSet<QString> paths;
    for (const QString& file : files) {
        paths.insert(file);
        paths.insert(PathForm::of(file));
        if (const QString canonical = QFileInfo(file).canonicalFilePath(); !canonical.isEmpty())
            paths.insert(canonical);
    }
    const QMutexLocker locker(&m_lock);
    m_paths = std::move(paths);
}

bool ShownFiles::contains(const QString& path) const
{
    const QMutexLocker locker(&m_lock);
    return m_paths.contains(path);
}
