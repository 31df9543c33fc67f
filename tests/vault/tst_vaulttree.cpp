/*
 * Checks how VaultTreeNode turns a flat list of notes and folder paths into a nested tree. Most
 * cases are written as short text: refFrom turns a description into a note, and describe turns the
 * finished tree back into one string to compare. The same input also goes through the index-based
 * Shape, which must come out equal whether it is made from the notes directly or with an Outline
 * prepared earlier and named note by note. Further tests cover locale order, a very large folder,
 * ids, shortened paths, depth and shared subtrees.
 */
#include <QCollator>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include "boundedchild.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "vault/vaulttreenode.h"

namespace tst_vaulttree {

namespace {

// "relativePath|noteId|title"; the id defaults to "path:" and the path, the title to
// the file name without ".md".
VaultNoteRef refFrom(const QString& description)
{
    // Empty pieces are kept, so "|id-e|empty" still gives three parts: an empty path, the id and
    // the title.
    const QStringList parts = description.split(u'|');
    VaultNoteRef ref;
    ref.relativePath = parts.value(0);
    // With "a.md" alone the id becomes "path:a.md", so notes described by different paths never
    // clash by id unless a row asks for it.
    ref.noteId = parts.size() > 1 ? parts[1] : u"path:"_qs + ref.relativePath;
    QString fileName = ref.relativePath.section(u'/', -1);
    if (fileName.endsWith(u".md"))
        fileName.chop(3);
    // The number of parts decides, not their content: a third part that is present but empty gives
    // an empty title, not the file name.
    ref.title = parts.size() > 2 ? parts[2] : fileName;
    ref.absolutePath = u"/vault/"_qs + ref.relativePath;
    return ref;
}

// Folders as name{children}, notes as title@relativePath.
QString describe(const QList<VaultTreeNode>& nodes)
{
    QStringList parts;
    for (const VaultTreeNode& node : nodes) {
        // Recursion puts a folder's children between its braces, so an empty folder still shows,
        // as in "z{}". A note prints its stored path, which makes the shortening below the top
        // visible.
        if (node.isFolder())
            parts << node.name() + u'{' + describe(node.children()) + u'}';
        else
            parts << node.ref().title + u'@' + node.ref().relativePath;
    }
    return parts.join(u", "_qs);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name.
class TestVaultTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Each row gives notes in refFrom's form, the listed folder paths and the text expected from
    // describe. Within a level the expected text has folders first, then notes.
    void buildTree_data()
    {
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("tree");

        QTest::newRow("nothing") << QStringList() << QStringList() << QString();
        QTest::newRow("notes and folders")
            << QStringList{u"a.md"_qs, u"x/b.md"_qs, u"x/y/c.md"_qs} << QStringList{u"x"_qs, u"x/y"_qs, u"z"_qs}
            << u"x{y{c@c.md}, b@b.md}, z{}, a@a.md"_qs;
        // No folder is listed here: p and p/q have to be created from the note's path alone.
        QTest::newRow("folders only from notes") << QStringList{u"p/q/n.md"_qs} << QStringList() << u"p{q{n@n.md}}"_qs;
        QTest::newRow("first of one note id at a level")
            << QStringList{u"one.md|same|One"_qs, u"two.md|same|Two"_qs} << QStringList() << u"One@one.md"_qs;
        // The two spellings of the accented letter, one code point or a letter with a combining
        // mark, count as one id. Second is therefore dropped from f, while Elsewhere stays because
        // g is another folder.
        QTest::newRow("first of canonically equal note ids in one folder")
            << QStringList{u"f/a.md|caf\u00e9|First"_qs, u"f/b.md|x|Other"_qs, u"f/c.md|cafe\u0301|Second"_qs,
                           u"g/d.md|cafe\u0301|Elsewhere"_qs}
            << QStringList() << u"f{First@a.md, Other@b.md}, g{Elsewhere@d.md}"_qs;
        QTest::newRow("one note id at different levels") << QStringList{u"one.md|same|One"_qs, u"f/two.md|same|Two"_qs}
                                                         << QStringList() << u"f{Two@two.md}, One@one.md"_qs;
        // Neither path names a folder, so both notes stay at the top with their paths unchanged,
        // leading slash included.
        QTest::newRow("leading slash and empty path at the top")
            << QStringList{u"/a.md|id-a|a"_qs, u"|id-e|empty"_qs} << QStringList() << u"a@/a.md, empty@"_qs;
        // Empty path segments make no folders: "//x//z//" means x/z, and "x//y.md" puts y.md
        // directly in x.
        QTest::newRow("doubled and trailing slashes")
            << QStringList{u"x//y.md"_qs} << QStringList{u"x/"_qs, u"//x//z//"_qs} << u"x{z{}, y@y.md}"_qs;
        // The order is by code unit and case-sensitive: capitals come before the underscore, and
        // the underscore before small letters. Alpha and alpha remain two folders.
        QTest::newRow("folders in the standard order")
            << QStringList() << QStringList{u"Beta"_qs, u"alpha"_qs, u"_work"_qs, u"Alpha"_qs, u"Zeta"_qs}
            << u"Alpha{}, Beta{}, Zeta{}, _work{}, alpha{}"_qs;
        // Names compare in composed form. The accented e composes to U+00E9, which is above f at
        // U+0066; compared as written, its plain e (U+0065) would have put it first.
        QTest::newRow("order of canonical forms")
            << QStringList() << QStringList{u"f"_qs, u"e\u0301"_qs} << u"f{}, e\u0301{}"_qs;
        // The merged folder shows the spelling from the note's path, although a listed folder
        // spells it the other way.
        QTest::newRow("canonically equal names are one folder")
            << QStringList{u"\u00e9/n.md"_qs} << QStringList{u"e\u0301/a"_qs, u"\u00e9/b"_qs}
            << u"\u00e9{a{}, b{}, n@n.md}"_qs;
        QTest::newRow("notes by title, equal titles in input order")
            << QStringList{u"b1.md|1|beta"_qs, u"a1.md|2|Alpha"_qs, u"a2.md|3|alpha"_qs} << QStringList()
            << u"Alpha@a1.md, alpha@a2.md, beta@b1.md"_qs;
        // Together with the row above, this shows that a tie between titles is settled by input
        // position alone: a2.md now precedes a1.md, so neither path nor letter case breaks the
        // tie.
        QTest::newRow("equal titles keep input order")
            << QStringList{u"a2.md|3|alpha"_qs, u"b1.md|1|beta"_qs, u"a1.md|2|Alpha"_qs} << QStringList()
            << u"alpha@a2.md, Alpha@a1.md, beta@b1.md"_qs;
        QTest::newRow("same folder name under two parents")
            << QStringList() << QStringList{u"a/notes"_qs, u"b/notes"_qs} << u"a{notes{}}, b{notes{}}"_qs;
        QTest::newRow("deep folder alone") << QStringList() << QStringList{u"deep/er/est"_qs} << u"deep{er{est{}}}"_qs;
        // The folders mix both spellings of the first name at different depths. All must land in
        // one chain, again under the note's spelling.
        QTest::newRow("a path whose parent was met in another spelling")
            << QStringList{u"e\u0301/x/y/n.md"_qs} << QStringList{u"\u00e9/x"_qs, u"e\u0301/x/y"_qs, u"\u00e9/x/y/z"_qs}
            << u"e\u0301{x{y{z{}, n@n.md}}}"_qs;
    }

    void buildTree()
    {
        QFETCH(QStringList, refs);
        QFETCH(QStringList, folders);
        QFETCH(QString, tree);
        QList<VaultNoteRef> notes;
        for (const QString& description : refs)
            notes << refFrom(description);
        QCOMPARE(describe(VaultTreeNode::buildTree(notes, folders)), tree);

        // The same shape from an outline of the paths made beforehand, from copies of
        // the paths that are gone by the time the shape is made: not named, named as the
        // notes are (in another order than theirs, as reading threads finish), and named
        // with a title that changed afterwards.
        const auto outlineOfNotes = [&] {
            // Building each string from data and size forces a deep copy. A plain QString copy
            // would share the note's buffer and keep it alive, hiding an outline that still
            // pointed into the freed paths.
            QStringList paths;
            for (const VaultNoteRef& note : std::as_const(notes))
                paths << QString(note.relativePath.data(), note.relativePath.size());
            return VaultTreeNode::outlineOf(
                paths.size(), [&paths](qsizetype i) -> QStringView { return paths[i]; }, folders);
        };
        // The names come in as a separate list so that the stale case below can report titles that
        // differ from those in notes.
        const auto nameAll = [&](VaultTreeNode::Outline& outline, const QList<VaultNoteRef>& names) {
            for (qsizetype i = names.size() - 1; i >= 0; --i)
                VaultTreeNode::nameInOutline(outline, i, names[i].title, names[i].noteId);
        };
        const VaultTreeNode::Shape expected = VaultTreeNode::shapeOf(notes, folders);
        // A failing QCOMPARE returns from this lambda only, which is why the callers ask
        // currentTestFailed before going on.
        const auto compareShape = [&expected](const VaultTreeNode::Shape& outlined) {
            // The sizes are compared first, so the loop cannot index past the end of the outlined
            // folders.
            QCOMPARE(outlined.folders.size(), expected.folders.size());
            for (size_t f = 0; f < expected.folders.size(); ++f) {
                QCOMPARE(outlined.folders[f].name, expected.folders[f].name);
                QCOMPARE(outlined.folders[f].folders, expected.folders[f].folders);
                QCOMPARE(outlined.folders[f].notes, expected.folders[f].notes);
                QCOMPARE(outlined.folders[f].parent, expected.folders[f].parent);
                QCOMPARE(outlined.folders[f].row, expected.folders[f].row);
            }
        };

        const std::shared_ptr<VaultTreeNode::Outline> unnamed = outlineOfNotes();
        // With notes that were never named, the named shape must be refused with null. An input
        // without notes has nothing left to name, so no refusal is demanded there.
        QVERIFY(notes.isEmpty() || !VaultTreeNode::namedShapeOf(notes, folders, *unnamed));
        // shapeOf still has to give the full result from an outline that lacks the names.
        compareShape(VaultTreeNode::shapeOf(notes, folders, *unnamed));
        if (QTest::currentTestFailed())
            return;

        const std::shared_ptr<VaultTreeNode::Outline> named = outlineOfNotes();
        nameAll(*named, notes);
        const std::shared_ptr<const VaultTreeNode::Shape> made = VaultTreeNode::namedShapeOf(notes, folders, *named);
        QVERIFY(made);
        compareShape(*made);
        compareShape(VaultTreeNode::shapeOf(notes, folders, *named));
        // The stale case renames the first note, so it needs at least one.
        if (QTest::currentTestFailed() || notes.isEmpty())
            return;

        // A note renamed after the outline heard of it: the outline's order no longer
        // serves, and the shape is worked out from the notes as they are.
        const std::shared_ptr<VaultTreeNode::Outline> stale = outlineOfNotes();
        // Only this copy is renamed. The outline hears "zz renamed" while notes keeps the old
        // title, so the two disagree when the shape is asked for.
        QList<VaultNoteRef> renamed = notes;
        renamed.first().title = u"zz renamed"_qs;
        nameAll(*stale, renamed);
        QVERIFY(!VaultTreeNode::namedShapeOf(notes, folders, *stale));
        compareShape(VaultTreeNode::shapeOf(notes, folders, *stale));
    }

    // A folder of many notes is in the order of the locale's case-insensitive comparison
    // of the titles, equal titles in input order, whatever the locale.
    void manyNotesInTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"C", "en_US", "de_DE", "sv_SE", "ja_JP", "ru_RU"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void manyNotesInTheLocalesOrder()
    {
        QFETCH(QString, locale);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The default locale is global to the process. The guard puts it back even when a failing
        // check returns early, so later rows and tests are not affected.
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        const QStringList words{u"apfel"_qs, u"\u00c4pfel"_qs, u"zebra"_qs, u"Zebra"_qs, QString(), u"\u00e9clair"_qs,
                                u"e\u0301clair"_qs, u"eclair"_qs, u"\u00d6lung"_qs, u"ol"_qs, u"\u00d8re"_qs, u"ore"_qs,
                                u"10 items"_qs, u"9 items"_qs, u"\u00df"_qs, u"ss"_qs, u"\u65e5\u672c"_qs,
                                u"\u306b\u307b\u3093"_qs, u"\u0416\u0443\u043a"_qs, u"\u0436\u0443\u043a"_qs,
                                u"_under"_qs, u"-dash"_qs, u"a-b"_qs, u"ab"_qs, u" spaced"_qs, u"\u00c5"_qs, u"\u00e5"_qs};
        QList<VaultNoteRef> notes;
        for (int i = 0; i < 300; ++i) {
            // Since 7 and the 27 words share no factor, every word gets used. For i = 1 the title
            // is words[7] plus "1", giving "eclair1". Titles also recur, such as "apfel" at i = 0
            // and i = 27, so ties really occur.
            const QString title = words[(i * 7) % words.size()] + (i % 3 == 0 ? QString() : QString::number(i % 4));
            notes << refFrom(u"f/n%1.md|id%1|"_qs.arg(i) + title);
            notes.last().title = title; // also an empty one
        }
        // Shapes refer to notes by their index in the input, so the expected order is a sorted
        // list of indices.
        QList<qsizetype> expected;
        for (qsizetype i = 0; i < notes.size(); ++i)
            expected << i;
        // This takes the default locale set above, so it must be built after that call.
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The sort must be stable: titles that compare equal have to keep their input order.
        std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
            return collator.compare(notes[a].title, notes[b].title) < 0;
        });
        const VaultTreeNode::Shape shape = VaultTreeNode::shapeOf(notes, {});
        // One entry stands for the top and one for f, whose notes are then read at index 1.
        QCOMPARE(shape.folders.size(), size_t(2));
        QCOMPARE(shape.folders[1].notes, expected);
        // The same order where the notes are named as a first open's scan reads them.
        const std::shared_ptr<VaultTreeNode::Outline> outline = VaultTreeNode::outlineOf(
            notes.size(), [&notes](qsizetype i) -> QStringView { return notes[i].relativePath; }, {});
        // Stepping by 7 modulo 300 visits each note exactly once, but out of input order.
        for (qsizetype i = 0; i < notes.size(); ++i)
            VaultTreeNode::nameInOutline(*outline, (i * 7) % notes.size(), notes[(i * 7) % notes.size()].title,
                                         notes[(i * 7) % notes.size()].noteId);
        const std::shared_ptr<const VaultTreeNode::Shape> named = VaultTreeNode::namedShapeOf(notes, {}, *outline);
        QVERIFY(named);
        QCOMPARE(named->folders[1].notes, expected);
    }

