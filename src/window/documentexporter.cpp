#include "documentexporter.h"

#include "conversion/backgroundexport.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "foundation/safefileops.h"
#include "windowlog.h"
#include "workspace/fileerrortext.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include <QStringDecoder>

QString DocumentExporter::fileExtension(ExportType type)
{
    switch (type) {
    case ExportType::html: return QStringLiteral("html");
    case ExportType::pdf: return QStringLiteral("pdf");
    case ExportType::docx: return QStringLiteral("docx");
    }
    return {};
}

QString DocumentExporter::nameFilter(ExportType type)
{
    switch (type) {
    case ExportType::html: return QStringLiteral("HTML (*.html)");
    case ExportType::pdf: return QStringLiteral("PDF (*.pdf)");
    case ExportType::docx: return QStringLiteral("Word (*.docx)");
    }
    return {};
}

DocumentExporter::DocumentExporter(WindowServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_converter(&DocumentExporter::convertWithLibrary)
{
}

std::optional<QByteArray> DocumentExporter::convertWithLibrary(ExportType type, const ExportSource& source)
{
    if (type == ExportType::pdf)
        return PDFExportService::exportPDF(source);
    const std::optional<QByteArray> bytes = MdfmtBridge::shared().exportDocument(
        source, type == ExportType::html ? MdfmtBridge::ExportFormat::html : MdfmtBridge::ExportFormat::docx);
    if (type == ExportType::html && bytes) {
        // HTML that is not UTF-8 counts as no result.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(*bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text.toUtf8();
    }
    return bytes;
}

void DocumentExporter::setPendingPDFExports(int count)
{
    if (m_pendingPDFExports == count)
        return;
    m_pendingPDFExports = count;
    emit pendingPDFExportsChanged(count);
}

void DocumentExporter::exportDocument(ExportType type)
{
    const auto& document = m_services.viewModel->document();
    const QString content = document ? document->content() : QString();
    const QString title = document ? document->title() : QString();
    if (type != ExportType::pdf) {
        saveExportData(m_converter(type, ExportSource::fromDocument(content, title)), type);
        return;
    }
    // A PDF of a large document takes seconds: it is rendered on a worker thread from
    // the text as it is now, and the save panel comes when it is ready.
    setPendingPDFExports(m_pendingPDFExports + 1);
    BackgroundExport::run([converter = m_converter, content, title] {
        return converter(ExportType::pdf, ExportSource::fromDocument(content, title));
    }).then(this, [this](const BackgroundExport::Result& pdf) {
        setPendingPDFExports(m_pendingPDFExports - 1);
        saveExportData(pdf, ExportType::pdf);
    });
}

void DocumentExporter::saveExportData(const std::optional<QByteArray>& data, ExportType type)
{
    if (!data) {
        m_services.showError(QStringLiteral("Export to %1 failed.").arg(fileExtension(type).toUpper()));
        return;
    }
    // The title is read now, after the conversion.
    const auto& document = m_services.viewModel->document();
    const QString title = document ? document->title() : QString();
    const std::optional<QString> path =
        m_services.filePicker->saveFilePath(title + u'.' + fileExtension(type), {nameFilter(type)});
    if (!path || path->isEmpty())
        return;
    // Whole or not at all, under a temporary name that fits beside any file name.
    if (auto written = SafeFileOps::replaceFile(*path, *data); !written) {
        const QString reason = writeFailureText(written.error());
        qCWarning(lcWindow).noquote() << "export not written:" << *path << fileErrorText(written.error());
        m_services.showError(QStringLiteral("Could not save export: ") + reason);
    }
}
