/*
 * Decides under one mutex whether a file is written or left to its document: set() replaces the
 * shown paths and looks up earlier rewrites in one locked step, so a write either finds its path
 * shown or is found there.
 */
#include "shownfiles.h"

#include <QFileInfo>

#include "pathform.h"

QHash<QString, ShownFiles::Rewritten> ShownFiles::set(const QList<QString>& files)
{
    QSet<QString> paths;
    QHash<QString, QStringList> spellings;
    for (const QString& file : files) {
        QStringList each{file, PathForm::of(file)};
        // Empty for a file that does not exist; kept, it would make contains() answer true for an
        // empty path.
        if (const QString canonical = QFileInfo(file).canonicalFilePath(); !canonical.isEmpty())
            each.append(canonical);
        for (const QString& spelling : std::as_const(each))
            paths.insert(spelling);
        spellings.insert(file, each);
    }
    const QMutexLocker locker(&m_lock);
    m_paths = std::move(paths);
    QHash<QString, Rewritten> rewritten;
    if (m_rewritten.isEmpty())
        return rewritten;
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        for (const QString& spelling : it.value()) {
            if (const auto found = m_rewritten.constFind(spelling); found != m_rewritten.cend()) {
                rewritten.insert(it.key(), *found);
                break;
            }
        }
    }
    return rewritten;
}

bool ShownFiles::contains(const QString& path) const
{
    const QMutexLocker locker(&m_lock);
    return m_paths.contains(path);
}

bool ShownFiles::writeUnlessShown(const QStringList& paths, const Rewritten& rewritten,
                                  const std::function<bool()>& write)
{
    const QMutexLocker locker(&m_lock);
    for (const QString& path : paths) {
        if (m_paths.contains(path))
            return false;
    }
    // Runs with the lock held, so `write` must not call back into this object: QMutex is not
    // recursive. When it answers false nothing is noted, yet the result is still true.
    if (write()) {
        for (const QString& path : paths)
            m_rewritten.insert(path, rewritten);
    }
    return true;
}

void ShownFiles::noteRewritten(const QStringList& paths, const Rewritten& rewritten)
{
    const QMutexLocker locker(&m_lock);
    // Replaces what an earlier rewrite noted under the same path.
    for (const QString& path : paths)
        m_rewritten.insert(path, rewritten);
}
