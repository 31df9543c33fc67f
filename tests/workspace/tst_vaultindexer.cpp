/*
 * Runs VaultIndexer over real notes in temporary folders and checks the Index it hands to a
 * callback. A pass takes the Index of an earlier pass, or null, and a list of paths said to have
 * changed; the next pass in a chain gets the result of the one before. Positions tie the parts of
 * an Index together: a note's place in scan.refs is also its place in known->stamps and its key
 * into the backlink index. Links carried over from an earlier pass are recognised by the same
 * pointer, while a rescan is compared by value with a first pass over the same files.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
#include "workspace/vaultindexer.h"

namespace tst_vaultindexer {

namespace {

using TestFiles::writeFile;
using Index = VaultIndexer::Index;

// Linear search by exact relative path. The result also serves as index into the stamps and as key
// for the links, and -1 means the pass has no such note, so a caller that subscripts with it has
// to know the note is there.
qsizetype placeOf(const Index& index, const QString& relativePath)
{
    for (qsizetype i = 0; i < index.scan.refs.size(); ++i) {
        if (index.scan.refs[i].relativePath == relativePath)
            return i;
    }
    return -1;
}

// Gives a borrowed pointer: the copy of the owning pointer ends with this statement, so the Index
// must stay alive while the result is used. Tests compare these addresses to see whether a note's
// links were handed on or built anew.
const BacklinkIndex::NoteLinks* linksOf(const Index& index, const QString& relativePath)
{
    return index.backlinkIndex->links().value(placeOf(index, relativePath)).get();
}

// A first pass over the folder as an indexed vault; nothing when it does not end in time.
std::optional<Index> firstPass(const QString& folder, SearchIndex& search)
{
    VaultIndexer indexer(search);
    std::optional<Index> result;
    // A null previous index makes this a first pass, and the empty list names no changed paths.
    indexer.start(VaultDescriptor::from(folder, VaultEnumerationMode::indexedVault), nullptr, {}, CancelToken::create(),
                  {}, [&](Index index) { result = index; });
    QElapsedTimer waited;
    waited.start();
    // Events have to be processed while waiting, because a blocked main thread would leave work
    // queued to it undelivered. After 20 seconds the loop gives up and the caller gets an empty
    // optional.
    while (!result && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return result;
}

} // namespace

// A reload compares each note's file with what the last pass knew of it: an unchanged
// note is neither read nor indexed again, and an unchanged vault keeps its index.
class TestVaultIndexer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // A chain of six passes with one indexer and one search index. Each pass is given the Index of
    // the one before, so a mistake in what is carried over shows in the later steps too.
    void reloadKeepsWhatDidNotChange()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "A links to [[b]].\n"));
        // The id and title differ from the file name on purpose. Later passes do not read this
        // file again, so finding "bee" and "Bee" there shows that the names came over from the
        // earlier Index.
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "---\nid: bee\ntitle: Bee\n---\nback to [[a]]\n"));
        QVERIFY(QDir(dir.path()).mkdir(u"sub"_qs));
        QVERIFY(writeFile(dir.filePath(u"sub/c.md"_qs), "see [[b|the bee]]\n"));
        const VaultDescriptor vault = VaultDescriptor::from(dir.path(), VaultEnumerationMode::indexedVault);
        SearchIndex search;
        VaultIndexer indexer(search);
        // Wraps the result in a shared pointer so that it can be the previous index of the next
        // pass. The changed paths are absolute, files or folders.
        const auto pass = [&](const std::shared_ptr<const Index>& previous, const QStringList& changed = {}) {
            std::optional<Index> result;
            indexer.start(vault, previous, changed, CancelToken::create(), {}, [&](Index index) { result = index; });
            // The QTRY macro leaves its function with a plain return on failure, which a lambda
            // that returns a value cannot contain. The inner lambda, called at once, takes that
            // return; the failure is recorded and the pass then yields an empty Index.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
            return std::make_shared<const Index>(result.value_or(Index{}));
        };

        const auto first = pass(nullptr);
        QCOMPARE(first->scan.refs.size(), 3);
        QVERIFY(!first->unchanged);
        QCOMPARE(first->scan.refs[placeOf(*first, u"b.md"_qs)].noteId, u"bee"_qs);

        // Nothing changed: the same index, the same names.
        const auto second = pass(first);
        QVERIFY(second->unchanged);
        // Compares addresses: the whole backlink index is reused, not rebuilt with equal content.
        QCOMPARE(second->backlinkIndex.get(), first->backlinkIndex.get());
        QCOMPARE(second->scan.refs, first->scan.refs);

        // One note changed: only it is indexed again.
        QVERIFY(writeFile(dir.filePath(u"sub/c.md"_qs), "now see [[a|the a]] instead\n"));
        const auto third = pass(second);
        QVERIFY(!third->unchanged);
        // The pointers still equal those of the first pass, two passes back, so the links of a.md
        // and b.md were handed on twice without being rebuilt.
        QCOMPARE(linksOf(*third, u"a.md"_qs), linksOf(*first, u"a.md"_qs));
        QCOMPARE(linksOf(*third, u"b.md"_qs), linksOf(*first, u"b.md"_qs));
        QVERIFY(linksOf(*third, u"sub/c.md"_qs) != linksOf(*first, u"sub/c.md"_qs));
        QCOMPARE(third->scan.refs[placeOf(*third, u"b.md"_qs)].title, u"Bee"_qs);
        // Two notes link to a by now: b.md since the start and sub/c.md since its rewrite. The
        // results come in that order, which the checks by position below depend on.
        const QList<BacklinkItem> toA = third->backlinkIndex->backlinks({u"a"_qs}, std::nullopt);
        QCOMPARE(toA.size(), 2);
        QCOMPARE(toA[0].source.relativePath, u"b.md"_qs);
        // The preview is the line of the link, without the front matter above it.
        QCOMPARE(toA[0].preview, u"back to [[a]]"_qs);
        QCOMPARE(toA[1].alias, u"the a"_qs);
        // The search index must hold the body under the stamp of this pass, not the one from
        // before the rewrite.
        QVERIFY(search.holdsBody(third->scan.refs[placeOf(*third, u"sub/c.md"_qs)].absolutePath,
                                 third->known->stamps[size_t(placeOf(*third, u"sub/c.md"_qs))]));

        // A note said to have changed, or below a folder said to have changed, is read
        // again whatever its stamp.
        const QString a = third->scan.refs[placeOf(*third, u"a.md"_qs)].absolutePath;
        // The file itself was not touched, so its place in the list of changed paths is the sole
        // reason to read it again.
        const auto fourth = pass(third, {a});
        // A differing address is proof here because third is still alive: its links are not freed,
        // so a new object cannot take the same address.
        QVERIFY(linksOf(*fourth, u"a.md"_qs) != linksOf(*third, u"a.md"_qs));
        QCOMPARE(linksOf(*fourth, u"b.md"_qs), linksOf(*first, u"b.md"_qs));
        // The folder is taken from a note's absolute path and not from dir, so it is spelled as
        // the index spells it.
        const QString sub = QFileInfo(third->scan.refs[placeOf(*third, u"sub/c.md"_qs)].absolutePath).path();
        const auto fifth = pass(fourth, {sub});
        // No file differs from the fourth pass, yet a pass that had to read a note again does not
        // report itself as unchanged.
        QVERIFY(!fifth->unchanged);
        QVERIFY(linksOf(*fifth, u"sub/c.md"_qs) != linksOf(*fourth, u"sub/c.md"_qs));
        QCOMPARE(linksOf(*fifth, u"b.md"_qs), linksOf(*first, u"b.md"_qs));
        QCOMPARE(fifth->scan.refs[placeOf(*fifth, u"b.md"_qs)].noteId, u"bee"_qs);

        // A note removed and one added.
        QVERIFY(QFile::remove(dir.filePath(u"a.md"_qs)));
        QVERIFY(writeFile(dir.filePath(u"d.md"_qs), "[[b]]"));
        const auto sixth = pass(fifth);
        // One note went and one came, so the count stays 3 and would not show the exchange by
        // itself; the next check looks for a.md by name.
        QCOMPARE(sixth->scan.refs.size(), 3);
        QCOMPARE(placeOf(*sixth, u"a.md"_qs), -1);
        // The one link to b is that of d.md. The note sub/c.md was rewritten to point at a, and
        // a.md, which also linked to b, is gone.
        QCOMPARE(sixth->backlinkIndex->backlinks({u"b"_qs}, std::nullopt).size(), 1);
    }

    // A rescan of a vault with a large folder (whose files are examined on several
    // threads) gives what a first pass over the same files gives.
    void rescanOfALargeFolderMatchesAFirstPass_data()
    {
        // Each row names the change made on disk between the first pass and the rescan; the test
        // function turns the word into file operations.
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << u"nothing"_qs;
        QTest::newRow("notes rewritten") << u"rewrite"_qs;
        QTest::newRow("notes added and removed") << u"add-remove"_qs;
        QTest::newRow("a note replaced by a link") << u"link"_qs;
    }

    // Makes a first pass, changes the files, rescans with the old Index and search index, and then
    // makes a fresh pass with an empty search index as the reference.
    void rescanOfALargeFolderMatchesAFirstPass()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QDir root(dir.path());
        QVERIFY(root.mkpath(u"big/inner"_qs));
        // Multiples of 3 get an id, so 6 becomes n6 although 6 % 5 is 1. Of the others, those with
        // i % 5 == 1 get a title counting down: 1 is "Titled 599" and 11 is "Titled 589", so
        // titles run against the file numbers. The rest, such as 2, have no front matter. Dividing
        // by 7 spreads the links: notes 7 to 13 point to note-1.
        for (int i = 0; i < 600; ++i) {
            // Ids and titles of their own in some, which the tree orders by.
            const QByteArray head = i % 3 == 0 ? "---\nid: n" + QByteArray::number(i) + "\n---\n"
                : i % 5 == 1                   ? "---\ntitle: Titled " + QByteArray::number(600 - i) + "\n---\n"
                                               : QByteArray();
            QVERIFY(writeFile(dir.filePath(u"big/note-%1.md"_qs.arg(i)),
                              head + "Note " + QByteArray::number(i) + " links to [[note-" + QByteArray::number(i / 7)
                                  + "]] and [[Top]].\n"));
        }
        QVERIFY(writeFile(dir.filePath(u"big/inner/deep.md"_qs), "[[note-1|one]]\n"));
        QVERIFY(writeFile(dir.filePath(u"top.md"_qs), "# Top\n[[note-2]]\n"));
        // Names that are not ASCII, composed and decomposed, in a folder of such a name.
        QVERIFY(root.mkpath(u"big/na\u00efve"_qs));
        for (int i = 0; i < 20; ++i)
            QVERIFY(writeFile(dir.filePath(u"big/\u00dcbersicht %1.md"_qs.arg(i)), "[[Top]]\n"));
        // These two names look alike but differ in their characters, e with a combining accent
        // here and the single letter below. The count of 624 needs a file system that keeps them
        // apart.
        QVERIFY(writeFile(dir.filePath(u"big/na\u00efve/cafe\u0301.md"_qs), "[[note-4]]\n"));
        QVERIFY(writeFile(dir.filePath(u"big/na\u00efve/caf\u00e9.md"_qs), "[[note-5]]\n"));
        const VaultDescriptor vault = VaultDescriptor::from(dir.path(), VaultEnumerationMode::indexedVault);
        // Makes a new indexer for each pass, so what a rescan knows comes from the previous Index
        // and the search index passed in. The search index is a parameter because the reference
        // pass needs its own.
        const auto pass = [&](SearchIndex& search, const std::shared_ptr<const Index>& previous) {
            VaultIndexer indexer(search);
            std::optional<Index> result;
            indexer.start(vault, previous, {}, CancelToken::create(), {}, [&](Index index) { result = index; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
            return std::make_shared<const Index>(result.value_or(Index{}));
        };
        SearchIndex search;
        const auto first = pass(search, nullptr);
        // 600 numbered notes, deep.md, top.md, 20 in the loop with the non-ASCII name and 2 in the
        // folder below it make 624.
        QCOMPARE(first->scan.refs.size(), 624);
        // A first pass hands over the sidebar tree's shape made already while the notes
        // were read: the one the notes give.
        QVERIFY(first->treeShape && first->treeShape->isFor(first->scan.refs, first->scan.folders));
        // Asked before result() below, which would wait for an unfinished future and so hide that
        // the shape was not ready.
        QVERIFY(first->treeShape->future().isFinished());
        {
            const VaultTreeNode::Shape plain = VaultTreeNode::shapeOf(first->scan.refs, first->scan.folders);
            const VaultTreeNode::Shape& made = *first->treeShape->future().result();
            // The sizes are compared first, because a failing QCOMPARE leaves the test before the
            // loop can index past the end of a shorter list.
            QCOMPARE(made.folders.size(), plain.folders.size());
            for (size_t f = 0; f < plain.folders.size(); ++f) {
                QCOMPARE(made.folders[f].name, plain.folders[f].name);
                QCOMPARE(made.folders[f].folders, plain.folders[f].folders);
                QCOMPARE(made.folders[f].notes, plain.folders[f].notes);
            }
        }

        if (change == u"rewrite") {
            // Twelve notes, 5, 55 and so on up to 555, get a new title and one link in place of
            // two.
            for (int i = 5; i < 600; i += 50)
                QVERIFY(writeFile(dir.filePath(u"big/note-%1.md"_qs.arg(i)),
                                  "---\ntitle: Rewritten " + QByteArray::number(i) + "\n---\nnow [[top]] only\n"));
        } else if (change == u"add-remove") {
            // Both removed notes link to note-1 (10 / 7 is 1), so its links drop from 8 to 6,
            // while the added note brings those to note-3 from 7 to 8.
            QVERIFY(QFile::remove(dir.filePath(u"big/note-10.md"_qs)));
            QVERIFY(QFile::remove(dir.filePath(u"big/inner/deep.md"_qs)));
            QVERIFY(writeFile(dir.filePath(u"big/added.md"_qs), "[[note-3]]\n"));
        } else if (change == u"link") {
            QVERIFY(QFile::remove(dir.filePath(u"big/note-20.md"_qs)));
            // The path exists before and after, so a rescan going by names alone would keep the
            // text and links of the old note-20.
            QVERIFY(QFile::link(dir.filePath(u"top.md"_qs), dir.filePath(u"big/note-20.md"_qs)));
        }
        const auto rescan = pass(search, first);
        SearchIndex freshSearch;
        const auto fresh = pass(freshSearch, nullptr);

        // The row without a change is the one case in which the rescan may call itself unchanged.
        QCOMPARE(rescan->unchanged, change == u"nothing");
        QCOMPARE(rescan->scan.refs, fresh->scan.refs);
        QCOMPARE(rescan->scan.folders, fresh->scan.folders);
        QCOMPARE(rescan->scan.linkedNotes, fresh->scan.linkedNotes);
        // Stamps are matched by position, so this comparison has a meaning because the refs were
        // found equal, order included, just above.
        QCOMPARE(rescan->known->stamps, fresh->known->stamps);
        // The targets are in lower case while the notes write [[Top]], so the lookup also has to
        // match across case.
        for (const QString& target : {u"top"_qs, u"note-1"_qs, u"note-3"_qs, u"note-30"_qs}) {
            const QList<BacklinkItem> expected = fresh->backlinkIndex->backlinks({target}, std::nullopt);
            const QList<BacklinkItem> actual = rescan->backlinkIndex->backlinks({target}, std::nullopt);
            QCOMPARE(actual.size(), expected.size());
            for (qsizetype i = 0; i < actual.size(); ++i) {
                // Compared place by place: the rescan must give the backlinks in the same order
                // too, not just the same set.
                QCOMPARE(actual[i].source, expected[i].source);
                QCOMPARE(actual[i].preview, expected[i].preview);
            }
        }
        // The word stands in the twelve titles of the rewrite row. The search index kept through
        // the change has to find as many notes as one filled from nothing.
        QCOMPARE(search.query(u"rewritten"_qs, 100).size(), freshSearch.query(u"rewritten"_qs, 100).size());
    }

    // The links a first pass keeps of each note are those of the note's file, also for
    // notes whose text is kept as it is (text that folding changes much, with characters
    // that compose) while the readers go on to other notes.
    void linksOfAFirstPassAreThoseOfTheFiles()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 300; ++i) {
            const QString number = QString::number(i);
            QString text = u"\u0417\u0410\u041c\u0415\u0422\u041a\u0410 "_qs + number + u" e\u0301\n"_qs;
            // Three shapes of note: a link with an alias on a last line without a line end; a link
            // whose target is repeated in capitals outside the brackets; and a block of dashes
            // that is not front matter, since it follows the first line. In the last, repeated(3)
            // applies to the final literal alone, so [[Other]] occurs three times and the numbered
            // link once.
            if (i % 3 == 0)
                text += u"plain line\n[[Target "_qs + number + u"|\u0410\u041b\u0418\u0410\u0421]] here"_qs;
            else if (i % 3 == 1)
                text += u"[[Target "_qs + number + u"]]\nTARGET "_qs + number + u" after the link\n\u0416\u0416\n"_qs;
            else
                text += u"---\nid: x\n---\n[[\u0416\u0416 "_qs + number + u"]] and [[Other]]\n"_qs.repeated(3);
            const QString path = u"note-%1.md"_qs.arg(i);
            QVERIFY(writeFile(dir.filePath(path), text.toUtf8()));
            paths << path;
        }
        SearchIndex search;
        const std::optional<Index> result = firstPass(dir.path(), search);
        QVERIFY(result);
        // Turns links into lines of target, alias, location and preview, so that two sets are
        // compared by what they give to a reader. A dash stands for a missing alias or preview.
        const auto described = [](const BacklinkIndex::NoteLinks& links) {
            QStringList lines;
            BacklinkIndex::NoteLinks::Previews previews(links);
            for (const BacklinkIndex::IndexedLink& link : links.links)
                lines << links.target(link) + u'|' + links.alias(link).value_or(u"-"_qs) + u'|'
                        + QString::number(links.location(link)) + u'|' + previews.of(link).value_or(u"-"_qs);
            return lines;
        };
        for (const QString& path : std::as_const(paths)) {
            QFile file(dir.filePath(path));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The reference is computed from the file's bytes read again here, independent of the
            // text the pass worked on.
            const auto expected = BacklinkIndex::NoteLinks::of(file.readAll());
            const BacklinkIndex::NoteLinks* kept = linksOf(*result, path);
            QVERIFY(kept);
            QCOMPARE(described(*kept), described(expected));
        }
    }

    // Notes too large for the scan to read whole are read after it, several at once:
    // each keeps its own names and links.
    void notesTooLargeForTheScanKeepTheirNamesAndLinks()
    {
        QTemporaryDir dir;
        constexpr int large = 8;
        for (int i = 0; i < large; ++i) {
            const QByteArray number = QByteArray::number(i);
            QByteArray text =
                "---\nid: large-" + number + "\ntitle: Large " + number + "\n---\n[[Top]] [[other-" + number + "]]\n";
            // The filler alone exceeds the size up to which the scan reads a note whole, while the
            // front matter and links stay at the start.
            text += QByteArray(int(VaultScanService::wholeNoteBytes) + 1000, 'x');
            QVERIFY(writeFile(dir.filePath(u"large-%1.md"_qs.arg(i)), text));
        }
        QVERIFY(writeFile(dir.filePath(u"top.md"_qs), "# Top\n"));
        SearchIndex search;
        const std::optional<Index> result = firstPass(dir.path(), search);
        QVERIFY(result);
        QCOMPARE(result->scan.refs.size(), large + 1);
        for (const VaultNoteRef& ref : result->scan.refs) {
            if (ref.relativePath == u"top.md"_qs)
                continue;
            // Cuts the number out of the path: "large-3.md" without its first 6 characters is
            // "3.md", and without the last 3 it is "3".
            const QString number = ref.relativePath.mid(6).chopped(3);
            QCOMPARE(ref.noteId, u"large-"_qs + number);
            QCOMPARE(ref.title, u"Large "_qs + number);
            // Each large note has a target of its own, so links mixed up between notes read at the
            // same time would change one of these counts.
            QCOMPARE(result->backlinkIndex->backlinks({u"other-"_qs + number}, std::nullopt).size(), 1);
        }
        QCOMPARE(result->backlinkIndex->backlinks({u"top"_qs}, std::nullopt).size(), large);
    }

    // A note whose bytes are not valid UTF-8 as a whole is named from its head when that
    // is readable,
    // has no links and an empty text in the search cache; a valid one is named from its
    // bytes.
    void notesNamedWhetherOrNotTheirBytesAreValid()
    {
        QTemporaryDir dir;
        // The byte that is not UTF-8 lies past the head that names the note.
        QVERIFY(writeFile(dir.filePath(u"bad.md"_qs),
                          "---\nid: bad-one\ntitle: Bad\n---\n[[good]]\n" + QByteArray(5000, 'x') + " \xff\n"));
        QVERIFY(writeFile(dir.filePath(u"good.md"_qs), "---\nid: good-one\ntitle: 'Good'\n---\n[[bad]]\n"));
        SearchIndex search;
        const std::optional<Index> result = firstPass(dir.path(), search);
        QVERIFY(result);
        for (const QString& name : {u"bad.md"_qs, u"good.md"_qs}) {
            const VaultNoteRef& ref = result->scan.refs[placeOf(*result, name)];
            // The reference is the name the scan service gives the same file when asked for it
            // alone.
            const VaultNoteRef expected = VaultScanService::noteRef(ref.absolutePath, name);
            QCOMPARE(ref.noteId, expected.noteId);
            QCOMPARE(ref.title, expected.title);
        }
        QCOMPARE(result->scan.refs[placeOf(*result, u"bad.md"_qs)].noteId, u"bad-one"_qs);
        // The text does contain [[good]], but it is not valid as a whole, so no link is taken from
        // it.
        QVERIFY(linksOf(*result, u"bad.md"_qs)->links.empty());
        QCOMPARE(linksOf(*result, u"good.md"_qs)->links.size(), size_t(1));
        const QString bad = result->scan.refs[placeOf(*result, u"bad.md"_qs)].absolutePath;
        const auto stamp = SearchIndex::FileStamp::of(bad);
        QVERIFY(stamp);
        // An optional holding empty bytes differs from an empty optional: the note is in the cache
        // with an empty text, not absent from it.
        QCOMPARE(search.cachedBody(bad, *stamp), std::optional<QByteArray>(QByteArray()));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultIndexer)
} // namespace tst_vaultindexer
#include "tst_vaultindexer.moc"
