/*
 * Follows wikilinks through a WorkspaceViewModel over small vaults on disk, then checks the note
 * shown, the place announced, the backlinks listed and the bytes of the files. Each test, and each
 * data row, writes its own Sandbox first, then opens it, usually opens the note that holds the
 * link, and only then calls openWikilink or renameNote. The path of the opened note is read from
 * the active tab, while a heading or block arrives separately through the linkFragmentReached
 * signal. Tests that must change nothing compare snapshots of the files taken before and after.
 */
#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultwikilinks {

using namespace vaultoperationsfixture;

// Following wikilinks to notes and headings, and the backlinks they make.
class TestVaultWikilinks : public VaultOperationsTest {
    Q_OBJECT
private slots:
    // Qt Test finds these three by name among the private slots, so they pass the call on to the
    // fixture. The qualified name matters: an unqualified call would be this slot again and
    // recurse without end.
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    // Qt Test calls this after every test function and every data row, also when the row has
    // failed.
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Following wikilinks

    void openWikilink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("title") << "Project Plan"
                               << "Work/Project Plan.md";
        // Blanks and the line break around the target and its case do not count, yet expectedPath
        // is compared exactly: the result is the file's own spelling, not the link's.
        QTest::newRow("title in other case with blanks") << "  project PLAN \n"
                                                         << "Work/Project Plan.md";
        QTest::newRow("relative path") << "Work/Project Plan.md"
                                       << "Work/Project Plan.md";
        QTest::newRow("relative path without extension") << "work/project plan"
                                                         << "Work/Project Plan.md";
        // Neither "ID-42" nor "Shown Title" occurs in the file name Identified.md, so this row and
        // the next pass only if the frontmatter is consulted.
        QTest::newRow("note id") << "ID-42"
                                 << "Identified.md";
        QTest::newRow("frontmatter title") << "Shown Title"
                                           << "Identified.md";
        // No file of this name is written beforehand; the existence check at the end of the test
        // shows that following the link made it.
        QTest::newRow("missing note is created at the root") << "Brand New"
                                                             << "Brand New.md";
        // Names in scripts without case with a Latin word inside: opened by the whole name
        // or its link key; the Latin word alone, or another name with it, is a new note.
        QTest::newRow("Arabic name with a Latin word, other case") << u"الاستيراد من AIRTABLE"_qs
                                                                   << u"ar/الاستيراد من Airtable.md"_qs;
        // "Airtable" is a whole word of the name in ar/, but part of a name is no match, so the
        // expected path has no folder: a new note at the root.
        QTest::newRow("the Latin word of an Arabic name") << "Airtable"
                                                          << "Airtable.md";
        // An underscore stands here where the file name has a blank, and a hyphen in the Chinese
        // row; both must lead to the name with the blank.
        QTest::newRow("Khmer name by its link key") << u"ការដំឡើង_Obsidian"_qs << u"km/ការដំឡើង Obsidian.md"_qs;
        QTest::newRow("another Khmer name with the Latin word")
            << u"ការកំណត់ Obsidian"_qs << u"ការកំណត់ Obsidian.md"_qs;
        QTest::newRow("Thai name") << u"การติดตั้ง obsidian"_qs << u"th/การติดตั้ง Obsidian.md"_qs;
        QTest::newRow("Chinese name by its link key") << u"安装-Obsidian"_qs << u"zh/安装 Obsidian.md"_qs;
    }
    void openWikilink()
    {
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Work/Project Plan.md"_qs), "# Plan\n"));
        QVERIFY(writeFile(box.inVault(u"Identified.md"_qs), "---\nid: ID-42\ntitle: Shown Title\n---\nbody\n"));
        for (const QString& name : {u"ar/الاستيراد من Airtable.md"_qs, u"km/ការដំឡើង Obsidian.md"_qs,
                                    u"th/การติดตั้ง Obsidian.md"_qs, u"zh/安装 Obsidian.md"_qs})
            QVERIFY(writeFile(box.inVault(name), "body\n"));
        // Declared after box and therefore destroyed before it, so the model never outlives the
        // sandbox it works in.
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));

        model.openWikilink(target);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const auto tab = model.activeTab();
        // A failed QVERIFY returns from the test, so the dereferences below run only with a tab
        // that shows a note.
        QVERIFY(tab && tab->noteRef());
        QCOMPARE(tab->noteRef()->relativePath, expectedPath);
        QVERIFY(!tab->isPinned());
        // Looks at the disk as well as the tab: a tab for a note that was never written would pass
        // the path check alone.
        QVERIFY(QFileInfo::exists(box.inVault(expectedPath)));
    }

    void openWikilinkOpensTheNoteBesideTheLink_data()
    {
        QTest::addColumn<QString>("linking");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        // The same name exists under several language folders; the folder of the linking note
        // decides which one is meant.
        QTest::newRow("German page") << "de/Page.md"
                                     << "Settings"
                                     << "de/Settings.md";
        QTest::newRow("English page") << "en/Page.md"
                                      << "settings"
                                      << "en/Settings.md";
        // The fr folder has no Settings note, so the choice falls to the first path in order: ca/
        // comes before de/ and en/.
        QTest::newRow("no page of its own: first in order") << "fr/Page.md"
                                                            << "Settings"
                                                            << "ca/Settings.md";
        // The target names its folder itself, so the place of the linking note no longer decides.
        QTest::newRow("path") << "fr/Page.md"
                              << "de/Settings"
                              << "de/Settings.md";
    }
    void openWikilinkOpensTheNoteBesideTheLink()
    {
        QFETCH(QString, linking);
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // The call below passes only the target, so the linking note must be the active one for
        // the link to be read from its place.
        model.openNote(*noteAt(model, linking), true);
        model.openWikilink(target);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);

        // A link in another pane names its note from the note that pane shows.
        model.openNote(*noteAt(model, u"Settings.md"_qs.prepend(u"ca/"_qs)), true);
        // The active note is now ca/Settings.md. In the German row the second argument makes
        // "Settings" count from de/Page.md, giving de/Settings.md and not the active note's own
        // neighbour.
        model.openWikilink(target, box.inVault(linking));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
    }

    void backlinksAreTheLinksThatNameTheNote()
    {
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // Backlinks belong to the note shown, so the helper opens it first. From each item's id it
        // takes what follows the last hyphen, up to a pipe if there is one, which is the link's
        // target: the entry then reads "fr/Page.md de/Settings".
        const auto sources = [&](const QString& path) {
            model.openNote(*noteAt(model, path), true);
            QStringList list;
            for (const BacklinkItem& item : model.backlinks())
                list << item.source.relativePath + u' ' + item.id.section(u'-', -1).section(u'|', 0, 0);
            return list;
        };
        // fr/Page.md holds two links, and each counts for one note only: its path link for
        // de/Settings.md here, its bare "Settings" for ca/Settings.md below. These are the same
        // notes that following the links opens.
        QCOMPARE(sources(u"de/Settings.md"_qs), QStringList({u"de/Page.md Settings"_qs, u"fr/Page.md de/Settings"_qs}));
        QCOMPARE(sources(u"en/Settings.md"_qs), QStringList({u"en/Page.md Settings"_qs}));
        QCOMPARE(sources(u"ca/Settings.md"_qs), QStringList({u"fr/Page.md Settings"_qs}));
    }

    void followingPathAndHeadingLinks_data()
    {
        QTest::addColumn<QString>("linking");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("caretLine"); // empty: no place announced
        // The path starts neither at the vault root nor in the linking note's folder de/Guide, but
        // in the language folder above it: Clipper/Templates becomes de/Clipper/Templates.md.
        QTest::newRow("path below the own language folder")
            << u"de/Guide/Intro.md"_qs << u"Clipper/Templates"_qs << u"de/Clipper/Templates.md"_qs << QString();
        QTest::newRow("the same path from the other language")
            << u"en/Guide/Intro.md"_qs << u"Clipper/Templates"_qs << u"en/Clipper/Templates.md"_qs << QString();
        QTest::newRow("heading, other case, emphasis ignored")
            << u"de/Guide/Intro.md"_qs << u"Clipper/Templates#erste schritte"_qs << u"de/Clipper/Templates.md"_qs
            << u"## Erste *Schritte*"_qs;
        // A fragment starting with a caret names a block by the marker in its text, so the caret
        // goes to the line that ends in ^absatz.
        QTest::newRow("block") << u"de/Guide/Intro.md"_qs << u"Clipper/Templates#^absatz"_qs
                               << u"de/Clipper/Templates.md"_qs << u"Ein Absatz ^absatz"_qs;
        // An unknown heading is no error: the note opens and its first line is announced, whereas
        // a link without a fragment announces nothing.
        QTest::newRow("no such heading: the top") << u"de/Guide/Intro.md"_qs << u"Clipper/Templates#Nirgends"_qs
                                                  << u"de/Clipper/Templates.md"_qs << u"# Vorlagen"_qs;
        QTest::newRow("heading of a note by its name") << u"en/Guide/Intro.md"_qs << u"Templates#First Steps"_qs
                                                       << u"en/Clipper/Templates.md"_qs << u"## First steps"_qs;
    }
    void followingPathAndHeadingLinks()
    {
        QFETCH(QString, linking);
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        QFETCH(QString, caretLine);
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, linking), true);
        std::shared_ptr<MarkdownDocument> revealed;
        qsizetype location = -1;
        // Declared after the two variables the lambda captures by reference, so it is destroyed
        // first and ends the connection while they still exist.
        QObject context;
        // Connected before the link is followed, because openWikilink returns no place; the signal
        // is the only way the test learns it.
        connect(&model.vaultFileOperations(), &VaultFileOperations::linkFragmentReached, &context,
                [&](const std::shared_ptr<MarkdownDocument>& document, qsizetype at) {
                    revealed = document;
                    location = at;
                });

        model.openWikilink(target, box.inVault(linking));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
        // Without a fragment the signal must not have come at all, so revealed is still null.
        if (caretLine.isEmpty()) {
            QVERIFY(!revealed);
            return;
        }
        QCOMPARE(revealed, model.document());
        const QString text = revealed->content();
        // Cuts from the announced position to the next line break. This equals the whole line only
        // if the position is its very start, for example the first # of "## Erste *Schritte*".
        QCOMPARE(text.mid(location).section(u'\n', 0, 0), caretLine);
    }

    void linkWithinTheSameNoteRevealsItsHeading()
    {
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"de/Clipper/Templates.md"_qs), true);
        const auto document = model.document();
        const qsizetype tabs = model.openTabs().size();
        qsizetype location = -1;
        QObject context;
        connect(&model.vaultFileOperations(), &VaultFileOperations::linkFragmentReached, &context,
                [&](const std::shared_ptr<MarkdownDocument>& shown, qsizetype at) {
                    // On a mismatch QCOMPARE returns from the lambda only; the failure is
                    // recorded, the test goes on and location stays -1.
                    QCOMPARE(shown, document);
                    location = at;
                });
        // With nothing before the #, the target names no note, so the heading is sought in the
        // note given as the second argument.
        model.openWikilink(u"#Erste Schritte"_qs, box.inVault(u"de/Clipper/Templates.md"_qs));
        QVERIFY(!model.errorMessage());
        // The document must be the same object as before, not a reloaded copy, and no tab may have
        // been added.
        QCOMPARE(model.document(), document);
        QCOMPARE(model.openTabs().size(), tabs);
        QCOMPARE(document->content().mid(location).section(u'\n', 0, 0), u"## Erste *Schritte*"_qs);
    }

    void backlinksCountPathAndHeadingLinks()
    {
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // Here each entry shows the link's alias, or "-" where the link has none.
        const auto sources = [&](const QString& path) {
            model.openNote(*noteAt(model, path), true);
            QStringList list;
            for (const BacklinkItem& item : model.backlinks())
                list << item.source.relativePath + u' ' + item.alias.value_or(u"-"_qs);
            return list;
        };
        // de/Guide/Intro.md links to this note four times, by path, heading, block and with the
        // extension, yet is listed once, with the alias of its first link.
        QCOMPARE(sources(u"de/Clipper/Templates.md"_qs),
                 QStringList({u"de/Guide/Intro.md Vorlagen"_qs, u"de/Heading.md hier"_qs, u"de/Other.md -"_qs}));
        QCOMPARE(sources(u"en/Clipper/Templates.md"_qs), QStringList({u"en/Guide/Intro.md -"_qs}));
    }

    void renameKeepsPathLinksAsPaths()
    {
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"de/Clipper/Templates.md"_qs), u"Vorlagen"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QMap<QString, QByteArray> expected = before;
        // take removes the old key and hands over its bytes, so the renamed file is expected at
        // the new path with its content unchanged.
        expected.insert(u"de/Clipper/Vorlagen.md"_qs, expected.take(u"de/Clipper/Templates.md"_qs));
        // Only the last part of each path changes. Folder, fragment, alias and a written .md
        // extension stay as they were.
        expected.insert(u"de/Guide/Intro.md"_qs,
                        "Siehe [[Clipper/Vorlagen|Vorlagen]].\n[[Clipper/Vorlagen#erste schritte]]\n"
                        "[[Clipper/Vorlagen#^absatz|dort]] [[Clipper/Vorlagen.md]]\n");
        // A link by bare name stays a bare name and does not turn into a path.
        expected.insert(u"de/Other.md"_qs, "[[Vorlagen]]\n");
        expected.insert(u"de/Heading.md"_qs, "Nur [[Vorlagen#Erste Schritte|hier]]\n");
        // Compares the whole vault, so the English notes, which use the same path text
        // Clipper/Templates for their own note, must be untouched.
        QCOMPARE(snapshot(box.vault), expected);
    }

    void wikilinkWithoutVaultKeepsTheShownFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("noteListed");
        QTest::newRow("name of no note") << "Brand New" << false;
        // Apart from case and outer blanks this is the listed "Other Note", so a match in the list
        // must not open anything either while no vault is open.
        QTest::newRow("a listed note, in other case") << " other NOTE " << true;
    }
    void wikilinkWithoutVaultKeepsTheShownFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, noteListed);
        Sandbox box;
        const QString shown = box.inVault(u"Shown.md"_qs);
        QVERIFY(writeFile(shown, "See [[Other Note]].\n"));
        QVERIFY(writeFile(box.inVault(u"Other Note.md"_qs), "# Other\n"));
        WorkspaceViewModel model;
        model.loadDocument(shown);
        // A note list without a vault (none is open; a list from elsewhere might be).
        if (noteListed)
            model.setVaultNotes({VaultNoteRef{u"path:Other Note.md"_qs, u"Other Note"_qs, u"Other Note.md"_qs,
                                              box.inVault(u"Other Note.md"_qs)}});
        QVERIFY(!model.activeVault());
        const QList<WorkspaceTab> tabs = model.openTabs();
        const auto activeTab = model.activeTabID();
        const auto document = model.document();
        // Taken from the sandbox root rather than the vault folder, so that a note created
        // elsewhere in the sandbox would show as well.
        const QMap<QString, QByteArray> before = snapshot(box.root.path());

        // Nothing changes...
        const InterfaceLanguage german(AppLanguage::de);
        model.openWikilink(target);
        QCOMPARE(model.openTabs(), tabs);
        QCOMPARE(model.activeTabID(), activeTab);
        QCOMPARE(model.document(), document);
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(shown));
        QCOMPARE(snapshot(box.root.path()), before);
        // ...and the window is told why.
        QVERIFY(model.errorMessage());
        // The message quotes the target trimmed but in the link's own case: " other NOTE " appears
        // as other NOTE, not as the title of the listed note.
        const QString message = *model.errorMessage();
        // The link's name isolated in its own direction.
        QVERIFY2(message.contains(u"\"\u2066\u2068"_qs + target.trimmed() + u"\u2069\u2069\""_qs)
                     && message.contains(u"Vault"_qs),
                 qPrintable(message));
    }

    void emptyWikilinkDoesNothing()
    {
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        // Nothing is left of this target after trimming. As a missing name creates a note, an
        // empty one has to stop earlier, without an error, a new tab or a file.
        model.openWikilink(u" \n "_qs);
        QVERIFY(!model.errorMessage());
        QCOMPARE(model.openTabs().size(), 1);
        QCOMPARE(snapshot(box.root.path()), before);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultWikilinks)
} // namespace tst_vaultwikilinks
#include "tst_vaultwikilinks.moc"
