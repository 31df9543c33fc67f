#include "lazyvaulttree.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "settings/appsettings.h"
#include "vault/vaultlistingservice.h"

namespace {

// Whether the node with that id lies at or below entry: ids are the relative paths, so
// a folder's entries carry its id and "/" in front of their names.
bool leadsTo(const LazyFolderNode& entry, const QString& id)
{
    if (entry.id == id)
        return true;
    return !entry.isLeaf && id.size() > entry.id.size() && id.startsWith(entry.id) && id[entry.id.size()] == u'/';
}

// The node with that id in the tree below root, reached along its path (no walk over
// the rest of the tree, and no recursion however deep the folders lie); null when there
// is none. Through a tree that may be changed, only the lists along the way are copied
// (they are shared between copies of the tree).
template <typename Node>
Node* findNode(Node& root, const QString& id)
{
    Node* node = &root;
    while (node->id != id) {
        if (!node->children)
            return nullptr;
        const auto& entries = std::as_const(*node->children);
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&id](const LazyFolderNode& e) { return leadsTo(e, id); });
        if (found == entries.end())
            return nullptr;
        node = &(*node->children)[found - entries.begin()];
    }
    return node;
}

// A copy of the tree below node in which the node with that id has been changed by
// transform; ids are unique, so at most one node changes.
LazyFolderNode updatingNode(const LazyFolderNode& node, const QString& id,
                            const std::function<void(LazyFolderNode&)>& transform)
{
    LazyFolderNode copy = node;
    if (LazyFolderNode* target = findNode(copy, id))
        transform(*target);
    return copy;
}

// The node with that id in the tree below node.
std::optional<LazyFolderNode> nodeWithId(const LazyFolderNode& node, const QString& id)
{
    if (const LazyFolderNode* found = findNode(node, id))
        return *found;
    return std::nullopt;
}

struct FolderMatch {
    QString id;
    int depth = -1;
    bool isThePath = false; // the folder is the changed item itself
};

// Walks the folders of the tree, listed or not, for the deepest one whose path is path
// or holds it; the first one met wins among equally deep ones. The vault folder itself
// counts too, so that a change at the top of the vault finds it. Without recursion: a
// vault may hold folders thousands deep.
void findFolder(const LazyFolderNode& root, const QString& path, FolderMatch& best)
{
    std::vector<std::pair<const LazyFolderNode*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->isLeaf)
            continue;
        const bool isThePath = path == node->absolutePath;
        if ((isThePath || path.startsWith(node->absolutePath + u'/')) && depth > best.depth)
            best = FolderMatch{node->id, depth, isThePath};
        if (node->children) {
            // Reversed, so that the entries are met in their order.
            for (auto it = node->children->crbegin(); it != node->children->crend(); ++it)
                pending.emplace_back(&*it, depth + 1);
        }
    }
}

// Folders that are listed again keep what is listed below them: each folder entry that
// the node held before keeps its entries and its loading state (each folder is listed
// again on its own when it changes).
void keepListingsBelow(const LazyFolderNode& node, QList<LazyFolderNode>& entries)
{
    if (!node.children)
        return;
    QHash<QString, const LazyFolderNode*> before;
    for (const LazyFolderNode& child : *node.children) {
        if (!child.isLeaf && (child.children || child.isLoading))
            before.insert(child.id, &child);
    }
    if (before.isEmpty())
        return;
    for (LazyFolderNode& entry : entries) {
        if (const LazyFolderNode* old = before.value(entry.id); old && !entry.isLeaf) {
            entry.children = old->children;
            entry.isLoading = old->isLoading;
        }
    }
}

// The ids of the listed folders at and below node, parents first. Without recursion.
QStringList listedFolderIds(const LazyFolderNode& node)
{
    QStringList ids;
    std::vector<const LazyFolderNode*> pending{&node};
    while (!pending.empty()) {
        const LazyFolderNode* node = pending.back();
        pending.pop_back();
        if (node->isLeaf || !node->children)
            continue;
        ids.append(node->id);
        for (auto it = node->children->crbegin(); it != node->children->crend(); ++it)
            pending.push_back(&*it);
    }
    return ids;
}

// The id of the folder that holds the folder with that id ("" for the vault folder).
QString parentIdOf(const QString& id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    return slash < 0 ? QString() : id.left(slash);
}

// How many folders deep a relative path lies.
qsizetype depthOf(const QString& relativePath)
{
    return relativePath.count(u'/') + 1;
}

