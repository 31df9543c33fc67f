#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultrenamelinks {

using namespace vaultoperationsfixture;

// Renaming a note rewrites the links to it: which links, in which form, and which
// notes are never touched.
class TestVaultRenameLinks : public VaultOperationsTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Renaming a note rewrites the links to it

    void renameRewritesLinks_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("title") << QByteArray("See [[Old]].\n") << QByteArray("See [[New]].\n");
        QTest::newRow("title with alias") << QByteArray("[[Old|the old one]]") << QByteArray("[[New|the old one]]");
        QTest::newRow("relative path") << QByteArray("[[Old.md]] and [[Old.md|x]]")
                                       << QByteArray("[[New]] and [[New|x]]");
        QTest::newRow("several links") << QByteArray("[[Old]], [[Old]] and [[Old|a]]\n")
                                       << QByteArray("[[New]], [[New]] and [[New|a]]\n");
        // Every link that named the note names it again; a link to a heading keeps its
        // heading (it is no link to follow, but must not be left pointing nowhere).
        QTest::newRow("other letter case") << QByteArray("[[old]] [[OLD|x]]") << QByteArray("[[New]] [[New|x]]");
        QTest::newRow("link key") << QByteArray("[[o-l-d]] [[OLD!]]") << QByteArray("[[o-l-d]] [[New]]");
        QTest::newRow("link to a heading") << QByteArray("[[Old#Part]] [[Old#Part|x]] [[Old#]]")
                                           << QByteArray("[[New#Part]] [[New#Part|x]] [[New#]]");
        QTest::newRow("heading of the same note stays") << QByteArray("[[#Part]]") << QByteArray("[[#Part]]");
        QTest::newRow("blanks inside kept") << QByteArray("[[ Old ]]") << QByteArray("[[ New ]]");
        QTest::newRow("links to other notes stay") << QByteArray("[[Older]] [[Oldish#x]] [[Missing]]")
                                                    << QByteArray("[[Older]] [[Oldish#x]] [[Missing]]");
        QTest::newRow("longer names stay")
            << QByteArray("[[Older]] [[Old Notes]] [Old]") << QByteArray("[[Older]] [[Old Notes]] [Old]");
        QTest::newRow("line endings kept") << QByteArray("a\r\n[[Old]]\r\n") << QByteArray("a\r\n[[New]]\r\n");
        QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF[[Old]]") << QByteArray("\xEF\xBB\xBF[[New]]");
        QTest::newRow("other scripts") << QByteArray("Über [[Old]] — ок") << QByteArray("Über [[New]] — ок");
        QTest::newRow("no link") << QByteArray("Old and [[Other]]") << QByteArray("Old and [[Other]]");
        // In a table the alias's "|" is escaped; the backslash stays, or the row would
        // gain a cell.
        QTest::newRow("escaped bar in a table") << QByteArray("| a | b |\n|---|---|\n| [[Old\\|x]] | [[old\\|y]] |\n")
                                                << QByteArray("| a | b |\n|---|---|\n| [[New\\|x]] | [[New\\|y]] |\n");
    }
    void renameRewritesLinks()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n[[Old]] links itself\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), before));
        QVERIFY(writeFile(box.inVault(u"Deep/Also.md"_qs), before));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto old = noteAt(model, u"Old.md"_qs);
        QVERIFY(old);

        model.renameNote(*old, u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), after);
        QCOMPARE(readFile(box.inVault(u"Deep/Also.md"_qs)), after);
        // The renamed note's own links to itself follow it.
        QVERIFY(!QFileInfo::exists(box.inVault(u"Old.md"_qs)));
        QCOMPARE(readFile(box.inVault(u"New.md"_qs)), QByteArray("# Old\n[[New]] links itself\n"));
        drain();
        QVERIFY(noteAt(model, u"New.md"_qs));
        QVERIFY(!noteAt(model, u"Old.md"_qs));
    }

    // Names in scripts without case with a Latin word inside, beside another name with
    // that word: every link that named the renamed note follows it (by name, alias,
    // heading, link key, and in a table row with its "\\|" kept; "[[المخطط\\]]" by its
    // link key, as "[[Old\\]]" names Old); links to the other
    // note, to the Latin word alone and to a name no note has stay.
    void renameRewritesLinksToNamesWithoutCase_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("Arabic")
            << u"المخطط"_qs << u"الاستيراد من Airtable"_qs << u"خطة المشروع"_qs
            << u"[[المخطط]] [[المخطط|أ]] [[المخطط#قسم]]\n| أ | ب |\n|---|---|\n"
               u"| [[المخطط\\|ب]] | [[الاستيراد من Airtable\\|ج]] |\n[[Airtable]] [[المخطط\\]]\n"_qs
            << u"[[خطة المشروع]] [[خطة المشروع|أ]] [[خطة المشروع#قسم]]\n| أ | ب |\n|---|---|\n"
               u"| [[خطة المشروع\\|ب]] | [[الاستيراد من Airtable\\|ج]] |\n[[Airtable]] [[خطة المشروع]]\n"_qs;
        QTest::newRow("Arabic with a Latin word")
            << u"الاستيراد من Airtable"_qs << u"التصدير إلى Airtable"_qs << u"استيراد Airtable"_qs
            << u"[[الاستيراد_من_airtable|أ]] | [[الاستيراد من Airtable#خطوات\\|ب]] |\n"
               u"[[Airtable]] [[التصدير إلى Airtable]] [[الحذف من Airtable]]\n"_qs
            << u"[[استيراد Airtable|أ]] | [[استيراد Airtable#خطوات\\|ب]] |\n"
               u"[[Airtable]] [[التصدير إلى Airtable]] [[الحذف من Airtable]]\n"_qs;
        QTest::newRow("Khmer")
            << u"ការដំឡើង Obsidian"_qs << u"ការកំណត់ Obsidian"_qs << u"ដំឡើង Obsidian"_qs
            << u"[[ការដំឡើង Obsidian]] [[ការដំឡើង-obsidian|x]] | [[ការដំឡើង Obsidian\\|y]] |\n"
               u"[[ការកំណត់ Obsidian]] [[ការនាំចេញ Obsidian]] [[Obsidian]]\n"_qs
            << u"[[ដំឡើង Obsidian]] [[ដំឡើង Obsidian|x]] | [[ដំឡើង Obsidian\\|y]] |\n"
               u"[[ការកំណត់ Obsidian]] [[ការនាំចេញ Obsidian]] [[Obsidian]]\n"_qs;
        QTest::newRow("Thai")
            << u"การติดตั้ง Obsidian"_qs << u"การลบ Obsidian"_qs << u"ติดตั้ง Obsidian"_qs
            << u"[[การติดตั้ง OBSIDIAN]] | [[การติดตั้ง Obsidian\\|ติดตั้ง]] |\n[[การลบ Obsidian]] [[Obsidian]]\n"_qs
            << u"[[ติดตั้ง Obsidian]] | [[ติดตั้ง Obsidian\\|ติดตั้ง]] |\n[[การลบ Obsidian]] [[Obsidian]]\n"_qs;
        QTest::newRow("Chinese")
            << u"安装 Obsidian"_qs << u"卸载 Obsidian"_qs << u"安装指南 Obsidian"_qs
            << u"[[安装 Obsidian#步骤|步骤]] | [[安装_obsidian\\|安装]] |\n[[卸载 Obsidian]] [[导出 Obsidian]] [[Obsidian]]\n"_qs
            << u"[[安装指南 Obsidian#步骤|步骤]] | [[安装指南 Obsidian\\|安装]] |\n"
               u"[[卸载 Obsidian]] [[导出 Obsidian]] [[Obsidian]]\n"_qs;
        // Names that the search's fold makes longer (ß to ss, a ligature to its letters):
        // the notes holding links are found in the search's texts all the same, while a
        // link names a note as its name is written, so ss and the letters name the other.
        QTest::newRow("German sharp s")
            << u"Fußnoten-Ansicht"_qs << u"Fussnoten-Ansicht"_qs << u"Anmerkungen"_qs
            << u"[[fußnoten-ansicht]] [[FUẞNOTEN-ANSICHT|x]] [[Fußnoten Ansicht#Teil]]\n[[Fussnoten-Ansicht]]\n"_qs
            << u"[[Anmerkungen]] [[Anmerkungen|x]] [[Anmerkungen#Teil]]\n[[Fussnoten-Ansicht]]\n"_qs;
        QTest::newRow("ligature")
            << u"ﬁle list"_qs << u"file list"_qs << u"Listen"_qs
            << u"[[ﬁle list]] [[ﬁLE LIST|a]]\n[[file list]] [[FILE LIST]]\n"_qs
            << u"[[Listen]] [[Listen|a]]\n[[file list]] [[FILE LIST]]\n"_qs;
    }
    void renameRewritesLinksToNamesWithoutCase()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, other);
        QFETCH(QString, newName);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"notes/"_qs + oldName + u".md"_qs), "# 1\n"));
        QVERIFY(writeFile(box.inVault(u"notes/"_qs + other + u".md"_qs), "# 2\n"));
        QVERIFY(writeFile(box.inVault(u"notes/Links.md"_qs), before.toUtf8()));
        QVERIFY(writeFile(box.inVault(u"Elsewhere.md"_qs), before.toUtf8()));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        QMap<QString, QByteArray> expected = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"notes/"_qs + oldName + u".md"_qs), newName);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        expected.insert(u"notes/"_qs + newName + u".md"_qs, expected.take(u"notes/"_qs + oldName + u".md"_qs));
        expected.insert(u"notes/Links.md"_qs, after.toUtf8());
        expected.insert(u"Elsewhere.md"_qs, after.toUtf8());
        QCOMPARE(snapshot(box.vault), expected);
    }

    // A note whose links the backlinks do not know is passed over only when its text in
    // the search cache holds none of the rename's probes; every note that links to the
    // renamed one must hold one, in the search's fold, whatever that fold makes of the
    // name's letters and of the marks after them.
    void renameProbesAreInTheSearchTextOfEveryLinkingNote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("linking");
        QTest::newRow("sharp s") << u"Fußnoten-Ansicht"_qs << u"siehe [[FUẞNOTEN ANSICHT]]"_qs;
        QTest::newRow("ligature") << u"ﬁle list"_qs << u"[[ﬁLE LIST|x]]"_qs;
        QTest::newRow("long s") << u"Waſſer"_qs << u"[[waſſer#Teil]]"_qs;
        // ſ and a dot below stay apart in the link's fold but are ṣ in the search's.
        QTest::newRow("long s before a mark") << u"Gaſ\u0323t"_qs << u"[[gaſ\u0323t]]"_qs;
        QTest::newRow("sharp s before a mark") << u"Maß\u0301e"_qs << u"[[MAẞ\u0301E]]"_qs;
    }
    void renameProbesAreInTheSearchTextOfEveryLinkingNote()
    {
        QFETCH(QString, name);
        QFETCH(QString, linking);
        const QList<VaultNoteRef> notes{{u"path:a/"_qs + name + u".md"_qs, name, u"a/"_qs + name + u".md"_qs,
                                         u"/v/a/"_qs + name + u".md"_qs},
                                        {u"path:Other.md"_qs, u"Other"_qs, u"Other.md"_qs, u"/v/Other.md"_qs}};
        const auto resolver = std::make_shared<const LinkResolver>(notes);
        const QString target = linking.section(u"[["_qs, 1).section(u"]]"_qs, 0, 0).section(u'|', 0, 0).section(u'#', 0, 0);
        QCOMPARE(resolver->resolve(target, u"Other.md"_qs), std::optional<qsizetype>(0));
        const VaultNoteRef renamed{u"path:a/Neu.md"_qs, u"Neu"_qs, u"a/Neu.md"_qs, u"/v/a/Neu.md"_qs};
        const LinkRewriter links(resolver, LinkResolver::withReplaced(resolver, 0, renamed), 0);
        const QByteArray text = CanonicalMatch::foldedUtf8(QStringView(linking));
        const QList<QByteArray> probes = links.probes();
        QVERIFY(!probes.isEmpty());
        QVERIFY2(std::any_of(probes.cbegin(), probes.cend(), [&](const QByteArray& probe) { return text.contains(probe); }),
                 qPrintable(QString::fromUtf8(probes.join(" | "))));
    }

    void renameChangesOnlyTheLinksThatNamedTheNote()
    {
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"de/Settings.md"_qs), u"Einstellungen"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QMap<QString, QByteArray> expected = before;
        expected.remove(u"de/Settings.md"_qs);
        expected.insert(u"de/Einstellungen.md"_qs, "# Einstellungen\n[[Einstellungen#Oben]]\n");
        expected.insert(u"de/Page.md"_qs, "Siehe [[Einstellungen]] und [[Einstellungen|hier]].\n");
        expected.insert(u"fr/Page.md"_qs, "Voir [[de/Einstellungen]] et [[Settings]].\n");
        QCOMPARE(snapshot(box.vault), expected);
    }

    void renameKeepsLinksThatTheNewNameWouldTake()
    {
        // fr/Page's [[Settings]] names ca/Settings; a note of its own folder renamed to
        // "Settings" would take it, so it is written so that it keeps its note.
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"fr/Draft.md"_qs), u"Settings"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QMap<QString, QByteArray> expected = before;
        expected.insert(u"fr/Settings.md"_qs, expected.take(u"fr/Draft.md"_qs));
        expected.insert(u"fr/Page.md"_qs, "Voir [[de/Settings]] et [[ca/Settings]].\n");
        expected.insert(u"fr/Other.md"_qs, "[[Settings]] [[Settings#Fin]]\n");
        QCOMPARE(snapshot(box.vault), expected);
    }

    // Two notes of one name in sibling folders (Arabic names, as in a vault with one
    // folder per language): the first is renamed. Each link keeps the form it was written
    // in: a plain name stays a plain name wherever the new name still opens the renamed
    // note from there; only where it would open another note does it become a path. A
    // link that named the other note is never touched.
    void renameKeepsEachLinkInItsForm_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("linking"); // the linking note's relative path
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QString unique = u"خطة جديدة"_qs; // a name no other note has
        const QString taken = u"دليل"_qs; // the name of a note at the root and one in ar/نشر
        const QString same = u"ar/مزامنة/روابط.md"_qs;
        const QString sibling = u"ar/نشر/روابط.md"_qs;
        const QString parent = u"ar/روابط.md"_qs;
        const QString root = u"روابط.md"_qs;
        QTest::addColumn<bool>("lazy");
        QTest::addColumn<bool>("titled");
        // Each in an indexed vault and in a lazy one (whose notes are listed from the
        // folder when renamed), with the two notes named by their files and with titles of
        // their own in their front matter.
        const auto row = [](const char* name, const QString& newName, const QString& linking, const char* before,
                            const char* after, const char* afterTitled = nullptr) {
            for (const bool lazy : {false, true}) {
                for (const bool titled : {false, true})
                    QTest::addRow("%s, %s%s", name, lazy ? "lazy" : "indexed", titled ? ", titled" : "")
                        << newName << linking << QByteArray(before)
                        << QByteArray(titled && afterTitled ? afterTitled : after) << lazy << titled;
            }
        };
        // In the renamed note's own folder the plain name opens it: it stays plain.
        row("same folder, plain", unique, same, "[[ملاحظة]]\n", "[[خطة جديدة]]\n");
        row("same folder, alias", unique, same, "أ [[ملاحظة|المزامنة]] ب [[ملاحظة|هنا]]\n",
            "أ [[خطة جديدة|المزامنة]] ب [[خطة جديدة|هنا]]\n");
        row("same folder, heading", unique, same, "[[ملاحظة#قسم]] [[ملاحظة#قسم|ثم]]\n",
            "[[خطة جديدة#قسم]] [[خطة جديدة#قسم|ثم]]\n");
        row("same folder, block", unique, same, "[[ملاحظة#^كتلة]] [[ملاحظة#^كتلة|هناك]]\n",
            "[[خطة جديدة#^كتلة]] [[خطة جديدة#^كتلة|هناك]]\n");
        row("same folder, blanks inside", unique, same, "[[ ملاحظة ]] [[ملاحظة |ب]]\n",
            "[[ خطة جديدة ]] [[خطة جديدة |ب]]\n");
        // Paths stay paths, with as many folders (and ".md") as they had.
        row("same folder, paths", unique, same, "[[ar/مزامنة/ملاحظة|أ]] [[مزامنة/ملاحظة.md#قسم]]\n",
            "[[ar/مزامنة/خطة جديدة|أ]] [[مزامنة/خطة جديدة.md#قسم]]\n");
        // Beside the other note the plain name opens that one, before and after.
        row("sibling folder, plain names the other note", unique, sibling,
            "[[ملاحظة]] [[ملاحظة|أ]] [[ملاحظة#قسم]]\n", "[[ملاحظة]] [[ملاحظة|أ]] [[ملاحظة#قسم]]\n");
        row("sibling folder, path to the renamed note", unique, sibling, "[[مزامنة/ملاحظة|أ]] [[ar/مزامنة/ملاحظة#^كتلة]]\n",
            "[[مزامنة/خطة جديدة|أ]] [[ar/مزامنة/خطة جديدة#^كتلة]]\n");
        row("sibling folder, path to the other note", unique, sibling, "[[نشر/ملاحظة]] [[ar/نشر/ملاحظة.md]]\n",
            "[[نشر/ملاحظة]] [[ar/نشر/ملاحظة.md]]\n");
        // Above both the plain name opened the first in order (مزامنة before نشر); the new
        // name opens the renamed note from there too.
        row("parent folder, plain", unique, parent, "[[ملاحظة|أ]] [[ملاحظة#قسم]]\n",
            "[[خطة جديدة|أ]] [[خطة جديدة#قسم]]\n");
        row("root, plain", unique, root, "[[ملاحظة]]\n", "[[خطة جديدة]]\n");
        // A table row escapes the "|" before the alias; the "\\" stays before it.
        row("same folder, table row", unique, same, "| [[ملاحظة\\|أ]] | [[ملاحظة#قسم\\|ب]] |\n",
            "| [[خطة جديدة\\|أ]] | [[خطة جديدة#قسم\\|ب]] |\n");
        row("taken name, root, table row", taken, root, "| [[ملاحظة\\|أ]] | [[دليل\\|ب]] |\n",
            "| [[مزامنة/دليل\\|أ]] | [[دليل\\|ب]] |\n", "| [[دليل المزامنة\\|أ]] | [[دليل\\|ب]] |\n");
        // A name no other note has, with the Latin word of a note in the same folder
        // ("Obsidian إعداد"): the plain name opens the note of that name.
        row("name whose link key another note shares, same folder", u"مزامنة Obsidian"_qs, same,
            "[[ملاحظة|أ]] [[ملاحظة#قسم|ب]] [[ملاحظة|ج]] [[ملاحظة|د]]\n",
            "[[مزامنة Obsidian|أ]] [[مزامنة Obsidian#قسم|ب]] [[مزامنة Obsidian|ج]] [[مزامنة Obsidian|د]]\n",
            "[[دليل المزامنة|أ]] [[دليل المزامنة#قسم|ب]] [[دليل المزامنة|ج]] [[دليل المزامنة|د]]\n");
        row("name whose link key another note shares, root", u"مزامنة Obsidian"_qs, root, "[[ملاحظة|أ]]\n",
            "[[مزامنة Obsidian|أ]]\n", "[[دليل المزامنة|أ]]\n");
        // Renamed to a name other notes have: where the plain name then opens another
        // note, the link becomes the shortest path that opens the renamed one, from the
        // vault's folder only where no shorter end of it does.
        row("taken name, same folder stays plain", taken, same, "[[ملاحظة|أ]] [[ملاحظة#قسم]]\n",
            "[[دليل|أ]] [[دليل#قسم]]\n");
        // (A title of its own that no other note has is a plain name that opens it.)
        row("taken name, root becomes a path", taken, root, "[[ملاحظة|أ]] [[ملاحظة#^كتلة]] [[دليل]]\n",
            "[[مزامنة/دليل|أ]] [[مزامنة/دليل#^كتلة]] [[دليل]]\n",
            "[[دليل المزامنة|أ]] [[دليل المزامنة#^كتلة]] [[دليل]]\n");
        row("taken name, sibling keeps its own notes", taken, sibling, "[[دليل]] [[ملاحظة]] [[مزامنة/ملاحظة]]\n",
            "[[دليل]] [[ملاحظة]] [[مزامنة/دليل]]\n");
        // Above both, the first in order (ar/نشر/دليل.md before دليل.md at the root) gives
        // way to the renamed note: the link that named it keeps it by its path.
        row("taken name, parent", taken, parent, "[[ملاحظة]] [[دليل]]\n", "[[دليل]] [[نشر/دليل]]\n");
    }
    void renameKeepsEachLinkInItsForm()
    {
        QFETCH(QString, newName);
        QFETCH(QString, linking);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, lazy);
        QFETCH(bool, titled);
        Sandbox box;
        const QString renamed = u"ar/مزامنة/ملاحظة.md"_qs;
        const QByteArray head = titled ? QByteArray("---\ntitle: دليل المزامنة\n---\n") : QByteArray();
        QVERIFY(writeFile(box.inVault(renamed), head + "# ملاحظة\n## قسم\nفقرة ^كتلة\n[[ملاحظة#قسم]]\n"));
        QVERIFY(writeFile(box.inVault(u"ar/نشر/ملاحظة.md"_qs),
                          (titled ? "---\ntitle: دليل النشر\n---\n" : "") + QByteArray("# ملاحظة أخرى\n[[ملاحظة]]\n")));
        QVERIFY(writeFile(box.inVault(u"دليل.md"_qs), "# دليل\n"));
        QVERIFY(writeFile(box.inVault(u"ar/نشر/دليل.md"_qs), "# دليل\n"));
        QVERIFY(writeFile(box.inVault(u"ar/مزامنة/Obsidian إعداد.md"_qs), "# إعداد\n"));
        QVERIFY(writeFile(box.inVault(linking), before));
        WorkspaceViewModel model;
        if (lazy) {
            model.openVault(box.vault, VaultEnumerationMode::lazyTree);
            drain();
            QVERIFY(model.activeVault());
        } else {
            QVERIFY(openIndexed(model, box.vault));
        }
        const QMap<QString, QByteArray> snapshotBefore = snapshot(box.vault);

        model.renameNote(
            VaultNoteRef{u"path:"_qs + renamed, titled ? u"دليل المزامنة"_qs : u"ملاحظة"_qs, renamed,
                         QFileInfo(box.inVault(renamed)).canonicalFilePath()},
            newName);
        // The links of notes not open are rewritten in the background.
        QDeadlineTimer deadline(60000);
        while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        // Every other byte of the vault stays; the renamed note's own link to its heading
        // stays plain too.
        const QString moved = u"ar/مزامنة/"_qs + newName + u".md"_qs;
        QMap<QString, QByteArray> expected = snapshotBefore;
        expected.remove(renamed);
        // (its shortest name: a title of its own where that is shorter)
        const QString title = u"دليل المزامنة"_qs;
        const QString self = titled && title.size() < newName.size() ? title : newName;
        expected.insert(moved, head + "# ملاحظة\n## قسم\nفقرة ^كتلة\n[[" + self.toUtf8() + "#قسم]]\n");
        expected.insert(linking, after);
        const QMap<QString, QByteArray> now = snapshot(box.vault);
        QCOMPARE(QString::fromUtf8(now.value(linking)), QString::fromUtf8(after));
        QCOMPARE(now, expected);
    }

    void onlyATrailingExtensionIsDropped()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"x.md/Deep.md"_qs), "# Deep\n"));
        QVERIFY(writeFile(box.inVault(u"x/Deep.md"_qs), "# Other deep\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[x.md/Deep]] [[x.md/Deep.md|a]] [[x/Deep]] [[x/Deep|b]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto deep = noteAt(model, u"x.md/Deep.md"_qs);
        QVERIFY(deep);

        model.renameNote(*deep, u"Deeper"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        // The links written as paths stay paths, with the folder "x.md" whole.
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)),
                 QByteArray("[[x.md/Deeper]] [[x.md/Deeper.md|a]] [[x/Deep]] [[x/Deep|b]]\n"));
        QVERIFY(QFileInfo::exists(box.inVault(u"x.md/Deeper.md"_qs)));
    }

    void unchangedNotesAreNotWritten()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Quiet.md"_qs), "nothing to see\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]]\n"));
        QVERIFY(setModificationTime(box.inVault(u"Quiet.md"_qs), 1000000000.0));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QCOMPARE(modificationTime(box.inVault(u"Quiet.md"_qs)), 1000000000.0);
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[New]]\n"));
    }

    void notesThatAreNotUtf8AreNeverTouched()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        const QByteArray latin1("caf\xE9 [[Old]]\n");
        QVERIFY(writeFile(box.inVault(u"Latin.md"_qs), latin1));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(readFile(box.inVault(u"Latin.md"_qs)), latin1);
    }

    void rewritingNeverLeavesTheVault()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.outside + u"/direct.md"_qs, "[[Old]]\n"));
        QVERIFY(QFile::link(box.outside + u"/secret.md"_qs, box.inVault(u"Link.md"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // References to files outside the vault, directly or through a link, as a list
        // from elsewhere might hold them.
        QList<VaultNoteRef> notes = model.vaultNotes();
        notes.append(VaultNoteRef{u"path:Link.md"_qs, u"Link"_qs, u"Link.md"_qs, box.inVault(u"Link.md"_qs)});
        notes.append(
            VaultNoteRef{u"direct"_qs, u"direct"_qs, u"../outside/direct.md"_qs, box.outside + u"/direct.md"_qs});
        model.setVaultNotes(notes);
        const QMap<QString, QByteArray> outsideBefore = snapshot(box.outside);

        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(snapshot(box.outside), outsideBefore);
        QVERIFY(QFileInfo(box.inVault(u"Link.md"_qs)).isSymLink());
    }

    // A note that a symbolic link of the vault shows a second time is rewritten once:
    // a second pass over the rewritten text would take the new link for one that named
    // another note before the rename and turn it to that note.
    void noteReachedThroughALinkIsRewrittenOnce_data()
    {
        QTest::addColumn<bool>("openThroughLink");
        QTest::newRow("not open") << false;
        QTest::newRow("open through the link") << true;
    }
    void noteReachedThroughALinkIsRewrittenOnce()
    {
        QFETCH(bool, openThroughLink);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"A/Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"B/New.md"_qs), "# New\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "See [[Old]] here\n"));
        QVERIFY(QFile::link(u"Linking.md"_qs, box.inVault(u"Shown.md"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        QVERIFY(noteAt(model, u"Shown.md"_qs));
        if (openThroughLink)
            model.openNote(*noteAt(model, u"Shown.md"_qs), true);

        model.renameNote(*noteAt(model, u"A/Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        // From the vault folder "New" names A/New (the first of two notes one folder
        // down), as the link did before.
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("See [[New]] here\n"));
        QVERIFY(QFileInfo(box.inVault(u"Shown.md"_qs)).isSymLink());
        if (openThroughLink) {
            QCOMPARE(model.document()->content(), u"See [[New]] here\n"_qs);
            QVERIFY(!model.document()->isModified());
        }
    }

    void newNameThatCannotStandInALinkLeavesLinks()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]] [[Old|x]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // The note keeps its name, so that the links still lead to it.
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"A]]B|C"_qs);
        QVERIFY(!QFileInfo::exists(box.inVault(u"A]]B|C.md"_qs)));
        QCOMPARE(readFile(box.inVault(u"Old.md"_qs)), QByteArray("# Old\n"));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[Old]] [[Old|x]]\n"));
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->contains(u"a link cannot hold"_qs), qPrintable(*model.errorMessage()));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultRenameLinks)
} // namespace tst_vaultrenamelinks
#include "tst_vaultrenamelinks.moc"
