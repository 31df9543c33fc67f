#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/textrules.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/canonicalmatch.h"
#include "vault/searchindex.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tst_searchindexthreads {

// Queries on worker threads while the main thread enables, disables, reloads and
// invalidates the index: every answer is the right one for one state of the index.
namespace {

struct Note {
    QString relativePath;
    QString title;
    QByteArray text;
};

using Answer = QList<std::pair<QString, int>>;

// Notes first to first + count, the same for the same numbers: titles, folders and
// texts of a few words, so that needles hit titles, paths and texts in many mixes.
QList<Note> notes(int first, int count)
{
    static const QList<QByteArray> words{"garden",
                                         "lantern",
                                         "plant",
                                         "harbour",
                                         "caf\xc3\xa9",
                                         "kernel",
                                         "river",
                                         "the",
                                         "of",
                                         "Meeting",
                                         "\xc3\x9c"
                                         "bersicht"};
    static const QStringList folders{QString(), u"projects/"_qs, u"archive/2024/"_qs};
    QList<Note> list;
    for (int i = first; i < first + count; ++i) {
        Note note;
        note.title = QString::fromUtf8(words[i % words.size()]) + u" %1"_qs.arg(i);
        note.relativePath = folders[i % folders.size()] + u"n%1.md"_qs.arg(i, 4, 10, QChar(u'0'));
        for (int w = 0; w < 6 + i % 5; ++w)
            note.text += words[(i * 7 + w * 3) % words.size()] + ' ';
        list.append(note);
    }
    return list;
}

// What the index should answer for the notes: each scored by title, path and text, best
// first, equal scores in note order.
Answer expectedAnswer(const QList<Note>& list, const QString& query, qsizetype limit)
{
    const QByteArray needle =
        TextRules::trimmedWhitespaceAndNewlines(query.toLower()).normalized(QString::NormalizationForm_C).toUtf8();
    Answer hits;
    if (needle.isEmpty())
        return hits;
    for (const Note& note : list) {
        const int score = (CanonicalMatch::containsUtf8(CanonicalMatch::foldedUtf8(note.title), needle) ? 10 : 0)
            + (CanonicalMatch::containsUtf8(CanonicalMatch::foldedUtf8(note.relativePath), needle) ? 6 : 0)
            + (CanonicalMatch::containsUtf8(CanonicalMatch::foldedUtf8(QString::fromUtf8(note.text)), needle) ? 1 : 0);
        if (score > 0)
            hits.append({note.relativePath, score});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (hits.size() > limit)
        hits.resize(limit);
    return hits;
}

Answer answerOf(const QList<SearchHit>& hits)
{
    Answer list;
    for (const SearchHit& hit : hits)
        list.append({hit.ref.relativePath, hit.score});
    return list;
}

QList<VaultNoteRef> written(const QString& root, const QList<Note>& list)
{
    QList<VaultNoteRef> refs;
    for (const Note& note : list) {
        const QString path = root + u'/' + note.relativePath;
        if (!TestFiles::writeFile(path, note.text))
            qFatal("cannot write %s", qPrintable(path));
        refs.append({u"path:"_qs + note.relativePath, note.title, note.relativePath, path});
    }
    return refs;
}

const QStringList needles{u"lantern"_qs, u"LANTERN "_qs,       u"ga"_qs,     u"caf\u00e9"_qs, u"n01"_qs, u"archive"_qs,
                          u"the of"_qs,  u"\u00fcbersicht"_qs, u"absent"_qs, u"e"_qs};
constexpr qsizetype limit = 100;

} // namespace

class TestSearchIndexThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void workerQueriesWhileTheIndexChanges()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two vaults' worth of notes sharing some files, so that switching between them
        // replaces the entries and their text index.
        const QList<Note> first = notes(0, 400);
        const QList<Note> second = notes(250, 400);
        const QList<VaultNoteRef> firstRefs = written(dir.path(), first);
        const QList<VaultNoteRef> secondRefs = written(dir.path(), second);
        QHash<QString, std::pair<Answer, Answer>> expected;
        for (const QString& needle : needles)
            expected.insert(needle, {expectedAnswer(first, needle, limit), expectedAnswer(second, needle, limit)});

        SearchIndex index;
        index.enable(firstRefs);

