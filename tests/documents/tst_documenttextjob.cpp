#include <QtTest>

#include <QSemaphore>
#include <atomic>
#include <memory>

#include "documents/documentanalyzer.h"
#include "documents/documentstatistics.h"
#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"
#include "documents/templatedetection.h"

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
};

namespace {

std::shared_ptr<MarkdownDocument> makeDocument(const QString& text)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, text, Timestamp::now());
}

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

QTEST_MAIN(TestDocumentTextJob)
#include "tst_documenttextjob.moc"
