#include "vaulttreeview.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "busyspinner.h"
#include "panelslog.h"
#include "foundation/hexcolor.h"
#include "settings/l10n.h"
#include "vault/allocatorarenas.h"
#include "vaulttreemodel.h"
#include "workspace/workspaceviewmodel.h"

using Item = VaultTreeModel::Item;

// The rows: the mouse gestures go to the owner, which decides; the tree view itself
// opens, closes and selects nothing.
class VaultTreeView::ListView : public QTreeView {
public:
    explicit ListView(VaultTreeView* owner)
        : QTreeView(owner)
        , m_owner(owner)
    {
        // The sidebar's 4 points above and below the rows.
        setViewportMargins(0, 4, 0, 4);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTreeView::paintEvent(event);
        // What building the rows took for a while goes back to the system once they are
        // shown: giving it back holds the allocator's locks, which the first paint of a
        // vault's tree would otherwise wait for.
        if (std::exchange(m_owner->m_giveBackAfterPaint, false))
            AllocatorArenas::giveBackFreeMemorySoon();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // The arrow keys move the current row (the base class); Return opens it.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            if (currentIndex().isValid())
                m_owner->openRow(currentIndex());
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The keys start from the active note's row.
        if (!currentIndex().isValid())
            if (const QModelIndex active = m_owner->activeNoteIndex(); active.isValid())
                setCurrentIndex(active);
        QTreeView::focusInEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                      : QPersistentModelIndex();
        m_pressPosition = event->position().toPoint();
        QTreeView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A note row is dragged from where it was pressed; the tree keeps no selection
        // for the base class to drag.
        if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid()
            && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            const QModelIndex index = m_pressed;
            m_pressed = QPersistentModelIndex();
            if (model()->flags(index) & Qt::ItemIsDragEnabled) {
                if (QMimeData* data = model()->mimeData({index})) {
                    auto* drag = new QDrag(this);
                    drag->setMimeData(data);
                    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
                }
            }
            return;
        }
        QTreeView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool click = event->button() == Qt::LeftButton && index.isValid() && m_pressed == index;
        m_pressed = QPersistentModelIndex();
        QTreeView::mouseReleaseEvent(event);
        if (click)
            m_owner->clickRow(index);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Takes the place of the second press; the base class would expand or emit.
        m_pressed = QPersistentModelIndex();
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid())
            m_owner->doubleClickRow(index);
    }

private:
    VaultTreeView* m_owner;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPosition;
};