        std::atomic<bool> stop = false;
        std::atomic<int> answered = 0;
        std::atomic<int> withHits = 0;
        std::atomic<int> wrong = 0;
        QMutex failureMutex;
        QString failure;
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w) {
            workers.emplace_back([&, w] {
                for (int i = w; !stop.load(); ++i) {
                    const QString& needle = needles[i % needles.size()];
                    const Answer answer = answerOf(index.query(needle, limit));
                    const auto& [forFirst, forSecond] = expected[needle];
                    // Either vault, or nothing while the index is off.
                    if (answer != forFirst && answer != forSecond && !answer.isEmpty()) {
                        ++wrong;
                        const QMutexLocker lock(&failureMutex);
                        if (failure.isEmpty())
                            failure = u"\"%1\": %2 hits, expected %3 or %4"_qs.arg(needle)
                                          .arg(answer.size())
                                          .arg(forFirst.size())
                                          .arg(forSecond.size());
                    }
                    ++answered;
                    if (!answer.isEmpty())
                        ++withHits;
                }
            });
        }

        // The main thread changes the index all the while, letting the rebuilds that the
        // queries post run in between.
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; timer.elapsed() < 3000 || withHits.load() < 200; ++round) {
            switch (round % 8) {
            case 0: index.enable(secondRefs); break;
            case 1: index.invalidate(secondRefs[round % secondRefs.size()].absolutePath); break;
            case 2: index.enable(secondRefs); break; // a reload that found nothing new
            case 3: index.invalidatePaths({dir.path() + u"/projects"_qs, firstRefs[round % 40].absolutePath}); break;
            case 4: index.disable(); break;
            case 5: index.enable(firstRefs); break;
            case 6: index.invalidateAll(); break;
            default: index.waitForTextIndex(); break;
            }
            QCoreApplication::processEvents();
            QThread::msleep(round % 3);
        }
        stop = true;
        for (std::thread& worker : workers)
            worker.join();
        QCoreApplication::processEvents();
        QVERIFY2(wrong.load() == 0, qPrintable(failure));
        qInfo("%d answers from worker threads, %d with hits", answered.load(), withHits.load());

        // Afterwards the index answers as ever, with and without its text index.
        index.enable(secondRefs);
        for (const QString& needle : needles)
            QCOMPARE(answerOf(index.query(needle, limit)), expected[needle].second);
        QVERIFY(index.waitForTextIndex());
        for (const QString& needle : needles)
            QCOMPARE(answerOf(index.query(needle, limit)), expected[needle].second);
    }

    // A vault large enough that a query reads its notes in many pieces, on several
    // threads: long texts of a few words that hold every sequence of "lantern" without
    // the word, which stands in notes at the ends of pieces and here and there; a word in
    // nearly every note; titles and paths that hold the needles too; and, in one row,
    // notes whose texts changed after the build. At every limit, asked on this thread or
    // on a thread of the global pool (whose other threads help), the hits are those of a
    // plain scan of the texts as they now are (QByteArray's own search), best first and
    // in the notes' order.
    void queryInPiecesGivesThePlainScansHits_data()
    {
        QTest::addColumn<bool>("changeNotes");
        QTest::newRow("as built") << false;
        QTest::newRow("notes changed after the build") << true;
    }
    void queryInPiecesGivesThePlainScansHits()
    {
        QFETCH(bool, changeNotes);
        constexpr int count = 5000;
        static const QList<QByteArray> words{"lane",  "antler", "intent", "tern", "kernel",
                                             "plant", "garden", "the",    "of"};
        quint32 state = 3;
        const auto next = [&state](int below) {
            state = state * 1103515245u + 12345u;
            return int((state >> 8) % quint32(below));
        };
        const QSet<int> withLantern{0, 1, 255, 256, 257, 511, 512, 1023, 1024, 2047, 2048, 2500, count - 2, count - 1};
        QList<Note> list;
        for (int i = 0; i < count; ++i) {
            Note note;
            note.title = i % 500 == 3 ? u"Lantern %1"_qs.arg(i) : u"Note %1"_qs.arg(i);
            note.relativePath = (i % 700 == 5 ? u"lanterns/"_qs : QString()) + u"n%1.md"_qs.arg(i, 5, 10, QChar(u'0'));
            QList<QByteArray> text;
            for (int w = 0, length = 150 + next(300); w < length; ++w) {
                const QByteArray& word = words[next(int(words.size()))];
                // Every 40th note has no garden.
                text << (i % 40 == 7 && word == "garden" ? QByteArray("plant") : word);
            }
            if (withLantern.contains(i) || i % 97 == 0)
                text.insert(next(int(text.size())), "Lantern");
            note.text = text.join(' ');
            list << note;
        }
        const QString root = u"/nonexistent-vault"_qs;
        SearchIndex index;
        QList<VaultNoteRef> refs;
        for (const Note& note : std::as_const(list)) {
            const QString path = root + u'/' + note.relativePath;
            index.storeBody(path, SearchIndex::FileStamp{1, note.text.size()}, QByteArrayView(note.text));
            refs.append({u"path:"_qs + note.relativePath, note.title, note.relativePath, path});
        }
        index.enable(refs);
        QVERIFY(index.waitForTextIndex());
        if (changeNotes) {
            // Fewer than the index takes before it is built again: the query reads them
            // from the cache, between the notes that the text index names.
            for (int i = 4; i < count; i += 53) {
                list[i].text = i % 2 ? list[i].text.replace("garden", "torch") + " lantern quokka"
                                     : list[i].text.replace("Lantern", "torch");
                index.storeBody(refs[i].absolutePath, SearchIndex::FileStamp{2, list[i].text.size()},
                                QByteArrayView(list[i].text));
            }
        }
        QVERIFY(index.hasTextIndex());

        // The reference: each note's title, path and text lower-cased, matched with
        // QByteArray's own search.
        const auto plain = [&](const QString& query, qsizetype most) {
            const QByteArray needle = query.toLower().toUtf8();
            Answer hits;
            for (const Note& note : std::as_const(list)) {
                const int score = (note.title.toLower().toUtf8().contains(needle) ? 10 : 0)
                    + (note.relativePath.toLower().toUtf8().contains(needle) ? 6 : 0)
                    + (note.text.toLower().contains(needle) ? 1 : 0);
                if (score > 0)
                    hits.append({note.relativePath, score});
            }
            std::stable_sort(hits.begin(), hits.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            return hits.mid(0, most);
        };
        for (const QString& needle : {u"lantern"_qs, u"garden"_qs, u"quokka"_qs, u"torch"_qs, u"lane kernel"_qs,
                                      u"note 25"_qs, u"n0499"_qs, u"absentword"_qs}) {
            for (const qsizetype most : {1, 7, 100, 1000, count + 100}) {
                const Answer expected = plain(needle, most);
                const Answer here = answerOf(index.query(needle, most));
                const Answer pooled =
                    answerOf(QtConcurrent::run([&index, needle, most] { return index.query(needle, most); }).result());
                for (const Answer& actual : {here, pooled}) {
                    if (actual == expected)
                        continue;
                    qsizetype first = 0;
                    while (first < qMin(actual.size(), expected.size()) && actual[first] == expected[first])
                        ++first;
                    QFAIL(qPrintable(u"\"%1\", limit %2: %3 hits, expected %4; first difference at %5"_qs.arg(needle)
                                         .arg(most)
                                         .arg(actual.size())
                                         .arg(expected.size())
                                         .arg(first)));
                }
            }
        }
    }

    void workerQueryLeavesTheRebuildToTheMainThread()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QList<Note> list = notes(0, 300);
        SearchIndex index;
        index.enable(written(dir.path(), list));
        // A query on the main thread reads every text and rebuilds the text index of
        // them at once.
        QVERIFY(index.waitForTextIndex());
        QCOMPARE(answerOf(index.query(u"lantern"_qs, limit)), expectedAnswer(list, u"lantern"_qs, limit));
        QVERIFY(index.waitForTextIndex());
        // Every text leaves the cache: the text index is worn out and let go.
        index.invalidateAll();
        QVERIFY(!index.hasTextIndex());

        QList<SearchHit> hits;
        std::thread worker([&] { hits = index.query(u"lantern"_qs, limit); });
        worker.join();
        QCOMPARE(answerOf(hits), expectedAnswer(list, u"lantern"_qs, limit));
        // The query read the texts again, but building a text index is the main thread's
        // business: it starts once the main thread gets to it.
        QVERIFY(!index.hasTextIndex());
        QTRY_VERIFY(index.waitForTextIndex());
        QCOMPARE(answerOf(index.query(u"lantern"_qs, limit)), expectedAnswer(list, u"lantern"_qs, limit));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSearchIndexThreads)
} // namespace tst_searchindexthreads
#include "tst_searchindexthreads.moc"
