#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultrenameopennotes {

using namespace vaultoperationsfixture;

// Renaming notes that are open: unsaved edits kept and rewritten, conflicts, and the
// active document's own rename.
class TestVaultRenameOpenNotes : public VaultOperationsTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    void renameKeepsUnsavedEditsOfOpenNotes_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unsaved edits") << true;
        QTest::newRow("no edits") << false;
    }
    void renameKeepsUnsavedEditsOfOpenNotes()
    {
        QFETCH(bool, edited);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "Link [[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Linking.md"_qs), true);
        if (edited)
            model.updateContent(u"Link [[Old]]\nMy edit\n"_qs);

        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("Link [[New]]\n"));
        const QString expected = edited ? u"Link [[New]]\nMy edit\n"_qs : u"Link [[New]]\n"_qs;
        QCOMPARE(model.document()->content(), expected);
        QCOMPARE(model.document()->isModified(), edited);

        // Saving writes the edits with the new link; the rewrite is no conflict.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), expected.toUtf8());
    }

    // The open note was saved with other links than its unsaved text holds now (typed
    // again, or undone back to, since the save): the rename rewrites the links of its
    // text, not only those its file holds, and keeps the edits unsaved.
    void renameRewritesLinksOnlyTheUnsavedTextHolds_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("expected");
        QTest::newRow("link changed into another before the save")
            << u"# H\n[[Nz#ew]]\nText\n"_qs << u"# H\n[[New]]\nText\n"_qs << u"# H\n[[Old]]\nText\n"_qs;
        QTest::newRow("link removed before the save")
            << u"# H\nText\n"_qs << u"# H\n[[New|n]] [[New#H]]\nText\n"_qs << u"# H\n[[Old|n]] [[Old#H]]\nText\n"_qs;
        QTest::newRow("the file links too, the text once more")
            << u"[[New]]\n"_qs << u"[[New]]\n[[New|x]]\n"_qs << u"[[Old]]\n[[Old|x]]\n"_qs;
        QTest::newRow("links to other notes only")
            << u"[[New]]\n"_qs << u"[[Other]] [[Nz]]\n"_qs << u"[[Other]] [[Nz]]\n"_qs;
    }
    void renameRewritesLinksOnlyTheUnsavedTextHolds()
    {
        QFETCH(QString, saved);
        QFETCH(QString, edited);
        QFETCH(QString, expected);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"New.md"_qs), "# New\n"));
        QVERIFY(writeFile(box.inVault(u"Other.md"_qs), "# Other\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "# H\n[[New]]\nText\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Linking.md"_qs), true);
        model.updateContent(saved);
        model.saveDocument();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), saved.toUtf8());
        model.updateContent(edited);
        QVERIFY(model.document()->isModified());

        model.renameNote(*noteAt(model, u"New.md"_qs), u"Old"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(QFileInfo::exists(box.inVault(u"Old.md"_qs)));
        // The file's own links, and only they, are rewritten on disk; the document keeps
        // its edits unsaved, with the new links.
        const QString fileNow = saved == u"[[New]]\n"_qs ? u"[[Old]]\n"_qs : saved;
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), fileNow.toUtf8());
        QCOMPARE(model.document()->content(), expected);
        QCOMPARE(model.document()->isModified(), expected != fileNow);

        // Saving writes the edits with the new links; the rewrite is no conflict.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), expected.toUtf8());
    }

    void externalChangeStaysAConflictAfterARewrite()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "Link [[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Linking.md"_qs), true);
        model.updateContent(u"Link [[Old]]\nMine\n"_qs);
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "Theirs [[Old]]\n"));

        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("Theirs [[New]]\n"));
        model.saveDocument();
        QVERIFY(model.externalChangeConflict());
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("Theirs [[New]]\n"));
        QCOMPARE(model.document()->content(), u"Link [[New]]\nMine\n"_qs);
    }

    void renameActiveDocument()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Old.md"_qs), true);
        const QUuid tabId = *model.activeTabID();

        model.renameActiveDocument(u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(*model.activeTabID(), tabId);
        QCOMPARE(model.activeTab()->noteRef()->relativePath, u"New.md"_qs);
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(box.inVault(u"New.md"_qs)));
        QCOMPARE(model.document()->title(), u"New"_qs);
        QVERIFY(!model.document()->isModified());
        QVERIFY(!QFileInfo::exists(box.inVault(u"Old.md"_qs)));
        QCOMPARE(readFile(box.inVault(u"New.md"_qs)), QByteArray("# Old\n"));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[New]]\n"));

        // Its next save goes to the new file; the old one does not come back.
        model.updateContent(u"# Old\nmore\n"_qs);
        model.saveDocument();
        QCOMPARE(readFile(box.inVault(u"New.md"_qs)), QByteArray("# Old\nmore\n"));
        QVERIFY(!QFileInfo::exists(box.inVault(u"Old.md"_qs)));
    }

    void renameActiveDocumentWithoutVaultChangesOnlyTheTitle()
    {
        WorkspaceViewModel model;
        model.renameActiveDocument(u"Ideas"_qs);
        QCOMPARE(model.document()->title(), u"Ideas"_qs);
        QVERIFY(model.document()->isModified());
        QVERIFY(!model.document()->fileURL());
        QVERIFY(!model.errorMessage());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultRenameOpenNotes)
} // namespace tst_vaultrenameopennotes
#include "tst_vaultrenameopennotes.moc"