VaultTreeView::VaultTreeView(WorkspaceViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    m_model = new VaultTreeModel(this);
    // A rebuilt model shows every folder closed.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_shownOpen.clear(); });
    m_shapeWatcher = new QFutureWatcher<VaultTreeShape::Result>(this);
    // Built as soon as the shape is done: the first paint of a vault's tree waits for it.
    connect(m_shapeWatcher, &QFutureWatcherBase::finished, this, &VaultTreeView::rebuildNow);
    m_model->setLister([this](const LazyFolderNode& node) {
        if (m_viewModel)
            m_viewModel->loadChildren(node);
    });
    m_state.statusFor = [this](const VaultNoteRef& ref) {
        return m_viewModel ? m_viewModel->status(ref) : VaultNoteStatus{};
    };
    m_state.isExpanded = [this](const QModelIndex& index) { return m_tree->isExpanded(index); };
    m_state.text = palette().color(QPalette::Text);
    m_state.accent = palette().color(QPalette::Highlight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_emptyLabel = new QLabel(L10n::f(u"workspace.sidebar.no_notes"_qs), m_stack);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setForegroundRole(QPalette::PlaceholderText);
    m_stack->addWidget(m_emptyLabel);

    m_spinnerPage = new QWidget(m_stack);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    m_spinner = new BusySpinner(20, m_spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinnerPage);

    m_tree = new ListView(this);
    m_delegate = new VaultTreeDelegate(*m_model, m_state, this);
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(m_delegate);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(0);
    m_tree->setItemsExpandable(false);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setAnimated(false);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->viewport()->setAutoFillBackground(false);
    m_tree->setAutoFillBackground(false);
    m_tree->setStyleSheet(u"QTreeView { background: transparent; }"_qs);
    m_stack->addWidget(m_tree);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_tree->indexAt(pos);
        std::unique_ptr<QMenu> menu(contextMenu(index, this));
        if (menu)
            menu->exec(m_tree->viewport()->mapToGlobal(pos));
    });

    m_clickTimer = new QTimer(this);
    m_clickTimer->setSingleShot(true);
    connect(m_clickTimer, &QTimer::timeout, this, [this] {
        const auto ref = std::exchange(m_pendingSelect, std::nullopt);
        if (ref && m_callbacks.onSelectNote)
            m_callbacks.onSelectNote(*ref);
    });
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(80);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_state.spinnerAngle = (m_state.spinnerAngle + 30) % 360;
        m_tree->viewport()->update();
    });

    if (m_viewModel) {
        WorkspaceViewModel* vm = m_viewModel;
        connect(vm, &WorkspaceViewModel::activeVaultChanged, this, &VaultTreeView::scheduleRebuild);
        connect(vm, &WorkspaceViewModel::vaultNotesChanged, this, &VaultTreeView::scheduleRebuild);
        connect(vm, &WorkspaceViewModel::vaultFoldersChanged, this, &VaultTreeView::scheduleRebuild);
        connect(vm, &WorkspaceViewModel::lazyTreeRootChanged, this, &VaultTreeView::scheduleRebuild);
        // Once the lists are published whole the tree is built at once, not behind whatever
        // the event queue holds by then (a window painted with a sheet over it: the rows
        // waited 12-17 ms for it after the notes came).
        connect(vm, &WorkspaceViewModel::vaultListsPublished, this, [this] {
            if (m_rebuildPending)
                rebuildNow();
        });
        connect(vm, &WorkspaceViewModel::expandedIndexedFoldersChanged, this, [this] {
            if (!isLazy())
                applyExpansion();
        });
        connect(vm, &WorkspaceViewModel::expandedLazyFoldersChanged, this, [this] {
            if (isLazy())
                applyExpansion();
        });
        for (auto signal : {&WorkspaceViewModel::openTabsChanged, &WorkspaceViewModel::activeTabIDChanged,
                            &WorkspaceViewModel::isDirtyChanged, &WorkspaceViewModel::noteSyncRecordChanged,
                            &WorkspaceViewModel::documentChanged})
            connect(vm, signal, this, &VaultTreeView::refreshRowState);
        // Edits of the text come per keystroke; the marks follow within a moment.
        auto* editTimer = new QTimer(this);
        editTimer->setSingleShot(true);
        editTimer->setInterval(150);
        connect(editTimer, &QTimer::timeout, this, &VaultTreeView::refreshEditedRowState);
        connect(vm, &WorkspaceViewModel::documentStateChanged, editTimer, qOverload<>(&QTimer::start));
    }
    rebuildNow();
}

VaultTreeView::~VaultTreeView() = default;

void VaultTreeView::retranslate()
{
    m_emptyLabel->setText(L10n::f(u"workspace.sidebar.no_notes"_qs));
}

void VaultTreeView::setColors(const TemplateColors& colors)
{
    m_state.text = colorFromHex(colors.text);
    m_state.accent = colorFromHex(colors.accent);
    // The scroll bar in the theme's colours, not the desktop's (a dark desktop drew a
    // black bar on a light theme): a faint handle of the theme's text, no groove.
    const QColor handle = m_state.text;
    m_tree->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; border: none; width: 10px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, 0.3); border-radius: 3px;"
        " min-height: 24px; margin: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_qs
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue()));
    m_tree->viewport()->update();
}

VaultTreeView::Page VaultTreeView::page() const
{
    if (m_stack->currentWidget() == m_emptyLabel)
        return Page::empty;
    if (m_stack->currentWidget() == m_spinnerPage)
        return Page::loading;
    return Page::tree;
}

bool VaultTreeView::isLazy() const
{
    return m_viewModel && m_viewModel->activeVault()
        && m_viewModel->activeVault()->enumerationMode == VaultEnumerationMode::lazyTree;
}

void VaultTreeView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_rebuildPending)
                rebuildNow();
        },
        Qt::QueuedConnection);
}

