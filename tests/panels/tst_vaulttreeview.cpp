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
#include "testregistry.h"
#include "vault/searchindex.h"
#include "vault/vaulttreenode.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_vaulttreeview {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

VaultNoteRef note(const QString& relativePath, const QString& title)
{
    return {u"path:"_qs + relativePath, title, relativePath, u"/vault/"_qs + relativePath};
}

VaultDescriptor vault(VaultEnumerationMode mode, const QString& path = u"/vault"_qs)
{
    VaultDescriptor d = VaultDescriptor::from(path, mode);
    d.enumerationMode = mode;
    return d;
}

// Every row below parent, all levels, as buildTree's nodes are described below.
QString describeRows(const VaultTreeModel& model, const QModelIndex& parent = {})
{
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
QString describeNodes(const QList<VaultTreeNode>& nodes)
{
    QStringList parts;
    for (const VaultTreeNode& node : nodes)
        parts << (node.isFolder() ? node.name() + u'{' + describeNodes(node.children()) + u'}'
                                  : node.ref().title + u'#' + node.ref().noteId);
    return parts.join(u", "_qs);
}

// The rows below parent as "name" (folders end in "/").
QStringList rows(const VaultTreeModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const auto* item = model.item(model.index(r, 0, parent));
        names << item->name + (item->isFolder() ? u"/"_qs : QString());
    }
    return names;
}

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

QAction* action(QMenu& menu, const QString& key)
{
    for (QAction* a : menu.actions())
        if (a->text() == L10n::f(key))
            return a;
    return nullptr;
}

QPoint centreOf(VaultTreeView& view, const QModelIndex& index)
{
    return view.treeView()->visualRect(index).center();
}

// A vault of one note on disk, "n.md", shown in a tree; call show() and check it.
struct OneNoteTree {
    QTemporaryDir dir;
    WorkspaceViewModel model;
    VaultNoteRef n{u"path:n.md"_qs, u"n"_qs, u"n.md"_qs, dir.filePath(u"n.md"_qs)};
    std::unique_ptr<VaultTreeView> view;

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

} // namespace

