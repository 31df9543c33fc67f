#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>
#include <numeric>
#include <unordered_map>

#include "foundation/textrules.h"
#include "referencefold.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/canonicalmatch.h"
#include "vault/searchindex.h"
#include "vault/trigramindex.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace tst_searchtextindex {

// The text index gives the same hits as reading every note: these tests hold the
// index's answers against a plain scan of the notes' current texts, written here as the
// search is defined, on a generated vault.
namespace {

struct Note {
    QString relativePath;
    QString title;
    QString text;
};

// A vault of count notes, the same for the same count: nested folders, titles and texts
// of plain, accented (composed and decomposed), Greek and emoji words.
QList<Note> generatedNotes(int count)
{
    static const QStringList words{
        u"garden"_qs,
        u"lantern"_qs,
        u"plant"_qs,
        u"internal"_qs,
        u"kernel"_qs,
        u"harbour"_qs,
        u"\u00dcbersicht"_qs,
        u"caf\u00e9"_qs,
        u"cafe\u0301"_qs,
        u"na\u00efve"_qs,
        u"\u03b1\u03b8\u03ae\u03bd\u03b1"_qs,
        u"\U0001F44D\U0001F3FD"_qs,
        u"the"_qs,
        u"of"_qs,
        u"a"_qs,
        u"Meeting"_qs,
        u"DRAFT"_qs,
        u"la"_qs,
        u"[[Link]]"_qs,
        u"stra\u00dfe"_qs,
        // Words that full case folding makes longer: a ligature, a capital sharp s.
        u"\ufb01le"_qs,
        u"GRO\u1e9eE"_qs,
        // Greek words ending in ς, in small letters and capitals; a Bengali word with a
        // vowel sign after its stem, a Persian one with a non-joiner after it.
        u"\u03cc\u03c0\u03c9\u03c2"_qs,
        u"\u03a4\u039f\u03a5\u03a3"_qs,
        u"\u09ad\u09b2\u09cd\u099f\u09c7\u09b0"_qs,
        u"\u0641\u0631\u0645\u0627\u0646\u200c\u0647\u0627"_qs,
    };
    static const QStringList folders{QString(), u"projects/"_qs, u"archive/2024/"_qs, u"Caf\u00e9 notes/"_qs};
    QList<Note> notes;
    quint64 state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state](int below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % quint64(below));
    };
    for (int i = 0; i < count; ++i) {
        Note note;
        const QString titleWord = i % 7 == 0 ? u"Kernel"_qs : i % 11 == 0 ? u"Titleonly"_qs : u"Note"_qs;
        note.title = u"%1 %2"_qs.arg(titleWord).arg(i);
        note.relativePath = folders[i % folders.size()] + u"n%1.md"_qs.arg(i, 4, 10, QChar(u'0'));
        QStringList text;
        const int length = 5 + next(200);
        for (int w = 0; w < length; ++w)
            text << words[next(words.size())];
        if (i % 50 == 3)
            text << u"zephyrquill"_qs;
        note.text = text.join(next(9) == 0 ? u"\n"_qs : u" "_qs);
        notes << note;
    }
    return notes;
}

// The notes as the search sees them: title, path and text folded.
struct FoldedNote {
    QString relativePath;
    QByteArray title;
    QByteArray path;
    QByteArray text;
};

QList<FoldedNote> folded(const QList<Note>& notes)
{
    QList<FoldedNote> list;
    for (const Note& note : notes)
        list.append({note.relativePath, CanonicalMatch::foldedUtf8(note.title),
                     CanonicalMatch::foldedUtf8(note.relativePath), CanonicalMatch::foldedUtf8(note.text)});
    return list;
}

