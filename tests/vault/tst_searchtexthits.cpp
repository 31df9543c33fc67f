#include "searchtextindexfixture.h"
#include "testregistry.h"

namespace tst_searchtexthits {

using namespace searchtextindexfixture;

// The search gives the same hits with the text index as by reading every note: before,
// while and after it is built, after changes, and with texts taken from the cache.
class TestSearchTextHits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void indexAndScanGiveTheSameHits()
    {
        QTemporaryDir vault;
        const QList<Note> notes = generatedNotes(300);
        const QList<VaultNoteRef> refs = written(vault.path(), notes);
        SearchIndex index;
        index.enable(refs);
        // At once, while the text index may still be building: the texts are read here.
        compareAll(index, notes, "before the text index");
        QVERIFY(index.waitForTextIndex());
        compareAll(index, notes, "with the text index");
        // The same notes again keep their text index.
        index.enable(refs);
        QVERIFY(index.hasTextIndex());
        compareAll(index, notes, "enabled again");
    }

    // A query typed before any notes are in (a vault still opening) finds nothing and
    // starts no build: a build would give the allocator's free memory back in the
    // middle of the open's reading.
    void queryWithoutNotesStartsNoBuild()
    {
        SearchIndex index;
        QVERIFY(index.query(QStringLiteral("word"), 10).isEmpty());
        QVERIFY(!index.waitForTextIndex());
        index.enable(QList<VaultNoteRef>());
        QVERIFY(index.query(QStringLiteral("word"), 10).isEmpty());
        QVERIFY(!index.waitForTextIndex());
    }

