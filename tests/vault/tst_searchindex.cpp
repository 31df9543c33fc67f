/*
 * Exercises a search index against real files in temporary folders, and the case folding that its
 * matching rests on. A typical test writes notes to disk, hands their references to enable(),
 * queries, and compares the paths, order and scores of the hits. The index keeps note texts in a
 * cache keyed by path and file stamp, so many tests change a file behind its back, report the
 * change with invalidate(), and then look at both the cache and the answers. Functions ending in
 * _data fill the rows for the test of the same name, which runs once for each row.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "boundedchild.h"
#include "referencefold.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/canonicalmatch.h"
#include "vault/indexednotetext.h"
#include "vault/searchindex.h"

#include <cstdio>
#include <sys/stat.h>
#include <utime.h>

namespace tst_searchindex {

namespace {

using TestFiles::writeFile;

// A note of the vault at root: written to disk, and its reference.
VaultNoteRef note(const QString& root, const QString& relativePath, const QString& title, const QByteArray& text)
{
    // The absolute path is root and relative path joined as they are, so a root that runs through
    // a link keeps that spelling in the reference.
    const QString absolutePath = root + u'/' + relativePath;
    // QVERIFY returns from its function without a value, so it cannot be used in a helper that
    // returns a reference; a failed write ends the whole program instead.
    if (!writeFile(absolutePath, text))
        qFatal("cannot write %s", qPrintable(absolutePath));
    // The first field is derived from the relative path alone, so two notes of one vault differ in
    // it as long as their relative paths do.
    return VaultNoteRef{u"path:"_qs + relativePath, title, relativePath, absolutePath};
}

// Keeps the order and any duplicates of the hits, so that a comparison with a list of paths checks
// the ranking along with the set.
QStringList pathsOf(const QList<SearchHit>& hits)
{
    QStringList paths;
    for (const SearchHit& hit : hits)
        paths << hit.ref.relativePath;
    return paths;
}

// Lines up index by index with what pathsOf gives for the same hits.
QList<int> scoresOf(const QList<SearchHit>& hits)
{
    QList<int> scores;
    for (const SearchHit& hit : hits)
        scores << hit.score;
    return scores;
}

} // namespace

// Tests that change files or depend on the cache make their own index and temporary folder, so
// that no cached text or leftover note reaches another test or data row.
class TestSearchIndex : public QObject {
    Q_OBJECT

private:
    // Lasts as long as the test object. The tests that use it write into subfolders of their own
    // (empty/ and off/), which keeps their notes apart.
    QTemporaryDir m_dir;
    QString root() const { return m_dir.path(); }

private slots:
    void initTestCase()
    {
        // Comes before any index is made, so that all tests run in the isolated environment. A
        // failure in this function makes Qt Test skip the test functions, so none runs without a
        // valid folder.
        TestEnvironment::isolate();
        QVERIFY(m_dir.isValid());
    }

    // Qt Test calls this after each test function and each data row. The shared index is one
    // object for the whole process, and entries left enabled in it would otherwise still be there
    // for the next test.
    void cleanup() { SearchIndex::shared().disable(); }

    // Texts read by an index build are cached together later, at once, when the cache is
    // free, or on the index's own thread: one whose file changed meanwhile (and was
    // invalidated) is not cached, one whose file is as it was read is, whatever else was
    // invalidated in between.
    void textsStoredTogether_data()
    {
        // An index into the ways below, which the test turns into one of three calls: 0 is
        // storeBodies, 1 storeBodiesIfFree, 2 storeBodiesSoon.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("otherInvalidated");
        QTest::addColumn<bool>("fileChanged");
        QTest::addColumn<bool>("cached");
        const char* const ways[] = {"at once", "if free", "soon"};
        // Three ways with three events each give nine rows. The event decides whether the text is
        // cached, the way must not.
        for (int how = 0; how < 3; ++how) {
            QTest::addRow("%s, nothing happened", ways[how]) << how << false << false << true;
            QTest::addRow("%s, another file invalidated", ways[how]) << how << true << false << true;
            QTest::addRow("%s, the file changed and was invalidated", ways[how]) << how << false << true << false;
        }
    }
    void textsStoredTogether()
    {
        QFETCH(int, how);
        QFETCH(bool, otherInvalidated);
        QFETCH(bool, fileChanged);
        QFETCH(bool, cached);
        QTemporaryDir dir;
        // The temporary folder may itself be reached through a link; the canonical form gives the
        // note one spelling for storing, invalidating and looking up.
        const QString path = QFileInfo(dir.path()).canonicalFilePath() + u"/note.md"_qs;
        QVERIFY(writeFile(path, "as read"));
        const auto stamp = SearchIndex::FileStamp::of(path);
        QVERIFY(stamp);
        SearchIndex index;
        // The stamp and the cache epoch both belong to the moment of reading, so they must be
        // taken before the invalidations below. Taken afterwards, the epoch could not show that
        // anything happened in between.
        std::vector<SearchIndex::ReadBody> bodies{{path, *stamp, "as read", index.cacheEpoch()}};
        // The other file need not exist. Its invalidation comes after the epoch was taken, yet it
        // must not cost this text its place in the cache.
        if (otherInvalidated)
            index.invalidate(dir.filePath(u"other.md"_qs));
        if (fileChanged) {
            // The new text has 19 bytes and the old one 7, so the file's stamp differs by size
            // even where the clock is too coarse to show a new modification time.
            QVERIFY(writeFile(path, "changed, and longer"));
            index.invalidate(path);
        }
        if (how == 0) {
            index.storeBodies(bodies);
        } else if (how == 1) {
            // True says that the cache could be had, not that each text was kept: the row with the
            // changed file gets true here as well and still expects no cached text.
            QVERIFY(index.storeBodiesIfFree(bodies)); // no one else holds the cache
        } else {
            // The texts move to the index's own thread. Without the wait, the lookup below could
            // run before they are stored.
            QFuture<void> stored = index.storeBodiesSoon(std::move(bodies));
            stored.waitForFinished();
            // A moved-from vector holds something unspecified; clearing it makes the check below
            // hold for this way too.
            bodies.clear();
        }
        // For the first two ways this checks that the call itself emptied the vector it was given.
        QVERIFY(bodies.empty());
        // Asks with the stamp of the first reading, so a hit means the text as it was read then.
        QCOMPARE(index.holdsBody(path, *stamp), cached);
    }

    void sharedIsOneEnabledEmptyIndex()
    {
        SearchIndex& index = SearchIndex::shared();
        QCOMPARE(&index, &SearchIndex::shared());
        // The starting state is checked on a new index, since the shared one has a state that
        // lasts for the process: enabled, yet without entries or answers.
        SearchIndex fresh;
        QVERIFY(fresh.isEnabled());
        QVERIFY(fresh.entries().isEmpty());
        QVERIFY(fresh.query(u"anything"_qs, 100).isEmpty());
    }

    // Whoever shows answers of the index hears each time they may have changed: the
    // entries enabled, a text index ready, the index switched off.
    void publicationsAreAnnounced()
    {
        QTemporaryDir dir;
        const QList<VaultNoteRef> refs = {note(dir.path(), u"a.md"_qs, u"A"_qs, "lantern harbour"),
                                          note(dir.path(), u"b.md"_qs, u"B"_qs, "river")};
        SearchIndex index;
        int published = 0;
        QObject::connect(&index.events(), &SearchIndexEvents::published, [&] { ++published; });
        index.enable(refs);
        QVERIFY(index.waitForTextIndex());
        // Waits in the event loop, so announcements delivered through it can arrive while the
        // count is being checked.
        QTRY_VERIFY(published >= 2); // the entries, then their text index
        QCOMPARE(pathsOf(index.query(u"lantern"_qs, 10)), QStringList{u"a.md"_qs});
        // Lets pending events run before the count is taken, so that a late announcement from
        // enabling is not mistaken for the one that disable() must cause.
        QTest::qWait(0);
        const int before = published;
        index.disable();
        QTRY_VERIFY(published > before);
    }

    void emptyQueriesGiveNothing_data()
    {
        // Each row is blank in a different way, with Unicode's line separator and no-break space
        // besides the ASCII blanks.
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << u"   "_qs;
        QTest::newRow("tabs and line breaks") << u"\t\n \r\n\u2028"_qs;
        QTest::newRow("no-break space") << u"\u00a0"_qs;
    }
    void emptyQueriesGiveNothing()
    {
        QFETCH(QString, query);
        SearchIndex index;
        // Title and text consist of blanks themselves, so a query of blanks taken literally would
        // find this note.
        index.enable({note(root(), u"empty/a.md"_qs, u" "_qs, "   \n")});
        QVERIFY(index.query(query, 100).isEmpty());
    }

    void disabledIndexAnswersNothing()
    {
        SearchIndex index;
        const VaultNoteRef ref = note(root(), u"off/plan.md"_qs, u"plan"_qs, "plan");
        // The word stands in title, path and text, and still makes one hit: a note is answered
        // once, with its places summed in the score.
        index.enable({ref});
        QCOMPARE(index.query(u"plan"_qs, 10).size(), 1);
        index.disable();
        QVERIFY(!index.isEnabled());
        QVERIFY(index.entries().isEmpty());
        QVERIFY(index.query(u"plan"_qs, 10).isEmpty());
        // The same reference is enough to bring the note back; the index can be switched off and
        // on again without the file being written anew.
        index.enable({ref});
        QVERIFY(index.isEnabled());
        QCOMPARE(index.query(u"plan"_qs, 10).size(), 1);
    }

    // The expected scores are sums of 10 for the title, 6 for the relative path and 1 for the
    // text.
    void scores_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("score"); // 0: no hit

        // All three places match: 10 + 6 + 1 = 17.
        QTest::newRow("title, path and text")
            << u"Project plan"_qs << u"Projects/plan.md"_qs << QByteArray("The plan for the year.\n") << 17;
        QTest::newRow("text only") << u"Notes"_qs << u"Misc/notes.md"_qs << QByteArray("a PLAN here") << 1;
        // The query is found inside a longer word: "plan" in "Planning".
        QTest::newRow("title only") << u"Planning"_qs << u"x/y.md"_qs << QByteArray("nothing") << 10;
        // Folders count as part of the path, so "plans/" earns the 6 although the file's own name
        // does not match.
        QTest::newRow("path only") << u"Other"_qs << u"plans/other.md"_qs << QByteArray("nothing") << 6;
        QTest::newRow("title and path") << u"Plan"_qs << u"plan.md"_qs << QByteArray("nothing") << 16;
        QTest::newRow("title and text") << u"PLAN B"_qs << u"b.md"_qs << QByteArray("plan") << 11;
        QTest::newRow("path and text") << u"B"_qs << u"Plan/b.md"_qs << QByteArray("plan") << 7;
        // The blank inside "pla n" breaks the word: blanks within a text are not skipped.
        QTest::newRow("nowhere") << u"Other"_qs << u"o/other.md"_qs << QByteArray("pla n") << 0;
    }
    void scores()
    {
        QFETCH(QString, title);
        QFETCH(QString, relativePath);
        QFETCH(QByteArray, text);
        QFETCH(int, score);
        QTemporaryDir vault;
        SearchIndex index;
        index.enable({note(vault.path(), relativePath, title, text)});
        // The blanks around the word and its capital must not matter: each row is scored as for a
        // plain "plan".
        const QList<SearchHit> hits = index.query(u"  Plan \n"_qs, 100);
        if (score == 0) {
            // A note that matches nowhere is left out of the answer instead of being listed with a
            // score of 0.
            QVERIFY(hits.isEmpty());
        } else {
            QCOMPARE(hits.size(), 1);
            QCOMPARE(hits.first().score, score);
            QCOMPARE(hits.first().ref.relativePath, relativePath);
        }
    }

    void hitsAreOrderedByScoreThenEntryOrder()
    {
        QTemporaryDir vault;
        SearchIndex index;
        const QList<VaultNoteRef> refs{
            note(vault.path(), u"a.md"_qs, u"a"_qs, "plan"), // 1
            note(vault.path(), u"b.md"_qs, u"plan b"_qs, "x"), // 10
            note(vault.path(), u"c.md"_qs, u"c"_qs, "plan"), // 1
            note(vault.path(), u"plan/d.md"_qs, u"plan d"_qs, "plan"), // 17
            note(vault.path(), u"e.md"_qs, u"plan e"_qs, "y"), // 10
            note(vault.path(), u"f.md"_qs, u"f"_qs, "nothing"), // none
        };
        // The order of this list settles ties: b.md and e.md both have 10 and keep their order, as
        // do a.md and c.md with 1.
        index.enable(refs);
        const QList<SearchHit> hits = index.query(u"plan"_qs, 100);
        QCOMPARE(pathsOf(hits), (QStringList{u"plan/d.md"_qs, u"b.md"_qs, u"e.md"_qs, u"a.md"_qs, u"c.md"_qs}));
        QCOMPARE(scoresOf(hits), (QList<int>{17, 10, 10, 1, 1}));
        // A smaller limit must cut the same ranking short, not rank anew: the first two are d.md
        // with 17 and b.md with 10.
        QCOMPARE(index.query(u"plan"_qs, 2), hits.first(2));
        // A limit of 0 means no hits; it does not stand for "without limit".
        QVERIFY(index.query(u"plan"_qs, 0).isEmpty());
    }

    void limitKeepsTheBest()
    {
        QTemporaryDir vault;
        SearchIndex index;
        QList<VaultNoteRef> refs;
        // 140 text-only hits first, then 10 title hits: the title hits must make the cut.
        for (int i = 0; i < 140; ++i)
            refs << note(vault.path(), u"n%1.md"_qs.arg(i, 3, 10, QChar(u'0')), u"n"_qs, "needle");
        // These come last in entry order, so a search that stopped at its first 100 matches would
        // miss all ten.
        for (int i = 0; i < 10; ++i)
            refs << note(vault.path(), u"t%1.md"_qs.arg(i), u"needle %1"_qs.arg(i), "x");
        index.enable(refs);
        // The limit is above the 140 + 10 matches, so this is the whole answer.
        const QList<SearchHit> all = index.query(u"needle"_qs, 1000);
        QCOMPARE(all.size(), 150);
        const QList<SearchHit> hits = index.query(u"needle"_qs, 100);
        QCOMPARE(hits.size(), 100);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(hits[i].score, 10);
        // The other 90 places go to the text hits in entry order: hits[10] is n000.md and hits[99]
        // is n089.md, while n090.md to n139.md fall beyond the limit.
        for (int i = 10; i < 100; ++i) {
            QCOMPARE(hits[i].score, 1);
            QCOMPARE(hits[i].ref.relativePath, u"n%1.md"_qs.arg(i - 10, 3, 10, QChar(u'0')));
        }
    }

    void matchingFollowsCanonicalEquivalence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // The text spells the letter as e and a combining acute, the query as one capital letter;
        // both come to the same form before they are compared.
        QTest::newRow("composed query, decomposed text")
            << u"Ein Caf\u0065\u0301 am Markt"_qs << u"CAF\u00c9"_qs << true;
        QTest::newRow("decomposed query, composed text") << u"Ein Caf\u00e9"_qs << u"cafe\u0301"_qs << true;
        // The letters c, a, f, e do stand in the text in this order, but the match would end
        // between the e and its accent, inside one character.
        QTest::newRow("base letter does not match accented") << u"Ein Caf\u0065\u0301"_qs << u"cafe"_qs << false;
        // There is no single code point for q with a dot above, so composing the text cannot join
        // the two. The end of the match has to be checked against the mark that follows.
        QTest::newRow("letter without composed form") << u"x\u0071\u0307y"_qs << u"xq"_qs << false;
        QTest::newRow("upper-case umlaut") << u"\u00e4rger im b\u00fcro"_qs << u"\u00c4RGER"_qs << true;
        QTest::newRow("Greek capitals") << u"\u03b1\u03b8\u03ae\u03bd\u03b1"_qs << u"\u0391\u0398\u0389\u039d\u0391"_qs
                                        << true;
        QTest::newRow("emoji sequence") << u"hi \U0001F44D\U0001F3FD there"_qs << u"\U0001F44D\U0001F3FD"_qs << true;
        // The skin tone that follows belongs to the same character as the thumb, so the match
        // would end in the middle of it.
        QTest::newRow("part of an emoji sequence") << u"hi \U0001F44D\U0001F3FD there"_qs << u"\U0001F44D"_qs << false;
        // The three jamo at the start compose to the one syllable that the query begins with.
        QTest::newRow("Hangul jamo") << u"\u1112\u1161\u11ab\uae00"_qs << u"\ud55c\uae00"_qs << true;
        QTest::newRow("base letter does not match composed accented")
            << u"Ein Caf\u00e9"_qs << u"cafe"_qs << false;
        QTest::newRow("accented letter does not match its base") << u"Ein Cafe"_qs << u"caf\u00e9"_qs << false;
        // Greek writes ς at the end of a word, where a capital Σ lower-cases to σ.
        QTest::newRow("capital final sigma finds small final sigma")
            << u"\u03cc\u03c0\u03c9\u03c2 \u03b5\u03af\u03c0\u03b1"_qs << u"\u038c\u03a0\u03a9\u03a3"_qs << true;
        QTest::newRow("capitals find a word ending in final sigma")
            << u"\u03bc\u03b5 \u03c4\u03bf\u03c5\u03c2 \u03ac\u03bb\u03bb\u03bf\u03c5\u03c2"_qs
            << u"\u03a4\u039f\u03a5\u03a3"_qs << true;
        QTest::newRow("small final sigma finds capitals") << u"\u039c\u0395 \u03a4\u039f\u03a5\u03a3"_qs
                                                          << u"\u03c4\u03bf\u03c5\u03c2"_qs << true;
        QTest::newRow("final sigma inside a word of the text")
            << u"\u03c4\u03bf\u03c5\u03c2\u03ac\u03bb\u03bb\u03bf\u03c5\u03c2"_qs
            << u"\u03a4\u039f\u03a5\u03a3\u0386"_qs << true;
        // Only the accent on the first letter differs: the two sigmas fold alike, and the row
        // still finds nothing.
        QTest::newRow("final sigma, accent still significant")
            << u"\u03cc\u03c0\u03c9\u03c2"_qs << u"\u039f\u03a0\u03a9\u03a3"_qs << false;
        // Full case folding: ß is ss and a ligature its letters, both ways; a match may
        // begin or end inside what one character folds to.
        QTest::newRow("capitals find sharp s") << u"Die Fu\u00dfnoten-Ansicht"_qs << u"FUSSNOTEN"_qs << true;
        QTest::newRow("ss finds sharp s") << u"Die Fu\u00dfnoten-Ansicht"_qs << u"Fussnoten"_qs << true;
        QTest::newRow("sharp s finds ss") << u"FUSSNOTEN zeigen"_qs << u"Fu\u00dfnoten"_qs << true;
        QTest::newRow("capitals with an umlaut find sharp s")
            << u"Maximale Dateigr\u00f6\u00dfe: 4 MB"_qs << u"DATEIGR\u00d6SSE"_qs << true;
        QTest::newRow("capital sharp s") << u"GRO\u1e9eE"_qs << u"gro\u00dfe"_qs << true;
        // The text folds to "strasse", which does not contain "strasze".
        QTest::newRow("sharp s is not sz") << u"Stra\u00dfe"_qs << u"strasze"_qs << false;
        // The text folds to "grösse", and the match ends after the first of the two letters that
        // the sharp s became.
        QTest::newRow("s alone inside sharp s") << u"Gr\u00f6\u00dfe"_qs << u"gr\u00f6s"_qs << true;
        QTest::newRow("match beginning inside sharp s") << u"Stra\u00dfe"_qs << u"se"_qs << true;
        QTest::newRow("letters find a ligature") << u"Ein \ufb01le"_qs << u"file"_qs << true;
        QTest::newRow("ligature finds letters") << u"One FILE more"_qs << u"\ufb01le"_qs << true;
        // The one character folds to "ffi", and the match ends after its second letter.
        QTest::newRow("match ending inside a ligature") << u"o\ufb03ce"_qs << u"OFF"_qs << true;
        QTest::newRow("ligature of three letters") << u"the office"_qs << u"o\ufb03ce"_qs << true;
        QTest::newRow("long s") << u"Wa\u017f\u017fer"_qs << u"WASSER"_qs << true;
        QTest::newRow("micro sign finds mu") << u"5 \u00b5m"_qs << u"\u039cM"_qs << true;
        QTest::newRow("base letter still does not find accented after folding")
            << u"Gr\u00f6\u00dfe"_qs << u"grosse"_qs << false;
        // A word before what its script adds to it: a vowel sign, nunation, a non-joiner.
        QTest::newRow("Bengali stem before a vowel sign")
            << u"\u09ad\u09b2\u09cd\u099f\u09c7 \u0986\u099b\u09c7"_qs << u"\u09ad\u09b2\u09cd\u099f"_qs << true;
        // A vowel sign is a combining mark as well, but here a match may end before it, unlike
        // before the accent on a Latin letter.
        QTest::newRow("Bengali stem before a vowel sign and a letter")
            << u"\u09ad\u09b2\u09cd\u099f\u09c7\u09b0"_qs << u"\u09ad\u09b2\u09cd\u099f"_qs << true;
        QTest::newRow("Bengali word not in the text")
            << u"\u09ad\u09b2\u09cd\u099f\u09c7\u09b0"_qs << u"\u09ad\u09b2\u09cd\u09a1"_qs << false;
        QTest::newRow("Persian stem before a non-joiner")
            << u"\u0641\u0631\u0645\u0627\u0646\u200c\u0647\u0627"_qs << u"\u0641\u0631\u0645\u0627\u0646"_qs
            << true;
        QTest::newRow("Persian word after a non-joiner")
            << u"\u0641\u0631\u0645\u0627\u0646\u200c\u0647\u0627"_qs << u"\u0647\u0627"_qs << true;
        QTest::newRow("Arabic stem before nunation")
            << u"\u0625\u062c\u0628\u0627\u0631\u064a\u064b\u0627"_qs
            << u"\u0625\u062c\u0628\u0627\u0631\u064a"_qs << true;
        // A non-joiner (U+200C) after the match does not stand in its way, in Latin script too.
        QTest::newRow("Latin word before a non-joiner") << u"Auf\u200clage"_qs << u"auf"_qs << true;
        // The joiner (U+200D) does bind: the three people are one character, and the first alone
        // is only a part of it.
        QTest::newRow("part of an emoji joined to others")
            << u"\U0001F468\u200d\U0001F469\u200d\U0001F467"_qs << u"\U0001F468"_qs << false;
        // The word must still begin on a whole character: a vowel sign is no word.
        QTest::newRow("Bengali vowel sign alone") << u"\u09ad\u09b2\u09cd\u099f\u09c7\u09b0"_qs << u"\u09c7"_qs
                                                  << false;
    }
    void matchingFollowsCanonicalEquivalence()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QTemporaryDir vault;
        SearchIndex index;
        // No row's query occurs in the title "n" or the path "n.md", so a hit can come from the
        // text alone.
        index.enable({note(vault.path(), u"n.md"_qs, u"n"_qs, text.toUtf8())});
        QCOMPARE(index.query(query, 10).size(), found ? 1 : 0);
    }

    void foldingMatchesFullCaseFolding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << u"Hello World 42 [[Link]]"_qs;
        QTest::newRow("Latin-1") << u"\u00c4rger \u00dcBER stra\u00dfe \u00c9t\u00e9 \u00d7 \u00b5"_qs;
        QTest::newRow("combining after ASCII") << u"Cafe\u0301 E\u0301CLAIR"_qs;
        QTest::newRow("combining after Latin-1") << u"\u00c4\u0304 x"_qs;
        // This letter folds to i and a combining dot: two bytes of UTF-8 become three, so a fold
        // can outgrow its input.
        QTest::newRow("dotted capital I") << u"\u0130stanbul"_qs;
        // The opposite case: the three bytes of the Kelvin sign become the single byte of k.
        QTest::newRow("Kelvin sign") << u"5 \u212a"_qs;
        QTest::newRow("Greek") << u"\u039f\u0394\u039f\u03a3 \u0391\u0398\u0397\u039d\u0391"_qs;
        QTest::newRow("Cyrillic") << u"\u041f\u0420\u0418\u0412\u0415\u0422 \u043c\u0438\u0440"_qs;
        QTest::newRow("Greek final sigma")
            << u"\u038c\u03a0\u03a9\u03a3 \u03cc\u03c0\u03c9\u03c2 \u03c2\u03c3\u03a3 \u03c2\u0301"_qs;
        QTest::newRow("longer: Greek final sigma after ASCII")
            << QString(u"ASCII "_qs).repeated(8) + QString(u"\u03c4\u03bf\u03c5\u03c2 \u03a4\u039f\u03a5\u03a3 "_qs).repeated(40);
        QTest::newRow("Hangul jamo") << u"\u1112\u1161\u11ab A"_qs;
        QTest::newRow("emoji") << u"OK \U0001F44D\U0001F3FD DONE"_qs;
        QTest::newRow("CR LF") << u"A\r\nB"_qs;
        QTest::newRow("empty") << QString();
        // Folds longer and shorter than the text, after long runs of ASCII and between
        // them: the fold of UTF-8 is written straight into its result.
        QTest::newRow("longer: dotted capitals") << QString(u"\u0130"_qs).repeated(300);
        QTest::newRow("longer after ASCII")
            << QString(u"Plain TEXT, "_qs).repeated(40) + QString(u"\u0130"_qs).repeated(200);
        QTest::newRow("longer between ASCII")
            << QString(u"ABCDEFGHIJ \u0130\u0130\u0130 "_qs).repeated(100) + u"ABCDEFGHIJKLMNOP"_qs;
        QTest::newRow("shorter: Kelvin signs") << QString(u"\u212a"_qs).repeated(500);
        // The 100 Kelvin signs shrink from 300 bytes to 100, then each pair grows from three bytes
        // to four. The result falls 200 bytes behind the input, catches up after 200 pairs, and
        // ends at 1700 bytes for 1500.
        QTest::newRow("shorter, then longer")
            << QString(u"\u212a"_qs).repeated(100) + QString(u"x\u0130"_qs).repeated(400);
        // Full case folding beyond lower-casing: ß and the ligatures to their letters,
        // in the sixteen bytes done at once and after them, alone and before marks.
        QTest::newRow("sharp s") << u"Fu\u00dfnoten FUSSNOTEN Dateigr\u00f6\u00dfe STRA\u1e9eE \u00df"_qs;
        QTest::newRow("sharp s after long ASCII")
            << QString(u"Plain TEXT, "_qs).repeated(20) + QString(u"Gr\u00f6\u00dfe Stra\u00dfe "_qs).repeated(50);
        QTest::newRow("ligatures") << u"\ufb01le \ufb02ow o\ufb03ce \ufb00 \ufb04 \ufb06 \ufb13"_qs;
        QTest::newRow("ligatures among letters of two bytes")
            << QString(u"\u00e9t\u00e9 \ufb01n \u00fcber \u00df "_qs).repeated(30);
        QTest::newRow("marks after expanded letters") << u"\u00df\u0301 \ufb01\u0323 \u1e9e\u0307x"_qs;
        QTest::newRow("long s before a dot") << u"\u017f\u0307 \u017f"_qs;
        QTest::newRow("micro and Greek symbols") << u"5 \u00b5m \u03d0 \u03d1 \u03f5"_qs;
        QTest::newRow("Greek iota subscript")
            << u"\u1fb3 \u1fbc \u1ff3 \u1f80 \u03b1\u0345 \u0390 \u03b1\u0345\u0301"_qs;
        QTest::newRow("letters that fold apart from their marks") << u"\u01f0 J\u030c \u0149 \u0587"_qs;
        QTest::newRow("Cherokee") << u"\u13a0\u13a1 \uab70\uab71"_qs;
        QTest::newRow("Deseret") << u"\U00010400\U00010428"_qs;
    }
    void foldingMatchesFullCaseFolding()
    {
        QFETCH(QString, text);
        // The yardstick for every way of folding below; all must agree with it byte for byte,
        // whether they start from UTF-16 or from UTF-8.
        const QByteArray expected = ReferenceFold::folded(text).toUtf8();
        QCOMPARE(CanonicalMatch::foldedUtf8(text), expected);
        QCOMPARE(CanonicalMatch::folded(text).toUtf8(), expected);
        const QByteArray utf8 = text.toUtf8();
        // The explicit view selects the overload that folds UTF-8 bytes directly, without a
        // QString in between.
        QCOMPARE(CanonicalMatch::foldedUtf8(QByteArrayView(utf8)), expected);
        // An optional without a value means invalid input, so the empty text must give an empty
        // fold that is present. The room checked at the end is measured against the result: 500
        // Kelvin signs take 1500 bytes, fold to 500, and may keep at most 500 + 62 + 64 = 626.
        const std::optional<QByteArray> strict = CanonicalMatch::foldedValidUtf8(utf8);
        QVERIFY(strict);
        QCOMPARE(*strict, expected);
        // A fold keeps no more room than a little beyond what it holds.
        QVERIFY(strict->capacity() <= strict->size() + strict->size() / 8 + 64);
    }

    void foldingInvalidUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("stray continuation") << QByteArray("Caf\x80 AU LAIT");
        // The last byte announces a sequence of two bytes and the input ends there, so the check
        // must not read past the end.
        QTest::newRow("cut at the end") << QByteArray("ABC \xc3");
        // By the time the bad byte comes, three letters have already grown from six bytes to nine:
        // the strict fold must give nothing even after it has made part of a result.
        QTest::newRow("after a longer fold") << QByteArray("\xc4\xb0\xc4\xb0\xc4\xb0 ABCDEFGHIJKLMNOP \xff");
        // These three bytes have the shape of a valid sequence but would encode U+D800, a
        // surrogate, which UTF-8 does not allow.
        QTest::newRow("encoded surrogate") << QByteArray("X \xed\xa0\x80 Y");
    }
    void foldingInvalidUtf8()
    {
        // Not valid: the strict fold gives nothing, the lenient one folds the lenient
        // decoding.
        QFETCH(QByteArray, bytes);
        QVERIFY(!CanonicalMatch::isValidUtf8(bytes));
        QVERIFY(!CanonicalMatch::foldedValidUtf8(bytes));
        // QString::fromUtf8 puts replacement characters where the bytes are invalid; folding the
        // bytes directly must come to the same result.
        QCOMPARE(CanonicalMatch::foldedUtf8(QByteArrayView(bytes)),
                 CanonicalMatch::foldedUtf8(QString::fromUtf8(bytes)));
    }

    void unreadableTextCountsAsEmpty()
    {
        QTemporaryDir vault;
        SearchIndex index;
        // The text contains the word too, but its last two bytes are not valid UTF-8, so the whole
        // text must count as empty.
        const VaultNoteRef broken = note(vault.path(), u"broken.md"_qs, u"needle title"_qs, "needle \xff\xfe");
        // Put together by hand, since note() would create the file that has to be missing here.
        const VaultNoteRef gone{u"path:gone.md"_qs, u"gone"_qs, u"gone.md"_qs, vault.path() + u"/gone.md"_qs};
        const QString fifoPath = vault.path() + u"/pipe.md"_qs;
        // Opening a pipe for reading normally blocks until someone writes to it, and no one does
        // here: an index that opened it like a plain file would hang this test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
        const VaultNoteRef fifo{u"path:pipe.md"_qs, u"pipe"_qs, u"pipe.md"_qs, fifoPath};
        index.enable({broken, gone, fifo});
        const QList<SearchHit> hits = index.query(u"needle"_qs, 10);
        QCOMPARE(hits.size(), 1);
        // 10 for the title alone; had the readable part of the broken text counted, it would be
        // 11.
        QCOMPARE(hits.first().score, 10);
        // That there is nothing to read is remembered like a text, for the broken file and the
        // missing one alike.
        QVERIFY(index.isBodyCached(broken.absolutePath));
        QVERIFY(index.isBodyCached(gone.absolutePath));
        QVERIFY(index.query(u"pipe"_qs, 10).size() == 1); // by title and path only
    }

    void invalidatedTextIsReadAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the file") << u"file"_qs;
        QTest::newRow("its folder") << u"folder"_qs;
        QTest::newRow("its folder with slash") << u"folder/"_qs;
        QTest::newRow("everything") << u"all"_qs;
        QTest::newRow("disable and enable") << u"disable"_qs;
    }
    void invalidatedTextIsReadAgain()
    {
        QFETCH(QString, how);
        QTemporaryDir vault;
        SearchIndex index;
        // The old and the new wording are equally long, so the size in the file's stamp cannot
        // give the change away.
        const VaultNoteRef ref = note(vault.path(), u"sub/n.md"_qs, u"n"_qs, "the old wording");
        const VaultNoteRef other = note(vault.path(), u"other.md"_qs, u"o"_qs, "old");
        index.enable({ref, other});
        // After this query the old text is in the cache, which the next line makes sure of;
        // without it, the rest would prove nothing.
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 1);
        QVERIFY(index.isBodyCached(ref.absolutePath));

        QVERIFY(writeFile(ref.absolutePath, "the new wording"));
        if (how == u"file")
            index.invalidate(ref.absolutePath);
        else if (how.startsWith(u"folder"))
            index.invalidate(vault.path() + u"/sub"_qs + (how.endsWith(u'/') ? u"/"_qs : QString()));
        else if (how == u"all")
            index.invalidateAll();
        else {
            // Switching off drops the cached texts along with the entries, so enabling the same
            // references does not bring the old text back.
            index.disable();
            index.enable({ref, other});
        }
        // Checked before any further query, which would read the file and cache it again.
        QVERIFY(!index.isBodyCached(ref.absolutePath));
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(pathsOf(index.query(u"new wording"_qs, 10)), QStringList{u"sub/n.md"_qs});
        // The other note's text still answers as before, and the changed note no longer turns up
        // for its old word.
        QCOMPARE(pathsOf(index.query(u"old"_qs, 10)), QStringList{u"other.md"_qs});
    }

    // A change reported under another spelling of the file's path than the one the
    // texts are cached under (a link to the vault folder, a link to a note inside it)
    // drops the cached text all the same: a query never finds the old text again.
    void changeUnderAnotherSpellingIsSeen_data()
    {
        QTest::addColumn<QString>("entriesUnder"); // "real" or "link"
        QTest::addColumn<QString>("changedUnder"); // "real", "link" or "alias"
        QTest::newRow("cached under the real path, changed through a linked vault folder") << u"real"_qs << u"link"_qs;
        QTest::newRow("cached through a linked vault folder, changed under the real path") << u"link"_qs << u"real"_qs;
        QTest::newRow("a note and a link to it in the vault, changed through the note") << u"real"_qs << u"real"_qs;
        QTest::newRow("a note and a link to it in the vault, changed through the link") << u"real"_qs << u"alias"_qs;
    }
    void changeUnderAnotherSpellingIsSeen()
    {
        QFETCH(QString, entriesUnder);
        QFETCH(QString, changedUnder);
        QTemporaryDir root;
        // The canonical root makes sure that the only links in play are the two made below: one to
        // the vault folder and one to the note.
        const QString real = QFileInfo(root.path()).canonicalFilePath() + u"/data/vault"_qs;
        const QString link = QFileInfo(root.path()).canonicalFilePath() + u"/vault"_qs;
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, link));
        const QString folder = entriesUnder == u"real" ? real : link;
        const VaultNoteRef target = note(folder, u"sub/n.md"_qs, u"n"_qs, "the old wording");
        // A relative target is resolved from the folder that holds the link, so the alias leads to
        // the same file whether the vault is reached by its real path or through the link.
        QVERIFY(QFile::link(u"sub/n.md"_qs, real + u"/alias.md"_qs));
        const VaultNoteRef alias{u"path:alias.md"_qs, u"alias"_qs, u"alias.md"_qs, folder + u"/alias.md"_qs};
        SearchIndex index;
        // Both entries match by text alone and score the same, so the alias, given first, comes
        // first in the answers.
        index.enable({alias, target});
        QCOMPARE(pathsOf(index.query(u"old wording"_qs, 10)), (QStringList{u"alias.md"_qs, u"sub/n.md"_qs}));

        // Same size: only the report tells the cache.
        const QString changed = changedUnder == u"real" ? real + u"/sub/n.md"_qs
            : changedUnder == u"link"                   ? link + u"/sub/n.md"_qs
                                                        : real + u"/alias.md"_qs;
        // Whichever spelling is used, it is the one file behind both entries that changes.
        QVERIFY(writeFile(changed, "the new wording"));
        // The report names one spelling, yet the texts cached for both entries have to go: neither
        // may answer with the old wording again.
        index.invalidate(changed);
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(pathsOf(index.query(u"new wording"_qs, 10)), (QStringList{u"alias.md"_qs, u"sub/n.md"_qs}));
    }

    void invalidatingAnotherFileKeepsTheCache()
    {
        QTemporaryDir vault;
        SearchIndex index;
        const VaultNoteRef ref = note(vault.path(), u"sub/n.md"_qs, u"n"_qs, "text");
        const VaultNoteRef neighbour = note(vault.path(), u"subfolder.md"_qs, u"s"_qs, "text");
        index.enable({ref, neighbour});
        // The answer does not matter here; the query is made so that both texts are in the cache.
        index.query(u"text"_qs, 10);
        index.invalidate(vault.path() + u"/sub"_qs);
        QVERIFY(!index.isBodyCached(ref.absolutePath));
        QVERIFY(index.isBodyCached(neighbour.absolutePath)); // "sub" is not a prefix of "subfolder.md"
        // A file that the index has never heard of may be reported, for instance a new one; the
        // texts of the others stay.
        index.invalidate(vault.path() + u"/new.md"_qs);
        QVERIFY(index.isBodyCached(neighbour.absolutePath));
    }

    void storedBodiesAreUsedWithoutReading()
    {
        QTemporaryDir vault;
        SearchIndex index;
        const VaultNoteRef ref = note(vault.path(), u"n.md"_qs, u"n"_qs, "on disk");
        const auto stamp = SearchIndex::FileStamp::of(ref.absolutePath);
        QVERIFY(stamp);
        // Stored before the index has any entries, and different from the file on purpose: which
        // of the two texts a query finds tells where it came from.
        index.storeBody(ref.absolutePath, *stamp, u"Stored Text"_qs);
        QVERIFY(index.holdsBody(ref.absolutePath, *stamp));
        // The stamp has to match in full: one nanosecond or one byte of difference and the cached
        // text no longer counts as that of the file.
        QVERIFY(
            !index.holdsBody(ref.absolutePath, SearchIndex::FileStamp{stamp->modifiedNanoseconds + 1, stamp->size}));
        QVERIFY(
            !index.holdsBody(ref.absolutePath, SearchIndex::FileStamp{stamp->modifiedNanoseconds, stamp->size + 1}));
        index.enable({ref});
        // The file still has the stamp that the text was stored under, so the stored text answers.
        // It is found in small letters although it was stored with capitals.
        QCOMPARE(index.query(u"stored text"_qs, 10).size(), 1);
        QVERIFY(index.query(u"on disk"_qs, 10).isEmpty());
    }

    // A query that finds a note's text missing from the cache reads only the part of the
    // note that the index keeps, however large the note: it runs in a child process whose
    // memory is bounded well below the note's size as text.
    void queryReadsOnlyTheIndexedPartOfAHugeNote()
    {
        QTemporaryDir vault;
        const QString path = vault.filePath(u"huge.md"_qs);
        {
            // The block closes the file, and so writes out what is buffered, before its size is
            // checked and the child process reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("headword opens the note\n") > 0);
            // The line has 23 bytes, so 45590 repetitions make 1048570 bytes, just under 1 MiB;
            // the loop below writes 65 such blocks to pass 64 MiB.
            const QByteArray filler = QByteArray("filler words on a line\n").repeated(1024 * 1024 / 23);
            while (file.size() < 64 * 1024 * 1024)
                QVERIFY(file.write(filler) == filler.size());
            QVERIFY(file.write("tailword closes it\n") > 0);
        }
        // Guards the test itself: the last line must lie far beyond the part that the index keeps,
        // even if that part is made larger one day.
        QVERIFY(QFileInfo(path).size() > 16 * IndexedNoteText::maxBytes);
        const VaultNoteRef ref{u"path:huge.md"_qs, u"huge"_qs, u"huge.md"_qs, path};

        // As UTF-16 the whole note would take about 130 MiB, more than the 96 MiB allowed here, so
        // a query that decoded all of it would fail.
        const BoundedChild::Outcome outcome = BoundedChild::run(96 * 1024 * 1024, 60, [&] {
            // Made inside the child, so that the index and all its reading count against the
            // child's limit.
            SearchIndex index;
            index.enable({ref});
            const qsizetype head = index.query(u"headword"_qs, 10).size();
            const qsizetype tail = index.query(u"tailword"_qs, 10).size();
            // The child hands back no more than passed or failed, so the counts are printed for
            // whoever looks into a failure.
            if (head != 1 || tail != 0)
                std::fprintf(stderr, "hits for the head: %lld, for the tail: %lld\n", qlonglong(head), qlonglong(tail));
            return head == 1 && tail == 0;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));
    }

    void fileStampFollowsTheFile()
    {
        QTemporaryDir vault;
        const QString path = vault.path() + u"/n.md"_qs;
        // A file that does not exist has no stamp, which is different from a stamp with a size of
        // 0.
        QVERIFY(!SearchIndex::FileStamp::of(path));
        QVERIFY(writeFile(path, "abc"));
        const auto first = SearchIndex::FileStamp::of(path);
        QVERIFY(first);
        QCOMPARE(first->size, 3);
        struct utimbuf times {
            1000000000, 1000000000
        };
        // Sets a known time in whole seconds, which makes the expected stamp exact and does not
        // depend on how fine the file system's clock is.
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
        const auto second = SearchIndex::FileStamp::of(path);
        QVERIFY(second);
        // 10^9 seconds are 10^18 nanoseconds, which fits into 64 bits; the conversion comes before
        // the multiplication because the product would overflow an int.
        QCOMPARE(second->modifiedNanoseconds, qint64(1000000000) * 1000000000);
        // The size is still 3, so the modification time alone makes the stamps differ.
        QVERIFY(*first != *second);
    }

    void smallCacheStillAnswersRightly()
    {
        QTemporaryDir vault;
        // The 40 texts of about 505 bytes come to some 20,000, around five times the size given
        // here, so they cannot all stay cached.
        SearchIndex index(4096); // room for a few texts only
        QList<VaultNoteRef> refs;
        for (int i = 0; i < 40; ++i)
            refs << note(vault.path(), u"n%1.md"_qs.arg(i, 2, 10, QChar(u'0')), u"n"_qs,
                         QByteArray(500, 'x') + (i % 2 ? " odd" : " even"));
        index.enable(refs);
        // The second round asks again after texts had to make room for others; those must be read
        // anew, and the answers must not change.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(index.query(u"odd"_qs, 100).size(), 20);
            QCOMPARE(index.query(u"even"_qs, 100).size(), 20);
        }
        int cached = 0;
        for (const VaultNoteRef& ref : refs)
            cached += index.isBodyCached(ref.absolutePath) ? 1 : 0;
        // Shows that the small limit really took effect; with all 40 texts cached, the rounds
        // above would not have tested any reading again.
        QVERIFY(cached < 40);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSearchIndex)
} // namespace tst_searchindex
#include "tst_searchindex.moc"
