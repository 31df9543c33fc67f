/*
 * Exercises creating notes and folders through a WorkspaceViewModel, how the recent lists follow
 * renames, and the wording of failed operations. A typical case fills a Sandbox with files, opens
 * its vault with openIndexed, runs an operation and then compares the error message, the files on
 * disk and the model's state. Disk, tabs and messages can be checked straight after a call, but
 * noteAt and vaultFolders are read after drain() once an operation has changed the vault. The
 * recent lists and the interface language are shared by the whole process, so the cases that use
 * them set them up themselves.
 */
#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultcreating {

using namespace vaultoperationsfixture;

// Creating notes and folders in a vault, the recent lists after renames, and failures
// in the interface's language.
class TestVaultCreating : public VaultOperationsTest {
    Q_OBJECT
private slots:
    // Qt Test finds these three slots by name: the first runs once before all cases, the second
    // once after them, and cleanup after each data row, a failed one included.
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Creating

    void createNoteOpensItAsPreview_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QByteArray>("expectedText");
        // A null parent stands for the vault's root.
        QTest::newRow("at the root") << "Plan" << QString() << "Plan.md" << QByteArray("# Plan\n");
        QTest::newRow("in a folder") << "Plan"
                                     << "Projects"
                                     << "Projects/Plan.md" << QByteArray("# Plan\n");
        // Taken.md exists in every row. The number goes into the heading as well as the file name,
        // so the two stay equal.
        QTest::newRow("name taken") << "Taken" << QString() << "Taken 2.md" << QByteArray("# Taken 2\n");
        QTest::newRow("empty name") << "" << QString() << "Untitled.md" << QByteArray("# Untitled\n");
        // The colon becomes a hyphen and the blank after it stays: "a: b" gives "a- b" in both the
        // path and the heading.
        QTest::newRow("colon in the name") << "a: b" << QString() << "a- b.md" << QByteArray("# a- b\n");
    }
    void createNoteOpensItAsPreview()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, expectedPath);
        QFETCH(QByteArray, expectedText);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Taken.md"_qs), "# Taken\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));

        // A data column holds a plain string, so the empty one is turned into the nullopt that
        // means no parent folder.
        model.createNoteInVault(name, parent.isEmpty() ? std::nullopt : std::optional<QString>(parent));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(expectedPath)), expectedText);
        // The note that already had the name must keep its bytes.
        QCOMPARE(readFile(box.inVault(u"Taken.md"_qs)), QByteArray("# Taken\n"));
        const auto tab = model.activeTab();
        QVERIFY(tab && tab->noteRef());
        QCOMPARE(tab->noteRef()->relativePath, expectedPath);
        // An unpinned tab is what makes it a preview.
        QVERIFY(!tab->isPinned());
        QCOMPARE(model.document()->content(), QString::fromUtf8(expectedText));
        // The tab knows its note before this point; the vault's own list is checked only after
        // pending work has run.
        drain();
        QVERIFY(noteAt(model, expectedPath));
    }

    // Open Recent finds a note where it is after a rename of the note (from the sidebar
    // or its tab) and of a folder holding it, and a vault listed there after a rename of
    // its folder; nothing else in the lists changes.
    void recentListsFollowRenames()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Notes/Plan.md"_qs), "# Plan\n"));
        QVERIFY(writeFile(box.inVault(u"Notes/Inner/Deep.md"_qs), "# Deep\n"));
        // NotesX begins with the same letters as Notes, so a rename that compared bare string
        // prefixes would wrongly move this entry.
        QVERIFY(writeFile(box.inVault(u"NotesX/Other.md"_qs), "# Other\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // listed() cuts this prefix off by its length, so it has to be spelled as the stored paths
        // are.
        const QString root = QFileInfo(box.vault).canonicalFilePath();
        AppSettings& settings = AppSettings::shared();
        settings.setRecentDocuments({});
        settings.setRecentVaults({});
        // The latest addition comes first in the list, so adding Other, Deep, Plan yields Plan,
        // Deep, Other.
        for (const QString& relative : {u"NotesX/Other.md"_qs, u"Notes/Inner/Deep.md"_qs, u"Notes/Plan.md"_qs})
            settings.addRecentDocument(noteAt(model, relative)->absolutePath, noteAt(model, relative)->title);
        settings.addRecentVault(root + u"/Notes/Inner"_qs, u"Inner"_qs, std::nullopt, VaultEnumerationMode::lazyTree);
        // Reads the settings afresh on each call, documents before vaults. A note at
        // root/Notes/Plan.md titled Plan becomes "Notes/Plan.md=Plan", so path and title are
        // compared together.
        const auto listed = [&] {
            QStringList paths;
            for (const RecentDocument& document : settings.recentDocuments())
                paths << document.path.mid(root.size() + 1) + u'=' + document.title;
            for (const RecentVault& vault : settings.recentVaults())
                paths << vault.path.mid(root.size() + 1) + u'=' + vault.displayName;
            return paths;
        };

        model.renameNote(*noteAt(model, u"Notes/Plan.md"_qs), u"الرئيسية"_qs);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        drain();
        QCOMPARE(listed(), (QStringList{u"Notes/الرئيسية.md=الرئيسية"_qs, u"Notes/Inner/Deep.md=Deep"_qs,
                                        u"NotesX/Other.md=Other"_qs, u"Notes/Inner=Inner"_qs}));

        model.renameFolder(u"Notes"_qs, u"Papers"_qs);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        drain();
        // Only the paths change here: the vault entry keeps the name Inner because its own folder
        // was not the one renamed.
        QCOMPARE(listed(), (QStringList{u"Papers/الرئيسية.md=الرئيسية"_qs, u"Papers/Inner/Deep.md=Deep"_qs,
                                        u"NotesX/Other.md=Other"_qs, u"Papers/Inner=Inner"_qs}));

        // The folder of a listed vault, and the note of the active tab.
        model.renameFolder(u"Papers/Inner"_qs, u"Vault"_qs);
        // The next lookup uses the new path and dereferences the result, so the rename must have
        // reached the note list first.
        drain();
        model.openNote(*noteAt(model, u"Papers/Vault/Deep.md"_qs), true);
        model.renameActiveDocument(u"Tief"_qs);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        drain();
        // Deep was opened and renamed but still stands second: neither step moves an entry to the
        // front. The vault's display name now follows its folder, from Inner to Vault.
        QCOMPARE(listed(), (QStringList{u"Papers/الرئيسية.md=الرئيسية"_qs, u"Papers/Vault/Tief.md=Tief"_qs,
                                        u"NotesX/Other.md=Other"_qs, u"Papers/Vault=Vault"_qs}));
        QVERIFY(QFileInfo::exists(root + u"/Papers/Vault/Tief.md"_qs));
    }

    // A failure reads in the interface's language, its prefix and its reason included:
    // the system's own words for a cause ("File exists") never show.
    void failuresReadInTheInterfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        // An operation and its arguments separated by single blanks, so no argument may contain
        // one.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        QTest::newRow("ru, a name a link cannot hold")
            << AppLanguage::ru << u"renameNote a/b"_qs << u"Не удалось переименовать заметку: "_qs;
        QTest::newRow("de, a folder name taken")
            << AppLanguage::de << u"renameFolder Projects Archive"_qs
            << u"Ordner konnte nicht umbenannt werden: Eine Datei oder ein Ordner mit diesem Namen existiert bereits."_qs;
        QTest::newRow("ru, a folder name taken")
            << AppLanguage::ru << u"renameFolder Projects Archive"_qs
            << u"Не удалось переименовать папку: Файл или папка с таким именем уже существует."_qs;
        QTest::newRow("en, a folder name taken")
            << AppLanguage::en << u"renameFolder Projects Archive"_qs
            << u"Failed to rename folder: A file or folder of that name already exists."_qs;
        QTest::newRow("fr, a folder that is not there")
            << AppLanguage::fr << u"renameFolder Missing Found"_qs
            << u"Le fichier ou le dossier n’existe pas."_qs;
        QTest::newRow("it, a folder outside the vault")
            << AppLanguage::it << u"deleteFolder ../outside"_qs
            << u"Il percorso esce dalla sua cartella o non è un percorso valido."_qs;
        QTest::newRow("de, a folder outside the vault")
            << AppLanguage::de << u"deleteFolder ../outside"_qs
            << u"Der Pfad führt aus seinem Ordner hinaus oder ist kein gültiger Pfad."_qs;
    }
    void failuresReadInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, call);
        QFETCH(QString, message);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Plan.md"_qs), "# Plan\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Archive/b.md"_qs), "b\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        // A failed check returns from the function early; the guard still puts English back for
        // the cases that follow.
        const auto english = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
        L10n::setOverrideLanguage(language);
        const QStringList words = call.split(u' ');
        if (words[0] == u"renameNote")
            model.renameNote(*noteAt(model, u"Plan.md"_qs), words[1]);
        else if (words[0] == u"renameFolder")
            model.renameFolder(words[1], words[2]);
        else
            model.deleteFolder(words[1]);
        drain();
        QVERIFY(model.errorMessage());
        // An expected text ending in ": " is only a prefix, and the reason after it is left open.
        // Any other text must end the message, whatever precedes it.
        QVERIFY2(message.endsWith(u": "_qs) ? model.errorMessage()->startsWith(message)
                                            : model.errorMessage()->endsWith(message),
                 qPrintable(*model.errorMessage()));
        // A refused operation leaves the sandbox's files as they were.
        QCOMPARE(snapshot(box.root.path()), before);
    }

    void createNoteWithoutVaultOpensUntitledDocument()
    {
        WorkspaceViewModel model;
        model.createNoteInVault(u"Plan"_qs);
        // The tab a new model starts with, plus the one just created.
        QCOMPARE(model.openTabs().size(), 2);
        QVERIFY(!model.document()->fileURL());
        // Without a vault the requested name "Plan" is not used.
        QCOMPARE(model.document()->title(), u"Untitled"_qs);
    }

    void createFolder()
    {
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.createFolderInVault(u"Projects"_qs);
        // The parent was created by the call just before, with no drain() between, so it must be
        // usable at once.
        model.createFolderInVault(u"Drafts"_qs, u"Projects"_qs);
        QVERIFY(!model.errorMessage());
        QVERIFY(QFileInfo(box.inVault(u"Projects/Drafts"_qs)).isDir());
        drain();
        // Folders are listed by their path from the vault's root, even when they hold no notes.
        QCOMPARE(model.vaultFolders(), QStringList({u"Projects"_qs, u"Projects/Drafts"_qs}));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultCreating)
} // namespace tst_vaultcreating
#include "tst_vaultcreating.moc"
