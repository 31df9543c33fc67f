/*
 * Turns the open vault's notes and folders into a one-column Qt item tree. A setter builds a root
 * item and hands it to reset(), which swaps root, notes and shape together and drops every earlier
 * index. Indexed trees start with a bare root, and rows are made from the shape as index() or a
 * lookup reaches them; lazy trees are built whole for the folders listed so far. Model indexes
 * carry raw Item pointers, so they hold until the next reset. Fetching inserts no rows itself: it
 * calls the lister, and new rows come with a later setLazy().
 */
#include "vaulttreemodel.h"

#include <QMimeData>

#include <algorithm>

#include "foundation/onelinetext.h"
#include "foundation/textrules.h"
#include "vault/vaulttreenode.h"
#include "vaultnotedrag.h"

using Item = VaultTreeModel::Item;

namespace {

// The row is taken from the size before the push, so it equals the child's place in the vector.
// indexOf() relies on that: children must not be reordered or removed singly.
void appendChild(Item& parent, std::unique_ptr<Item> child)
{
    child->parent = &parent;
    child->row = int(parent.children.size());
    parent.children.push_back(std::move(child));
}

// The listed part of the lazy tree under parent, level by level without recursion.
void addLazy(Item& root, const QList<LazyFolderNode>& top, std::deque<VaultNoteRef>& notes)
{
    // nodes points into the caller's tree, which has to stay alive and unchanged during the walk.
    struct Level {
        Item* parent;
        const QList<LazyFolderNode>* nodes;
        int depth;
    };
    std::vector<Level> pending{{&root, &top, 0}};
    while (!pending.empty()) {
        // A copy, because the pop and the later pushes would invalidate a reference into pending.
        const Level level = pending.back();
        pending.pop_back();
        Item& parent = *level.parent;
        parent.children.reserve(size_t(level.nodes->size()));
        for (const LazyFolderNode& node : *level.nodes) {
            auto item = std::make_unique<Item>();
            item->depth = level.depth;
            item->path = node.id;
            item->absolutePath = node.absolutePath;
            if (node.isLeaf) {
                item->kind = Item::Kind::note;
                // The name without its last extension; a name without one is the title whole.
                const qsizetype dot = node.name.lastIndexOf(u'.');
                // "a.b.md" gives "a.b". In ".hidden" the dot is at 0 and in "README" it is -1, so
                // both stay whole.
                const QString title = dot > 0 ? node.name.left(dot) : node.name;
                item->name = title;
                // A deque keeps its elements in place when it grows at the end, and when it is
                // moved into the model, so the pointer taken next stays good. A vector could move
                // them.
                notes.push_back(VaultNoteRef{QStringLiteral("path:") + node.id, title, node.id, node.absolutePath});
                item->note = &notes.back();
            } else {
                item->kind = Item::Kind::folder;
                item->name = node.name;
                // A folder listed and found empty has a list with nothing in it and counts as
                // listed; one without a list is still to be fetched.
                item->listed = node.children.has_value();
                item->loading = node.isLoading;
                // Queued before the item is handed to its parent: moving the unique_ptr changes
                // the owner, not the item's address.
                if (node.children)
                    pending.push_back({item.get(), &*node.children, level.depth + 1});
            }
            appendChild(parent, std::move(item));
        }
    }
}

} // namespace

const VaultNoteRef& VaultTreeModel::Item::ref() const
{
    // The function returns a reference, so the empty note needs an object that outlives the call.
    static const VaultNoteRef none;
    return note ? *note : none;
}

VaultTreeModel::Item::~Item()
{
    // A deep chain of folders goes one level at a time, not by destructors nested as
    // deep as the chain.
    std::vector<std::unique_ptr<Item>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<Item> item = std::move(pending.back());
        pending.pop_back();
        for (auto& child : item->children)
            pending.push_back(std::move(child));
        // The moves above left null pointers behind. Without the clear, this item's own destructor
        // would take them over and dereference them.
        item->children.clear();
    }
}

