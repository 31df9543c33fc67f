#include <QTest>

#include <QSemaphore>
#include <atomic>
#include <memory>

#include "documents/documentanalyzer.h"
#include "documents/documentstatistics.h"
#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"
#include "documents/templatedetection.h"
#include "testregistry.h"

namespace tst_documenttextjob {

using namespace Qt::StringLiterals;

class TestDocumentTextJob : public QObject {
    Q_OBJECT
private slots:
    void resultOfAChangedTextIsDropped();
    void latestRequestRunsAfterTheOneInFlight();
    void analyzerFillsTheCachesAsReadingThemWould_data();
    void analyzerFillsTheCachesAsReadingThemWould();
    void analysisOfAnEditedTextIsNotTakenIn();
    void editsArePutTogetherOnceAwayFromTheOwner();
    void newerTextWaitsWhileAnOlderOneIsRead();
    void documentsOwnTextIsReadAtOnce();
    void waitingRequestEndsWithItsDocumentOrACancel();
    void textFollowsEditsThroughOverlappingRuns();
};

namespace {

std::shared_ptr<MarkdownDocument> makeDocument(const QString& text)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, text, Timestamp::now());
}

// A compute that says when it has the text and then waits to be let on.
struct HeldRun {
    std::shared_ptr<QSemaphore> started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QStringList> read = std::make_shared<QStringList>();

    DocumentTextJob::Compute compute() const
    {
        return [started = started, gate = gate, read = read](const QString& text) -> DocumentTextJob::Apply {
            const QString copy = QString(text.constData(), text.size());
            started->release();
            gate->acquire();
            return [read, copy] { *read << copy; };
        };
    }
};

} // namespace

void TestDocumentTextJob::resultOfAChangedTextIsDropped()
{
    auto document = makeDocument(u"one two"_s);
    DocumentTextJob job;
    auto gate = std::make_shared<QSemaphore>();
    QStringList applied;
    job.run(document.get(), [gate, &applied](const QString& text) -> DocumentTextJob::Apply {
        gate->acquire();
        const QString copy = QString(text.constData(), text.size());
        return [&applied, copy] { applied << copy; };
    });
    // Typing while the text is worked through.
    document->updateContent(7, 0, u" three");
    gate->release();
    QTRY_VERIFY(!job.isBusy());
    QVERIFY(applied.isEmpty());
}

void TestDocumentTextJob::latestRequestRunsAfterTheOneInFlight()
{
    auto document = makeDocument(u"a"_s);
    DocumentTextJob job;
    auto gate = std::make_shared<QSemaphore>();
    std::atomic<int> runs = 0;
    QStringList applied;
    const auto compute = [gate, &runs, &applied](const QString& text) -> DocumentTextJob::Apply {
        gate->acquire();
        ++runs;
        const QString copy = QString(text.constData(), text.size());
        return [&applied, copy] { applied << copy; };
    };
    job.run(document.get(), compute);
    document->updateContent(1, 0, u"b");
    job.run(document.get(), compute); // waits for the first
    document->updateContent(2, 0, u"c");
    job.run(document.get(), compute); // replaces the waiting one
    gate->release(3);
    QTRY_VERIFY(!job.isBusy());
    QCOMPARE(runs.load(), 2);
    QCOMPARE(applied, QStringList{u"abc"_s});
}

void TestDocumentTextJob::analyzerFillsTheCachesAsReadingThemWould_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty") << QString() << u"Note"_s;
    QTest::newRow("links") << u"Mail ada@example.org, see www.example.com and [[Other]].\n"_s << u"Note"_s;
    QTest::newRow("template") << u"---\ntemplate_id: recipe-book\nauthor: Ada\n---\n# Steps\n## Sauce\nx\r\ny"_s
                              << u"Recipe"_s;
    QTest::newRow("definition by title") << u"# Intro\ntext"_s << u"Plan_TMPLT"_s;
}

void TestDocumentTextJob::analyzerFillsTheCachesAsReadingThemWould()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    auto analysed = std::make_shared<MarkdownDocument>(title, text, Timestamp::now());
    auto read = std::make_shared<MarkdownDocument>(title, text, Timestamp::now());
    DocumentAnalyzer& analyzer = DocumentAnalyzer::of(*analysed);
    QVERIFY(!analyzer.isCurrent());
    QSignalSpy done(&analyzer, &DocumentAnalyzer::analysed);
    analyzer.request();
    QTRY_COMPARE(done.size(), 1);
    QVERIFY(analyzer.isCurrent());
    // What the caches hold equals what reading the document computes on the spot.
    QCOMPARE(*analysed->cachedDocumentStatsCore(), read->documentStatsCore());
    QCOMPARE(analysed->cachedDocumentStatsSignature(), read->cachedDocumentStatsSignature());
    read->refreshTemplateSidebarIfNeeded();
    QCOMPARE(analysed->cachedDetectedTemplateMetadata(), read->cachedDetectedTemplateMetadata());
    QCOMPARE(analysed->cachedTemplateSidebarSnapshot(), read->cachedTemplateSidebarSnapshot());
    QCOMPARE(analysed->cachedTemplateSidebarSignature(), read->cachedTemplateSidebarSignature());
    QCOMPARE(analysed->documentStatsCore(), DocumentStatistics::compute(text));
    // A second request finds everything current and does no work.
    analyzer.request();
    QCOMPARE(done.size(), 2);
    QVERIFY(!analyzer.isBusy());
}