void VaultTreeView::rebuildNow()
{
    m_rebuildPending = false;
    const int scroll = m_tree->verticalScrollBar()->value();
    if (!m_viewModel || !m_viewModel->activeVault()) {
        m_model->clear();
        m_stack->setCurrentWidget(m_emptyLabel);
        updateSpinnerTimer();
        return;
    }
    if (!isLazy()) {
        // The index is announced on every reload, also when nothing changed (after each
        // save): the tree is built again only when the notes or folders differ.
        const QList<VaultNoteRef>& notes = m_viewModel->vaultNotes();
        const QStringList& folders = m_viewModel->vaultFolders();
        const QString vaultPath = m_viewModel->activeVault()->path;
        if (m_model->source() != VaultTreeModel::Source::indexed || vaultPath != m_builtVaultPath
            || notes != m_builtNotes || folders != m_builtFolders) {
            QElapsedTimer timer;
            timer.start();
            // The shape the view model works out when it publishes the index serves when it
            // is that of these lists; until it is done, the tree shows what it showed.
            const std::shared_ptr<const VaultTreeShape>& prepared = m_viewModel->vaultTreeShape();
            if (prepared && prepared->isFor(notes, folders)) {
                if (!prepared->future().isFinished()) {
                    if (m_awaitedShape != prepared) {
                        m_awaitedShape = prepared;
                        m_shapeWatcher->setFuture(prepared->future());
                    }
                    return;
                }
                m_model->setIndexed(notes, prepared->future().result());
            } else {
                m_model->setIndexed(notes, folders);
            }
            qCDebug(lcPanels) << "Vault tree of" << m_model->itemCount() << "rows built in" << timer.elapsed() << "ms";
            // Building the tree takes memory for a while (its shape and the keys it is
            // sorted by), freed again once the rows are painted, while the search's text
            // index is still being built: it goes back to the system rather than staying
            // resident beside it.
            if (m_tree->isVisible()) {
                m_giveBackAfterPaint = true;
                m_tree->viewport()->update();
            } else {
                AllocatorArenas::giveBackFreeMemorySoon();
            }
            m_awaitedShape.reset();
            m_builtNotes = notes;
            m_builtFolders = folders;
            m_builtVaultPath = vaultPath;
            ++m_buildCount;
        }
        m_stack->setCurrentWidget(m_tree);
    } else {
        const auto& root = m_viewModel->lazyTreeRoot();
        m_model->setLazy(root);
        m_builtNotes.clear();
        m_builtFolders.clear();
        ++m_buildCount;
        m_stack->setCurrentWidget(root && root->children ? static_cast<QWidget*>(m_tree) : m_spinnerPage);
    }
    applyExpansion();
    refreshRowState();
    updateSpinnerTimer();
    m_tree->verticalScrollBar()->setValue(scroll);
}

void VaultTreeView::applyExpansion()
{
    if (!m_viewModel || m_applyingExpansion)
        return;
    const QSet<QString>& open = isLazy() ? m_viewModel->expandedLazyFolders() : m_viewModel->expandedIndexedFolders();
    m_applyingExpansion = true;
    m_model->setFetchEnabled(false);
    // Only the folders to close and to open are looked up (a large vault's rows are made
    // only where they are shown). A folder the rows do not hold (a lazy folder not yet
    // listed) is opened once they do.
    for (auto shown = m_shownOpen.begin(); shown != m_shownOpen.end();) {
        if (open.contains(*shown)) {
            ++shown;
            continue;
        }
        if (const QModelIndex index = m_model->folderIndex(*shown); index.isValid() && m_tree->isExpanded(index))
            m_tree->setExpanded(index, false);
        shown = m_shownOpen.erase(shown);
    }
    for (const QString& path : open) {
        if (m_shownOpen.contains(path))
            continue;
        const QModelIndex index = m_model->folderIndex(path);
        if (!index.isValid())
            continue;
        if (!m_tree->isExpanded(index))
            m_tree->setExpanded(index, true);
        m_shownOpen.insert(path);
    }
    m_model->setFetchEnabled(true);
    m_applyingExpansion = false;
    m_tree->viewport()->update();
}

void VaultTreeView::refreshRowState()
{
    if (!m_viewModel)
        return;
    const auto tab = m_viewModel->activeTab();
    m_state.activeNoteID =
        tab && tab->noteRef() ? std::optional<QString>(tab->noteRef()->noteId) : std::optional<QString>();
    m_state.modifiedNoteIDs = m_viewModel->modifiedNoteIDs();
    m_tree->viewport()->update();
}

void VaultTreeView::refreshEditedRowState()
{
    // Most edits leave the marks as they are: the tree is repainted only when they changed.
    if (!m_viewModel)
        return;
    const auto tab = m_viewModel->activeTab();
    const std::optional<QString> active =
        tab && tab->noteRef() ? std::optional<QString>(tab->noteRef()->noteId) : std::optional<QString>();
    QSet<QString> modified = m_viewModel->modifiedNoteIDs();
    if (active == m_state.activeNoteID && modified == m_state.modifiedNoteIDs)
        return;
    m_state.activeNoteID = active;
    m_state.modifiedNoteIDs = std::move(modified);
    m_tree->viewport()->update();
}

void VaultTreeView::updateSpinnerTimer()
{
    if (m_model->anyLoading())
        m_spinnerTimer->start();
    else
        m_spinnerTimer->stop();
}

void VaultTreeView::setExpandedFolder(const QString& path, bool open)
{
    if (!m_viewModel)
        return;
    if (isLazy()) {
        QSet<QString> folders = m_viewModel->expandedLazyFolders();
        if (folders.contains(path) == open)
            return;
        open ? void(folders.insert(path)) : void(folders.remove(path));
        m_viewModel->setExpandedLazyFolders(folders);
    } else {
        QSet<QString> folders = m_viewModel->expandedIndexedFolders();
        if (folders.contains(path) == open)
            return;
        open ? void(folders.insert(path)) : void(folders.remove(path));
        m_viewModel->setExpandedIndexedFolders(folders);
    }
}