VaultTreeModel::VaultTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Item>())
{
}

VaultTreeModel::~VaultTreeModel() = default;

void VaultTreeModel::setIndexed(const QList<VaultNoteRef>& notes, const QStringList& folders)
{
    setIndexed(notes, std::make_shared<const VaultTreeNode::Shape>(VaultTreeNode::shapeOf(notes, folders)));
}

void VaultTreeModel::setIndexed(const QList<VaultNoteRef>& notes, std::shared_ptr<const VaultTreeNode::Shape> shape)
{
    // The rows point into this copy of the list, which shares the index's and is never
    // written to. Only the top level's rows are made now; a folder's when first asked for.
    auto root = std::make_unique<Item>();
    root->shapeFolder = 0;
    // With nothing in the shape the root counts as made, so neither makeRows() nor rowCountOf()
    // looks up place 0.
    root->rowsMade = !shape || shape->folders.empty();
    reset(Source::indexed, std::move(root), Notes{notes, {}}, std::move(shape));
}

void VaultTreeModel::setLazy(const std::optional<LazyFolderNode>& root)
{
    auto item = std::make_unique<Item>();
    Notes notes;
    // The lazy root is not a row itself: its children become the top level at depth 0.
    if (root && root->children)
        addLazy(*item, *root->children, notes.lazy);
    reset(Source::lazy, std::move(item), std::move(notes));
}

void VaultTreeModel::clear()
{
    reset(Source::none, std::make_unique<Item>());
}

void VaultTreeModel::reset(Source source, std::unique_ptr<Item> root, Notes notes,
                           std::shared_ptr<const VaultTreeNode::Shape> shape)
{
    beginResetModel();
    m_source = source;
    m_root = std::move(root);
    m_notes = std::move(notes);
    m_shape = std::move(shape);
    // These are raw pointers to the items of the old root, which was destroyed by the assignment
    // above.
    m_folders.clear();
    m_itemCount = 0;
    m_anyLoading = false;
    // Walking the items would count too few here, since an indexed tree has hardly any rows yet;
    // the shape knows the full number.
    if (source == Source::indexed)
        m_itemCount = m_shape ? int(m_shape->rowCount()) : 0;
    else
        indexFolders(*m_root);
    endResetModel();
}

void VaultTreeModel::indexFolders(Item& top)
{
    std::vector<Item*> pending{&top};
    while (!pending.empty()) {
        Item* const item = pending.back();
        pending.pop_back();
        for (const auto& child : item->children) {
            ++m_itemCount;
            if (child->isFolder()) {
                m_folders.insert(child->path, child.get());
                m_anyLoading = m_anyLoading || child->loading;
                pending.push_back(child.get());
            }
        }
    }
}

// Rows are made once per folder and then kept, so pointers already given out in indexes stay good.
// A folder that is not yet made must have a valid place in m_shape.
void VaultTreeModel::makeRows(const Item& folder) const
{
    if (folder.rowsMade)
        return;
    // The rows are the model's own; making them changes nothing that was shown.
    Item& parent = const_cast<Item&>(folder);
    parent.rowsMade = true;
    const VaultTreeNode::Shape::Folder& entry = m_shape->folders[size_t(folder.shapeFolder)];
    const bool top = &folder == m_root.get();
    // The root and its children both have depth 0, hence the special case; below a folder of depth
    // 0 the rows get 1.
    const int depth = top ? 0 : folder.depth + 1;
    parent.children.reserve(parent.children.size() + size_t(entry.folders.size() + entry.notes.size()));
    // Sub-folders come before notes, and noteIndex() and folderItem() compute row numbers from
    // this order.
    for (const qsizetype child : entry.folders) {
        const VaultTreeNode::Shape::Folder& below = m_shape->folders[size_t(child)];
        auto item = std::make_unique<Item>();
        item->depth = depth;
        item->kind = Item::Kind::folder;
        item->name = below.name;
        // A top-level "Work" has the path "Work", and "Plans" in it "Work/Plans", with no leading
        // slash.
        item->path = top ? item->name : parent.path + u'/' + item->name;
        item->shapeFolder = child;
        item->rowsMade = below.folders.isEmpty() && below.notes.isEmpty();
        appendChild(parent, std::move(item));
    }
    for (const qsizetype note : entry.notes) {
        auto item = std::make_unique<Item>();
        item->depth = depth;
        item->kind = Item::Kind::note;
        item->note = &m_notes.indexed.constData()[note];
        item->name = item->note->title;
        appendChild(parent, std::move(item));
    }
}