QList<std::pair<QString, int>> plainScan(const QList<FoldedNote>& notes, const QString& query, qsizetype limit)
{
    // Folded as the texts are: full case folding, composed.
    const QByteArray needle = ReferenceFold::folded(TextRules::trimmedWhitespaceAndNewlines(query)).toUtf8();
    QList<std::pair<QString, int>> hits;
    if (needle.isEmpty())
        return hits;
    for (const FoldedNote& note : notes) {
        int score = 0;
        if (CanonicalMatch::containsUtf8(note.title, needle))
            score += 10;
        if (CanonicalMatch::containsUtf8(note.path, needle))
            score += 6;
        if (CanonicalMatch::containsUtf8(note.text, needle))
            score += 1;
        if (score > 0)
            hits.append({note.relativePath, score});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (hits.size() > limit)
        hits.resize(qMax<qsizetype>(0, limit));
    return hits;
}

QList<std::pair<QString, int>> answered(const QList<SearchHit>& hits)
{
    QList<std::pair<QString, int>> list;
    for (const SearchHit& hit : hits)
        list.append({hit.ref.relativePath, hit.score});
    return list;
}

const QStringList needles{
    u"\u038c\u03a0\u03a9\u03a3"_qs,
    u"\u03c4\u03bf\u03c5\u03c2"_qs,
    u"\u09ad\u09b2\u09cd\u099f"_qs,
    u"\u0641\u0631\u0645\u0627\u0646"_qs,
    u"a"_qs,
    u"la"_qs,
    u"\u00e9"_qs,
    u"lantern"_qs,
    u"LANTERN "_qs,
    u"garden plant"_qs,
    u"\u00fcbersicht"_qs,
    u"CAFE\u0301"_qs,
    u"caf\u00e9 notes"_qs,
    u"\u0391\u0398\u0389\u039d\u0391"_qs,
    u"\U0001F44D"_qs,
    u"\U0001F44D\U0001F3FD"_qs,
    u"zephyrquill"_qs,
    u"absentword"_qs,
    u"titleonly"_qs,
    u"archive/2024"_qs,
    u"n0042"_qs,
    u"kernel"_qs,
    u"ntern"_qs,
    u"[[link]]"_qs,
    u"e"_qs,
    u"stra\u00dfe"_qs,
    u"STRASSE"_qs,
    u"ss"_qs,
    u"file"_qs,
    u"\ufb01le"_qs,
    u"gro\u00dfe"_qs,
    u"md"_qs,
    u".md"_qs,
    u"the lantern of"_qs,
};
const QList<qsizetype> limits{1000, 100, 3, 0};

// Compares the index's answers with the plain scan of notes for every needle and limit.
void compareAll(SearchIndex& index, const QList<Note>& plainNotes, const char* when)
{
    const QList<FoldedNote> notes = folded(plainNotes);
    for (const QString& needle : needles) {
        for (const qsizetype limit : limits) {
            const auto expected = plainScan(notes, needle, limit);
            const auto actual = answered(index.query(needle, limit));
            if (actual != expected) {
                QString detail = u"%1: needle \"%2\", limit %3: %4 hits, expected %5"_qs.arg(QString::fromLatin1(when))
                                     .arg(needle)
                                     .arg(limit)
                                     .arg(actual.size())
                                     .arg(expected.size());
                for (qsizetype i = 0; i < qMin(actual.size(), expected.size()); ++i) {
                    if (actual[i] != expected[i]) {
                        detail += u"; first difference at %1: %2 (%3) against %4 (%5)"_qs.arg(i)
                                      .arg(actual[i].first)
                                      .arg(actual[i].second)
                                      .arg(expected[i].first)
                                      .arg(expected[i].second);
                        break;
                    }
                }
                QFAIL(qPrintable(detail));
            }
        }
    }
}

// Writes notes under root and gives their references, in note order.
QList<VaultNoteRef> written(const QString& root, const QList<Note>& notes)
{
    QList<VaultNoteRef> refs;
    for (const Note& note : notes) {
        const QString path = root + u'/' + note.relativePath;
        if (!TestFiles::writeFile(path, note.text.toUtf8()))
            qFatal("cannot write %s", qPrintable(path));
        refs << VaultNoteRef{u"path:"_qs + note.relativePath, note.title, note.relativePath, path};
    }
    return refs;
}

// References of notes that are not on disk: their texts are stored in the cache.
QList<VaultNoteRef> stored(SearchIndex& index, const QString& root, const QList<Note>& notes)
{
    QList<VaultNoteRef> refs;
    for (const Note& note : notes) {
        const QString path = root + u'/' + note.relativePath;
        index.storeBody(path, SearchIndex::FileStamp{1, note.text.size()}, note.text);
        refs << VaultNoteRef{u"path:"_qs + note.relativePath, note.title, note.relativePath, path};
    }
    return refs;
}

// The documents of one of the fixtures that listsMatchAPlainBuild compares, each a few
// megabytes at most, and the same each time.
std::vector<QByteArray> fixtureDocuments(const QString& name)
{
    uint32_t state = 11;
    const auto next = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    // Text of about size bytes: words of the first letters of alphabet.
    const auto words = [&](qsizetype size, const QList<QByteArray>& alphabet, uint32_t letters) {
        QByteArray text;
        while (text.size() < size) {
            const uint32_t length = 1 + next(7);
            for (uint32_t c = 0; c < length; ++c)
                text.append(alphabet[qsizetype(next(letters))]);
            text.append(' ');
        }
        return text;
    };
    QList<QByteArray> latin;
    for (char c = 'a'; c <= 'z'; ++c)
        latin.append(QByteArray(1, c));
    std::vector<QByteArray> documents;
    if (name == u"dense and sparse") {
        // Sequences of a few letters that nearly every document holds (lists as
        // bitmaps), rare words in a few, and one word in the first document only.
        for (int i = 0; i < 3001; ++i) {
            QByteArray text = words(200 + next(900), latin, i % 13 == 0 ? 26 : 6);
            if (next(40) == 0)
                text.append(" rare" + QByteArray::number(next(50)));
            documents.push_back(text);
        }
        documents.front().append(" qqqonlyfirst");
        documents.back().append(" qqqonlylast");
    } else if (name == u"block borders") {
        // Each run of eight documents (as blocks start) shares a word, and so does each run
        // of eight that straddles two of them; every document has a word of its own.
        for (int i = 0; i < 4099; ++i) {
            QByteArray text = words(300, latin, 20);
            text.append(" #" + QByteArray::number(i) + "# g" + QByteArray::number(i / 8) + "g s"
                        + QByteArray::number((i + 4) / 8) + "s");
            documents.push_back(text);
        }
    } else if (name == u"empty and short") {
        // The first document empty, then documents of no more than five bytes, with now
        // and then one of 20 KB that makes the blocks.
        for (int i = 0; i < 5000; ++i) {
            if (i % 64 == 63)
                documents.push_back(words(20000, latin, 26));
            else
                documents.push_back(words(8, latin, 4).left(i % 6));
        }
    } else if (name == u"not ascii") {
        // UTF-8 of several scripts, and bytes that are no UTF-8 at all.
        const QList<QByteArray> letters{"д",  "ж", "щ", "ё", "λ",    "ω",    "語",      "文",
                                        "字", "😀", "é", "ß", "\xff", "\x80", "\xfe\xfe"};
        for (int i = 0; i < 3000; ++i)
            documents.push_back(words(300 + next(500), letters, uint32_t(letters.size())));
    } else if (name == u"repeats and long documents") {
        // Hundreds of equal documents in a row, then long ones with far more distinct
        // sequences than a note, read in several pieces each.
        for (int i = 0; i < 700; ++i)
            documents.push_back("abcdef abcdef");
        QList<QByteArray> many;
        for (int c = 33; c < 127; ++c)
            many.append(QByteArray(1, char(c)));
        for (int i = 0; i < 10; ++i)
            documents.push_back(words(20000 + next(10000), many, uint32_t(many.size())));
        documents.push_back("abcdef");
    }
    return documents;
}

// Key of the three bytes at at.
uint32_t sequenceAt(const char* at)
{
    return (uint32_t(uint8_t(at[0])) << 16) | (uint32_t(uint8_t(at[1])) << 8) | uint32_t(uint8_t(at[2]));
}

} // namespace

