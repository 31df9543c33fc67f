#include "documentexporter.h"

#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "windowlog.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>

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

std::optional<QByteArray> DocumentExporter::convertWithLibrary(ExportType type, const QString& markdown)
{
    if (type == ExportType::pdf)
        return PDFExportService::exportPDF(markdown);
    MdfmtBridge& bridge = MdfmtBridge::shared();
    const MdfmtBridge::DocumentHandle handle = bridge.createDocument(markdown);
    const std::optional<QByteArray> bytes = bridge.exportDocument(
        handle, type == ExportType::html ? MdfmtBridge::ExportFormat::html : MdfmtBridge::ExportFormat::docx);
    bridge.freeDocument(handle);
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

void DocumentExporter::exportDocument(ExportType type)
{
    const auto& document = m_services.viewModel->document();
    const QString markdown = document ? document->content() : QString();
    if (type != ExportType::pdf) {
        saveExportData(m_converter(type, markdown), type);
        return;
    }
    // The PDF is rendered on the main thread once the command has returned; the save
    // panel comes when it is ready. Each request renders the text it was given.
    ++m_pendingPDFExports;
    QTimer::singleShot(0, this, [this, markdown] {
        const std::optional<QByteArray> pdf = m_converter(ExportType::pdf, markdown);
        --m_pendingPDFExports;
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
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        qCWarning(lcWindow) << "export not written:" << *path << reason;
        m_services.showError(QStringLiteral("Could not save export: ") + reason);
    }
}
