#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/textrules.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/canonicalmatch.h"
#include "vault/searchindex.h"

#include <atomic>
#include <thread>
#include <vector>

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

QTEST_GUILESS_MAIN(TestSearchIndexThreads)
#include "tst_searchindexthreads.moc"
