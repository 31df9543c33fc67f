/*
 * Sends mouse, key and drag input to a real VaultTreeView and checks where its effects arrive.
 * Input goes to the tree or its viewport, folder state comes back through the WorkspaceViewModel's
 * set of expanded folders, and note actions come back as strings in a Recorder, in call order.
 * What only the eye could tell, such as the scroll bar's shade or the active row, is read from
 * grabbed pixels. Tests that need a shown window wait for it before they send input or measure
 * rows. Where nothing may happen, a test waits a fixed time before it compares, since an immediate
 * check would pass too early.
 */
#include "testregistry.h"
#include "vaulttreeviewfixture.h"

namespace tst_vaulttreeviewinput {

using namespace vaulttreeviewfixture;

// The vault tree in use: its scroll bar's theme, folders opened and closed, menus, clicks
// and keys, the active row, repaints while typing, and drags and drops of notes.
class TestVaultTreeViewInput : public VaultTreeViewTest {
    Q_OBJECT
private slots:
    // Qt Test calls this by name once, before the first test function; the work is left to the
    // fixture's base class.
    void initTestCase() { VaultTreeViewTest::initTestCase(); }
    // Qt Test runs this after each test function and each data row, also after one that failed.
    void cleanup() { VaultTreeViewTest::cleanup(); }

