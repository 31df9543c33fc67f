#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/vaultnoteref.h"
#include "vault/lazyfoldernode.h"
#include "vault/vaulttreenode.h"

// The rows of the vault tree: folders and notes of the open vault, built either from
// the vault index (indexed mode: every note and folder at once) or from the lazy
// tree of the listed folders (lazy mode: a folder that was never listed has children
// to fetch, and fetching lists it). The model is built anew only when its source
// changes, never while it is drawn. One column.
class VaultTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Source { none, indexed, lazy };

    struct Item {
        enum class Kind { folder, note };
        Kind kind = Kind::folder;
        QString name; // folder name, or the note's title
        // A folder's path relative to the vault ("/"-joined, "" for the root); in lazy
        // mode the node's id, for notes too.
        QString path;
        QString absolutePath; // lazy folders only
        // Notes only: the note, held by the model (the index's own reference, shared).
        const VaultNoteRef* note = nullptr;
        int depth = 0; // 0 for the top level
        // Indexed folders (and the root): the folder's place in the tree's shape, whose
        // sub-folders and notes become rows when the folder's rows are first asked for.
        qsizetype shapeFolder = -1;
        bool rowsMade = true;
        bool listed = true; // lazy folders: their entries are known
        bool loading = false; // lazy folders: a listing is under way
        Item* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Item>> children;

        bool isFolder() const { return kind == Kind::folder; }
        // The note of a note's row; an empty reference for a folder.
        const VaultNoteRef& ref() const;

        Item() = default;
        ~Item();
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
    };

    explicit VaultTreeModel(QObject* parent = nullptr);
    ~VaultTreeModel() override;

    Source source() const { return m_source; }

    // Rebuilds from the index: folders first in plain text order of their names, then
    // the notes in the locale's case-insensitive order of their titles (each level).
    void setIndexed(const QList<VaultNoteRef>& notes, const QStringList& folders);
    // The same from the shape of the notes and folders (VaultTreeNode::shapeOf), worked
    // out before; notes is the list it was made from.
    void setIndexed(const QList<VaultNoteRef>& notes, std::shared_ptr<const VaultTreeNode::Shape> shape);
    // Rebuilds from the lazy tree's root, whose children are the top level, in the
    // order the lazy tree keeps them. A root that is absent or not yet listed gives no
    // rows.
    void setLazy(const std::optional<LazyFolderNode>& root);
    void clear();

    // Lists a lazy folder (the window's view model does it).
    using Lister = std::function<void(const LazyFolderNode& node)>;
    void setLister(Lister lister) { m_lister = std::move(lister); }

    const Item* item(const QModelIndex& index) const;
    // The index of the folder with the path (lazy: id); invalid when there is none.
    QModelIndex folderIndex(const QString& path) const;
    // The first row of the note with the id, going through the folders level by level
    // (open or not); invalid when there is none.
    QModelIndex noteIndex(const QString& noteId) const;
    // The number of rows, all levels.
    int itemCount() const { return m_itemCount; }
    // Whether some lazy folder is being listed.
    bool anyLoading() const { return m_anyLoading; }

    // The lazy node a listing of the folder item starts from.
    static LazyFolderNode lazyNode(const Item& folder);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    // Fetching lists a lazy folder that was never listed. The tree switches it off while
    // it restores open folders, so that restoring never starts a listing.
    void setFetchEnabled(bool enabled) { m_fetchEnabled = enabled; }
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // The notes the rows point to: the index's list (shared with it), or those made for
    // the lazy tree's files.
    struct Notes {
        QList<VaultNoteRef> indexed;
        std::deque<VaultNoteRef> lazy;
    };
    void reset(Source source, std::unique_ptr<Item> root, Notes notes = {},
               std::shared_ptr<const VaultTreeNode::Shape> shape = {});
    // The rows of an indexed folder, made when first asked for: a large vault's tree
    // holds rows only for the folders whose rows were shown or looked at.
    void makeRows(const Item& folder) const;
    // The item of the indexed folder at the place in the shape, made with the rows above it.
    const Item* folderItem(qsizetype shapeFolder) const;
    // The folder's rows, made.
    const std::vector<std::unique_ptr<Item>>& rowsOf(const Item& folder) const;
    // How many rows the folder has, made or not.
    int rowCountOf(const Item& folder) const;
    // Lazy mode: every folder by its id, and the rows counted.
    void indexFolders(Item& item);
    QModelIndex indexOf(const Item* item) const;

    Source m_source = Source::none;
    std::unique_ptr<Item> m_root;
    Notes m_notes;
    // Indexed: every folder's sub-folders and notes (places in m_notes); shared with
    // whoever worked it out.
    std::shared_ptr<const VaultTreeNode::Shape> m_shape;
    QHash<QString, Item*> m_folders; // lazy mode
    int m_itemCount = 0;
    bool m_anyLoading = false;
    Lister m_lister;
    bool m_fetchEnabled = true;
};