const Item* VaultTreeModel::folderItem(qsizetype shapeFolder) const
{
    std::vector<qsizetype> chain;
    // Climbs to the root at place 0, which is left out. For folder 7 inside folder 3 the chain is
    // 7, 3; read backwards it leads down from the root, making rows on the way.
    for (qsizetype at = shapeFolder; at > 0; at = m_shape->folders[size_t(at)].parent)
        chain.push_back(at);
    const Item* item = m_root.get();
    for (auto at = chain.crbegin(); at != chain.crend(); ++at)
        item = rowsOf(*item)[size_t(m_shape->folders[size_t(*at)].row)].get();
    return item;
}

const std::vector<std::unique_ptr<Item>>& VaultTreeModel::rowsOf(const Item& folder) const
{
    makeRows(folder);
    return folder.children;
}

// Counts from the shape while the rows are unmade, so asking for a size creates no items.
int VaultTreeModel::rowCountOf(const Item& folder) const
{
    if (folder.rowsMade)
        return int(folder.children.size());
    const VaultTreeNode::Shape::Folder& entry = m_shape->folders[size_t(folder.shapeFolder)];
    return int(entry.folders.size() + entry.notes.size());
}

QModelIndex VaultTreeModel::noteIndex(const QString& noteId) const
{
    if (m_source == Source::indexed) {
        if (!m_shape)
            return {};
        // Level by level through the shape; only the rows down to the note are made.
        std::vector<qsizetype> level{0};
        // The list grows during the loop, so it is walked by position, not by iterator.
        // Sub-folders join at the end, so a note held in several folders is found at the
        // shallowest.
        for (size_t next = 0; next < level.size(); ++next) {
            const VaultTreeNode::Shape::Folder& folder = m_shape->folders[size_t(level[next])];
            for (qsizetype i = 0; i < folder.notes.size(); ++i) {
                // A note's row follows the sub-folders: with 3 of them, the note at i = 1 is row
                // 4.
                if (m_notes.indexed[folder.notes[i]].noteId == noteId)
                    return indexOf(rowsOf(*folderItem(level[next]))[size_t(folder.folders.size() + i)].get());
            }
            level.insert(level.end(), folder.folders.cbegin(), folder.folders.cend());
        }
        return {};
    }
    std::vector<const Item*> level{m_root.get()};
    for (size_t next = 0; next < level.size(); ++next) {
        for (const auto& child : level[next]->children) {
            if (child->isFolder())
                level.push_back(child.get());
            else if (child->ref().noteId == noteId)
                return indexOf(child.get());
        }
    }
    return {};
}

const Item* VaultTreeModel::item(const QModelIndex& index) const
{
    // Another model's index holds a pointer of some other kind, so the owner is checked before the
    // cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<const Item*>(index.internalPointer());
}

QModelIndex VaultTreeModel::indexOf(const Item* item) const
{
    // Qt takes the invalid index for the top, so the parent of a top-level row comes out invalid,
    // as views expect.
    if (!item || item == m_root.get())
        return {};
    return createIndex(item->row, 0, const_cast<Item*>(item));
}

