#include "backlinkindexfixture.h"
#include "testregistry.h"

namespace tst_backlinkqueries {

using namespace backlinkindexfixture;

// The backlinks of a note as asked for: in note order, named as the resolver names them,
// resolved ahead or in the background, and the last answer to the same question.
class TestBacklinkQueries : public QObject {
    Q_OBJECT
private slots:
    // A note with hundreds of backlinks: one per linking note, for its first link that
    // names the note (under any of the names asked for) and is accepted, in the order of
    // the notes, the active note's own file left out; each item as the one link gives it.
    void manyBacklinksInNoteOrder()
    {
        QList<VaultNoteRef> notes;
        BacklinkIndex::LinkCache links;
        QList<QPair<qsizetype, qsizetype>> expectedLinks; // note, link
        for (int i = 0; i < 600; ++i) {
            const QString path = u"n%1.md"_qs.arg(i);
            notes.append({u"path:"_qs + path, u"n%1"_qs.arg(i), path, u"/v/"_qs + path});
            QString text;
            switch (i % 6) {
            case 0: text = u"# N\nsee [[Hub]] here\n"_qs; break;
            case 1: text = u"caf\u00e9 first\n[[other]] then [[hub|the hub]]\n"_qs; break;
            case 2: text = u"[[Other]]\n\u00dcbersicht line [[HUB]] and [[hub]]\n"_qs; break;
            case 3: text = u"no link to it [[elsewhere]]\n"_qs; break;
            case 4: text = u"cafe\u0301 decomposed, then [[the hub]]\r\n"_qs; break;
            case 5: text = QString(); break; // no links at all
            }
            const QByteArray utf8 = text.toUtf8();
            auto noteLinks = std::make_shared<const BacklinkIndex::NoteLinks>(
                i % 2 ? BacklinkIndex::NoteLinks::of(utf8)
                      : BacklinkIndex::NoteLinks::of(utf8, CanonicalMatch::foldedUtf8(QByteArrayView(utf8))));
            links.append(i % 12 == 5 ? nullptr : noteLinks);
        }
        notes[0].absolutePath = u"/v/active.md"_qs;
        const BacklinkIndex index(notes, links);
        // Every tenth note's links count for nothing.
        const BacklinkIndex::Accept accept = [](qsizetype note, const QString&) { return note % 10 != 7; };
        const QSet<QString> targets{u"hub"_qs, u"the-hub"_qs};
        const QList<BacklinkItem> found = index.backlinks(targets, u"/v/active.md"_qs, accept);

        QList<BacklinkItem> wanted;
        for (qsizetype note = 1; note < notes.size(); ++note) {
            if (!links[note] || note % 10 == 7)
                continue;
            for (const BacklinkIndex::IndexedLink& link : links[note]->links) {
                if (BacklinkIndex::matches(*links[note], link, targets)) {
                    wanted.append(BacklinkIndex::item(notes[note], *links[note], link));
                    break;
                }
            }
        }
        QVERIFY(wanted.size() > 300);
        QCOMPARE(found.size(), wanted.size());
        for (qsizetype i = 0; i < found.size(); ++i)
            QCOMPARE(found[i], wanted[i]);
    }

    // The backlinks of a note whose name several folders hold: a link counts for the
    // note the resolver reads it as from the linking note's folder (its own folder
    // first, then the nearest, then the first in order), for the first such link of each
    // note; a name that no note has gathers the links that name no note. Asked again,
    // and after another note was asked for, the answer is the same.
    void backlinksNamingFollowTheResolver_data()
    {
        QTest::addColumn<QString>("active"); // relative path; empty: no note
        QTest::addColumn<QStringList>("targets"); // for no note
        QTest::addColumn<QStringList>("sources");

        QTest::newRow("own folder, nearest and first in order") << u"a/Topic.md"_qs << QStringList()
                                                                 << QStringList{u"a/one.md"_qs, u"b/two.md"_qs,
                                                                                u"c/three.md"_qs, u"four.md"_qs};
        QTest::newRow("the same name in another folder") << u"b/Topic.md"_qs << QStringList()
                                                          << QStringList{u"b/two.md"_qs};
        QTest::newRow("a name no note has") << QString() << QStringList{u"missing"_qs}
                                             << QStringList{u"four.md"_qs};
        // Names in scripts without case with a Latin word inside: a link names them by
        // their whole name or its link key, also from a table row ("\\|"); a link to
        // the Latin word alone, or to another name with that word, names no note.
        QTest::newRow("Arabic name with a Latin word") << u"ar/الاستيراد من Airtable.md"_qs << QStringList()
                                                       << QStringList{u"ar/جدول.md"_qs};
        QTest::newRow("the Latin word alone names no note")
            << QString() << QStringList{u"airtable"_qs} << QStringList{u"de/Import.md"_qs};
        QTest::newRow("Khmer name with a Latin word") << u"km/ការដំឡើង Obsidian.md"_qs << QStringList()
                                                      << QStringList{u"km/តារាង.md"_qs};
        QTest::newRow("Thai name with a Latin word") << u"th/การติดตั้ง Obsidian.md"_qs << QStringList()
                                                     << QStringList{u"th/คู่มือ.md"_qs};
        QTest::newRow("Chinese name with a Latin word") << u"zh/安装 Obsidian.md"_qs << QStringList()
                                                        << QStringList{u"zh/表格.md"_qs};
    }