void TestDocumentTextJob::analysisOfAnEditedTextIsNotTakenIn()
{
    auto document = makeDocument(u"one two three"_s);
    DocumentAnalyzer& analyzer = DocumentAnalyzer::of(*document);
    QSignalSpy done(&analyzer, &DocumentAnalyzer::analysed);
    analyzer.request();
    // An edit before the result is back: the result describes the old text.
    document->updateContent(0, 0, u"zero ");
    QTRY_VERIFY(!analyzer.isBusy());
    QCOMPARE(done.size(), 0);
    QVERIFY(!analyzer.isCurrent());
    QVERIFY(!document->cachedDocumentStatsCore());
    // The next request describes the text as it is now.
    analyzer.request();
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(document->documentStatsCore().words, 4);
    // A changed title makes the template values stale, and a result computed for the
    // old title is refused.
    DocumentDerivedValues values = DocumentDerivedValues::compute(document->content(), u"Old"_s, std::nullopt);
    QVERIFY(!document->adoptDerivedValues(document->contentRevision(), values));
    QVERIFY(!document->adoptDerivedValues(document->contentRevision() - 1,
                                          DocumentDerivedValues::compute(document->content(), u"Note"_s, std::nullopt)));
}

// Edits noted but not yet laid onto the text are laid onto it on the pool thread, once
// for the jobs that start with the same revision, and the document takes that text
// instead of putting it together itself (on the main thread, while a run before still
// shares its text, that copied a long text whole).
void TestDocumentTextJob::editsArePutTogetherOnceAwayFromTheOwner()
{
    auto document = makeDocument(u"alpha gamma"_s);
    document->updateContent(6, 0, u"beta ");
    document->updateContent(0, 0, u"> ");
    QVERIFY(!document->contentSnapshot().edits.isEmpty());
    DocumentTextJob first;
    DocumentTextJob second;
    auto gate = std::make_shared<QSemaphore>();
    QList<const QChar*> seen;
    QStringList applied;
    QMutex mutex;
    const auto compute = [gate, &seen, &mutex, &applied](const QString& text) -> DocumentTextJob::Apply {
        gate->acquire();
        {
            const QMutexLocker lock(&mutex);
            seen << text.constData();
        }
        const QString copy = QString(text.constData(), text.size());
        return [copy, &applied] { applied << copy; };
    };
    first.run(document.get(), compute);
    second.run(document.get(), compute);
    // Not put together on this thread.
    QVERIFY(!document->contentSnapshot().edits.isEmpty());
    gate->release(2);
    QTRY_VERIFY(!first.isBusy() && !second.isBusy());
    QCOMPARE(applied, (QStringList{u"> alpha beta gamma"_s, u"> alpha beta gamma"_s}));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], seen[1]);
    QVERIFY(document->contentSnapshot().edits.isEmpty());
    QCOMPARE(document->content(), u"> alpha beta gamma"_s);
    QCOMPARE(document->content().constData(), seen[0]);

    // A text put together for a revision the document has left behind is not taken.
    document->updateContent(0, 2, u"");
    first.run(document.get(), [](const QString&) -> DocumentTextJob::Apply { return [] {}; });
    document->updateContent(0, 0, u"# ");
    QTRY_VERIFY(!first.isBusy());
    QCOMPARE(document->content(), u"# alpha beta gamma"_s);
}

// A run that would put together the text of a newer revision does not start while a run
// of another job still reads a text put together for an older one: the two would be held
// at once, beside the document's. It starts once that run is over, with the text of that
// moment, and the document takes what it put together.
void TestDocumentTextJob::newerTextWaitsWhileAnOlderOneIsRead()
{
    auto document = makeDocument(u"alpha gamma"_s);
    document->updateContent(6, 0, u"beta ");
    DocumentTextJob first;
    DocumentTextJob second;
    HeldRun older;
    first.run(document.get(), older.compute());
    QVERIFY(older.started->tryAcquire(1, 5000));
    document->updateContent(0, 0, u"> ");
    HeldRun newer;
    second.run(document.get(), newer.compute());
    QVERIFY(second.isBusy());
    QVERIFY(!newer.started->tryAcquire(1, 200));
    // Asked again meanwhile: still one run, with the latest request.
    document->updateContent(document->contentLength(), 0, u"!");
    second.run(document.get(), newer.compute());
    QVERIFY(!newer.started->tryAcquire(1, 50));

    older.gate->release();
    QTRY_COMPARE(newer.started->available(), 1);
    newer.gate->release();
    QTRY_VERIFY(!first.isBusy() && !second.isBusy());
    QVERIFY(older.read->isEmpty()); // the text changed under it
    QCOMPARE(*newer.read, QStringList{u"> alpha beta gamma!"_s});
    QTRY_VERIFY(document->contentSnapshot().edits.isEmpty());
    QCOMPARE(document->content(), u"> alpha beta gamma!"_s);
}

