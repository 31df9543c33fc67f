#include <QTest>

#include "mdfmt.h"
#include "testregistry.h"

namespace tst_mdfmtwithoutgui {

// A process with a QCoreApplication only: PDF output needs a QGuiApplication and
// says so with its own status; the other formats do not need one.
class TestMdfmtWithoutGui : public QObject {
    Q_OBJECT
private slots:
    void exportWithoutGuiApplication_data();
    void exportWithoutGuiApplication();
};

void TestMdfmtWithoutGui::exportWithoutGuiApplication_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("status");
    QTest::newRow("pdf") << MDFMT_FORMAT_PDF << MDFMT_ERROR_NO_GUI_APPLICATION;
    QTest::newRow("html") << MDFMT_FORMAT_HTML << MDFMT_OK;
    QTest::newRow("docx") << MDFMT_FORMAT_DOCX << MDFMT_OK;
}

void TestMdfmtWithoutGui::exportWithoutGuiApplication()
{
    QFETCH(int, format);
    QFETCH(int, status);
    const uint64_t handle = mdfmt_document_create("# Heading\n\nText.");
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    QCOMPARE(mdfmt_document_export(handle, uint8_t(format), &bytes, &length), status);
    QCOMPARE(bytes != nullptr, status == MDFMT_OK);
    QCOMPARE(length > 0, status == MDFMT_OK);
    mdfmt_free_bytes(bytes, length);
    mdfmt_document_free(handle);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMdfmtWithoutGui)
} // namespace tst_mdfmtwithoutgui
#include "tst_mdfmtwithoutgui.moc"