    void backlinksNamingFollowTheResolver()
    {
        QFETCH(QString, active);
        QFETCH(QStringList, targets);
        QFETCH(QStringList, sources);

        const QList<std::pair<QString, QString>> files{
            {u"a/Topic.md"_qs, u"# Topic in a\n"_qs},
            {u"a/one.md"_qs, u"see [[Topic]]\n"_qs},
            {u"b/Topic.md"_qs, u"# Topic in b\n"_qs},
            {u"b/two.md"_qs, u"first [[Topic]]\nthen [[a/Topic]]\n"_qs},
            {u"c/three.md"_qs, u"[[topic]] from c\n"_qs},
            {u"four.md"_qs, u"[[Missing]] and [[Topic|t]]\n"_qs},
            {u"ar/الاستيراد من Airtable.md"_qs, u"# استيراد\n"_qs},
            {u"ar/جدول.md"_qs, u"| أ | ب |\n|---|---|\n| [[الاستيراد من Airtable\\|استيراد]] | ج |\n"_qs},
            {u"de/Import.md"_qs, u"Siehe [[Airtable]]\n"_qs},
            {u"km/ការដំឡើង Obsidian.md"_qs, u"# ដំឡើង\n"_qs},
            {u"km/មគ្គុទ្ទេសក៍.md"_qs, u"[[ការកំណត់ Obsidian]] និង [[Obsidian]]\n"_qs},
            {u"km/តារាង.md"_qs, u"| [[ការដំឡើង-obsidian\\|ដំឡើង]] |\n"_qs},
            {u"th/การติดตั้ง Obsidian.md"_qs, u"# ติดตั้ง\n"_qs},
            {u"th/คู่มือ.md"_qs, u"[[การลบ Obsidian]] แล้ว [[การติดตั้ง_obsidian]]\n"_qs},
            {u"zh/安装 Obsidian.md"_qs, u"# 安装\n"_qs},
            {u"zh/指南.md"_qs, u"[[导出 Obsidian]] [[Obsidian插件]]\n"_qs},
            {u"zh/表格.md"_qs, u"| [[安装 Obsidian\\|安装]] |\n"_qs},
        };
        NotesWithLinks vault;
        for (const auto& [path, text] : files)
            vault.add(path, text, false);
        const QList<VaultNoteRef>& notes = vault.notes;
        const BacklinkIndex index(notes, vault.links);
        const std::shared_ptr<const LinkResolver> resolver = index.resolver();
        std::optional<qsizetype> named;
        QSet<QString> keys(targets.cbegin(), targets.cend());
        std::optional<QString> excluded;
        if (!active.isEmpty()) {
            named = resolver->indexOfRelativePath(active);
            QVERIFY(named);
            keys = resolver->keysOf(*named);
            excluded = notes[*named].absolutePath;
        }

        // Worked out link by link: the first link of each other note that matches and
        // that the resolver reads as the note asked for.
        const QList<BacklinkItem> wanted = vault.wanted(keys, named, excluded);
        QStringList wantedSources;
        for (const BacklinkItem& item : wanted)
            wantedSources << item.source.relativePath;
        QCOMPARE(wantedSources, sources);

        const QList<BacklinkItem> first = index.backlinksNaming(keys, named, excluded);
        QCOMPARE(first, wanted);
        QCOMPARE(index.backlinksNaming(keys, named, excluded), wanted);
        // Another note asked for in between leaves this answer as it was.
        const std::optional<qsizetype> other = resolver->indexOfRelativePath(u"b/Topic.md"_qs) == named
            ? resolver->indexOfRelativePath(u"a/Topic.md"_qs)
            : resolver->indexOfRelativePath(u"b/Topic.md"_qs);
        QVERIFY(!index.backlinksNaming(resolver->keysOf(*other), other, notes[*other].absolutePath).isEmpty());
        QCOMPARE(index.backlinksNaming(keys, named, excluded), wanted);
        // The same as the general query with the resolver's reading as its test.
        QCOMPARE(index.backlinks(keys, excluded,
                                 [&](qsizetype note, const QString& target) {
                                     return resolver->resolve(target, notes[note].relativePath) == named;
                                 }),
                 wanted);
    }

