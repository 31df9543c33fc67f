#include "linkednotefinder.h"

#include <QFileInfo>

#include "foundation/safepath.h"
#include "linkresolver.h"
#include "vault/vaultscanservice.h"
#include "workspacelog.h"

namespace LinkedNoteFinder {

namespace {

const QString markdownSuffix = QStringLiteral(".md");

bool endsAsNote(const QString& name)
{
    return name.size() > markdownSuffix.size() && name.endsWith(markdownSuffix, Qt::CaseInsensitive);
}

// Whether a scan of the vault would list the note at the plain relative path: no
// hidden or skipped folder on the way, no hidden file.
bool listedByScans(const QString& relativePath, const QSet<QString>& skipFolders)
{
    const QStringList parts = relativePath.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part == u"." || part == u".." || part.startsWith(u'.'))
            return false;
        if (i + 1 < parts.size() && skipFolders.contains(part))
            return false;
    }
    return true;
}

// The note whose file is at the plain relative path below root, when it is one.
std::optional<VaultNoteRef> noteAt(const QString& root, const QString& relativePath, const QSet<QString>& skipFolders)
{
    if (!listedByScans(relativePath, skipFolders) || !endsAsNote(relativePath))
        return std::nullopt;
    const QString base = root == u"/" ? QString() : root;
    const QString path = base + u'/' + relativePath;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    // Through a link only to a file that stays inside the vault.
    const auto file = SafePath::canonical(path);
    if (!file || !SafePath::isStrictlyInside(root, *file) || !QFileInfo(*file).isFile())
        return std::nullopt;
    const QString relative = file->mid(base.size() + 1);
    if (!listedByScans(relative, skipFolders))
        return std::nullopt;
    return VaultScanService::noteRef(*file, relative);
}

} // namespace

std::optional<VaultNoteRef> atNamedPlace(const QString& root, const QString& target,
                                         const std::optional<QString>& sourceRelativePath,
                                         const QSet<QString>& skipFolders)
{
    if (root.isEmpty() || target.isEmpty() || target.contains(QChar(u'\0')))
        return std::nullopt;
    const QString file = endsAsNote(target) ? target : target + markdownSuffix;
    if (LinkResolver::isPathTarget(target)) {
        // The place a note of the path is made at: empty and "." steps stand for no
        // folder. A path names its file even in a folder that scans skip, so that the
        // link, followed again, opens the note it made there instead of making another.
        const auto plain = SafePath::normalise(file);
        if (!plain)
            return std::nullopt;
        return noteAt(root, *plain, {});
    }
    if (sourceRelativePath) {
        const qsizetype slash = sourceRelativePath->lastIndexOf(u'/');
        if (slash > 0) {
            if (auto found = noteAt(root, sourceRelativePath->first(slash) + u'/' + file, skipFolders))
                return found;
        }
    }
    return noteAt(root, file, skipFolders);
}

QFuture<std::optional<VaultNoteRef>> inVault(const VaultDescriptor& vault, const QString& target,
                                             const std::optional<QString>& sourceRelativePath, qint64 cap,
                                             const QSet<QString>& skipFolders, std::shared_ptr<CancelToken> token)
{
    return VaultScanService::shared()
        .scan(vault, cap, skipFolders, {}, token)
        .then([target, sourceRelativePath, token](const VaultScanResult& scan) -> std::optional<VaultNoteRef> {
            if (token->isCancelled())
                return std::nullopt;
            if (scan.capReached)
                qCInfo(lcWorkspace) << "Looking for the note of a link stopped at the file limit of"
                                    << scan.refs.size() << "notes";
            const LinkResolver resolver(scan.refs);
            const std::optional<qsizetype> found = resolver.resolve(target, sourceRelativePath);
            if (!found)
                return std::nullopt;
            return resolver.notes()[*found];
        });
}

} // namespace LinkedNoteFinder