    void changesAfterTheBuildAreSeen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("saved and invalidated") << u"invalidate"_qs;
        QTest::newRow("stored anew") << u"store"_qs;
        QTest::newRow("folder invalidated") << u"folder"_qs;
        QTest::newRow("everything invalidated") << u"all"_qs;
        QTest::newRow("disabled and enabled") << u"disable"_qs;
        QTest::newRow("other notes enabled") << u"entries"_qs;
    }
    void changesAfterTheBuildAreSeen()
    {
        QFETCH(QString, change);
        QTemporaryDir vault;
        QList<Note> notes = generatedNotes(240);
        QList<VaultNoteRef> refs = written(vault.path(), notes);
        SearchIndex index;
        index.enable(refs);
        QVERIFY(index.waitForTextIndex());
        compareAll(index, notes, "before the change");

        // Notes in the folder "projects/" lose their lanterns and gain a new word (a
        // cached text stays as it is until it is dropped: other entries change nothing).
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < notes.size() && change != u"entries"; ++i) {
            if (notes[i].relativePath.startsWith(u"projects/") && changed.size() < 20) {
                changed << i;
                notes[i].text = notes[i].text.replace(u"lantern"_qs, u"torch"_qs) + u" freshword"_qs;
                QVERIFY(TestFiles::writeFile(refs[i].absolutePath, notes[i].text.toUtf8()));
            }
        }
        if (change == u"invalidate") {
            for (const qsizetype i : std::as_const(changed))
                index.invalidate(refs[i].absolutePath);
        } else if (change == u"store") {
            for (const qsizetype i : std::as_const(changed))
                index.storeBody(refs[i].absolutePath, *SearchIndex::FileStamp::of(refs[i].absolutePath), notes[i].text);
        } else if (change == u"folder") {
            index.invalidate(vault.path() + u"/projects"_qs);
        } else if (change == u"all") {
            index.invalidateAll();
        } else if (change == u"disable") {
            index.disable();
            QVERIFY(!index.hasTextIndex());
            QVERIFY(index.query(u"lantern"_qs, 100).isEmpty());
            index.enable(refs);
        } else {
            notes.removeAt(5);
            refs.removeAt(5);
            notes.move(0, notes.size() - 1);
            refs.move(0, refs.size() - 1);
            index.enable(refs);
        }
        compareAll(index, notes, "after the change");
        QVERIFY(index.waitForTextIndex());
        compareAll(index, notes, "after the change, built again when worn");
    }

    // Texts stored, replaced or dropped at any moment of a build: once it is done, no
    // hit is missing and none is of a text that is gone.
    void changesWhileBuildingAreSeen()
    {
        const QString root = u"/nonexistent-vault"_qs;
        QList<Note> notes = generatedNotes(3000);
        SearchIndex index;
        const QList<VaultNoteRef> refs = stored(index, root, notes);
        for (int round = 0; round < 6; ++round) {
            index.disable();
            for (qsizetype i = 0; i < notes.size(); ++i)
                index.storeBody(refs[i].absolutePath, SearchIndex::FileStamp{1, 0}, notes[i].text);
            index.enable(refs);
            // Change a few notes now, then more a little later, while the build runs.
            for (int step = 0; step < 4; ++step) {
                for (qsizetype i = step * 7 + round; i < notes.size(); i += 211) {
                    notes[i].text = (i + step) % 2 ? notes[i].text + u" freshword"_qs
                                                   : notes[i].text.replace(u"lantern"_qs, u"torch"_qs);
                    if ((i + round) % 3 == 0)
                        index.invalidate(refs[i].absolutePath); // read again: not on disk, so empty
                    else
                        index.storeBody(refs[i].absolutePath, SearchIndex::FileStamp{2, step}, notes[i].text);
                    if ((i + round) % 3 == 0)
                        notes[i].text.clear();
                }
                QThread::usleep(round * 700);
            }
            QVERIFY(index.waitForTextIndex());
            const QList<FoldedNote> now = folded(notes);
            for (const QString& needle : {u"lantern"_qs, u"freshword"_qs, u"torch"_qs, u"zephyrquill"_qs}) {
                QCOMPARE(answered(index.query(needle, 5000)), plainScan(now, needle, 5000));
                QCOMPARE(answered(index.query(needle, 100)), plainScan(now, needle, 100));
            }
        }
    }

    // Work put after the build runs once no build is under way: when the last one is
    // built, stopped or replaced by another, and at once when none runs.
    void workAfterTheBuildWaitsForIt_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("indexSeen");
        QTest::newRow("built") << u"nothing"_qs << true;
        QTest::newRow("other notes enabled meanwhile") << u"entries"_qs << true;
        QTest::newRow("disabled meanwhile") << u"disable"_qs << false;
        QTest::newRow("no build under way") << u"none"_qs << false;
    }
    void workAfterTheBuildWaitsForIt()
    {
        QFETCH(QString, then);
        QFETCH(bool, indexSeen);
        const QList<Note> notes = generatedNotes(3000);
        SearchIndex index;
        const QList<VaultNoteRef> refs = stored(index, u"/nonexistent-vault"_qs, notes);
        // Both lists of entries are made first, so that little time passes between the
        // first build's start and the change.
        SearchIndex::Entries first = SearchIndex::prepareEntries(refs);
        std::optional<SearchIndex::Entries> others;
        if (then == u"entries")
            others = SearchIndex::prepareEntries(refs.mid(1));
        if (then != u"none")
            index.enable(std::move(first));
        std::atomic<int> seen = -1; // whether the work found a text index, once it ran
        index.afterTextIndexBuild([&index, &seen] { seen = index.hasTextIndex() ? 1 : 0; });
        // On a busy machine the first build may still end before the other notes come or
        // the index is disabled: the work is then due at once, and what it finds depends
        // on when it runs.
        const bool firstBuildEnded = index.hasTextIndex();
        if (others)
            index.enable(std::move(*others));
        else if (then == u"disable")
            index.disable();
        QTRY_VERIFY_WITH_TIMEOUT(seen != -1, 20000);
        index.waitForTextIndex();
        if ((then == u"entries" || then == u"disable") && firstBuildEnded)
            QSKIP("The first build ended before the index changed.");
        QCOMPARE(seen == 1, indexSeen);
    }

    // The texts a scan read and cached are handed to the build that follows; it takes them
    // only while the cache still holds each as the scan stored it. Whatever came between
    // the scan's first read and the build, the index answers as the notes now read, and
    // sees a change made after it was built.
    void scannedTextsAreTakenOnlyAsCached_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<qsizetype>("cacheBytes");
        QTest::newRow("nothing") << u"nothing"_qs << SearchIndex::defaultBodyCacheCapacity;
        QTest::newRow("a note changed and invalidated") << u"invalidate"_qs << SearchIndex::defaultBodyCacheCapacity;
        QTest::newRow("a note changed and stored anew") << u"store"_qs << SearchIndex::defaultBodyCacheCapacity;
        QTest::newRow("texts evicted for room") << u"nothing"_qs << qsizetype(16 * 1024);
        QTest::newRow("everything invalidated") << u"all"_qs << SearchIndex::defaultBodyCacheCapacity;
    }
    void scannedTextsAreTakenOnlyAsCached()
    {
        QFETCH(QString, meanwhile);
        QFETCH(qsizetype, cacheBytes);
        QTemporaryDir vault;
        QList<Note> notes = generatedNotes(240);
        const QList<VaultNoteRef> refs = written(vault.path(), notes);
        SearchIndex index(cacheBytes);
        // As the indexer does: the marks before the first read, the texts read and cached
        // in batches, and the same texts handed over in the entries' order.
        const SearchIndex::CacheMarks before = index.cacheMarks();
        std::vector<QByteArray> texts;
        std::vector<SearchIndex::ReadBody> bodies;
        for (qsizetype i = 0; i < refs.size(); ++i) {
            const QByteArray bytes = notes[i].text.toUtf8();
            const QByteArray folded = CanonicalMatch::foldedUtf8(QByteArrayView(bytes));
            texts.push_back(folded);
            bodies.push_back(
                {refs[i].absolutePath, *SearchIndex::FileStamp::of(refs[i].absolutePath), folded, index.cacheEpoch()});
            if (bodies.size() == 32)
                index.storeBodies(bodies);
        }
        index.storeBodies(bodies);
        // Then, before the build, a note is saved with other words.
        const qsizetype changed = 17;
        const auto change = [&](qsizetype i, const QString& text) {
            notes[i].text = text;
            QVERIFY(TestFiles::writeFile(refs[i].absolutePath, text.toUtf8()));
        };
        if (meanwhile == u"invalidate") {
            change(changed, notes[changed].text.replace(u"lantern"_qs, u"torch"_qs) + u" freshword"_qs);
            index.invalidate(refs[changed].absolutePath);
        } else if (meanwhile == u"store") {
            change(changed, notes[changed].text.replace(u"lantern"_qs, u"torch"_qs) + u" freshword"_qs);
            index.storeBody(refs[changed].absolutePath, *SearchIndex::FileStamp::of(refs[changed].absolutePath),
                            notes[changed].text);
        } else if (meanwhile == u"all") {
            index.invalidateAll();
        }
        auto scanned = std::make_shared<SearchIndex::ScannedTexts>();
        scanned->before = before;
        scanned->inEntryOrder = [texts] { return texts; };
        index.enable(SearchIndex::prepareScannedEntries(refs, {}, {}, scanned));
        QVERIFY(index.waitForTextIndex());
        // A change after the build reaches the index through the cache, also when its
        // text was evicted before (the first query still finds the index as built).
        change(3, u"quokkaword only"_qs);
        index.invalidate(refs[3].absolutePath);
        QCOMPARE(answered(index.query(u"quokkaword"_qs, 1000)), plainScan(folded(notes), u"quokkaword"_qs, 1000));
        compareAll(index, notes, "built, then a note changed");
    }

    // Texts that the cache evicts for room are read again, with or without the index.
    void evictedTextsAreReadAgain()
    {
        QTemporaryDir vault;
        const QList<Note> notes = generatedNotes(120);
        const QList<VaultNoteRef> refs = written(vault.path(), notes);
        SearchIndex index(16 * 1024); // room for a few dozen texts
        index.enable(refs);
        compareAll(index, notes, "before the text index");
        index.waitForTextIndex();
        compareAll(index, notes, "after the text index");
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSearchTextHits)
} // namespace tst_searchtexthits
#include "tst_searchtexthits.moc"
