#include "testregistry.h"
#include "vaulttreeviewfixture.h"

namespace tst_vaulttreeviewrows {

using namespace vaulttreeviewfixture;

// The vault tree's rows: which notes and folders it lists and in which order, how deep
// folders and odd names show, and when it is built again.
class TestVaultTreeViewRows : public VaultTreeViewTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultTreeViewTest::initTestCase(); }
    void cleanup() { VaultTreeViewTest::cleanup(); }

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

QUILLMERE_TEST_MAIN(TestVaultTreeViewRows)
} // namespace tst_vaulttreeviewrows
#include "tst_vaulttreeviewrows.moc"
