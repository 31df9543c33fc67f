#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "conversion/pdfexporterror.h"
#include "windowservices.h"

class ExportProgress;
class ExportSource;

// Export of the window's current document to HTML, PDF or DOCX: the Markdown text,
// without its front matter and titled as ExportSource says, is converted first (HTML
// and DOCX by the conversion library, PDF by PDFExportService), then the save panel asks
// where the result goes, proposing the document's title with the type's extension, in the
// folder DialogFolder names (beside the note, else where the last export went, else
// home). The file is written whole or not at all (SafeFileOps::replaceFile, whose temporary name
// fits beside a name of any length), so a failed write never leaves a truncated export
// over an existing file. Failures go to the window's error alert. The
// document itself is never changed. Main thread only; a PDF is rendered on a worker
// thread.
class DocumentExporter : public QObject {
    Q_OBJECT
public:
    enum class ExportType { html, pdf, docx };

    // "html", "pdf" or "docx".
    static QString fileExtension(ExportType type);
    // The save panel's filter for the type.
    static QString nameFilter(ExportType type);

    // The converted bytes of a document; none when the conversion fails. A PDF's
    // converter runs on a worker thread.
    using Converter = std::function<std::optional<QByteArray>(ExportType type, const ExportSource& source)>;

    DocumentExporter(WindowServices& services, QObject* parent = nullptr);

    // The PDF of a document, telling the progress how far it has come and stopping when it
    // is cancelled. Runs on a worker thread.
    using PDFConverter =
        std::function<std::expected<QByteArray, PDFExportError>(const ExportSource& source, ExportProgress* progress)>;

    // Converts the current document and hands the result to saveExportData(). HTML and
    // DOCX are converted at once; a PDF is rendered on a worker thread (BackgroundExport)
    // while the window goes on, and its save panel comes when it is ready. Meanwhile a
    // progress window (shown once the export takes more than half a second) tells how far
    // it has come and has a Cancel button, which stops it without a message. A document
    // too large for a PDF gets a message naming its size and the limit. Each request
    // exports the text as it was when asked; a window closed meanwhile asks nothing.
    void exportDocument(ExportType type);
    // PDF exports asked for whose rendering has not finished yet.
    int pendingPDFExports() const { return m_pendingPDFExports; }
    // Without data the type's failure message; else the save panel, then the write.
    void saveExportData(const std::optional<QByteArray>& data, ExportType type);

    // Tests replace the conversion (the library and the PDF renderer by default); the
    // PDF converter follows the converter unless set after it.
    void setConverter(Converter converter);
    void setPDFConverter(PDFConverter converter) { m_pdfConverter = std::move(converter); }
    // The progress windows of the PDF exports under way, oldest first.
    QList<QProgressDialog*> progressDialogs() const;
    static std::optional<QByteArray> convertWithLibrary(ExportType type, const ExportSource& source);

signals:
    // The window shows that PDFs are being made while the count is above 0.
    void pendingPDFExportsChanged(int count);

private:
    void setPendingPDFExports(int count);
    QProgressDialog* showProgress(const std::shared_ptr<ExportProgress>& progress);

    WindowServices& m_services;
    Converter m_converter;
    PDFConverter m_pdfConverter;
    QList<QPointer<QProgressDialog>> m_progressDialogs;
    int m_pendingPDFExports = 0;
};
