#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultdeleting {

using namespace vaultoperationsfixture;

// Deleting notes and folders, and the tabs of copies of a note.
class TestVaultDeleting : public VaultOperationsTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Deleting

    void deleteNoteClosesItsTabWithoutAsking()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"b.md"_qs), "b\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"a.md"_qs), true);
        model.updateContent(u"unsaved\n"_qs);
        model.openNote(*noteAt(model, u"b.md"_qs), true);
        QCOMPARE(model.openTabs().size(), 3);

        model.deleteNote(*noteAt(model, u"a.md"_qs));
        QVERIFY(!model.errorMessage());
        QVERIFY(!QFileInfo::exists(box.inVault(u"a.md"_qs)));
        QCOMPARE(model.openTabs().size(), 2);
        QVERIFY(!tabOf(model, u"a.md"_qs));
        QVERIFY(tabOf(model, u"b.md"_qs));
    }

    void deletingACopyKeepsTheOriginalsTab()
    {
        // A copied note keeps the id of its front matter: deleting the copy leaves the
        // original's tab and its unsaved edits alone.
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openOriginalBesideItsCopy(box, model));

        model.deleteNote(*noteAt(model, u"copy.md"_qs));
        QVERIFY(!model.errorMessage());
        QVERIFY(!QFileInfo::exists(box.inVault(u"copy.md"_qs)));
        QVERIFY(originalKeepsItsEdits(model));
    }

    void openingACopyKeepsTheOriginalsTab_data()
    {
        QTest::addColumn<int>("how"); // 0: as a file (the open panel, a drop), 1: from the tree, 2: into the split
        QTest::newRow("as a file") << 0;
        QTest::newRow("from the tree") << 1;
        QTest::newRow("into the split") << 2;
    }

    void openingACopyKeepsTheOriginalsTab()
    {
        // A copy opened while the original has unsaved edits gets its own tab; the
        // original's tab stays on the original, and deleting the copy leaves it alone.
        QFETCH(int, how);
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openOriginalBesideItsCopy(box, model));
        const QUuid original = model.activeTab()->id();

        std::optional<WorkspaceTab> shown;
        if (how == 0) {
            QVERIFY(model.loadDocument(box.inVault(u"copy.md"_qs)));
            shown = model.activeTab();
        } else if (how == 1) {
            model.openNote(*noteAt(model, u"copy.md"_qs), true);
            shown = model.activeTab();
        } else {
            const std::optional<QUuid> id = model.ensureTab(*noteAt(model, u"copy.md"_qs));
            QVERIFY(id);
            for (const WorkspaceTab& tab : model.openTabs())
                if (tab.id() == *id)
                    shown = tab;
        }
        QVERIFY(shown);
        QVERIFY(shown->id() != original);
        QCOMPARE(shown->document()->fileURL(), std::optional(box.inVault(u"copy.md"_qs)));
        QCOMPARE(shown->document()->content(), u"---\nid: same\n---\ncopy\n"_qs);
        QVERIFY(tabOf(model, u"a.md"_qs));
        QCOMPARE(tabOf(model, u"a.md"_qs)->id(), original);

        model.deleteNote(*noteAt(model, u"copy.md"_qs));
        QVERIFY(!model.errorMessage());
        QVERIFY(originalKeepsItsEdits(model));
        // The copy's own tab closes with its file: a save from it would bring it back.
        QVERIFY(!tabOf(model, u"copy.md"_qs));
        for (const WorkspaceTab& tab : model.openTabs())
            QVERIFY(tab.document()->fileURL() != std::optional(box.inVault(u"copy.md"_qs)));
    }

    void renamingACopyKeepsTheOriginalsTab_data()
    {
        QTest::addColumn<bool>("fromItsTab"); // else from the tree
        QTest::newRow("from the tree") << false;
        QTest::newRow("from its own tab") << true;
    }

    void renamingACopyKeepsTheOriginalsTab()
    {
        // A copied note keeps the id of its front matter: renaming the copy leaves the
        // original's tab on the original, so that deleting the renamed copy afterwards
        // does not take the original's unsaved edits with it.
        QFETCH(bool, fromItsTab);
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openOriginalBesideItsCopy(box, model));
        const QUuid original = model.activeTab()->id();
        if (fromItsTab) {
            model.loadDocumentInNewTab(box.inVault(u"copy.md"_qs));
            QVERIFY(model.activeTab()->id() != original);
            model.renameActiveDocument(u"renamed"_qs);
        } else {
            model.renameNote(*noteAt(model, u"copy.md"_qs), u"renamed"_qs);
        }
        QVERIFY(!model.errorMessage());
        QVERIFY(QFileInfo::exists(box.inVault(u"renamed.md"_qs)));
        QVERIFY(tabOf(model, u"a.md"_qs));
        QCOMPARE(tabOf(model, u"a.md"_qs)->id(), original);
        QCOMPARE(tabOf(model, u"a.md"_qs)->document()->fileURL(), std::optional(box.inVault(u"a.md"_qs)));

        drain();
        const std::optional<VaultNoteRef> copy = noteAt(model, u"renamed.md"_qs);
        QVERIFY(copy);
        model.deleteNote(*copy);
        QVERIFY(!model.errorMessage());
        QVERIFY(originalKeepsItsEdits(model));
    }

    void deletingTheOnlyTabsNoteLeavesAnUntitledTab()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"a.md"_qs), true);
        model.closeTab(model.openTabs().first(), false);
        QCOMPARE(model.openTabs().size(), 1);

        model.deleteNote(*noteAt(model, u"a.md"_qs));
        QCOMPARE(model.openTabs().size(), 1);
        QVERIFY(model.openTabs().first().isEmptyUntitled());
        QCOMPARE(model.document(), model.openTabs().first().document());
    }

    void failedDeleteChangesNothing()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        VaultNoteRef ghost = *noteAt(model, u"a.md"_qs);
        model.openNote(ghost, true);
        ghost.absolutePath = box.outside + u"/secret.md"_qs; // a reference that leads out
        model.deleteNote(ghost);
        QVERIFY(model.errorMessage());
        QVERIFY(model.errorMessage()->startsWith(u"Failed to delete note: "_qs));
        QVERIFY(QFileInfo::exists(box.outside + u"/secret.md"_qs));
        QVERIFY(tabOf(model, u"a.md"_qs));
    }

    void deleteFolderClosesTheTabsInside()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/Sub/b.md"_qs), "b\n"));
        QVERIFY(writeFile(box.inVault(u"Projects2/c.md"_qs), "c\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        for (const QString& path : {u"Projects/a.md"_qs, u"Projects/Sub/b.md"_qs, u"Projects2/c.md"_qs})
            model.openNote(*noteAt(model, path), true);
        model.updateContent(u"unsaved\n"_qs);

        model.deleteFolder(u"Projects"_qs);
        QVERIFY(!model.errorMessage());
        QVERIFY(!QFileInfo::exists(box.inVault(u"Projects"_qs)));
        QVERIFY(!tabOf(model, u"Projects/a.md"_qs));
        QVERIFY(!tabOf(model, u"Projects/Sub/b.md"_qs));
        QVERIFY(tabOf(model, u"Projects2/c.md"_qs));
        drain();
        QCOMPARE(model.vaultNotes().size(), 1);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultDeleting)
} // namespace tst_vaultdeleting
#include "tst_vaultdeleting.moc"