    // Links resolved ahead give exactly the items a query makes by itself, for every way
    // an item is made, whichever of the notes is asked for first.
    void resolvingAheadGivesTheSameItems_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::newRow("the hub in a") << u"a/Hub.md"_qs;
        QTest::newRow("the hub in b") << u"b/Hub.md"_qs;
        QTest::newRow("a note also named over two lines") << u"Hu B.md"_qs;
    }

    void resolvingAheadGivesTheSameItems()
    {
        QFETCH(QString, asked);
        const HubVault vault;
        // Both ways of keeping a note occur for each kind of note.
        QVERIFY(!vault.links[3 + 5]->folded.isNull());
        QVERIFY(vault.links[3 + 11]->folded.isNull());
        const BacklinkIndex resolved(vault.notes, vault.links);
        resolved.resolveAll();
        QVERIFY(resolved.resolvedAhead());
        const BacklinkIndex cold(vault.notes, vault.links);
        const std::optional<qsizetype> named = cold.resolver()->indexOfRelativePath(asked);
        QVERIFY(named);
        const QSet<QString> keys = cold.resolver()->keysOf(*named);
        const QString excluded = vault.notes[*named].absolutePath;

        const QList<BacklinkItem> wanted = vault.wanted(*named);
        QVERIFY2(wanted.size() >= 64, qPrintable(QString::number(wanted.size())));
        QCOMPARE(resolved.backlinksNaming(keys, named, excluded), wanted);
        QCOMPARE(cold.backlinksNaming(keys, named, excluded), wanted);
        // The general query puts its items together the same way.
        QCOMPARE(resolved.backlinks(keys, excluded), cold.backlinks(keys, excluded));
    }

