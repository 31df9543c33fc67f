/*
 * Writes small vaults to disk, opens them indexed, and checks what the model derives from them:
 * which notes link to the active one, and whether a note counts as pushed, modified or unknown.
 * The files have to exist before openIndexed, because noteAt takes its references from the list
 * made there. Sync state is checked through file times set relative to the recorded push, editor
 * state through unsaved edits, and the two are expected to stay independent.
 */
#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultbacklinksstatus {

using namespace vaultoperationsfixture;

// The backlinks of the active note, and a note's sync and editing status.
class TestVaultBacklinksStatus : public VaultOperationsTest {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name; each one hands over to the fixture's own version.
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Backlinks and note status

    void backlinksOfTheActiveNote()
    {
        Sandbox box;
        // A link from the note to itself is not expected among its backlinks.
        QVERIFY(writeFile(box.inVault(u"My Note.md"_qs), "# My Note\n[[My Note]] itself\n"));
        // Two links in one note, in two spellings, must yield a single entry.
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "[[MyNote]] and [[My Note]]\n"));
        QVERIFY(writeFile(box.inVault(u"b.md"_qs), "first line\n  [[my-note|the alias]] here  \n"));
        QVERIFY(writeFile(box.inVault(u"c.md"_qs), "[[Other]] [[My Note#Part]]\n"));
        QVERIFY(writeFile(box.inVault(u"d.md"_qs), "[[my note.md]]\n"));
        QVERIFY(writeFile(box.inVault(u"e.md"_qs), "[[MY NOTE]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"My Note.md"_qs), true);

        QStringList sources;
        for (const BacklinkItem& item : model.backlinks())
            sources << item.source.relativePath;
        // A link to a heading of the note is one of its backlinks.
        QCOMPARE(sources, QStringList({u"a.md"_qs, u"b.md"_qs, u"c.md"_qs, u"d.md"_qs, u"e.md"_qs}));
        // The comparison above stops the test on a mismatch, so index 1 exists and is b.md. Its
        // preview is the second line with the blanks at both ends gone.
        const BacklinkItem& b = model.backlinks()[1];
        QCOMPARE(b.alias, std::optional<QString>(u"the alias"_qs));
        QCOMPARE(b.preview, u"[[my-note|the alias]] here"_qs);
        QCOMPARE(model.backlinks()[0].preview, u"[[MyNote]] and [[My Note]]"_qs);
        QCOMPARE(model.backlinks()[2].preview, u"[[Other]] [[My Note#Part]]"_qs);
    }

    void noteStatus_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<double>("secondsAfterPush");
        QTest::addColumn<int>("sync");
        QTest::newRow("no record") << false << 100.0 << int(VaultNoteStatus::SyncState::unknown);
        QTest::newRow("changed 1 s after the push") << true << 1.0 << int(VaultNoteStatus::SyncState::pushed);
        // With the row before, this brackets the tolerance: 1 s after the push still counts as
        // pushed, 3 s does not.
        QTest::newRow("changed 3 s after the push") << true << 3.0 << int(VaultNoteStatus::SyncState::modified);
        QTest::newRow("changed before the push") << true << -60.0 << int(VaultNoteStatus::SyncState::pushed);
    }
    void noteStatus()
    {
        QFETCH(bool, recorded);
        QFETCH(double, secondsAfterPush);
        QFETCH(int, sync);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const VaultNoteRef note = *noteAt(model, u"a.md"_qs);
        if (recorded)
            model.recordSyncSuccess({note});
        // The offset is counted from the time the record holds, not from the clock, so a slow run
        // cannot shift the result. Without a record any base will do.
        const double pushed = recorded ? model.noteSyncRecord().value(note.noteId).unixSeconds() : 1.7e9;
        QVERIFY(setModificationTime(note.absolutePath, pushed + secondsAfterPush));
        QCOMPARE(int(model.status(note).sync), sync);
        QVERIFY(!model.status(note).modifiedInEditor);

        model.openNote(note, true);
        model.updateContent(u"edited\n"_qs);
        QVERIFY(model.status(note).modifiedInEditor);
        QCOMPARE(model.modifiedNoteIDs(), QSet<QString>({note.noteId}));
        // The note's edits must still count once another document is active, while edits to an
        // untitled document add no ID.
        model.createNewDocument();
        model.updateContent(u"untitled edits\n"_qs);
        QCOMPARE(model.modifiedNoteIDs(), QSet<QString>({note.noteId}));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultBacklinksStatus)
} // namespace tst_vaultbacklinksstatus
#include "tst_vaultbacklinksstatus.moc"
