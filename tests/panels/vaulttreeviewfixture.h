/*
 * Builds vault data and turns both a VaultTreeModel and a list of VaultTreeNode into text of the
 * same form, so a test can compare either with one expected string. Recorder logs callbacks in
 * call order, while action() and centreOf() find the menu entry or the point a test acts on.
 * OneNoteTree instead writes a real file and joins a workspace model to a visible view.
 */
#pragma once

// What the vault tree's tests share: notes and vaults to list, the tree's rows as text,
// a recorder of its callbacks, and a shown tree of one note.

#include <QTest>

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTreeView>

#include <cstdio>
#include <memory>

#include "boundedchild.h"
#include "documents/markdowndocument.h"
#include "panels/vaultnotedrag.h"
#include "panels/vaulttreemodel.h"
#include "panels/vaulttreeview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/templatecolors.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/searchindex.h"
#include "vault/vaulttreenode.h"
#include "workspace/workspaceviewmodel.h"

namespace vaulttreeviewfixture {

using TestFiles::drain;
using TestFiles::writeFile;

// The file path assumes vault()'s default root: a/b.md gets the id path:a/b.md and the path
// /vault/a/b.md.
inline VaultNoteRef note(const QString& relativePath, const QString& title)
{
    return {u"path:"_qs + relativePath, title, relativePath, u"/vault/"_qs + relativePath};
}

inline VaultDescriptor vault(VaultEnumerationMode mode, const QString& path = u"/vault"_qs)
{
    VaultDescriptor d = VaultDescriptor::from(path, mode);
    d.enumerationMode = mode;
    return d;
}

// Every row below parent, all levels, as buildTree's nodes are described below.
inline QString describeRows(const VaultTreeModel& model, const QModelIndex& parent = {})
{
    // An invalid parent stands for the top level. A folder a holding a note b reads
    // a{b#path:a/b.md}, an empty one a{}.
    QStringList parts;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        const auto* item = model.item(index);
        parts << (item->isFolder() ? item->name + u'{' + describeRows(model, index) + u'}'
                                   : item->name + u'#' + item->ref().noteId);
    }
    return parts.join(u", "_qs);
}

// Folders as name{children}, notes as title#noteId.
inline QString describeNodes(const QList<VaultTreeNode>& nodes)
{
    QStringList parts;
    for (const VaultTreeNode& node : nodes)
        parts << (node.isFolder() ? node.name() + u'{' + describeNodes(node.children()) + u'}'
                                  : node.ref().title + u'#' + node.ref().noteId);
    return parts.join(u", "_qs);
}

// The rows below parent as "name" (folders end in "/").
inline QStringList rows(const VaultTreeModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const auto* item = model.item(model.index(r, 0, parent));
        names << item->name + (item->isFolder() ? u"/"_qs : QString());
    }
    return names;
}

// The callbacks hold this recorder's address, so it must neither move nor be destroyed while a
// view can still call them.
struct Recorder {
    QStringList calls;
    VaultTreeCallbacks callbacks()
    {
        VaultTreeCallbacks c;
        c.onSelectNote = [this](const VaultNoteRef& r) { calls << u"select "_qs + r.relativePath; };
        c.onDoubleClickNote = [this](const VaultNoteRef& r) { calls << u"double "_qs + r.relativePath; };
        c.onCreateNoteIn = [this](const QString& p) { calls << u"newNote "_qs + p; };
        c.onCreateFolderIn = [this](const QString& p) { calls << u"newFolder "_qs + p; };
        c.onRenameNote = [this](const VaultNoteRef& r) { calls << u"renameNote "_qs + r.relativePath; };
        c.onDeleteNote = [this](const VaultNoteRef& r) { calls << u"deleteNote "_qs + r.relativePath; };
        c.onRenameFolder = [this](const QString& p) { calls << u"renameFolder "_qs + p; };
        c.onDeleteFolder = [this](const QString& p) { calls << u"deleteFolder "_qs + p; };
        return c;
    }
};

// Compares the text L10n gives for the key with the menu's own entries, not those inside submenus;
// null if none matches.
inline QAction* action(QMenu& menu, const QString& key)
{
    for (QAction* a : menu.actions())
        if (a->text() == L10n::f(key))
            return a;
    return nullptr;
}

// The point is in viewport coordinates, so mouse events for it belong on the tree's viewport().
inline QPoint centreOf(VaultTreeView& view, const QModelIndex& index)
{
    return view.treeView()->visualRect(index).center();
}

// A vault of one note on disk, "n.md", shown in a tree; call show() and check it.
struct OneNoteTree {
    QTemporaryDir dir;
    WorkspaceViewModel model;
    // Its initializer calls dir, so dir must stay declared above it.
    VaultNoteRef n{u"path:n.md"_qs, u"n"_qs, u"n.md"_qs, dir.filePath(u"n.md"_qs)};
    // Declared after model so that it is destroyed before the model it was given a pointer to.
    std::unique_ptr<VaultTreeView> view;

    // False if the file can't be written, which leaves view unset, or if the window isn't exposed
    // in time.
    bool show()
    {
        if (!writeFile(dir.filePath(u"n.md"_qs), "text"))
            return false;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault, dir.path()));
        model.setVaultNotes({n});
        view = std::make_unique<VaultTreeView>(&model);
        view->resize(300, 200);
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
};

// Qt Test runs only private slots, so a derived test must call these from slots of its own.
class VaultTreeViewTest : public QObject {
protected:
    void initTestCase()
    {
        TestEnvironment::isolate();
        SearchIndex::shared().disable();
    }

    void cleanup() { drain(); }
};

} // namespace vaulttreeviewfixture
