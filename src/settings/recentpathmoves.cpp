#include "recentpathmoves.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

#include "appsettings.h"
#include "foundation/safepath.h"

namespace RecentPathMoves {

namespace {

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The canonical form of a path whose entry, or folders, may be gone (moved away): that of
// the nearest folder above it that is still there, followed by the rest as written.
QString canonicalForm(const QString& path)
{
    QString head = path;
    QString rest;
    while (head.size() > 1) {
        if (const auto canonical = SafePath::canonicalEntry(head))
            return withoutTrailingSlashes(*canonical) + rest;
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash < 0)
            break;
        rest.prepend(head.mid(slash));
        head.truncate(std::max<qsizetype>(slash, 1));
    }
    return path;
}

// The path an entry at `path` has after the move: the same place below newPath as it
// had below the old path, compared as written and in canonical form; none when it is
// neither at nor inside the old path.
std::optional<QString> movedPath(const QString& path, const QStringList& oldPaths, const QString& newPath)
{
    const QString written = withoutTrailingSlashes(path);
    // A trailing "/" of a vault's path stays.
    const QString trailing = path.mid(written.size());
    for (const QString& entry : {written, canonicalForm(written)}) {
        for (const QString& old : oldPaths) {
            if (old.isEmpty() || old == u"/")
                continue;
            if (entry == old)
                return newPath + trailing;
            if (entry.startsWith(old) && entry.at(old.size()) == u'/')
                return newPath + entry.mid(old.size()) + trailing;
        }
    }
    return std::nullopt;
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

void follow(AppSettings& settings, const QString& oldPath, const QString& newPath,
            const std::optional<QString>& newTitle)
{
    QStringList oldPaths{withoutTrailingSlashes(oldPath)};
    // Documents and vaults are recorded as they were opened (a vault through a link to
    // its folder, say), renames name canonical paths: both spellings are looked for.
    if (const QString canonical = canonicalForm(oldPaths.first()); canonical != oldPaths.first())
        oldPaths << canonical;
    const QString target = withoutTrailingSlashes(newPath);
    const QString oldName = lastComponent(oldPaths.first());

    QList<RecentDocument> documents = settings.recentDocuments();
    for (RecentDocument& document : documents) {
        const std::optional<QString> moved = movedPath(document.path, oldPaths, target);
        if (!moved)
            continue;
        if (newTitle && withoutTrailingSlashes(*moved) == target)
            document.title = *newTitle;
        document.path = *moved;
    }
    // A file that was opened under the new path already is listed once, where it stands
    // first.
    QSet<QString> seen;
    documents.removeIf([&seen](const RecentDocument& d) {
        const bool repeated = seen.contains(d.path);
        seen.insert(d.path);
        return repeated;
    });
    if (documents != settings.recentDocuments())
        settings.setRecentDocuments(documents);

    QList<RecentVault> vaults = settings.recentVaults();
    for (RecentVault& vault : vaults) {
        const std::optional<QString> moved = movedPath(vault.path, oldPaths, target);
        if (!moved)
            continue;
        if (withoutTrailingSlashes(*moved) == target && vault.displayName == oldName)
            vault.displayName = lastComponent(target);
        vault.path = *moved;
    }
    seen.clear();
    vaults.removeIf([&seen](const RecentVault& v) {
        const QString path = withoutTrailingSlashes(v.path);
        const bool repeated = seen.contains(path);
        seen.insert(path);
        return repeated;
    });
    if (vaults != settings.recentVaults())
        settings.setRecentVaults(vaults);
}

} // namespace RecentPathMoves
