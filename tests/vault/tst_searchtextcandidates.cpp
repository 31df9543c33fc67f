#include "searchtextindexfixture.h"
#include "testregistry.h"

namespace tst_searchtextcandidates {

using namespace searchtextindexfixture;

namespace {

// The documents of one of the fixtures that candidatesMatchAPlainScan compares, each a few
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

// The trigram index's candidates: every document that holds a needle is among them,
// whatever the threads that build the index, as a plain scan of the documents finds them.
class TestSearchTextCandidates : public QObject {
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
};

QUILLMERE_TEST_GUILESS_MAIN(TestSearchTextCandidates)
} // namespace tst_searchtextcandidates
#include "tst_searchtextcandidates.moc"