QSet<QString> skippedFolderNames()
{
    const QStringList& names = AppSettings::shared().vaultScanSkipFolders();
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

LazyVaultTree::LazyVaultTree(const std::optional<VaultDescriptor>& vault, QObject* parent)
    : QObject(parent)
    , m_vault(vault)
{
}

bool LazyVaultTree::showsLazyVault(const QUuid& vaultId) const
{
    return m_vault && m_vault->id == vaultId && m_vault->enumerationMode == VaultEnumerationMode::lazyTree;
}

void LazyVaultTree::setRoot(const std::optional<LazyFolderNode>& root)
{
    m_root = root;
    emit rootChanged(m_root);
}

void LazyVaultTree::setExpandedFolders(const QSet<QString>& folders)
{
    m_expandedFolders = folders;
    emit expandedFoldersChanged(m_expandedFolders);
}

void LazyVaultTree::show(const VaultDescriptor& vault, QSet<QString> expanded)
{
    m_listingGeneration.clear();
    setRoot(LazyFolderNode::folder(QString(), vault.displayName, vault.path));
    expanded.insert(QString());
    setExpandedFolders(expanded);

    // The folders to open again, parents before their children.
    QStringList reopen(expanded.cbegin(), expanded.cend());
    reopen.removeAll(QString());
    reopen.sort();
    std::stable_sort(reopen.begin(), reopen.end(),
                     [](const QString& a, const QString& b) { return depthOf(a) < depthOf(b); });

    QMetaObject::invokeMethod(
        this,
        [this, vaultId = vault.id, reopen] {
            if (!showsLazyVault(vaultId) || !m_root)
                return;
            list(*m_root, [this, vaultId, reopen] { reopenFolders(reopen, vaultId); });
        },
        Qt::QueuedConnection);
}

QFuture<void> LazyVaultTree::loadChildren(const LazyFolderNode& node)
{
    return list(node, {});
}

QFuture<void> LazyVaultTree::list(const LazyFolderNode& node, std::function<void()> afterwards)
{
    if (!m_vault || node.isLeaf)
        return QtFuture::makeReadyFuture();
    const VaultDescriptor vault = *m_vault;
    const QString id = node.id;
    // Only the latest listing of a folder stores its entries: an earlier one that ends
    // later would put back what the folder held before.
    const quint64 listing = ++m_listingCounter;
    m_listingGeneration.insert(id, listing);
    if (m_root)
        setRoot(updatingNode(*m_root, id, [](LazyFolderNode& n) { n.isLoading = true; }));
    const QSet<QString> skipFolders = skippedFolderNames();
    const std::optional<QString> relativePath = id.isEmpty() ? std::nullopt : std::optional<QString>(id);

    // The future ends once the entries are stored or dropped; when the tree goes first,
    // the promise goes with the watcher and the future ends cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> stored = promise->future();
    auto* const watcher = new QFutureWatcher<QList<LazyFolderNode>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, promise, vaultId = vault.id, id, listing, afterwards = std::move(afterwards)] {
                watcher->deleteLater();
                // Dropped for another vault or mode by now, or when a newer listing of the
                // folder stores its entries.
                if (showsLazyVault(vaultId) && m_listingGeneration.value(id) == listing) {
                    if (m_root) {
                        QList<LazyFolderNode> children = watcher->result();
                        setRoot(updatingNode(*m_root, id, [&children](LazyFolderNode& n) {
                            keepListingsBelow(n, children);
                            n.children = std::move(children);
                            n.isLoading = false;
                        }));
                    }
                    emit folderListed(id);
                }
                promise->finish();
                if (afterwards)
                    afterwards();
            });
    watcher->setFuture(QtConcurrent::run([vault, relativePath, skipFolders] {
        return VaultListingService().listChildren(relativePath, vault, skipFolders);
    }));
    return stored;
}

void LazyVaultTree::reopenFolders(QStringList ids, const QUuid& vaultId)
{
    while (!ids.isEmpty()) {
        if (!showsLazyVault(vaultId) || !m_root)
            return;
        const QString id = ids.takeFirst();
        const std::optional<LazyFolderNode> node = nodeWithId(*m_root, id);
        if (!node || node->isLeaf)
            continue; // gone meanwhile, or its parent could not be listed
        // Each folder is listed before the next one is looked up, so that a nested
        // folder is found once its parent is there.
        list(*node, [this, ids, vaultId] { reopenFolders(ids, vaultId); });
        return;
    }
}

void LazyVaultTree::relistFoldersHolding(const QStringList& paths)
{
    if (!m_root)
        return;
    QStringList folders;
    for (const QString& path : paths) {
        FolderMatch match;
        findFolder(*m_root, path, match);
        if (match.depth < 0)
            continue;
        if (!folders.contains(match.id))
            folders.append(match.id);
        // A folder that changed itself (replaced by another of its name, or the vault
        // folder when the watcher lost changes) may differ in every listed folder below
        // it, whose entries no event names.
        if (match.isThePath) {
            if (const LazyFolderNode* folder = findNode(std::as_const(*m_root), match.id)) {
                for (const QString& id : listedFolderIds(*folder)) {
                    if (!folders.contains(id))
                        folders.append(id);
                }
            }
        }
        // A folder that was itself removed, renamed or replaced leaves the list of the
        // folder that holds it.
        if (match.isThePath && !match.id.isEmpty() && !folders.contains(parentIdOf(match.id)))
            folders.append(parentIdOf(match.id));
    }
    for (const QString& id : std::as_const(folders)) {
        if (const std::optional<LazyFolderNode> node = nodeWithId(*m_root, id)) {
            QMetaObject::invokeMethod(
                this, [this, folder = *node] { loadChildren(folder); }, Qt::QueuedConnection);
        }
    }
}
