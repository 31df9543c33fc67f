#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultfolderrenames {

using namespace vaultoperationsfixture;

// Renaming folders: their tabs, the links through them, lazy vaults and vaults reached
// through a link.
class TestVaultFolderRenames : public VaultOperationsTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Renaming folders

    void renameFolderMovesItsTabs_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newFolder");
        QTest::newRow("plain") << "Archive"
                               << "Archive";
        QTest::newRow("blanks around") << "  Archive \n"
                                       << "Archive";
        QTest::newRow("colon") << "Archive: 2024"
                               << "Archive- 2024";
    }
    void renameFolderMovesItsTabs()
    {
        QFETCH(QString, newName);
        QFETCH(QString, newFolder);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/Sub/b.md"_qs), "b\n"));
        QVERIFY(writeFile(box.inVault(u"Projects2/c.md"_qs), "c\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Projects/Sub/b.md"_qs), true);
        model.openNote(*noteAt(model, u"Projects2/c.md"_qs), true);
        model.openNote(*noteAt(model, u"Projects/a.md"_qs), true);
        model.updateContent(u"a edited\n"_qs);

        model.renameFolder(u"Projects"_qs, newName);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const auto a = tabOf(model, newFolder + u"/a.md"_qs);
        const auto b = tabOf(model, newFolder + u"/Sub/b.md"_qs);
        QVERIFY(a && b);
        QCOMPARE(a->noteRef()->noteId, u"path:"_qs + newFolder + u"/a.md"_qs);
        QCOMPARE(a->document()->fileURL(), std::optional<QString>(box.inVault(newFolder + u"/a.md"_qs)));
        QCOMPARE(b->document()->fileURL(), std::optional<QString>(box.inVault(newFolder + u"/Sub/b.md"_qs)));
        QCOMPARE(tabOf(model, u"Projects2/c.md"_qs)->document()->fileURL(),
                 std::optional<QString>(box.inVault(u"Projects2/c.md"_qs)));

        // The next save goes into the renamed folder; the old one does not come back.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(box.inVault(newFolder + u"/a.md"_qs)), QByteArray("a edited\n"));
        QVERIFY(!QFileInfo::exists(box.inVault(u"Projects"_qs)));
        drain();
        QVERIFY(noteAt(model, newFolder + u"/a.md"_qs));
    }

    // A renamed folder takes its notes along: a link written as a path through it names
    // the same note after the rename, in the form it was written; a link by name, and a
    // path through another folder of the same name, stay as they are.
    void renameFolderRewritesPathLinksThroughIt_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole path") << "[[Parent/Folder/Note]]"
                                    << "[[Parent/Renamed/Note]]";
        QTest::newRow("end of the path") << "[[Folder/Note]]"
                                         << "[[Renamed/Note]]";
        QTest::newRow("heading and alias") << "[[Parent/Folder/Note#Heading|text]]"
                                           << "[[Parent/Renamed/Note#Heading|text]]";
        QTest::newRow("with extension") << "[[Folder/Note.md|x]]"
                                        << "[[Renamed/Note.md|x]]";
        QTest::newRow("subfolder") << "[[Folder/Sub/Deep]]"
                                   << "[[Renamed/Sub/Deep]]";
        QTest::newRow("by name") << "[[Note]] [[Deep#x|y]]"
                                 << "[[Note]] [[Deep#x|y]]";
        QTest::newRow("through another folder") << "[[Folder/Other]]"
                                                << "[[Folder/Other]]";
        QTest::newRow("naming nothing") << "[[Folder/Missing]]"
                                        << "[[Folder/Missing]]";
    }
    void renameFolderRewritesPathLinksThroughIt()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Parent/Folder/Note.md"_qs), "# Note\n## Heading\n"));
        QVERIFY(writeFile(box.inVault(u"Parent/Folder/Sub/Deep.md"_qs), "[[Parent/Folder/Note]] [[Note]]\n"));
        QVERIFY(writeFile(box.inVault(u"Other/Folder/Other.md"_qs), "other\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), (u"before\n"_qs + link + u"\nafter\n"_qs).toUtf8()));
        QVERIFY(writeFile(box.inVault(u"Open.md"_qs), "[[Folder/Note]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // An open note with unsaved edits gets the same links, its edits kept.
        model.openNote(*noteAt(model, u"Open.md"_qs), true);
        model.updateContent(u"[[Folder/Note]] edited\n"_qs);
        const double unchangedTime = modificationTime(box.inVault(u"Other/Folder/Other.md"_qs));

        model.renameFolder(u"Parent/Folder"_qs, u"Renamed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(QString::fromUtf8(readFile(box.inVault(u"Linking.md"_qs))), u"before\n"_qs + expected + u"\nafter\n"_qs);
        // The folder's own notes: a path through the folder is rewritten, a name stays.
        QCOMPARE(readFile(box.inVault(u"Parent/Renamed/Sub/Deep.md"_qs)), QByteArray("[[Parent/Renamed/Note]] [[Note]]\n"));
        QCOMPARE(readFile(box.inVault(u"Open.md"_qs)), QByteArray("[[Renamed/Note]]\n"));
        QCOMPARE(model.document()->content(), u"[[Renamed/Note]] edited\n"_qs);
        QVERIFY(model.document()->isModified());
        QCOMPARE(modificationTime(box.inVault(u"Other/Folder/Other.md"_qs)), unchangedTime);
        QVERIFY(!QFileInfo::exists(box.inVault(u"Parent/Folder"_qs)));
    }

    // A lazy vault lists no notes: the links of a rename are rewritten from a scan of
    // the vault's folder, for a note and for a folder alike.
    void renameInALazyVaultRewritesLinks_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("note") << false;
        QTest::newRow("folder") << true;
    }
    void renameInALazyVaultRewritesLinks()
    {
        QFETCH(bool, folder);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/Plan.md"_qs), "# Plan\n## h\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Plan]] [[Projects/Plan#h|x]]\n"));
        QVERIFY(writeFile(box.inVault(u"Deep/Other.md"_qs), "[[Plan|p]]\n"));
        WorkspaceViewModel model;
        model.openVault(box.vault, VaultEnumerationMode::lazyTree);
        drain();
        QVERIFY(model.activeVault());
        QVERIFY(model.vaultNotes().isEmpty());
        if (folder) {
            model.renameFolder(u"Projects"_qs, u"Work"_qs);
        } else {
            const VaultNoteRef plan{u"path:Projects/Plan.md"_qs, u"Plan"_qs, u"Projects/Plan.md"_qs,
                                    box.inVault(u"Projects/Plan.md"_qs)};
            model.renameNote(plan, u"Roadmap"_qs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)),
                 folder ? QByteArray("[[Plan]] [[Work/Plan#h|x]]\n") : QByteArray("[[Roadmap]] [[Projects/Roadmap#h|x]]\n"));
        QCOMPARE(readFile(box.inVault(u"Deep/Other.md"_qs)), folder ? QByteArray("[[Plan|p]]\n") : QByteArray("[[Roadmap|p]]\n"));
    }

    // A vault opened through a link to it, or to a folder above it: the workspace takes
    // the vault's notes, the open documents and the paths of its operations in one
    // form, whichever way a document was opened, so that a rename moves the edited
    // document with its file and the next save goes into the renamed file; the old one
    // never comes back. The vault keeps the name and path the user chose.
    void renamesInAVaultReachedThroughALink_data()
    {
        QTest::addColumn<bool>("linkedParent");
        QTest::addColumn<Opened>("opened");
        QTest::addColumn<Operation>("operation");
        for (const bool linkedParent : {false, true}) {
            for (const Opened opened : {Opened::fromTheVault, Opened::byItsLinkedPath}) {
                for (const Operation operation :
                     {Operation::renameFolder, Operation::renameNote, Operation::renameActiveDocument}) {
                    const char* how = opened == Opened::fromTheVault ? "from the vault" : "by its linked path";
                    const char* what = operation == Operation::renameFolder ? "rename folder"
                        : operation == Operation::renameNote                ? "rename note"
                                                                            : "rename active document";
                    QTest::addRow("%s, opened %s, %s", linkedParent ? "linked parent" : "linked vault", how, what)
                        << linkedParent << opened << operation;
                }
            }
        }
    }
    void renamesInAVaultReachedThroughALink()
    {
        QFETCH(bool, linkedParent);
        QFETCH(Opened, opened);
        QFETCH(Operation, operation);
        LinkedVault vault(linkedParent);
        QVERIFY(vault.made());
        QVERIFY(writeFile(vault.real + u"/Projects/a.md"_qs, "a\n"));
        QVERIFY(writeFile(vault.real + u"/Projects/other.md"_qs, "[[a]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault.spelled));
        QCOMPARE(model.activeVault()->path, vault.spelled);
        QCOMPARE(model.activeVault()->displayName, FileName::lastComponent(vault.spelled));
        QCOMPARE(AppSettings::shared().recentVaults().first().path, vault.spelled);

        if (opened == Opened::fromTheVault)
            model.openNote(*noteAt(model, u"Projects/a.md"_qs), true);
        else
            model.loadDocument(vault.spelled + u"/Projects/a.md"_qs);
        // The tab shows the vault's note also when it was opened by its linked path.
        const std::optional<VaultNoteRef> shown = model.activeTab()->noteRef();
        model.updateContent(u"a edited\n"_qs);

        QString renamed;
        switch (operation) {
        case Operation::renameFolder:
            model.renameFolder(u"Projects"_qs, u"Archive"_qs);
            renamed = u"Archive/a.md"_qs;
            break;
        case Operation::renameNote:
            model.renameNote(*noteAt(model, u"Projects/a.md"_qs), u"b"_qs);
            renamed = u"Projects/b.md"_qs;
            break;
        default:
            model.renameActiveDocument(u"b"_qs);
            renamed = u"Projects/b.md"_qs;
            break;
        }
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(model.document()->isModified()); // the edit is kept

        model.saveDocument();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(vault.real + u'/' + renamed), QByteArray("a edited\n"));
        QVERIFY(!QFileInfo::exists(vault.real + u"/Projects/a.md"_qs));
        QVERIFY(shown);
        QCOMPARE(shown->relativePath, u"Projects/a.md"_qs);
        QCOMPARE(model.activeTab()->noteRef()->relativePath, renamed);
        drain();
        QVERIFY(noteAt(model, renamed));
        QVERIFY(!noteAt(model, u"Projects/a.md"_qs));
    }

    void renameFolderOntoATakenNameChangesNothing()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Archive/z.md"_qs), "z\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Projects/a.md"_qs), true);
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        model.renameFolder(u"Projects"_qs, u"Archive"_qs);
        QVERIFY(model.errorMessage());
        QVERIFY(model.errorMessage()->startsWith(u"Failed to rename folder: "_qs));
        QCOMPARE(snapshot(box.root.path()), before);
        QVERIFY(tabOf(model, u"Projects/a.md"_qs));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultFolderRenames)
} // namespace tst_vaultfolderrenames
#include "tst_vaultfolderrenames.moc"