    // A note hundreds of notes link to, asked for before any link was resolved (whether
    // each link has one of its keys and which note it names are then found on several
    // threads): each note gives its first link that names the note asked for, also where
    // an earlier link of the same note has the key but names the other note of that name;
    // the same items as an index that resolved its links ahead, and as worked out link by
    // link. A small vault takes the path of one thread with the same answer.
    void manyLinksFirstAskedBeforeResolving_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("asked");
        QTest::newRow("hub in a, many notes") << 720 << u"a/Hub.md"_qs;
        QTest::newRow("hub in b, many notes") << 720 << u"b/Hub.md"_qs;
        QTest::newRow("hub in a, few notes") << 12 << u"a/Hub.md"_qs;
    }

    void manyLinksFirstAskedBeforeResolving()
    {
        QFETCH(int, count);
        QFETCH(QString, asked);
        NotesWithLinks vault;
        vault.add(u"a/Hub.md"_qs, u"# Hub in a\n"_qs, false);
        vault.add(u"b/Hub.md"_qs, u"# Hub in b\n"_qs, false);
        for (int i = 0; i < count; ++i) {
            const QString path = u"%1/n%2.md"_qs.arg(i % 2 ? u"a"_qs : u"b"_qs).arg(i);
            QString text;
            switch (i % 4) {
            case 0: text = u"first [[b/Hub]]\nthen [[Hub|in a]]\n"_qs; break;
            case 1: text = u"[[a/Hub]] and later [[HUB]]\n"_qs; break;
            case 2: text = u"\u00dcber [[hub]] here\n"_qs; break;
            case 3: text = u"[[Other]] [[hub.md]] [[Hub]]\n"_qs; break;
            }
            vault.add(path, text, i % 3 == 0);
        }
        const QList<VaultNoteRef>& notes = vault.notes;
        const BacklinkIndex::LinkCache& links = vault.links;
        const LinkResolver resolver(notes);
        const std::optional<qsizetype> named = resolver.indexOfRelativePath(asked);
        QVERIFY(named);
        const QSet<QString> keys = resolver.keysOf(*named);
        const QString excluded = notes[*named].absolutePath;
        const QList<BacklinkItem> wanted = vault.wanted(*named);
        QVERIFY(wanted.size() >= count / 2);

        const BacklinkIndex cold(notes, links);
        QCOMPARE(cold.backlinksNaming(keys, named, excluded), wanted);
        QVERIFY(!cold.resolvedAhead());
        const BacklinkIndex resolved(notes, links);
        resolved.resolveAll();
        QCOMPARE(resolved.backlinksNaming(keys, named, excluded), wanted);
        // The other note of that name, asked next of the same index, gets the rest.
        const std::optional<qsizetype> other =
            resolver.indexOfRelativePath(asked.startsWith(u'a') ? u"b/Hub.md"_qs : u"a/Hub.md"_qs);
        const QList<BacklinkItem> otherItems = cold.backlinksNaming(resolver.keysOf(*other), other,
                                                                    notes[*other].absolutePath);
        QCOMPARE(otherItems, resolved.backlinksNaming(resolver.keysOf(*other), other, notes[*other].absolutePath));
        QVERIFY(!otherItems.isEmpty());
    }

    // The last answer is given again only to the same question: the same keys asked for
    // the other note of that name, for the links that name no note, or with another note
    // left out, give their own items; of many linking notes and of a few, before and
    // after resolving ahead.
    void onlyTheSameQuestionGetsTheLastAnswer_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("resolveAhead");
        QTest::newRow("many notes") << 480 << false;
        QTest::newRow("many notes, resolved ahead") << 480 << true;
        QTest::newRow("few notes") << 12 << false;
    }

    void onlyTheSameQuestionGetsTheLastAnswer()
    {
        QFETCH(int, count);
        QFETCH(bool, resolveAhead);
        const HubVault vault({}, count);
        const BacklinkIndex index(vault.notes, vault.links);
        if (resolveAhead)
            index.resolveAll();
        const std::shared_ptr<const LinkResolver> resolver = index.resolver();
        const std::optional<qsizetype> a = resolver->indexOfRelativePath(u"a/Hub.md"_qs);
        const std::optional<qsizetype> b = resolver->indexOfRelativePath(u"b/Hub.md"_qs);
        QVERIFY(a && b);
        const QSet<QString> keys = resolver->keysOf(*a);
        const QString inA = vault.notes[*a].absolutePath;
        const QString inB = vault.notes[*b].absolutePath;
        const QString aNote = vault.notes[3].absolutePath; // a/n0.md, which links to the hub in a
        const QList<std::pair<std::optional<qsizetype>, std::optional<QString>>> questions{
            {a, inA}, {b, inA}, {a, inA}, {a, aNote}, {a, std::nullopt}, {std::nullopt, inA}, {b, inB}, {a, inA},
        };
        for (const auto& [named, excluded] : questions) {
            const QList<BacklinkItem> wanted = vault.wanted(keys, named, excluded);
            QCOMPARE(index.backlinksNaming(keys, named, excluded), wanted);
            QCOMPARE(index.backlinksNaming(keys, named, excluded), wanted);
        }
        QVERIFY(!vault.wanted(keys, b, inA).isEmpty());
        QVERIFY(vault.wanted(keys, a, aNote).size() < vault.wanted(keys, a, inA).size());
    }

    // Resolving in the background ends with every much-linked note resolved; an index
    // told to stop, or no longer held, is left as it is and still answers in full; an
    // index made of changed notes while the old one resolves answers from its own notes.
    void resolvingInTheBackground()
    {
        const HubVault vault;
        const std::optional<qsizetype> hub = LinkResolver(vault.notes).indexOfRelativePath(u"b/Hub.md"_qs);
        QVERIFY(hub);
        const QSet<QString> keys = LinkResolver(vault.notes).keysOf(*hub);
        const QString excluded = vault.notes[*hub].absolutePath;
        const QList<BacklinkItem> wanted = vault.wanted(*hub);

        auto resolving = std::make_shared<const BacklinkIndex>(vault.notes, vault.links);
        BacklinkIndex::resolveInBackground(resolving);
        QTRY_VERIFY(resolving->resolvedAhead());
        QCOMPARE(resolving->backlinksNaming(keys, hub, excluded), wanted);

        auto stopped = std::make_shared<const BacklinkIndex>(vault.notes, vault.links);
        stopped->stopResolving();
        BacklinkIndex::resolveInBackground(stopped);
        auto dropped = std::make_shared<const BacklinkIndex>(vault.notes, vault.links);
        BacklinkIndex::resolveInBackground(dropped);
        dropped.reset();

        // A reload: some notes no longer link to the hub.
        const HubVault reloaded({u"b/n1.md"_qs, u"b/n2.md"_qs, u"b/n5.md"_qs});
        auto old = std::make_shared<const BacklinkIndex>(vault.notes, vault.links);
        BacklinkIndex::resolveInBackground(old);
        const auto current = std::make_shared<const BacklinkIndex>(reloaded.notes, reloaded.links);
        old->stopResolving();
        BacklinkIndex::resolveInBackground(current);
        const QList<BacklinkItem> now = current->backlinksNaming(keys, hub, excluded);
        QCOMPARE(now, reloaded.wanted(*hub));
        QCOMPARE(now.size(), wanted.size() - 3);
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!stopped->resolvedAhead());
        QCOMPARE(stopped->backlinksNaming(keys, hub, excluded), wanted);
        QCOMPARE(current->backlinksNaming(keys, hub, excluded), now);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestBacklinkQueries)
} // namespace tst_backlinkqueries
#include "tst_backlinkqueries.moc"