    // A folder of more notes than the scan puts in order as they are named is left to the
    // shape, which orders only it; the rest comes from the outline.
    void aLargeFolderIsOrderedByTheShape()
    {
        QList<VaultNoteRef> notes;
        for (int i = 0; i < 1500; ++i) {
            // Every seventh note repeats the id of the one before it, in the same folder.
            const int id = i % 7 == 0 && i > 0 ? i - 1 : i;
            // The title numbers repeat after 1000 notes, so notes 0 and 1000 are both titled "0"
            // and input order has to decide between them.
            notes << refFrom(u"big/n%1.md|id%2|%3"_qs.arg(i).arg(id).arg((i * 37) % 1000));
        }
        // Titles run from "Title 9" down to "Title 0", so the order by title is the reverse of the
        // input order.
        for (int i = 0; i < 10; ++i)
            notes << refFrom(u"small/s%1.md|s%1|Title %2"_qs.arg(i).arg(9 - i));
        const QStringList folders{u"big"_qs, u"small"_qs};
        const std::shared_ptr<VaultTreeNode::Outline> outline = VaultTreeNode::outlineOf(
            notes.size(), [&notes](qsizetype i) -> QStringView { return notes[i].relativePath; }, folders);
        for (qsizetype i = notes.size() - 1; i >= 0; --i)
            VaultTreeNode::nameInOutline(*outline, i, notes[i].title, notes[i].noteId);
        // Every note has been named correctly, yet null is expected because big was left
        // unordered. The 300 notes of the locale test were still few enough.
        QVERIFY(!VaultTreeNode::namedShapeOf(notes, folders, *outline));
        const VaultTreeNode::Shape expected = VaultTreeNode::shapeOf(notes, folders);
        const VaultTreeNode::Shape outlined = VaultTreeNode::shapeOf(notes, folders, *outline);
        QCOMPARE(outlined.folders.size(), expected.folders.size());
        for (size_t f = 0; f < expected.folders.size(); ++f) {
            QCOMPARE(outlined.folders[f].name, expected.folders[f].name);
            QCOMPARE(outlined.folders[f].folders, expected.folders[f].folders);
            QCOMPARE(outlined.folders[f].notes, expected.folders[f].notes);
        }
        QVERIFY(expected.folders[1].notes.size() < 1500); // the repeated ids were dropped
    }