class TestVaultTreeView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        SearchIndex::shared().disable();
    }
    void cleanup() { drain(); }

    void scrollBarFollowsALightTheme()
    {
        // A dark desktop under a light theme: the tree's scroll bar is light, not black.
        const QPalette desktop = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        QPalette dark = desktop;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            dark.setColor(role, QColor(0x24, 0x24, 0x24));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
        dark.setColor(QPalette::Shadow, Qt::black);
        QApplication::setPalette(dark);

        TemplateColors light;
        light.background = u"#FAFAF7"_qs;
        light.text = u"#2B2B2B"_qs;
        light.accent = u"#3366CC"_qs;
        const QColor background(light.background);
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        QList<VaultNoteRef> notes;
        for (int i = 0; i < 40; ++i)
            notes << note(u"Note %1.md"_qs.arg(i, 2, 10, QChar(u'0')), u"Note %1"_qs.arg(i, 2, 10, QChar(u'0')));
        model.setVaultNotes(notes);
        VaultTreeView view(&model);
        view.setColors(light);
        view.treeView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.treeView()->isVisible());
        QScrollBar* bar = view.treeView()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // The bar as seen on the sidebar's background.
        QImage seen(bar->size(), QImage::Format_ARGB32);
        seen.fill(background);
        {
            QPainter painter(&seen);
            painter.drawImage(0, 0, bar->grab().toImage().scaled(bar->size()));
        }
        double sum = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x)
                sum += TemplateColors::relativeLuminance(seen.pixelColor(x, y));
        const double mean = sum / (seen.width() * seen.height());
        QVERIFY2(mean > 0.6, qPrintable(QString::number(mean)));
    }

    void emptyWithoutVault()
    {
        WorkspaceViewModel model;
        VaultTreeView view(&model);
        QCOMPARE(view.page(), VaultTreeView::Page::empty);
        QCOMPARE(view.emptyLabel()->text(), L10n::f(u"workspace.sidebar.no_notes"_qs));
        QCOMPARE(view.model()->rowCount(), 0);
    }

    void indexedOrdering()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultFolders({u"Zeta"_qs, u"alpha"_qs, u"Empty"_qs, u"Zeta/sub"_qs});
        model.setVaultNotes({note(u"Zeta.md"_qs, u"Zeta"_qs), note(u"alpha.md"_qs, u"alpha"_qs),
                             note(u"Zeta/sub/deep.md"_qs, u"deep"_qs), note(u"Zeta/b.md"_qs, u"b"_qs),
                             note(u"Zeta/A.md"_qs, u"A"_qs)});
        VaultTreeView view(&model);
        QCOMPARE(view.page(), VaultTreeView::Page::tree);
        // Folders first in plain text order (capitals first), then notes by title,
        // ignoring case.
        QCOMPARE(rows(*view.model()), (QStringList{u"Empty/"_qs, u"Zeta/"_qs, u"alpha/"_qs, u"alpha"_qs, u"Zeta"_qs}));
        const QModelIndex zeta = view.model()->folderIndex(u"Zeta"_qs);
        QCOMPARE(rows(*view.model(), zeta), (QStringList{u"sub/"_qs, u"A"_qs, u"b"_qs}));
        // A note below the top level keeps the index's own reference.
        const auto* deep = view.model()->item(view.model()->index(0, 0, view.model()->folderIndex(u"Zeta/sub"_qs)));
        QCOMPARE(deep->ref().relativePath, u"Zeta/sub/deep.md"_qs);
        QCOMPARE(view.model()->rowCount(view.model()->folderIndex(u"Empty"_qs)), 0);
    }

    // Two notes in different folders that carry the same frontmatter id are each their
    // own row, and each row holds its own note (selecting the second opens the second);
    // within one folder the first of an id stands for both. The rows still hold the
    // notes after the view model's list changed.
    void rowsHoldTheirOwnNotes()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultFolders({u"a"_qs, u"b"_qs});
        VaultNoteRef first = note(u"a/Plan.md"_qs, u"Plan"_qs);
        VaultNoteRef second = note(u"b/Plan.md"_qs, u"Plan"_qs);
        VaultNoteRef twin = note(u"b/Plan copy.md"_qs, u"Plan copy"_qs);
        first.noteId = second.noteId = twin.noteId = u"plan-id"_qs;
        model.setVaultNotes({first, second, twin});
        VaultTreeView view(&model);
        Recorder recorder;
        view.setCallbacks(recorder.callbacks());
        const QModelIndex a = view.model()->folderIndex(u"a"_qs);
        const QModelIndex b = view.model()->folderIndex(u"b"_qs);
        QCOMPARE(rows(*view.model(), b), QStringList{u"Plan"_qs});
        QCOMPARE(view.model()->item(view.model()->index(0, 0, a))->ref(), first);
        QCOMPARE(view.model()->item(view.model()->index(0, 0, b))->ref(), second);
        model.setVaultNotes({note(u"c.md"_qs, u"c"_qs)}); // the tree is rebuilt later
        QCOMPARE(view.model()->item(view.model()->index(0, 0, b))->ref(), second);
        QVERIFY(view.model()->item(b)->ref().noteId.isEmpty()); // a folder holds no note
    }

    // A folder's notes become rows when its rows are first asked for; until then the
    // tree counts them, says the folder has rows, and finds a note by id below folders
    // never opened, level by level (a note of the top level before one in a folder,
    // whatever the order of the rows).
    void notesFoundInFoldersNeverOpened()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultFolders({u"a"_qs, u"a/b"_qs, u"z"_qs});
        VaultNoteRef top = note(u"zz.md"_qs, u"zz"_qs);
        VaultNoteRef inFolder = note(u"a/dup.md"_qs, u"dup"_qs);
        inFolder.noteId = top.noteId = u"twice"_qs;
        model.setVaultNotes({note(u"a/b/deep2.md"_qs, u"deep2"_qs), note(u"a/b/deep1.md"_qs, u"Deep1"_qs), inFolder,
                             note(u"z/last.md"_qs, u"last"_qs), top});
        VaultTreeView view(&model);
        const VaultTreeModel& tree = *view.model();
        QCOMPARE(tree.itemCount(), 8);
        const QModelIndex b = tree.folderIndex(u"a/b"_qs);
        QVERIFY(tree.hasChildren(b));
        QCOMPARE(tree.rowCount(b), 2);
        const QModelIndex deep = tree.noteIndex(u"path:a/b/deep2.md"_qs);
        QVERIFY(deep.isValid());
        QCOMPARE(deep.parent(), b);
        QCOMPARE(deep.row(), 1);
        QCOMPARE(tree.item(deep)->depth, 2);
        QCOMPARE(rows(tree, b), (QStringList{u"Deep1"_qs, u"deep2"_qs}));
        QCOMPARE(tree.item(tree.noteIndex(u"twice"_qs))->ref(), top);
        QVERIFY(!tree.noteIndex(u"missing"_qs).isValid());
        QCOMPARE(rows(tree), (QStringList{u"a/"_qs, u"z/"_qs, u"zz"_qs}));
        QCOMPARE(rows(tree, tree.folderIndex(u"a"_qs)), (QStringList{u"b/"_qs, u"dup"_qs}));
        QCOMPARE(tree.itemCount(), 8);
    }

    // An opened vault's tree, whose shape is worked out in the background while the index
    // is published and whose rows are made as they are asked for, holds exactly what
    // buildTree makes of the vault's notes and folders, in its order, whichever row is
    // looked up first; and it follows notes added, renamed and removed.
    void openedVaultTreeEqualsBuildTree()
    {
        QTemporaryDir dir;
        for (const QString& path :
             {u"Zeta/alpha.md"_qs, u"Zeta/Alpha.md"_qs, u"Zeta/sub/\u00e9t\u00e9.md"_qs, u"Zeta/sub/ete\u0301.md"_qs,
              u"Zeta/sub/Ete.md"_qs, u"_work/n.md"_qs, u"alpha/\u00dcber.md"_qs, u"alpha/uber.md"_qs,
              u"\u00c4rger.md"_qs, u"apfel.md"_qs, u"Zebra.md"_qs, u"deep/er/est/n.md"_qs, u"deep/n.md"_qs,
              u"Caf\u00e9/\u0416\u0443\u043a.md"_qs, u"Caf\u00e9/\u65e5\u672c.md"_qs, u"b.md"_qs, u"B.md"_qs})
            QVERIFY(writeFile(dir.filePath(path), "# note\n"));
        QVERIFY(QDir(dir.path()).mkpath(u"empty/inner"_qs));
        // The watcher rescans whatever changed in the clock tick it starts in (it may have
        // missed it); the lists are set by hand below, which such a rescan would undo.
        QTest::qWait(50);
        WorkspaceViewModel model;
        VaultTreeView view(&model);
        view.resize(300, 600);
        view.show();
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        const auto expected = [&model] {
            return describeNodes(VaultTreeNode::buildTree(model.vaultNotes(), model.vaultFolders()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(model.vaultNotes().size() == 17, 20000);
        QTRY_COMPARE(describeRows(*view.model()), expected());
        QVERIFY(model.vaultTreeShape() && model.vaultTreeShape()->isFor(model.vaultNotes(), model.vaultFolders()));
        QCOMPARE(view.model()->itemCount(), 17 + 10);
        QVERIFY(expected().contains(u"empty{inner{}}"_qs));

        // Looked up before any row of its folder was asked for: a note deep down, then a
        // folder.
        model.setVaultNotes({});
        QTRY_COMPARE(view.model()->itemCount(), 10);
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        QTRY_COMPARE(view.model()->itemCount(), 17 + 10);
        const VaultNoteRef deepNote = *std::find_if(model.vaultNotes().cbegin(), model.vaultNotes().cend(),
                                                    [](const VaultNoteRef& n) { return n.relativePath == u"deep/er/est/n.md"; });
        const QModelIndex deep = view.model()->noteIndex(deepNote.noteId);
        QVERIFY(deep.isValid());
        QCOMPARE(view.model()->item(deep)->depth, 3);
        QCOMPARE(view.model()->item(deep.parent()), view.model()->item(view.model()->folderIndex(u"deep/er/est"_qs)));
        QCOMPARE(view.model()->item(view.model()->folderIndex(u"Zeta/sub"_qs))->path, u"Zeta/sub"_qs);
        QVERIFY(!view.model()->folderIndex(u"Zeta/nothing"_qs).isValid());
        QCOMPARE(describeRows(*view.model()), expected());

        // Vault changes reach the tree.
        QVERIFY(writeFile(dir.filePath(u"Zeta/sub/Added.md"_qs), "# added\n"));
        QTRY_VERIFY_WITH_TIMEOUT(describeRows(*view.model()).contains(u"Added#"_qs), 20000);
        QTRY_COMPARE(describeRows(*view.model()), expected());
        QVERIFY(QFile::rename(dir.filePath(u"apfel.md"_qs), dir.filePath(u"deep/Birne.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(describeRows(*view.model()).contains(u"deep{er{est{n#"_qs)
                                     && describeRows(*view.model()).contains(u"Birne#"_qs)
                                     && !describeRows(*view.model()).contains(u"apfel#"_qs),
                                 20000);
        QTRY_COMPARE(describeRows(*view.model()), expected());
        QVERIFY(QFile::remove(dir.filePath(u"Zeta/Alpha.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(model.vaultNotes().size() == 17, 20000);
        QTRY_COMPARE(describeRows(*view.model()), expected());
        QCOMPARE(view.model()->itemCount(), 17 + 10);
    }

    // A name with a line break (a file name may hold one) is one row: the break shows as
    // a symbol and nothing is drawn into the rows below.
    void lineBreakInANameStaysOnItsRow_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("note") << false;
        QTest::newRow("folder") << true;
    }
    void lineBreakInANameStaysOnItsRow()
    {
        QFETCH(bool, folder);
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        if (folder)
            model.setVaultFolders({u"Quarterly\nReport"_qs});
        else
            model.setVaultNotes({note(u"Quarterly\nReport.md"_qs, u"Quarterly\nReport"_qs)});
        VaultTreeView view(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex first = view.model()->index(0, 0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), u"Quarterly"_qs + QChar(0x21B5) + u"Report"_qs);

        const QRect row = view.treeView()->visualRect(first);
        const QImage image = view.treeView()->viewport()->grab().toImage().scaled(view.treeView()->viewport()->size());
        const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
        int inkBelow = 0;
        for (int y = row.bottom() + 1; y < qMin(image.height(), row.bottom() + 1 + row.height()); ++y)
            for (int x = 0; x < image.width(); ++x)
                inkBelow += image.pixel(x, y) != background;
        QCOMPARE(inkBelow, 0);
    }

    // A chain of folders as deep as a path can reach, with a note every hundred levels,
    // gives its rows within a bounded memory (in a child process): every folder once,
    // at its depth, under its full path.
    void deepFolderChainGivesItsRows()
    {
        const int depth = 2040;
        const BoundedChild::Outcome outcome = BoundedChild::run(128 * 1024 * 1024, 60, [depth] {
            QStringList folders;
            QList<VaultNoteRef> notes;
            QString path;
            for (int level = 1; level <= depth; ++level) {
                path += level == 1 ? u"d"_qs : u"/d"_qs;
                folders.append(path);
                if (level % 100 == 0)
                    notes.append(note(path + u"/n.md"_qs, u"n"_qs));
            }
            VaultTreeModel model;
            model.setIndexed(notes, folders);
            const auto* deepest = model.item(model.folderIndex(path));
            // At level 2,000 the folder below comes first, then the note.
            const auto* note = model.item(model.index(1, 0, model.folderIndex(folders[1999])));
            const bool passed = model.itemCount() == depth + notes.size() && deepest && deepest->depth == depth - 1
                && deepest->path == path && note && !note->isFolder()
                && note->ref().relativePath == folders[1999] + u"/n.md"_qs;
            if (!passed)
                std::fprintf(stderr, "%d rows (expected %lld)\n", model.itemCount(), qlonglong(depth + notes.size()));
            return passed;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));
    }

    void indentation_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("indexedNote");
        QTest::addColumn<int>("lazyNote");
        QTest::newRow("0") << 0 << 0 << 0 << 0;
        QTest::newRow("1") << 1 << 20 << 20 << 12;
        QTest::newRow("2") << 2 << 48 << 48 << 32;
        QTest::newRow("3") << 3 << 84 << 84 << 60;
        QTest::newRow("4") << 4 << 128 << 128 << 96;
    }
    void indentation()
    {
        QFETCH(int, depth);
        QFETCH(int, folder);
        QFETCH(int, indexedNote);
        QFETCH(int, lazyNote);
        QCOMPARE(VaultTreeDelegate::indentation(depth, true, false), folder);
        QCOMPARE(VaultTreeDelegate::indentation(depth, true, true), folder);
        QCOMPARE(VaultTreeDelegate::indentation(depth, false, false), indexedNote);
        QCOMPARE(VaultTreeDelegate::indentation(depth, false, true), lazyNote);
    }

    void foldersOpenAndClose()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultFolders({u"a"_qs, u"a/b"_qs});
        model.setVaultNotes({note(u"a/b/n.md"_qs, u"n"_qs)});
        VaultTreeView view(&model);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeView* tree = view.treeView();
        const QModelIndex a = view.model()->folderIndex(u"a"_qs);
        QVERIFY(!tree->isExpanded(a));

        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(view, a));
        QCOMPARE(model.expandedIndexedFolders(), QSet<QString>{u"a"_qs});
        QVERIFY(tree->isExpanded(a));
        const QModelIndex b = view.model()->folderIndex(u"a/b"_qs);
        QVERIFY(tree->visualRect(b).isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(view, b));
        QCOMPARE(model.expandedIndexedFolders(), (QSet<QString>{u"a"_qs, u"a/b"_qs}));

        // Closing the parent keeps the child's state in the view model.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(view, a));
        QCOMPARE(model.expandedIndexedFolders(), QSet<QString>{u"a/b"_qs});
        QVERIFY(!tree->isExpanded(a));

        // The tree follows the view model, whoever changes it, also across a rebuild.
        model.setExpandedIndexedFolders({u"a"_qs, u"a/b"_qs});
        QVERIFY(tree->isExpanded(a));
        model.setVaultNotes({note(u"a/b/n.md"_qs, u"n"_qs), note(u"a/m.md"_qs, u"m"_qs)});
        view.rebuildNow();
        QVERIFY(tree->isExpanded(view.model()->folderIndex(u"a"_qs)));
        QVERIFY(tree->isExpanded(view.model()->folderIndex(u"a/b"_qs)));
    }

    // A first open's notes are in the tree as soon as they are published, not after
    // whatever the event queue holds by then, and the rebuild they also asked for on the
    // queue builds nothing more.
    void publishedNotesAreInTheTreeAtOnce()
    {
        QTemporaryDir dir;
        for (const QString& path : {u"b.md"_qs, u"sub/a.md"_qs, u"sub/c.md"_qs})
            QVERIFY(writeFile(dir.filePath(path), "# note\n"));
        WorkspaceViewModel model;
        VaultTreeView view(&model);
        view.resize(300, 600);
        view.show();
        QStringList rowsWhenPublished;
        int buildsWhenPublished = -1;
        // Connected after the view: it runs once the view has had the signal.
        connect(&model, &WorkspaceViewModel::vaultListsPublished, this, [&] {
            if (model.vaultNotes().isEmpty() || buildsWhenPublished >= 0)
                return;
            rowsWhenPublished = rows(*view.model());
            buildsWhenPublished = view.buildCount();
        });
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        QTRY_VERIFY_WITH_TIMEOUT(buildsWhenPublished >= 0, 20000);
        QCOMPARE(rowsWhenPublished, (QStringList{u"sub/"_qs, u"b"_qs}));
        QTest::qWait(20);
        QCOMPARE(view.buildCount(), buildsWhenPublished);
    }

    void builtOncePerChangeOfTheIndex()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        VaultTreeView view(&model);
        const int initial = view.buildCount();
        const QList<VaultNoteRef> notes{note(u"x.md"_qs, u"x"_qs)};
        // Notes and folders published in one turn: one build.
        model.setVaultNotes(notes);
        model.setVaultFolders({u"f"_qs});
        QCoreApplication::processEvents();
        QCOMPARE(view.buildCount(), initial + 1);
        // The same index announced again (a reload that found nothing new): no build.
        model.setVaultNotes(notes);
        model.setVaultFolders({u"f"_qs});
        QCoreApplication::processEvents();
        QCOMPARE(view.buildCount(), initial + 1);
        // Redraws build nothing.
        view.show();
        view.treeView()->viewport()->repaint();
        QCOMPARE(view.buildCount(), initial + 1);
        model.setVaultNotes({note(u"x.md"_qs, u"x"_qs), note(u"y.md"_qs, u"y"_qs)});
        QCoreApplication::processEvents();
        QCOMPARE(view.buildCount(), initial + 2);
        QCOMPARE(rows(*view.model()), (QStringList{u"f/"_qs, u"x"_qs, u"y"_qs}));
    }

    void contextMenusCallTheirCallbacks_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("opensFolder");
        QTest::newRow("new note") << u"dir"_qs << u"workspace.tree.new_note_in_folder"_qs << u"newNote dir"_qs << true;
        QTest::newRow("new folder") << u"dir"_qs << u"workspace.tree.new_folder_in_folder"_qs << u"newFolder dir"_qs
                                    << true;
        QTest::newRow("rename folder") << u"dir"_qs << u"workspace.tree.rename"_qs << u"renameFolder dir"_qs << false;
        QTest::newRow("delete folder") << u"dir"_qs << u"workspace.tree.delete"_qs << u"deleteFolder dir"_qs << false;
        QTest::newRow("rename note") << u"n.md"_qs << u"workspace.tree.rename"_qs << u"renameNote n.md"_qs << false;
        QTest::newRow("delete note") << u"n.md"_qs << u"workspace.tree.delete"_qs << u"deleteNote n.md"_qs << false;
    }
    void contextMenusCallTheirCallbacks()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(QString, call);
        QFETCH(bool, opensFolder);
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultFolders({u"dir"_qs});
        model.setVaultNotes({note(u"n.md"_qs, u"n"_qs)});
        VaultTreeView view(&model);
        Recorder recorder;
        view.setCallbacks(recorder.callbacks());
        const QModelIndex index = row == u"dir" ? view.model()->folderIndex(u"dir"_qs) : view.model()->index(1, 0);
        std::unique_ptr<QMenu> menu(view.contextMenu(index));
        QVERIFY(menu);
        const bool folder = row == u"dir";
        QCOMPARE(menu->actions().size(), folder ? 5 : 2); // the folder's has a separator
        QAction* chosen = action(*menu, key);
        QVERIFY(chosen);
        chosen->trigger();
        QCOMPARE(recorder.calls, QStringList{call});
        QCOMPARE(model.expandedIndexedFolders().contains(u"dir"_qs), opensFolder);
    }

    void doubleClickDoesNotSelect()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultNotes({note(u"one.md"_qs, u"one"_qs), note(u"two.md"_qs, u"two"_qs)});
        VaultTreeView view(&model);
        Recorder recorder;
        view.setCallbacks(recorder.callbacks());
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget* viewport = view.treeView()->viewport();
        const QPoint one = centreOf(view, view.model()->index(0, 0));

        // A double click: press, release, then the second press as a double click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, one);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, one);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, one);
        QTest::qWait(QApplication::doubleClickInterval() + 150);
        QCOMPARE(recorder.calls, QStringList{u"double one.md"_qs});

        // A single click selects, once the double-click interval has passed.
        recorder.calls.clear();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(view, view.model()->index(1, 0)));
        QVERIFY(recorder.calls.isEmpty());
        QTRY_COMPARE(recorder.calls, QStringList{u"select two.md"_qs});
    }

    void arrowsMoveAndReturnOpens()
    {
        QTemporaryDir dir;
        for (const char* name : {"one.md", "two.md", "a/inner.md"})
            QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "text"));
        const auto ref = [&dir](const QString& path, const QString& title) {
            return VaultNoteRef{u"path:"_qs + path, title, path, dir.filePath(path)};
        };
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault, dir.path()));
        model.setVaultFolders({u"a"_qs});
        model.setVaultNotes(
            {ref(u"one.md"_qs, u"one"_qs), ref(u"two.md"_qs, u"two"_qs), ref(u"a/inner.md"_qs, u"inner"_qs)});
        model.openNote(ref(u"two.md"_qs, u"two"_qs), true);
        VaultTreeView view(&model);
        Recorder recorder;
        view.setCallbacks(recorder.callbacks());
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTreeView* tree = view.treeView();
        QCOMPARE(rows(*view.model()), (QStringList{u"a/"_qs, u"one"_qs, u"two"_qs}));
        const auto current = [tree, &view] {
            const auto* item = view.model()->item(tree->currentIndex());
            return item ? item->name : QString();
        };

        // The keys start at the active note.
        tree->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tree->hasFocus());
        QCOMPARE(current(), u"two"_qs);
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(current(), u"one"_qs);
        // Return opens the note at once, as a click does.
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(recorder.calls, QStringList{u"select one.md"_qs});

        // On a folder, Return opens it, and the arrows go into it.
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(current(), u"a"_qs);
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(model.expandedIndexedFolders(), QSet<QString>{u"a"_qs});
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(current(), u"inner"_qs);
        QTest::keyClick(tree, Qt::Key_Enter);
        QCOMPARE(recorder.calls, (QStringList{u"select one.md"_qs, u"select a/inner.md"_qs}));
        // And closes it again.
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(model.expandedIndexedFolders().isEmpty());
        QVERIFY(!tree->isExpanded(view.model()->folderIndex(u"a"_qs)));
    }

    void activeRowFollowsTheActiveTab()
    {
        OneNoteTree tree;
        QVERIFY(tree.show());
        WorkspaceViewModel& model = tree.model;
        VaultTreeView& view = *tree.view;
        const VaultNoteRef& n = tree.n;
        const QRect rowRect = view.treeView()->visualRect(view.model()->index(0, 0));
        const QColor before =
            view.treeView()->viewport()->grab().toImage().pixelColor(rowRect.left() + 6, rowRect.center().y());
        model.openNote(n, true);
        QCoreApplication::processEvents();
        const QColor after =
            view.treeView()->viewport()->grab().toImage().pixelColor(rowRect.left() + 6, rowRect.center().y());
        QVERIFY2(before != after, "the active note's row is highlighted");
    }

    // Typing in the active note changes none of the tree's marks after the first key: the
    // tree is not repainted for it.
    void typingRepaintsTheTreeOnlyWhenItsMarksChange()
    {
        OneNoteTree tree;
        QVERIFY(tree.show());
        WorkspaceViewModel& model = tree.model;
        VaultTreeView& view = *tree.view;
        const VaultNoteRef& n = tree.n;
        model.openNote(n, true);
        model.updateContent(u"text, edited"_qs);
        QTRY_VERIFY(model.modifiedNoteIDs().contains(n.noteId));
        QTest::qWait(300); // the marks of the first edit are shown
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        view.treeView()->viewport()->installEventFilter(&paints);
        // A key as the editor stores it, into the document itself.
        model.document()->updateContent(0, 0, u"x");
        QTest::qWait(300);
        QCOMPARE(paints.count, 0);
    }

    void dragCarriesTheNoteIdAndTheFile()
    {
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        model.setVaultNotes({note(u"n.md"_qs, u"n"_qs)});
        VaultTreeView view(&model);
        const QModelIndex index = view.model()->index(0, 0);
        QVERIFY(view.model()->flags(index) & Qt::ItemIsDragEnabled);
        std::unique_ptr<QMimeData> data(view.model()->mimeData({index}));
        QCOMPARE(VaultNoteDrag::noteId(*data), std::optional<QString>(u"path:n.md"_qs));
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(u"/vault/n.md"_qs)});
        // Any plain text is the file's, never the note id.
        QVERIFY(!data->text().contains(u"path:"_qs));
        QVERIFY(!(view.model()->flags(view.model()->folderIndex(u"x"_qs)) & Qt::ItemIsDragEnabled));
    }

    void dropsResolveOnlyToNotesTheyName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected"); // relative path, or "" for none
        QTest::newRow("own type") << u"id"_qs << u"path:a.md"_qs << u"a.md"_qs;
        QTest::newRow("own type, unknown id") << u"id"_qs << u"path:zz.md"_qs << QString();
        QTest::newRow("file of a note") << u"url"_qs << u"/vault/b.md"_qs << u"b.md"_qs;
        QTest::newRow("file of no note") << u"url"_qs << u"/elsewhere/b.md"_qs << QString();
        QTest::newRow("text naming a note") << u"text"_qs << u"path:b.md"_qs << u"b.md"_qs;
        QTest::newRow("text naming nothing") << u"text"_qs << u"some words"_qs << QString();
        QTest::newRow("empty text") << u"text"_qs << QString() << QString();
    }
    void dropsResolveOnlyToNotesTheyName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, payload);
        QFETCH(QString, expected);
        const QList<VaultNoteRef> notes{note(u"a.md"_qs, u"a"_qs), note(u"b.md"_qs, u"b"_qs)};
        QMimeData data;
        if (kind == u"id")
            data.setData(QString::fromLatin1(VaultNoteDrag::mimeType), payload.toUtf8());
        else if (kind == u"url")
            data.setUrls({QUrl::fromLocalFile(payload)});
        else
            data.setText(payload);
        const auto resolved = VaultNoteDrag::resolve(data, notes);
        QCOMPARE(resolved ? resolved->relativePath : QString(), expected);
    }

    void lazyVaultThroughALink()
    {
        QTemporaryDir real;
        QVERIFY(writeFile(real.filePath(u"Caf\u00e9/Men\u00fc.md"_qs), "\xef\xbb\xbfm\r\n"));
        QTemporaryDir links;
        const QString linked = links.filePath(u"vault"_qs);
        QVERIFY(QFile::link(real.path(), linked));
        WorkspaceViewModel model;
        VaultTreeView view(&model);
        model.openVault(linked, VaultEnumerationMode::lazyTree);
        drain();
        view.rebuildNow();
        QCOMPARE(rows(*view.model()), QStringList{u"Caf\u00e9/"_qs});
        view.clickRow(view.model()->folderIndex(u"Caf\u00e9"_qs));
        drain();
        view.rebuildNow();
        const QModelIndex folder = view.model()->folderIndex(u"Caf\u00e9"_qs);
        QCOMPARE(rows(*view.model(), folder), QStringList{u"Men\u00fc"_qs});
        QCOMPARE(view.model()->item(view.model()->index(0, 0, folder))->ref().noteId, u"path:Caf\u00e9/Men\u00fc.md"_qs);
    }

    void lazyBranchListsOnFirstOpenOnly()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"sub/x.md"_qs), "x"));
        QVERIFY(writeFile(dir.filePath(u"sub/deeper/y.md"_qs), "y"));
        QVERIFY(writeFile(dir.filePath(u"Plan.final.md"_qs), "p"));
        AppSettings::shared().setVaultScanSkipFolders(AppSettings::defaultSkipFolders());
        // The watcher reports what changed in a folder since it began watching, by the
        // kernel's coarse clock: let that clock pass the writes above, so that the folder
        // is not listed before it is opened.
        QThread::msleep(30);
        WorkspaceViewModel model;
        VaultTreeView view(&model);
        Recorder recorder;
        view.setCallbacks(recorder.callbacks());
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        view.rebuildNow();
        // Until the vault folder is listed, a spinner.
        if (!model.lazyTreeRoot() || !model.lazyTreeRoot()->children)
            QCOMPARE(view.page(), VaultTreeView::Page::loading);
        drain();
        view.rebuildNow();
        QCOMPARE(view.page(), VaultTreeView::Page::tree);
        QCOMPARE(rows(*view.model()), (QStringList{u"sub/"_qs, u"Plan.final"_qs}));
        const auto* plan = view.model()->item(view.model()->index(1, 0));
        QCOMPARE(plan->ref().noteId, u"path:Plan.final.md"_qs);
        QCOMPARE(plan->ref().relativePath, u"Plan.final.md"_qs);

        QSignalSpy listings(&model, &WorkspaceViewModel::lazyTreeRootChanged);
        QModelIndex sub = view.model()->folderIndex(u"sub"_qs);
        QVERIFY(view.model()->hasChildren(sub));
        QCOMPARE(view.model()->rowCount(sub), 0);
        view.clickRow(sub);
        QCOMPARE(model.expandedLazyFolders().contains(u"sub"_qs), true);
        QVERIFY(listings.count() >= 1); // the folder shows as loading at once
        view.rebuildNow();
        QVERIFY(view.model()->item(view.model()->folderIndex(u"sub"_qs))->loading);
        drain();
        view.rebuildNow();
        sub = view.model()->folderIndex(u"sub"_qs);
        QCOMPARE(rows(*view.model(), sub), (QStringList{u"deeper/"_qs, u"x"_qs}));
        QVERIFY(view.treeView()->isExpanded(sub));

        // Closing and opening again shows the same entries without a second listing.
        const int afterFirst = listings.count();
        view.clickRow(sub);
        QVERIFY(!model.expandedLazyFolders().contains(u"sub"_qs));
        view.clickRow(view.model()->folderIndex(u"sub"_qs));
        drain();
        QCoreApplication::processEvents();
        QCOMPARE(listings.count(), afterFirst);
        QVERIFY(view.treeView()->isExpanded(view.model()->folderIndex(u"sub"_qs)));
        QCOMPARE(rows(*view.model(), view.model()->folderIndex(u"sub"_qs)), (QStringList{u"deeper/"_qs, u"x"_qs}));

        // A rebuild that restores an open folder never listed starts no listing.
        model.setExpandedLazyFolders({u"sub"_qs, u"sub/deeper"_qs});
        view.rebuildNow();
        drain();
        QCoreApplication::processEvents();
        QCOMPARE(listings.count(), afterFirst);

        // The new-note item of an open folder only calls back; of a closed folder it
        // opens the folder and lists it again.
        model.setExpandedLazyFolders({});
        QCoreApplication::processEvents();
        std::unique_ptr<QMenu> menu(view.contextMenu(view.model()->folderIndex(u"sub"_qs)));
        action(*menu, u"workspace.tree.new_note_in_folder"_qs)->trigger();
        QCOMPARE(recorder.calls, QStringList{u"newNote sub"_qs});
        QVERIFY(model.expandedLazyFolders().contains(u"sub"_qs));
        QVERIFY(listings.count() > afterFirst);
        drain();
    }
};

QUILLMERE_TEST_MAIN(TestVaultTreeView)
} // namespace tst_vaulttreeview
#include "tst_vaulttreeview.moc"