// A text the document holds as it stands costs nothing more to read: a run over it starts
// at once, whatever other runs read.
void TestDocumentTextJob::documentsOwnTextIsReadAtOnce()
{
    auto document = makeDocument(u"one"_s);
    document->updateContent(3, 0, u" two");
    DocumentTextJob first;
    DocumentTextJob second;
    HeldRun older;
    first.run(document.get(), older.compute());
    QVERIFY(older.started->tryAcquire(1, 5000));
    document->setContent(u"three"_s);
    HeldRun current;
    second.run(document.get(), current.compute());
    QVERIFY(current.started->tryAcquire(1, 5000));
    current.gate->release();
    older.gate->release();
    QTRY_VERIFY(!first.isBusy() && !second.isBusy());
    QVERIFY(older.read->isEmpty());
    QCOMPARE(*current.read, QStringList{u"three"_s});
}

// A request waiting for the document's text is over when the document goes, or when it is
// cancelled: the job is idle again and nothing is applied.
void TestDocumentTextJob::waitingRequestEndsWithItsDocumentOrACancel()
{
    auto document = makeDocument(u"one"_s);
    document->updateContent(3, 0, u" two");
    DocumentTextJob first;
    DocumentTextJob cancelled;
    DocumentTextJob orphaned;
    HeldRun older;
    first.run(document.get(), older.compute());
    QVERIFY(older.started->tryAcquire(1, 5000));
    document->updateContent(0, 0, u"zero ");
    HeldRun waiting;
    cancelled.run(document.get(), waiting.compute());
    orphaned.run(document.get(), waiting.compute());
    QVERIFY(cancelled.isBusy() && orphaned.isBusy());
    cancelled.cancel();
    QVERIFY(!cancelled.isBusy());
    document.reset();
    QVERIFY(!orphaned.isBusy());
    older.gate->release();
    QTRY_VERIFY(!first.isBusy());
    QCoreApplication::processEvents();
    QVERIFY(!cancelled.isBusy() && !orphaned.isBusy());
    QVERIFY(!waiting.started->tryAcquire(1, 50));
    QVERIFY(older.read->isEmpty() && waiting.read->isEmpty());
    waiting.gate->release(2); // no run is left blocked, should one have started
}

// Edits with pauses of every length between them, and the runs they set off overlapping
// one another: every result applied was computed from the text the document holds at
// that moment, and the document's text is always the one the edits make of a plain string.
void TestDocumentTextJob::textFollowsEditsThroughOverlappingRuns()
{
    QString model = u"# Notes\n\nThe first line.\nThe second line.\n"_s;
    auto document = makeDocument(model);
    QHash<quint64, QString> textOf{{document->contentRevision(), model}};
    DocumentTextJob jobs[3];
    QStringList mismatches;
    int applied = 0;
    const auto compute = [&document, &textOf, &mismatches, &applied](const QString& text) -> DocumentTextJob::Apply {
        const QString copy = QString(text.constData(), text.size());
        return [&document, &textOf, &mismatches, &applied, copy] {
            ++applied;
            if (copy != textOf.value(document->contentRevision()))
                mismatches << copy;
        };
    };
    quint32 seed = 7;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const QStringList inserts{u"x"_s, u"word "_s, u"\n"_s, u"[[Link]]"_s, u""_s};
    for (int step = 0; step < 120; ++step) {
        const qsizetype position = next(quint32(model.size() + 1));
        const qsizetype removed = std::min<qsizetype>(next(4), model.size() - position);
        const QString inserted = inserts.at(next(quint32(inserts.size())));
        document->updateContent(position, removed, inserted);
        model.replace(position, removed, inserted);
        textOf.insert(document->contentRevision(), model);
        if (step % 3 == 0)
            jobs[step % 2].run(document.get(), compute);
        if (step % 5 == 0)
            jobs[2].run(document.get(), compute);
        if (step % 11 == 0)
            QTRY_VERIFY(std::none_of(std::begin(jobs), std::end(jobs), [](const auto& job) { return job.isBusy(); }));
        else
            QCoreApplication::processEvents();
        QCOMPARE(document->contentLength(), model.size());
    }
    for (DocumentTextJob& job : jobs)
        job.run(document.get(), compute);
    QTRY_VERIFY(std::none_of(std::begin(jobs), std::end(jobs), [](const auto& job) { return job.isBusy(); }));
    QCOMPARE(mismatches, QStringList());
    QVERIFY(applied >= 3);
    QCOMPARE(document->content(), model);
}

QUILLMERE_TEST_MAIN(TestDocumentTextJob)
} // namespace tst_documenttextjob
#include "tst_documenttextjob.moc"
