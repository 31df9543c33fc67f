/*
 * Feeds the workspace model names, paths and link targets that must not take effect, and checks
 * that each attempt ends in an error message with the sandbox's files unchanged. The tests share
 * one course: write files, open the vault indexed, take a snapshot, make one call, drain, then
 * compare. A further test covers the opposite case, path links that must create a note at exactly
 * one place and find it again when followed a second time. The last one plants a list entry whose
 * file is a link out of the vault.
 */
#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultconfinednames {

using namespace vaultoperationsfixture;

// Names and paths from outside are confined to the vault: names that cannot be used,
// paths and link targets that lead out.
class TestVaultConfinedNames : public VaultOperationsTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Names and paths from outside are confined

    void unusableNamesAreRefused_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("reason"); // a part of the message
        // Both ways of renaming a note are expected to report the same prefix, so a failure can be
        // told apart only by the operation number in the row's tag.
        const QList<std::pair<Operation, QString>> operations{
            {Operation::createNote, u"Failed to create note: "_qs},
            {Operation::createFolder, u"Failed to create folder: "_qs},
            {Operation::renameNote, u"Failed to rename note: "_qs},
            {Operation::renameActiveDocument, u"Failed to rename note: "_qs},
            {Operation::renameFolder, u"Failed to rename folder: "_qs},
        };
        // Covers separators, a climb to the parent, an absolute path, control characters including
        // a zero, and the two dot names. The zero is put together from a QChar; since the tag is
        // printed as a C string, that row's tag ends right after the operation number.
        const QStringList names{u"a/b"_qs,       u"../outside/evil"_qs,           u"/tmp/evil"_qs, u"two\nlines"_qs,
                                u"tab\there"_qs, QString(QChar(u'\0')) + u"x"_qs, u"."_qs,         u".."_qs};
        // Five operations with eight unusable names and six that a link cannot hold make 70 rows;
        // the three empty names below bring it to 73.
        for (const auto& [operation, prefix] : operations) {
            for (const QString& name : names) {
                // Only the tag gets the escaped line break, so that it prints on one line. The
                // replacement works on a copy, and the name column keeps the real character.
                QTest::addRow("%d %s", int(operation), qPrintable(QString(name).replace(u'\n', u"\\n"_qs)))
                    << operation << name << prefix << invalidNameText;
            }
            // Names a link cannot hold: "[[Sync regions #2]]" links to a heading of "Sync
            // regions", and the notes that link to the renamed note would lead nowhere.
            for (const QString& name :
                 {u"Sync regions #2"_qs, u"a|b"_qs, u"a[b"_qs, u"a]b"_qs, u"a^b"_qs, u"[[Old]]"_qs}) {
                // The expected text includes the invisible direction marks around the name: two
                // isolates are opened (U+2066, U+2068) and two are closed (U+2069). They are part
                // of the compared string, so a change to them in the message fails these rows even
                // though it looks the same on screen.
                QTest::addRow("%d %s", int(operation), qPrintable(name))
                    << operation << name << prefix
                    << u"The name “\u2066\u2068%1\u2069\u2069” cannot be used: a link cannot hold “#”, “|”, “[”, “]” or “^”"_qs
                           .arg(name);
            }
        }
        // Blanks alone, nothing at all and a lone line break all count as empty. "\n" is therefore
        // expected to ask for a name, while "two\nlines" above is refused as invalid.
        QTest::newRow("empty new note name") << Operation::renameNote << "  "
                                             << "Failed to rename note: " << u"enter a name"_qs;
        QTest::newRow("empty active name") << Operation::renameActiveDocument << ""
                                           << "Failed to rename note: " << u"enter a name"_qs;
        QTest::newRow("empty folder name") << Operation::renameFolder << "\n"
                                           << "Failed to rename folder: " << u"enter a name"_qs;
    }
    void unusableNamesAreRefused()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(QString, reason);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        // A note that links to Old.md lets the snapshot also catch a refused rename that has
        // already rewritten links elsewhere.
        QVERIFY(writeFile(box.inVault(u"Other.md"_qs), "[[Old]]\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto old = noteAt(model, u"Old.md"_qs);
        QVERIFY(old);
        // renameActiveDocument takes no note, so Old.md has to be the active one. The checks at
        // the end also rely on this tab.
        model.openNote(*old, true);
        const QList<WorkspaceTab> tabsBefore = model.openTabs();
        // Taken from the sandbox root instead of the vault, so that a file written beside the
        // vault would show up as well.
        const QMap<QString, QByteArray> before = snapshot(box.root.path());

        switch (operation) {
        case Operation::createNote: model.createNoteInVault(name); break;
        case Operation::createFolder: model.createFolderInVault(name); break;
        case Operation::renameNote: model.renameNote(*old, name); break;
        case Operation::renameActiveDocument: model.renameActiveDocument(name); break;
        // The folder is there because Projects/a.md was written above, so a refusal is about the
        // new name and not about a missing folder.
        case Operation::renameFolder: model.renameFolder(u"Projects"_qs, name); break;
        }
        // Pending work has to finish first, or a late write would escape the snapshot comparison
        // below.
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(prefix), qPrintable(*model.errorMessage()));
        QVERIFY2(model.errorMessage()->contains(reason), qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
        QCOMPARE(model.openTabs().size(), tabsBefore.size());
        // The tab and the document are checked separately: a rename given up halfway could leave
        // the files alone and still have moved one of them to the new path.
        QCOMPARE(model.activeTab()->noteRef()->relativePath, u"Old.md"_qs);
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(old->absolutePath));
    }

    void pathsLeadingOutAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        // The third path starts in a folder that exists: "Projects" goes down one, the first ".."
        // returns to the vault and the second leaves it, so it ends at "../outside". Looking only
        // at how a path begins would let it pass.
        for (const QString& path : {u"../outside"_qs, u"/tmp"_qs, u"Projects/../../outside"_qs}) {
            QTest::addRow("delete folder %s", qPrintable(path))
                << "deleteFolder" << path << "Failed to delete folder: ";
            QTest::addRow("rename folder %s", qPrintable(path))
                << "renameFolder" << path << "Failed to rename folder: ";
            QTest::addRow("note in %s", qPrintable(path)) << "createNote" << path << "Failed to create note: ";
            QTest::addRow("folder in %s", qPrintable(path)) << "createFolder" << path << "Failed to create folder: ";
        }
        // An empty path and "." both stand for the vault folder itself, which must be neither
        // deleted nor renamed although it does not lie outside.
        QTest::newRow("delete the vault itself") << "deleteFolder"
                                                 << ""
                                                 << "Failed to delete folder: ";
        QTest::newRow("delete the vault as .") << "deleteFolder"
                                               << "."
                                               << "Failed to delete folder: ";
        QTest::newRow("rename the vault itself") << "renameFolder"
                                                 << ""
                                                 << "Failed to rename folder: ";
        // "escape" holds no ".." and no leading slash. It is the link made in the test body, so
        // only where the path leads on disk can give it away.
        QTest::newRow("folder through a link") << "deleteFolder"
                                               << "escape"
                                               << "Failed to delete folder: ";
        QTest::newRow("note through a link") << "createNote"
                                             << "escape"
                                             << "Failed to create note: ";
    }
    void pathsLeadingOutAreRefused()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        // The link points to a real folder, so an operation that followed it would have something
        // to change.
        QVERIFY(QFile::link(box.outside, box.inVault(u"escape"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());

        // The new names "Moved" and "Evil" are acceptable ones, which leaves the path as the
        // reason for the refusal. A call that matches none of the three comparisons is taken as
        // createFolder.
        if (call == u"deleteFolder")
            model.deleteFolder(path);
        else if (call == u"renameFolder")
            model.renameFolder(path, u"Moved"_qs);
        else if (call == u"createNote")
            model.createNoteInVault(u"Evil"_qs, path);
        else
            model.createFolderInVault(u"Evil"_qs, path);
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(prefix), qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
    }

    void wikilinkTargetsLeadingOutAreRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        const QString outside = u"leads outside the vault"_qs;
        QTest::newRow("parent folder") << u"../outside/secret"_qs << outside;
        QTest::newRow("parent folder further down") << u"Projects/../../outside/secret"_qs << outside;
        QTest::newRow("absolute path") << u"/etc/passwd"_qs << outside;
        // Without a slash the target is just a name, so ".." is expected to fail as an unusable
        // name, not as a path that leads outside like "../outside/secret".
        QTest::newRow("dot dot") << u".."_qs << invalidNameText;
        QTest::newRow("line break inside") << u"two\nlines"_qs << invalidNameText;
        QTest::newRow("control character") << u"bell\a"_qs << invalidNameText;
        // The folders a link makes are names too: a hidden one keeps its note out of the
        // vault's list, and following the link again would make another note.
        QTest::newRow("hidden folder") << u".obsidian/Neu"_qs << invalidNameText;
        QTest::newRow("hidden folder further down") << u"Projects/.drafts/Neu"_qs << invalidNameText;
        QTest::newRow("line break in a folder") << u"two\nlines/Neu"_qs << invalidNameText;
        // Nothing follows the last slash, so the folder is fine but the note has no name. The
        // message is looked up by its key, and so follows the text in use.
        QTest::newRow("a folder alone") << u"Projects/"_qs << L10n::f(u"workspace.vault.empty_name"_qs);
        // A note a link makes is named so that the link names it: a "#" begins the link's
        // heading ("Neu#2" makes "Neu"), a "^" stays in the name, which no link could hold.
        const QString linkCannotHold = u"a link cannot hold"_qs;
        // Only a part of the message is compared here; the full wording with the quoted name is
        // checked in unusableNamesAreRefused.
        QTest::newRow("caret") << u"Neu^2"_qs << linkCannotHold;
        QTest::newRow("caret in a folder") << u"Clipper^2/Neu"_qs << linkCannotHold;
    }
    void wikilinkTargetsLeadingOutAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        // Counted before the call, since a refused link must not leave an empty tab behind.
        const qsizetype tabs = model.openTabs().size();

        model.openWikilink(target);
        drain();
        QVERIFY(model.errorMessage());
        // None of these targets names an existing note, so the refusal is expected from the
        // creating step, not from opening.
        QVERIFY2(model.errorMessage()->startsWith(u"Failed to create note: "_qs), qPrintable(*model.errorMessage()));
        QVERIFY2(model.errorMessage()->contains(reason), qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
        QCOMPARE(model.openTabs().size(), tabs);
    }

    // A link with a folder that names no note creates it at that path below the vault
    // folder, as a link without one creates its note at the root.
    void unresolvedPathLinkCreatesTheNoteAtItsPath_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("new folders") << u"Clipper/Neu"_qs << u"Clipper/Neu.md"_qs;
        // A written extension is kept as it is and not doubled: "Plan.md" does not become
        // "Plan.md.md".
        QTest::newRow("existing folder, extension") << u"Projects/Plan.md"_qs << u"Projects/Plan.md"_qs;
        QTest::newRow("deeper, blanks around") << u" a/b/c/Note "_qs << u"a/b/c/Note.md"_qs;
        QTest::newRow("with a heading") << u"Clipper/Neu#Oben"_qs << u"Clipper/Neu.md"_qs;
        QTest::newRow("empty folder step") << u"Clipper//Neu"_qs << u"Clipper/Neu.md"_qs;
        QTest::newRow("dot folder step") << u"./Projects/./Plan"_qs << u"Projects/Plan.md"_qs;
        QTest::newRow("written as an address") << u"site://de.site/Neu"_qs << u"site:/de.site/Neu.md"_qs;
        // Scans skip the folder, so the vault's list never holds the note.
        QTest::newRow("in a skipped folder") << u"target/Neu"_qs << u"target/Neu.md"_qs;
    }
    void unresolvedPathLinkCreatesTheNoteAtItsPath()
    {
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        // Of the rows above, only the one below "target/" makes a note that the vault's list must
        // not show.
        const bool listed = !expectedPath.startsWith(u"target/"_qs);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        // The linking note lies two folders deep, so a path wrongly taken from its folder, or from
        // the one above, would land in de/Guide or de and be caught by the checks below.
        QVERIFY(writeFile(box.inVault(u"de/Guide/Intro.md"_qs), "[[x]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"de/Guide/Intro.md"_qs), true);

        model.openWikilink(target);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
        QVERIFY(QFileInfo(box.inVault(expectedPath)).isFile());
        // Both directions matter: a note in an ordinary folder must appear in the list after its
        // creation, and one in a skipped folder must stay out of it.
        QCOMPARE(bool(noteAt(model, expectedPath)), listed);
        // Nothing was made below the linking note's folder.
        QVERIFY(!QFileInfo::exists(box.inVault(u"de/Guide/Clipper"_qs)));
        QVERIFY(!QFileInfo::exists(box.inVault(u"de/Clipper"_qs)));

        // Followed again, the link opens the note it made, and makes no other.
        const QMap<QString, QByteArray> made = snapshot(box.root.path());
        // Going back to the linking note makes the second round count: otherwise the created note
        // would still be active and the check on the active tab would pass without the link doing
        // anything.
        model.openNote(*noteAt(model, u"de/Guide/Intro.md"_qs), true);
        // For "target/Neu" the list cannot help, as was just checked, so the existing file has to
        // be found in another way or a second note would be made.
        model.openWikilink(target);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
        QCOMPARE(snapshot(box.root.path()), made);
    }

    void wikilinkToANoteLinkedOutsideIsNotOpened()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // A note reference whose file is a link out of the vault (the scan never lists
        // one; a list from elsewhere might).
        QVERIFY(QFile::link(box.outside + u"/secret.md"_qs, box.inVault(u"Leak.md"_qs)));
        // The link was made after the vault was opened, so the entry is added by hand to a copy of
        // the list, which is then handed back to the model.
        QList<VaultNoteRef> notes = model.vaultNotes();
        notes.append(VaultNoteRef{u"path:Leak.md"_qs, u"Leak"_qs, u"Leak.md"_qs, box.inVault(u"Leak.md"_qs)});
        model.setVaultNotes(notes);
        const qsizetype tabs = model.openTabs().size();

        // The lower-case target matches the planted "Leak" entry. The link therefore resolves to a
        // listed note, and the refusal has to come from opening it, as the prefix below shows.
        model.openWikilink(u"leak"_qs);
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(u"Failed to open note: "_qs), qPrintable(*model.errorMessage()));
        QCOMPARE(model.openTabs().size(), tabs);
        // An unchanged number of tabs would not reveal outside text loaded into the current
        // document, so its content is checked too.
        QVERIFY(!model.document()->content().contains(u"Secret"_qs));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultConfinedNames)
} // namespace tst_vaultconfinednames
#include "tst_vaultconfinednames.moc"
