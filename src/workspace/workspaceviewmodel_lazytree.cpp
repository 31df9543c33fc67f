// The lazy folder tree of a vault in lazy mode: listing folders as they are opened,
// opening again the folders that were open, and following the file-system events of
// the window's watcher in either mode.

#include "workspaceviewmodel.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

#include "settings/appsettings.h"
#include "vault/vaultlistingservice.h"

namespace {

// A copy of the tree below node in which the node with that id has been changed by
// transform; ids are unique, so at most one node changes.
LazyFolderNode updatingNode(const LazyFolderNode& node, const QString& id,
                            const std::function<void(LazyFolderNode&)>& transform)
{
    LazyFolderNode copy = node;
    if (node.id == id) {
        transform(copy);
        return copy;
    }
    if (copy.children) {
        for (LazyFolderNode& child : *copy.children)
            child = updatingNode(child, id, transform);
    }
    return copy;
}

// The node with that id in the tree below node, parents before children.
std::optional<LazyFolderNode> nodeWithId(const LazyFolderNode& node, const QString& id)
{
    if (node.id == id)
        return node;
    if (node.children) {
        for (const LazyFolderNode& child : *node.children) {
            if (auto found = nodeWithId(child, id))
                return found;
        }
    }
    return std::nullopt;
}

struct FolderMatch {
    QString id;
    int depth = -1;
    bool isThePath = false; // the folder is the changed item itself
};

// Walks the folders of the tree, listed or not, for the deepest one whose path is path
// or holds it; the first one met wins among equally deep ones. The vault folder itself
// counts too, so that a change at the top of the vault finds it.
void findFolder(const LazyFolderNode& node, const QString& path, int depth, FolderMatch& best)
{
    if (node.isLeaf)
        return;
    const bool isThePath = path == node.absolutePath;
    if ((isThePath || path.startsWith(node.absolutePath + u'/')) && depth > best.depth)
        best = FolderMatch{node.id, depth, isThePath};
    if (node.children) {
        for (const LazyFolderNode& child : *node.children)
            findFolder(child, path, depth + 1, best);
    }
}

// The id of the folder that holds the folder with that id ("" for the vault folder).
QString parentIdOf(const QString& id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    return slash < 0 ? QString() : id.left(slash);
}

QSet<QString> skipFolderSet()
{
    const QStringList& names = AppSettings::shared().vaultScanSkipFolders();
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

QFuture<void> WorkspaceViewModel::loadChildren(const LazyFolderNode& node)
{
    if (!m_activeVault || node.isLeaf)
        return QtFuture::makeReadyFuture();
    const VaultDescriptor vault = *m_activeVault;
    const QString id = node.id;
    // Only the latest listing of a folder stores its entries: an earlier one that ends
    // later would put back what the folder held before.
    const quint64 listing = ++m_lazyListingCounter;
    m_lazyListingGeneration.insert(id, listing);
    if (m_lazyTreeRoot)
        setLazyTreeRoot(updatingNode(*m_lazyTreeRoot, id, [](LazyFolderNode& n) { n.isLoading = true; }));
    const QSet<QString> skipFolders = skipFolderSet();
    const std::optional<QString> relativePath = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    return QtConcurrent::run([vault, relativePath, skipFolders] {
               return VaultListingService().listChildren(relativePath, vault, skipFolders);
           })
        .then(this, [this, vaultId = vault.id, id, listing](const QList<LazyFolderNode>& children) {
            if (!m_activeVault || m_activeVault->id != vaultId
                || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree)
                return; // another vault or mode by now
            if (m_lazyListingGeneration.value(id) != listing)
                return; // a newer listing of the folder stores its entries
            if (m_lazyTreeRoot) {
                setLazyTreeRoot(updatingNode(*m_lazyTreeRoot, id, [&children](LazyFolderNode& n) {
                    n.children = children;
                    n.isLoading = false;
                }));
            }
            updateWatcherPaths();
        });
}

void WorkspaceViewModel::reopenLazyFolders(QStringList ids, const QUuid& vaultId)
{
    while (!ids.isEmpty()) {
        if (!m_activeVault || m_activeVault->id != vaultId
            || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree || !m_lazyTreeRoot)
            return;
        const QString id = ids.takeFirst();
        const std::optional<LazyFolderNode> node = nodeWithId(*m_lazyTreeRoot, id);
        if (!node || node->isLeaf)
            continue; // gone meanwhile, or its parent could not be listed
        // Each folder is listed before the next one is looked up, so that a nested
        // folder is found once its parent is there.
        loadChildren(*node).then(this, [this, ids, vaultId] { reopenLazyFolders(ids, vaultId); });
        return;
    }
}

void WorkspaceViewModel::updateWatcherPaths()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree || !m_fsWatcher)
        return;
    // The watcher keeps the whole vault folder: the folder itself has to stay watched for
    // changes at the top of the vault to reach the tree, and its watch takes in every
    // folder below it. Narrowing it to the listed folders would drop exactly those
    // changes; starting it again after every listing would drop the changes it gathered.
    // Only a watcher that could not start is tried once more.
    if (!m_fsWatcher->isRunning())
        m_fsWatcher->updateWatchedPaths(std::nullopt);
}

