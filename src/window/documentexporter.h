#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "windowservices.h"

class ExportSource;

// Export of the window's current document to HTML, PDF or DOCX: the Markdown text,
// without its front matter and titled as ExportSource says, is converted first (HTML
// and DOCX by the conversion library, PDF by PDFExportService), then the save panel asks
// where the result goes, proposing the document's title with the type's extension. The
// file is written whole or not at all (SafeFileOps::replaceFile, whose temporary name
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

    // Converts the current document and hands the result to saveExportData(). HTML and
    // DOCX are converted at once; a PDF is rendered on a worker thread (BackgroundExport)
    // while the window goes on, and its save panel comes when it is ready. Each request
    // exports the text as it was when asked; a window closed meanwhile asks nothing.
    void exportDocument(ExportType type);
    // PDF exports asked for whose rendering has not finished yet.
    int pendingPDFExports() const { return m_pendingPDFExports; }
    // Without data the type's failure message; else the save panel, then the write.
    void saveExportData(const std::optional<QByteArray>& data, ExportType type);

    // Tests replace the conversion (the library and the PDF renderer by default).
    void setConverter(Converter converter) { m_converter = std::move(converter); }
    static std::optional<QByteArray> convertWithLibrary(ExportType type, const ExportSource& source);

signals:
    // The window shows that PDFs are being made while the count is above 0.
    void pendingPDFExportsChanged(int count);

private:
    void setPendingPDFExports(int count);

    WindowServices& m_services;
    Converter m_converter;
    int m_pendingPDFExports = 0;
};