    void ids()
    {
        const QList<VaultTreeNode> top =
            VaultTreeNode::buildTree({refFrom(u"top.md|top-id|Top"_qs)}, {u"a/notes"_qs, u"b/notes"_qs});
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0].id(), u"dir:a"_qs);
        QCOMPARE(top[0].path(), u"a"_qs);
        // A note's id is built from its noteId, a folder's from its own name.
        QCOMPARE(top[2].id(), u"file:top-id"_qs);
        // Ids are unique among siblings only.
        QCOMPARE(top[0].children().first().id(), u"dir:notes"_qs);
        QCOMPARE(top[1].children().first().id(), top[0].children().first().id());
        // The path is relative to the parent folder, so this is "notes" and not "a/notes".
        QCOMPARE(top[0].children().first().path(), u"notes"_qs);
    }

    void notesBelowTheTopAreShortenedCopies()
    {
        const VaultNoteRef deep = refFrom(u"x/y/c.md|c-id|See"_qs);
        const VaultNoteRef top = refFrom(u"a.md"_qs);
        const QList<VaultTreeNode> nodes = VaultTreeNode::buildTree({deep, top}, {});
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes[1].kind(), VaultTreeNode::Kind::file);
        // A note at the top keeps its reference unchanged; compare the nested one below, where
        // only the relative path is cut to the file name.
        QCOMPARE(nodes[1].ref(), top);

        const VaultNoteRef& copy = nodes[0].children().first().children().first().ref();
        QCOMPARE(copy.relativePath, u"c.md"_qs);
        QCOMPARE(copy.noteId, deep.noteId);
        QCOMPARE(copy.title, deep.title);
        QCOMPARE(copy.absolutePath, deep.absolutePath);
    }

    // A chain of folders as deep as a path can reach (one-letter names, about 2,040
    // levels), each folder listed with its full path as the scan lists them, and a note
    // at the bottom: the tree is built within a memory that does not grow with the
    // square of the depth, and holds every level once.
    void deepFolderChain()
    {
        // The deepest folder path has 2 * 2040 - 1 = 4079 characters. All the listed paths
        // together hold 2040 squared, about 4.2 million UTF-16 units or 8 MB, which is the input's
        // own share of the memory.
        const int depth = 2040;
        const BoundedChild::Outcome outcome = BoundedChild::run(96 * 1024 * 1024, 60, [depth] {
            QStringList folders;
            QString path;
            for (int level = 0; level < depth; ++level) {
                path += level == 0 ? u"d"_qs : u"/d"_qs;
                folders.append(path);
            }
            const VaultNoteRef bottom = refFrom(path + u"/n.md|n-id|Bottom"_qs);
            QList<VaultTreeNode> nodes = VaultTreeNode::buildTree({bottom}, folders);
            int levels = 0;
            while (nodes.size() == 1 && nodes.first().isFolder() && nodes.first().name() == u"d") {
                ++levels;
                // The child list belongs to a node inside nodes. Taking a copy first keeps it
                // alive when the assignment lets go of that parent.
                const QList<VaultTreeNode> below = nodes.first().children();
                nodes = below;
            }
            // The loop stops at the first level that is not a single folder named d, so a missing,
            // doubled or split level shows up as a wrong count. The size is tested before first()
            // is called.
            const bool passed = levels == depth && nodes.size() == 1 && !nodes.first().isFolder()
                && nodes.first().ref().relativePath == u"n.md" && nodes.first().ref().noteId == u"n-id";
            if (!passed)
                std::fprintf(stderr, "levels %d (expected %d), %lld nodes at the bottom\n", levels, depth,
                             qlonglong(nodes.size()));
            return passed;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));
    }

    void copiesShareTheirSubtree()
    {
        const QList<VaultTreeNode> nodes = VaultTreeNode::buildTree({refFrom(u"x/n.md"_qs)}, {});
        const VaultTreeNode copy = nodes.first();
        // The addresses are compared, not the contents: copying a node must not duplicate its list
        // of children.
        QCOMPARE(&copy.children(), &nodes.first().children());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultTree)
} // namespace tst_vaulttree
#include "tst_vaulttree.moc"
