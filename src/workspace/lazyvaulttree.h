#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

#include "vault/lazyfoldernode.h"
#include "vault/vaultdescriptor.h"

// The folder tree of a vault in lazy mode: folders are listed in the background as they
// are opened, the folders that were open are opened again, and a change on disk lists
// again the folder that holds it. A folder listed again keeps the listings of the
// folders below it that are still there. A listing stores its entries only while the window
// still shows the vault it listed, in lazy mode, and only when it is the folder's
// latest. Listings read nothing shared, so closing the window does not wait for them;
// their results just find no tree. Every change is announced with the new value, also
// when the value stays the same. Main thread only.
class LazyVaultTree : public QObject {
    Q_OBJECT
public:
    // vault is the window's vault as its owner holds it, read at every step; it must
    // outlive the tree.
    explicit LazyVaultTree(const std::optional<VaultDescriptor>& vault, QObject* parent = nullptr);

    const std::optional<LazyFolderNode>& root() const { return m_root; }
    void setRoot(const std::optional<LazyFolderNode>& root);
    // Relative paths of the open folders ("" is the root).
    const QSet<QString>& expandedFolders() const { return m_expandedFolders; }
    void setExpandedFolders(const QSet<QString>& folders);

    // Starts the tree of the vault: an unlisted root, the given folders and the root
    // open; once control is back in the event loop the root is listed and then the
    // open folders again, parents first.
    void show(const VaultDescriptor& vault, QSet<QString> expanded);
    // Lists the folder of node in the background and stores its entries as the node's
    // children; the node shows as loading meanwhile. Nothing for a leaf or without a
    // vault. The future ends when the entries are stored (or dropped).
    QFuture<void> loadChildren(const LazyFolderNode& node);
    // Lists again, soon, the deepest folder of the tree (the root included) that holds
    // each path; when it is the path itself, also the folder that holds it and the
    // listed folders below it.
    void relistFoldersHolding(const QStringList& paths);

signals:
    void rootChanged(const std::optional<LazyFolderNode>& root);
    void expandedFoldersChanged(const QSet<QString>& folders);
    // A listing stored its entries.
    void folderListed(const QString& id);

private:
    bool showsLazyVault(const QUuid& vaultId) const;
    QFuture<void> list(const LazyFolderNode& node, std::function<void()> afterwards);
    void reopenFolders(QStringList ids, const QUuid& vaultId);

    const std::optional<VaultDescriptor>& m_vault;
    std::optional<LazyFolderNode> m_root;
    QSet<QString> m_expandedFolders;
    // Per folder, the number of its latest listing: only that one stores its entries,
    // so an older listing that ends late cannot undo a newer one.
    QHash<QString, quint64> m_listingGeneration;
    quint64 m_listingCounter = 0;
};