class TestSearchTextIndex : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void candidatesHoldEveryDocumentWithTheNeedle()
    {
        // Each document of a text and a title; a needle in either makes it a candidate.
        const QList<Note> notes = generatedNotes(400);
        std::vector<std::array<QByteArray, 2>> documents;
        for (const Note& note : notes)
            documents.push_back({CanonicalMatch::foldedUtf8(note.text), CanonicalMatch::foldedUtf8(note.title)});
        // A document with far more distinct sequences than an ordinary note, and one
        // right after it.
        QByteArray large;
        uint32_t state = 1;
        for (int i = 0; i < 60000; ++i) {
            state = state * 1103515245u + 12345u;
            large.append(char('a' + (state >> 16) % 24)); // no 'z'
        }
        const auto largeDocument = uint32_t(documents.size());
        documents.push_back({large, "large"});
        documents.push_back({"after the large one", "next"});
        // An empty document, one shorter than a sequence, and one whose needle only
        // reaches across from one field into the next.
        documents.push_back({});
        documents.push_back({"ab", "c"});
        documents.push_back({"lan", "tern"});
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        const std::atomic<bool> cancelled = false;
        const TrigramIndex index = TrigramIndex::build(
            qsizetype(documents.size()), 2,
            [&](qsizetype i, int field) { return QByteArrayView(documents[size_t(i)][size_t(field)]); }, &pool,
            cancelled);
        QCOMPARE(index.documentCount(), qsizetype(documents.size()));
        for (const QString& needle : needles) {
            const QByteArray folded = CanonicalMatch::foldedUtf8(needle.trimmed());
            if (folded.size() < TrigramIndex::minimumNeedle)
                continue;
            const std::vector<uint32_t> candidates = index.candidates(folded);
            // Ascending, each document once.
            QVERIFY(std::adjacent_find(candidates.begin(), candidates.end(), std::greater_equal<>())
                    == candidates.end());
            for (size_t i = 0; i < documents.size(); ++i) {
                if (documents[i][0].contains(folded) || documents[i][1].contains(folded))
                    QVERIFY2(std::binary_search(candidates.begin(), candidates.end(), uint32_t(i)),
                             qPrintable(u"document %1 holds \"%2\" but is no candidate"_qs.arg(i).arg(needle)));
            }
        }
        for (qsizetype at = 0; at + 5 <= large.size(); at += 997) {
            const std::vector<uint32_t> found = index.candidates(large.mid(at, 5));
            QVERIFY(std::binary_search(found.begin(), found.end(), largeDocument));
            QVERIFY(std::adjacent_find(found.begin(), found.end(), std::greater_equal<>()) == found.end());
        }
        const std::vector<uint32_t> after = index.candidates("the large one");
        QVERIFY(std::binary_search(after.begin(), after.end(), largeDocument + 1));
        QVERIFY(!std::binary_search(after.begin(), after.end(), largeDocument));
        // A needle of many sequences that no document holds passes none.
        QVERIFY(index.candidates("zyzzyva quizzically").empty());
        // "ant" and "nte" of "antern" occur in the last document only across its fields.
        const std::vector<uint32_t> across = index.candidates("antern");
        QVERIFY(!std::binary_search(across.begin(), across.end(), uint32_t(documents.size() - 1)));
    }

    void sameCandidatesWhateverTheThreads_data()
    {
        QTest::addColumn<bool>("largeFirst");
        QTest::newRow("notes") << false;
        // The first document holds far more distinct sequences than a note, each of them
        // again far from its first place.
        QTest::newRow("a large first document") << true;
    }

    void sameCandidatesWhateverTheThreads()
    {
        // Enough documents for many runs on several threads, a count that is no multiple
        // of a run, and words from a small alphabet, so that some sequences are in nearly
        // every document, some in a few and some in one document at either end. However
        // many threads build the index, each needle gets the same candidates, and those
        // hold every document that holds the needle.
        QFETCH(bool, largeFirst);
        std::vector<std::array<QByteArray, 2>> documents(3001);
        uint32_t state = 7;
        const auto next = [&state](uint32_t below) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % below;
        };
        for (size_t i = 0; i < documents.size(); ++i) {
            QByteArray text;
            const uint32_t words = 100 + next(400);
            for (uint32_t w = 0; w < words; ++w) {
                const uint32_t length = 2 + next(6);
                for (uint32_t c = 0; c < length; ++c)
                    text.append(char('a' + next(c == 0 ? 6 : 14)));
                text.append(' ');
            }
            documents[i] = {text, QByteArray("title ") + QByteArray::number(qulonglong(i))};
        }
        if (largeFirst) {
            QByteArray large;
            for (int i = 0; i < 30000; ++i)
                large.append(char('a' + next(24)));
            documents.front()[0] = large + ' ' + documents.front()[0] + ' ' + large;
        }
        documents.front()[0].append("qqqfirst");
        documents.back()[0].append("qqqlast");
        QList<QByteArray> needles{"qqq", "qqqfirst", "qqqlast", "fir", "ast", "tle", "e 1", "299", "300", "title 2999"};
        for (int i = 0; i < 120; ++i) {
            // A quarter from the first document, the others from any.
            const QByteArray& text = documents[i % 4 == 0 ? 0 : next(uint32_t(documents.size()))][0];
            needles << text.mid(qsizetype(next(uint32_t(text.size() - 8))), 3 + qsizetype(next(6)));
        }
        const std::atomic<bool> cancelled = false;
        const auto built = [&](int threads) {
            QThreadPool pool;
            pool.setMaxThreadCount(qMax(1, threads));
            return TrigramIndex::build(
                qsizetype(documents.size()), 2,
                [&](qsizetype i, int field) { return QByteArrayView(documents[size_t(i)][size_t(field)]); },
                threads > 0 ? &pool : nullptr, cancelled);
        };
        const TrigramIndex alone = built(0);
        const TrigramIndex three = built(3);
        const TrigramIndex eight = built(8);
        for (const QByteArray& needle : std::as_const(needles)) {
            const std::vector<uint32_t> found = alone.candidates(needle);
            QCOMPARE(three.candidates(needle), found);
            QCOMPARE(eight.candidates(needle), found);
            for (size_t i = 0; i < documents.size(); ++i) {
                if (documents[i][0].contains(needle) || documents[i][1].contains(needle))
                    QVERIFY2(std::binary_search(found.begin(), found.end(), uint32_t(i)),
                             qPrintable(u"document %1 holds \"%2\" but is no candidate"_qs.arg(i).arg(
                                 QString::fromLatin1(needle))));
            }
        }
        const std::vector<uint32_t> first = alone.candidates("qqqfirst");
        QVERIFY(std::binary_search(first.begin(), first.end(), uint32_t(0)));
        QVERIFY2(first.size() < 10, qPrintable(QString::number(first.size())));
    }

    void candidatesMatchAPlainScan_data()
    {
        // The threads change nothing (see above): one build each, on several.
        QTest::addColumn<QString>("fixture");
        for (const char* fixture :
             {"dense and sparse", "block borders", "empty and short", "not ascii", "repeats and long documents"})
            QTest::addRow("%s", fixture) << QString::fromLatin1(fixture);
    }

    void candidatesMatchAPlainScan()
    {
        // Each sequence, asked as a needle of that one sequence, has among its candidates
        // every document that holds it, as a plain scan of the documents finds them (a
        // few thousand of each fixture's sequences, spread over all of them). Of
        // the documents that do not hold it, about a fifth pass at most, taken over many
        // sequences, held by some documents or by none. A sequence that starts inside a
        // character of UTF-8 (at a continuation byte) is not indexed: its needle narrows
        // nothing.
        QFETCH(QString, fixture);
        const std::vector<QByteArray> documents = fixtureDocuments(fixture);
        QVERIFY(!documents.empty());
        std::map<uint32_t, std::vector<uint32_t>> expected;
        for (size_t i = 0; i < documents.size(); ++i) {
            const QByteArray& text = documents[i];
            for (qsizetype at = 0; at + 3 <= text.size(); ++at) {
                std::vector<uint32_t>& list = expected[sequenceAt(text.constData() + at)];
                if (list.empty() || list.back() != uint32_t(i))
                    list.push_back(uint32_t(i));
            }
        }
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        const std::atomic<bool> cancelled = false;
        const TrigramIndex index = TrigramIndex::build(
            qsizetype(documents.size()), 1, [&](qsizetype i, int) { return QByteArrayView(documents[size_t(i)]); },
            &pool, cancelled);
        QCOMPARE(index.documentCount(), qsizetype(documents.size()));
        std::vector<uint32_t> every(documents.size());
        std::iota(every.begin(), every.end(), uint32_t(0));
        const auto startsACharacter = [](uint32_t key) { return ((key >> 16) & 0xC0) != 0x80; };
        // Documents that passed without holding the sequence, and those that could have.
        qint64 passed = 0;
        qint64 lacking = 0;
        const auto check = [&](uint32_t key, const std::vector<uint32_t>& plain) {
            const char needle[3] = {char(key >> 16), char(key >> 8), char(key)};
            const std::vector<uint32_t> found = index.candidates(QByteArrayView(needle, 3));
            if (!startsACharacter(key)) {
                QCOMPARE(found, every);
                return;
            }
            QVERIFY(std::adjacent_find(found.begin(), found.end(), std::greater_equal<>()) == found.end());
            if (!std::includes(found.begin(), found.end(), plain.begin(), plain.end()))
                QFAIL(qPrintable(u"the candidates of %1 miss documents that hold it (%2 found, %3 hold it)"_qs
                                     .arg(key, 6, 16, QChar(u'0'))
                                     .arg(found.size())
                                     .arg(plain.size())));
            passed += qint64(found.size() - plain.size());
            lacking += qint64(documents.size() - plain.size());
        };
        const size_t step = expected.size() / 3000 + 1;
        size_t n = 0;
        for (const auto& [key, plain] : expected) {
            if (n++ % step == 0)
                check(key, plain);
        }
        QVERIFY2(double(passed) <= 0.25 * double(lacking), qPrintable(u"%1 of %2"_qs.arg(passed).arg(lacking)));
        passed = lacking = 0;
        uint32_t state = 5;
        for (int n = 0; n < 2000; ++n) {
            state = state * 1103515245u + 12345u;
            const uint32_t key = state >> 8;
            if (!expected.contains(key))
                check(key, {});
        }
        QVERIFY2(double(passed) <= 0.25 * double(lacking), qPrintable(u"%1 of %2"_qs.arg(passed).arg(lacking)));
        // Longer needles, each cut from a document where a character starts: every
        // document that holds one is among its candidates.
        for (int n = 0; n < 300; ++n) {
            state = state * 1103515245u + 12345u;
            const QByteArray& text = documents[(state >> 8) % documents.size()];
            if (text.size() < 3)
                continue;
            state = state * 1103515245u + 12345u;
            qsizetype at = qsizetype((state >> 8) % uint32_t(text.size() - 2));
            while (at > 0 && (uint8_t(text[at]) & 0xC0) == 0x80)
                --at;
            const QByteArray needle = text.mid(at, 3 + qsizetype(state % 8));
            const std::vector<uint32_t> found = index.candidates(needle);
            for (size_t i = 0; i < documents.size(); ++i) {
                if (documents[i].contains(needle))
                    QVERIFY2(std::binary_search(found.begin(), found.end(), uint32_t(i)),
                             qPrintable(u"document %1 holds %2 but is no candidate"_qs.arg(i).arg(
                                 QString::fromLatin1(needle.toHex()))));
            }
        }
    }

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

QUILLMERE_TEST_GUILESS_MAIN(TestSearchTextIndex)
} // namespace tst_searchtextindex
#include "tst_searchtextindex.moc"