void WorkspaceViewModel::startWatcher(const VaultDescriptor& vault, VaultEnumerationMode mode)
{
    m_fsWatcher.reset();
    auto watcher = std::make_unique<VaultFSEventWatcher>();
    const QPointer<WorkspaceViewModel> self(this);
    watcher->start(vault.path, std::nullopt, [self, vaultId = vault.id, mode](const VaultFSEventWatcher::Event& event) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, vaultId, mode, event] {
                // An event that waited while another vault was opened, or the mode
                // changed, belongs to a watcher that is gone.
                if (!self || !self->m_activeVault || self->m_activeVault->id != vaultId
                    || self->m_activeVault->enumerationMode != mode)
                    return;
                self->handleFSEvent(event, mode);
            },
            Qt::QueuedConnection);
    });
    m_fsWatcher = std::move(watcher);
}

void WorkspaceViewModel::handleFSEvent(const VaultFSEventWatcher::Event& event, VaultEnumerationMode mode)
{
    // Whatever changed, no cached text of it may answer a search any more.
    m_searchIndex.invalidate(event.path);
    forgetNoteLinks(event.path);
    if (event.kind == VaultFSEventWatcher::Event::Kind::renamed) {
        m_searchIndex.invalidate(event.toPath);
        forgetNoteLinks(event.toPath);
    }
    if (m_activeVault && m_activeVault->enumerationMode != mode)
        return; // an event of the mode the vault had before

    if (mode == VaultEnumerationMode::indexedVault) {
        reloadVaultIndex(); // rescans of a burst are gathered into one
        return;
    }
    if (!m_lazyTreeRoot)
        return;

    QStringList paths{event.path};
    if (event.kind == VaultFSEventWatcher::Event::Kind::renamed)
        paths.append(event.toPath);
    QStringList folders;
    for (const QString& path : std::as_const(paths)) {
        FolderMatch match;
        findFolder(*m_lazyTreeRoot, path, 0, match);
        if (match.depth < 0)
            continue;
        if (!folders.contains(match.id))
            folders.append(match.id);
        // A folder that was itself removed, renamed or replaced leaves the list of the
        // folder that holds it.
        if (match.isThePath && !match.id.isEmpty() && !folders.contains(parentIdOf(match.id)))
            folders.append(parentIdOf(match.id));
    }
    for (const QString& id : std::as_const(folders)) {
        if (const std::optional<LazyFolderNode> node = nodeWithId(*m_lazyTreeRoot, id)) {
            QMetaObject::invokeMethod(
                this, [this, folder = *node] { loadChildren(folder); }, Qt::QueuedConnection);
        }
    }
}
