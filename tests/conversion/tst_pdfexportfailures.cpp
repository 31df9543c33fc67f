#include "testregistry.h"
#include "pdfexportservicefixture.h"

namespace tst_pdfexportfailures {

using namespace pdfexportservicefixture;

// Exports that fail, an export without the library, and one on a worker thread.
class TestPDFExportFailures : public PDFExportServiceTest {
    Q_OBJECT
private slots:
    void initTestCase() { PDFExportServiceTest::initTestCase(); }
    void init() { PDFExportServiceTest::init(); }

    void failures_data();
    void failures();
    void withoutLibrary();
    void onWorkerThread();
};

void TestPDFExportFailures::failures_data()
{
    // The stand-in library's answers: HTML that is not UTF-8, no bytes, a failure.
    QTest::addColumn<QString>("markdown");
    QTest::newRow("HTML not UTF-8") << QStringLiteral("latin1");
    QTest::newRow("zero length") << QStringLiteral("empty");
    QTest::newRow("export fails") << QStringLiteral("fail");
}

void TestPDFExportFailures::failures()
{
    QFETCH(QString, markdown);
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    const int created = fakeCounter("fake_mdfmt_created");
    const int freed = fakeCounter("fake_mdfmt_freed");
    QVERIFY(!PDFExportService::exportPDF(markdown));
    QCOMPARE(fakeCounter("fake_mdfmt_created"), created + 1);
    QCOMPARE(fakeCounter("fake_mdfmt_freed"), freed + 1);
    // Its valid HTML does make a PDF.
    QVERIFY(PDFExportService::exportPDF(QStringLiteral("fine")));
}

void TestPDFExportFailures::withoutLibrary()
{
    QTemporaryDir empty;
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    QVERIFY(!PDFExportService::exportPDF(QStringLiteral("# Title")));
}

void TestPDFExportFailures::onWorkerThread()
{
    // The window makes its PDFs on a worker thread: a megabyte of text, with a picture,
    // comes out whole.
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    QString markdown = longText(26000);
    QVERIFY(markdown.size() > 1000000);
    markdown += QStringLiteral("![red](data:image/png;base64,") + QString::fromLatin1(png.toBase64())
        + QStringLiteral(")\n\nThe closing paragraph.\n");
    std::optional<QByteArray> pdf;
    std::thread worker([&] { pdf = PDFExportService::exportPDF(markdown); });
    worker.join();
    QVERIFY(pdf);
    QVERIFY(pdf->startsWith("%PDF-"));
    QVERIFY(pdf->right(64).contains("%%EOF"));
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("worker.pdf")), *pdf);
    const int pages = pageCount(path);
    QVERIFY(pages > 1);
    QVERIFY(pageText(path, 1).contains("Paragraph 0001 of the long export text."));
    QVERIFY(pageText(path, pages).contains("The closing paragraph."));
    const QByteArray list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Two header lines, then one line per image drawn.
    QVERIFY2(list.trimmed().count('\n') - 1 >= 1, list.constData());
}

QUILLMERE_TEST_MAIN(TestPDFExportFailures)
} // namespace tst_pdfexportfailures
#include "tst_pdfexportfailures.moc"
