#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "windowservices.h"

// Export of the window's current document to HTML, PDF or DOCX: the Markdown text is
// converted first (HTML and DOCX by the conversion library, PDF by PDFExportService),
// then the save panel asks where the result goes, proposing the document's title with
// the type's extension. The file is written whole or not at all (QSaveFile), so a
// failed write never leaves a truncated export over an existing file. Failures go to
// the window's error alert. The document itself is never changed. Main thread only.
class DocumentExporter : public QObject {
    Q_OBJECT
public:
    enum class ExportType { html, pdf, docx };

    // "html", "pdf" or "docx".
    static QString fileExtension(ExportType type);
    // The save panel's filter for the type.
    static QString nameFilter(ExportType type);

    // The converted bytes of a Markdown text; none when the conversion fails.
    using Converter = std::function<std::optional<QByteArray>(ExportType type, const QString& markdown)>;

    DocumentExporter(WindowServices& services, QObject* parent = nullptr);

    // Converts the current document and hands the result to saveExportData(). HTML and
    // DOCX are converted at once; a PDF is rendered after the call has returned (the
    // command path never waits for it), and its save panel comes when it is ready.
    void exportDocument(ExportType type);
    // PDF exports asked for whose rendering has not run yet.
    int pendingPDFExports() const { return m_pendingPDFExports; }
    // Without data the type's failure message; else the save panel, then the write.
    void saveExportData(const std::optional<QByteArray>& data, ExportType type);

    // Tests replace the conversion (the library and the PDF renderer by default).
    void setConverter(Converter converter) { m_converter = std::move(converter); }
    static std::optional<QByteArray> convertWithLibrary(ExportType type, const QString& markdown);

private:
    WindowServices& m_services;
    Converter m_converter;
    int m_pendingPDFExports = 0;
};