QModelIndex VaultTreeModel::folderIndex(const QString& path) const
{
    // An unknown id yields a null pointer, which indexOf() turns into an invalid index.
    if (m_source != Source::indexed)
        return indexOf(m_folders.value(path));
    if (!m_shape || path.isEmpty())
        return {};
    // Down the shape by the path's names; each level's folders are in the standard order
    // of their names.
    qsizetype at = 0;
    for (const QStringView name : QStringView(path).split(u'/')) {
        const QList<qsizetype>& folders = m_shape->folders[size_t(at)].folders;
        const auto found = std::lower_bound(folders.cbegin(), folders.cend(), name, [this](qsizetype folder, QStringView name) {
            return TextRules::lessStandard(m_shape->folders[size_t(folder)].name, name);
        });
        // The search stops at the first name not less than the wanted one: looking for "b" among
        // "a" and "c" lands on "c", so equality is still to be checked.
        if (found == folders.cend() || m_shape->folders[size_t(*found)].name != name)
            return {};
        at = *found;
    }
    return indexOf(folderItem(at));
}

LazyFolderNode VaultTreeModel::lazyNode(const Item& folder)
{
    return LazyFolderNode::folder(folder.path, folder.name, folder.absolutePath);
}

QModelIndex VaultTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Item* p = parent.isValid() ? item(parent) : m_root.get();
    // The range is checked against the count first, so a row out of range makes no items.
    if (!p || row >= rowCountOf(*p))
        return {};
    return createIndex(row, 0, rowsOf(*p)[size_t(row)].get());
}

QModelIndex VaultTreeModel::parent(const QModelIndex& child) const
{
    const Item* i = item(child);
    return i ? indexOf(i->parent) : QModelIndex();
}

int VaultTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Item* p = parent.isValid() ? item(parent) : m_root.get();
    return p ? rowCountOf(*p) : 0;
}

int VaultTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool VaultTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Item* p = parent.isValid() ? item(parent) : m_root.get();
    if (!p)
        return false;
    // An unlisted folder claims children it does not have yet, so that a view lets it open and
    // asks to fetch. Once listed, its real count decides.
    if (p != m_root.get() && p->isFolder() && !p->listed)
        return true;
    return rowCountOf(*p) > 0;
}

QVariant VaultTreeModel::data(const QModelIndex& index, int role) const
{
    const Item* i = item(index);
    if (!i)
        return {};
    // Only the shown text is put on one line; the stored name stays as it is, and makeRows()
    // builds paths from it.
    if (role == Qt::DisplayRole)
        return TextRules::shownOnOneLine(i->name);
    return {};
}

Qt::ItemFlags VaultTreeModel::flags(const QModelIndex& index) const
{
    const Item* i = item(index);
    if (!i)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (!i->isFolder())
        f |= Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return f;
}

QStringList VaultTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(VaultNoteDrag::mimeType), QStringLiteral("text/uri-list")};
}

// The first note among the indexes is the one dragged; folders are skipped. Without a note the
// result is null, and the caller must then start no drag.
QMimeData* VaultTreeModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes)
        if (const Item* i = item(index); i && !i->isFolder())
            return VaultNoteDrag::mimeData(i->ref());
    return nullptr;
}

Qt::DropActions VaultTreeModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::LinkAction;
}

bool VaultTreeModel::canFetchMore(const QModelIndex& parent) const
{
    // An invalid parent has no item, so the top level is never fetched. The lister is tested
    // because calling an empty std::function throws.
    const Item* i = item(parent);
    return m_fetchEnabled && m_source == Source::lazy && i && i->isFolder() && !i->listed && !i->loading
        && bool(m_lister);
}

void VaultTreeModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // The check above has established that the index is this model's and points to an unlisted
    // folder.
    Item* i = static_cast<Item*>(parent.internalPointer());
    // Marked at once, so that a second request before the lazy tree answers lists
    // nothing twice; the rebuild that follows takes the tree's own flags.
    i->loading = true;
    m_anyLoading = true;
    // Called last, with a node made from the item's values: a lister that rebuilds the tree before
    // it returns destroys the item, and nothing here uses it afterwards.
    m_lister(lazyNode(*i));
}
