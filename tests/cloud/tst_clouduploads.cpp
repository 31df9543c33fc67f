#include <QtTest>
#include <memory>

#include "cloud/clouduploadscheduler.h"
#include "documents/markdowndocument.h"
#include "testenvironment.h"

using namespace Qt::StringLiterals;

// Edited documents on their way to the platform: the wait for typing to pause.
class TestCloudUploads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void uploadsWaitForTypingToPause();
};

void TestCloudUploads::uploadsWaitForTypingToPause()
{
    CloudUploadScheduler scheduler;
    QStringList uploaded;
    scheduler.setUpload(
        [&uploaded](const std::shared_ptr<MarkdownDocument>& document) { uploaded << document->content(); });
    auto one = std::make_shared<MarkdownDocument>(u"One"_s, QString(), Timestamp());
    auto two = std::make_shared<MarkdownDocument>(u"Two"_s, u"two"_s, Timestamp());
    for (int i = 0; i < 5; ++i) {
        one->setContent(u"one "_s + QString::number(i));
        scheduler.documentDidChange(one);
        QTest::qWait(100);
    }
    scheduler.documentDidChange(two);
    QVERIFY(scheduler.isPending(one->id()));
    QVERIFY(uploaded.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.size(), 2, CloudUploadScheduler::delayMs + 3000);
    // One upload per document, with the text it had when typing paused.
    QCOMPARE(uploaded.count(u"one 4"_s), 1);
    QCOMPARE(uploaded.count(u"two"_s), 1);
    QTest::qWait(300);
    QCOMPARE(uploaded.size(), 2);
    QVERIFY(!scheduler.isPending(one->id()));
}

QTEST_GUILESS_MAIN(TestCloudUploads)
#include "tst_clouduploads.moc"