void VaultTreeView::toggleFolder(const Item& folder)
{
    if (!m_viewModel)
        return;
    const QString path = folder.path;
    const bool lazy = isLazy();
    const bool open =
        lazy ? m_viewModel->expandedLazyFolders().contains(path) : m_viewModel->expandedIndexedFolders().contains(path);
    setExpandedFolder(path, !open);
    if (!open && lazy) {
        // A folder never listed is listed now; one listed before shows its entries again.
        const QModelIndex index = m_model->folderIndex(path);
        if (m_model->canFetchMore(index))
            m_model->fetchMore(index);
    }
}

void VaultTreeView::openFolderAfterCreating(const Item& folder)
{
    if (!m_viewModel)
        return;
    if (!isLazy()) {
        setExpandedFolder(folder.path, true);
        return;
    }
    if (m_viewModel->expandedLazyFolders().contains(folder.path))
        return;
    const LazyFolderNode node = VaultTreeModel::lazyNode(folder);
    setExpandedFolder(folder.path, true);
    // Listed again, also when it was listed before: the new entry is to show.
    m_viewModel->loadChildren(node);
}

void VaultTreeView::clickRow(const QModelIndex& index)
{
    const Item* item = m_model->item(index);
    if (!item)
        return;
    if (item->isFolder()) {
        toggleFolder(*item);
        return;
    }
    m_pendingSelect = item->ref();
    m_clickTimer->start(QApplication::doubleClickInterval());
}

void VaultTreeView::openRow(const QModelIndex& index)
{
    const Item* item = m_model->item(index);
    if (!item)
        return;
    if (item->isFolder()) {
        toggleFolder(*item);
        return;
    }
    m_clickTimer->stop();
    m_pendingSelect.reset();
    if (m_callbacks.onSelectNote)
        m_callbacks.onSelectNote(item->ref());
}

QModelIndex VaultTreeView::activeNoteIndex() const
{
    if (!m_state.activeNoteID)
        return {};
    return m_model->noteIndex(*m_state.activeNoteID);
}

void VaultTreeView::doubleClickRow(const QModelIndex& index)
{
    const Item* item = m_model->item(index);
    if (!item || item->isFolder())
        return;
    m_clickTimer->stop();
    m_pendingSelect.reset();
    if (m_callbacks.onDoubleClickNote)
        m_callbacks.onDoubleClickNote(item->ref());
}

QMenu* VaultTreeView::contextMenu(const QModelIndex& index, QWidget* parent)
{
    const Item* item = m_model->item(index);
    if (!item)
        return nullptr;
    auto* menu = new QMenu(parent);
    if (item->isFolder()) {
        const QString path = item->path;
        // The row may be gone when an item is chosen (a rebuild); the copy stays.
        auto folder = std::make_shared<Item>();
        folder->name = item->name;
        folder->path = item->path;
        folder->absolutePath = item->absolutePath;
        folder->depth = item->depth;
        menu->addAction(L10n::f(u"workspace.tree.new_note_in_folder"_qs), this, [this, path, folder] {
            if (m_callbacks.onCreateNoteIn)
                m_callbacks.onCreateNoteIn(path);
            openFolderAfterCreating(*folder);
        });
        menu->addAction(L10n::f(u"workspace.tree.new_folder_in_folder"_qs), this, [this, path, folder] {
            if (m_callbacks.onCreateFolderIn)
                m_callbacks.onCreateFolderIn(path);
            openFolderAfterCreating(*folder);
        });
        menu->addSeparator();
        menu->addAction(L10n::f(u"workspace.tree.rename"_qs), this, [this, path] {
            if (m_callbacks.onRenameFolder)
                m_callbacks.onRenameFolder(path);
        });
        menu->addAction(L10n::f(u"workspace.tree.delete"_qs), this, [this, path] {
            if (m_callbacks.onDeleteFolder)
                m_callbacks.onDeleteFolder(path);
        });
    } else {
        const VaultNoteRef ref = item->ref();
        menu->addAction(L10n::f(u"workspace.tree.rename"_qs), this, [this, ref] {
            if (m_callbacks.onRenameNote)
                m_callbacks.onRenameNote(ref);
        });
        menu->addAction(L10n::f(u"workspace.tree.delete"_qs), this, [this, ref] {
            if (m_callbacks.onDeleteNote)
                m_callbacks.onDeleteNote(ref);
        });
    }
    return menu;
}