    // Measures the bar's brightness instead of comparing an image, so that the exact look of the
    // platform's style does not matter.
    void scrollBarFollowsALightTheme()
    {
        // A dark desktop under a light theme: the tree's scroll bar is light, not black.
        const QPalette desktop = QApplication::palette();
        // The palette belongs to the whole application. A failing QVERIFY returns from the
        // function at once, so only a scope guard puts the palette back on that path too;
        // otherwise later tests would run with dark colors.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        QPalette dark = desktop;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            dark.setColor(role, QColor(0x24, 0x24, 0x24));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
        dark.setColor(QPalette::Shadow, Qt::black);
        // Set before the view is made, so that its widgets start from the dark palette and
        // setColors has something to override.
        QApplication::setPalette(dark);

        TemplateColors light;
        light.background = u"#FAFAF7"_qs;
        light.text = u"#2B2B2B"_qs;
        light.accent = u"#3366CC"_qs;
        const QColor background(light.background);
        WorkspaceViewModel model;
        model.setActiveVault(vault(VaultEnumerationMode::indexedVault));
        QList<VaultNoteRef> notes;
        // The number is padded to two digits, so 7 gives "Note 07.md". Forty rows in a view 300
        // pixels high would leave 7.5 pixels each, so the list overflows and the bar has a handle
        // as well as a groove.
        for (int i = 0; i < 40; ++i)
            notes << note(u"Note %1.md"_qs.arg(i, 2, 10, QChar(u'0')), u"Note %1"_qs.arg(i, 2, 10, QChar(u'0')));
        model.setVaultNotes(notes);
        VaultTreeView view(&model);
        view.setColors(light);
        // Keeps the bar on screen whatever the style or the number of rows, which the isVisible
        // check below relies on.
        view.treeView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.resize(220, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.treeView()->isVisible());
        QScrollBar* bar = view.treeView()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // The bar as seen on the sidebar's background.
        QImage seen(bar->size(), QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory. Filling it first also gives transparent parts
        // of the bar the color they have on screen.
        seen.fill(background);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&seen);
            painter.drawImage(0, 0, bar->grab().toImage().scaled(bar->size()));
        }
        double sum = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x)
                sum += TemplateColors::relativeLuminance(seen.pixelColor(x, y));
        const double mean = sum / (seen.width() * seen.height());
        // Relative luminance runs from 0 for black to 1 for white. The theme's #FAFAF7 is about
        // 0.95 and the desktop's #242424 about 0.02, so a mean above 0.6 leaves room for a darker
        // handle but not for a dark groove. The mean is printed on failure.
        QVERIFY2(mean > 0.6, qPrintable(QString::number(mean)));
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
        // A model index holds only until the rows are built again. This one serves up to
        // rebuildNow; after that the folders are looked up anew.
        const QModelIndex a = view.model()->folderIndex(u"a"_qs);
        QVERIFY(!tree->isExpanded(a));

        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(view, a));
        // Compared straight after the click: a folder opens without the double-click delay that a
        // note's selection has.
        QCOMPARE(model.expandedIndexedFolders(), QSet<QString>{u"a"_qs});
        QVERIFY(tree->isExpanded(a));
        const QModelIndex b = view.model()->folderIndex(u"a/b"_qs);
        // A row below a closed folder has no rectangle, so this shows that b is laid out and that
        // the next click can hit it.
        QVERIFY(tree->visualRect(b).isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(view, b));
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(model.expandedIndexedFolders(), (QSet<QString>{u"a"_qs, u"a/b"_qs}));

        // Closing the parent keeps the child's state in the view model.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(view, a));
        QCOMPARE(model.expandedIndexedFolders(), QSet<QString>{u"a/b"_qs});
        QVERIFY(!tree->isExpanded(a));

        // The tree follows the view model, whoever changes it, also across a rebuild.
        model.setExpandedIndexedFolders({u"a"_qs, u"a/b"_qs});
        QVERIFY(tree->isExpanded(a));
        // The added note m.md makes the list differ from the one shown, so the rebuild has new
        // rows to make and the open state must be carried over to them.
        model.setVaultNotes({note(u"a/b/n.md"_qs, u"n"_qs), note(u"a/m.md"_qs, u"m"_qs)});
        view.rebuildNow();
        QVERIFY(tree->isExpanded(view.model()->folderIndex(u"a"_qs)));
        QVERIFY(tree->isExpanded(view.model()->folderIndex(u"a/b"_qs)));
    }

    // Each row gives the tree row, the menu entry's text key, the one call expected, and whether
    // "dir" must be open afterwards. Creating something in a folder opens it; renaming and
    // deleting leave it closed.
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
        // Folders come before notes, so "dir" is row 0 and the note is row 1.
        const QModelIndex index = row == u"dir" ? view.model()->folderIndex(u"dir"_qs) : view.model()->index(1, 0);
        // The caller owns the menu. It is never shown: its actions are triggered directly.
        std::unique_ptr<QMenu> menu(view.contextMenu(index));
        QVERIFY(menu);
        const bool folder = row == u"dir";
        // Four entries and the separator make five for a folder; a note has only rename and
        // delete.
        QCOMPARE(menu->actions().size(), folder ? 5 : 2); // the folder's has a separator
        QAction* chosen = action(*menu, key);
        QVERIFY(chosen);
        chosen->trigger();
        QCOMPARE(recorder.calls, QStringList{call});
        QCOMPARE(model.expandedIndexedFolders().contains(u"dir"_qs), opensFolder);
    }

    // A click on a note selects it only after the double-click interval, so that a second press
    // can still turn it into a double click. Both outcomes are checked here.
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
        // This release ends the second press and must not start a selection of its own.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, one);
        // Waits past the moment at which a selection left pending by the first click would run:
        // with an interval of 400 ms, 550 ms. Compared earlier, the list would look right even if
        // "select one.md" were still to come.
        QTest::qWait(QApplication::doubleClickInterval() + 150);
        QCOMPARE(recorder.calls, QStringList{u"double one.md"_qs});

        // A single click selects, once the double-click interval has passed.
        recorder.calls.clear();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(view, view.model()->index(1, 0)));
        // No waiting before this check: it shows that the selection is held back, and the next
        // line that it does arrive.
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
        // Opened before the view exists, so the tree has an active note from the start.
        model.openNote(ref(u"two.md"_qs, u"two"_qs), true);
        VaultTreeView view(&model);
        Recorder recorder;
        view.setCallbacks(recorder.callbacks());
        view.resize(300, 300);
        view.show();
        // Active, not merely exposed, because only an active window gives its widgets keyboard
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTreeView* tree = view.treeView();
        QCOMPARE(rows(*view.model()), (QStringList{u"a/"_qs, u"one"_qs, u"two"_qs}));
        // Gives the current row's name, or an empty string when there is no current row, so a lost
        // row fails the comparison instead of crashing.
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
        // With "a" open, the row below it is its own note; closed, it would have been "one".
        QCOMPARE(current(), u"inner"_qs);
        QTest::keyClick(tree, Qt::Key_Enter);
        // The list still holds the earlier call, so this also shows that Return on the folder
        // recorded nothing.
        QCOMPARE(recorder.calls, (QStringList{u"select one.md"_qs, u"select a/inner.md"_qs}));
        // And closes it again.
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(model.expandedIndexedFolders().isEmpty());
        QVERIFY(!tree->isExpanded(view.model()->folderIndex(u"a"_qs)));
    }

    // Compares one pixel of the row, 6 pixels from its left edge at mid-height, before and after
    // the note is opened. The rows stay the same, so the rectangle taken once serves both grabs.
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
        // Lets updates queued by openNote reach the tree before the second grab.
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
        // The first edit marks the note as modified, which rightly changes the tree. That must be
        // over before paints are counted.
        model.updateContent(u"text, edited"_qs);
        QTRY_VERIFY(model.modifiedNoteIDs().contains(n.noteId));
        QTest::qWait(300); // the marks of the first edit are shown
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // Adds 1 for a paint event and 0 for others; returning false lets every event go
                // on to the viewport.
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        // A scroll area's contents are painted on its viewport, so the filter sits there and not
        // on the tree itself.
        view.treeView()->viewport()->installEventFilter(&paints);
        // A key as the editor stores it, into the document itself.
        model.document()->updateContent(0, 0, u"x");
        // Long enough for a delayed repaint to be counted.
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
        // As with Qt's own models, the caller owns the returned data.
        std::unique_ptr<QMimeData> data(view.model()->mimeData({index}));
        QCOMPARE(VaultNoteDrag::noteId(*data), std::optional<QString>(u"path:n.md"_qs));
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(u"/vault/n.md"_qs)});
        // Any plain text is the file's, never the note id.
        QVERIFY(!data->text().contains(u"path:"_qs));
        QVERIFY(!(view.model()->flags(view.model()->folderIndex(u"x"_qs)) & Qt::ItemIsDragEnabled));
    }

    // Covers three ways a note may arrive: its id under the tree's own type, a file URL, or plain
    // text. Each has a payload that names a note and one that does not.
    void dropsResolveOnlyToNotesTheyName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected"); // relative path, or "" for none
        QTest::newRow("own type") << u"id"_qs << u"path:a.md"_qs << u"a.md"_qs;
        QTest::newRow("own type, unknown id") << u"id"_qs << u"path:zz.md"_qs << QString();
        QTest::newRow("file of a note") << u"url"_qs << u"/vault/b.md"_qs << u"b.md"_qs;
        // Has the same file name as a known note but lies in another folder: the whole path must
        // match, not just the name.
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
        // No match becomes an empty string, the form in which the table states it.
        QCOMPARE(resolved ? resolved->relativePath : QString(), expected);
    }
};

// Stays inside the namespace, since it names the class without qualification.
QUILLMERE_TEST_MAIN(TestVaultTreeViewInput)
} // namespace tst_vaulttreeviewinput
#include "tst_vaulttreeviewinput.moc"
