#pragma once

#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "settings/templatecolors.h"
#include "vaulttreecallbacks.h"
#include "vaulttreedelegate.h"
#include "vault/vaulttreeshape.h"
#include "vaulttreemodel.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QTreeView;
class BusySpinner;
class VaultTreeModel;
class WorkspaceViewModel;

// The file tree of the window's open vault. Indexed mode shows the whole tree built
// from the vault index; lazy mode shows the folders listed so far and lists a folder
// the first time it is opened. Which folders are open lives in the view model (one
// set per mode); the tree follows it and changes it on clicks. Without a vault it
// shows a short text; in lazy mode, until the vault folder is listed, a spinner.
//
// Rows: a click on a folder opens or closes it; a click on a note selects it (after
// the double-click interval, so the clicks of a double click select nothing), a double
// click opens it pinned. Both kinds of row have a context menu; notes can be dragged.
// The tree keeps no selection: the highlighted row is the active tab's note. From the
// keyboard, the arrow keys move the tree's current row (outlined while the tree has the
// focus; it starts at the active note) and Return opens it: a note as a click does, at
// once, and a folder opens or closes.
class VaultTreeView : public QWidget {
    Q_OBJECT
public:
    explicit VaultTreeView(WorkspaceViewModel* viewModel, QWidget* parent = nullptr);
    ~VaultTreeView() override;

    VaultTreeCallbacks& callbacks() { return m_callbacks; }
    void setCallbacks(VaultTreeCallbacks callbacks) { m_callbacks = std::move(callbacks); }
    void setColors(const TemplateColors& colors);
    // Looks its own texts up again in the interface language.
    void retranslate();

    enum class Page { empty, loading, tree };
    Page page() const;

    QTreeView* treeView() const { return m_tree; }
    VaultTreeModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_emptyLabel; }

    // The context menu of a row (null for none); the caller owns it.
    QMenu* contextMenu(const QModelIndex& index, QWidget* parent = nullptr);

    // The row gestures, as the mouse gives them.
    void clickRow(const QModelIndex& index);
    void doubleClickRow(const QModelIndex& index);
    // Return on a row: a note is selected at once, a folder opens or closes.
    void openRow(const QModelIndex& index);
    // The row of the active tab's note; invalid when the tree lists it nowhere.
    QModelIndex activeNoteIndex() const;

    // Builds the rows from the view model now, instead of on the next turn of the event
    // loop (the changes of one turn are built once).
    void rebuildNow();
    // How often the rows were built (tests: once per change of the index).
    int buildCount() const { return m_buildCount; }

private:
    class ListView;
    friend class ListView;

    void scheduleRebuild();
    void applyExpansion();
    void refreshRowState();
    // After an edit of the text: as refreshRowState, but the tree is repainted only when
    // the active note or the modified notes changed.
    void refreshEditedRowState();
    void toggleFolder(const VaultTreeModel::Item& folder);
    void openFolderAfterCreating(const VaultTreeModel::Item& folder);
    void setExpandedFolder(const QString& path, bool open);
    bool isLazy() const;
    void updateSpinnerTimer();

    QPointer<WorkspaceViewModel> m_viewModel;
    VaultTreeCallbacks m_callbacks;
    VaultTreeDelegate::State m_state;
    VaultTreeModel* m_model = nullptr;
    VaultTreeDelegate* m_delegate = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_emptyLabel = nullptr;
    BusySpinner* m_spinner = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QTreeView* m_tree = nullptr;
    QTimer* m_clickTimer = nullptr;
    QTimer* m_spinnerTimer = nullptr;
    std::optional<VaultNoteRef> m_pendingSelect;
    QList<VaultNoteRef> m_builtNotes;
    QStringList m_builtFolders;
    // The shape of the index being worked out in the background; the rows are built once
    // it is done.
    QFutureWatcher<VaultTreeShape::Result>* m_shapeWatcher = nullptr;
    std::shared_ptr<const VaultTreeShape> m_awaitedShape;
    // The folders this tree has opened since its rows were last built.
    QSet<QString> m_shownOpen;
    QString m_builtVaultPath;
    int m_buildCount = 0;
    bool m_rebuildPending = false;
    bool m_applyingExpansion = false;
    bool m_giveBackAfterPaint = false; // freed memory goes back after the next paint
};
