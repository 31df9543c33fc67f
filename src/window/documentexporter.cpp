/*
 * Turns the current document into bytes and writes them where the user chooses. HTML and DOCX are
 * converted inside exportDocument() and go straight to saveExportData(). A PDF takes a detour: a
 * worker renders copies of the text and title, and the continuation closes the progress window,
 * lowers the count and sorts out the failures before it calls saveExportData() too. The worker
 * shares only the progress and error objects with the main thread, both held by shared pointers.
 */
#include "documentexporter.h"

#include "conversion/backgroundexport.h"
#include "conversion/exportprogress.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "foundation/dialogfolder.h"
#include "foundation/safefileops.h"
#include "settings/l10n.h"
#include "windowlog.h"
#include "workspace/fileerrortext.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QTimer>

namespace {

// How often the progress window reads how far an export has come.
constexpr int progressInterval = 100;

} // namespace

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
    , m_pdfConverter([](const ExportSource& source, ExportProgress* progress) {
        // Called directly rather than through convertWithLibrary(), which takes no progress and
        // gives no reason for a failure.
        return PDFExportService::exportPDF(source, progress);
    })
{
}

void DocumentExporter::setConverter(Converter converter)
{
    m_converter = std::move(converter);
    // Captures a copy of the converter, not this, so the worker thread never reads a member that
    // the main thread may replace.
    m_pdfConverter = [converter = m_converter](const ExportSource& source,
                                               ExportProgress*) -> std::expected<QByteArray, PDFExportError> {
        std::optional<QByteArray> pdf = converter(ExportType::pdf, source);
        // The plain converter gives no reason for a failure, so a default error fills the place.
        if (!pdf)
            return std::unexpected(PDFExportError{});
        return std::move(*pdf);
    };
}

QList<QProgressDialog*> DocumentExporter::progressDialogs() const
{
    QList<QProgressDialog*> dialogs;
    // The list holds guarded pointers; a dialog destroyed along with its window reads as null and
    // is left out.
    for (const QPointer<QProgressDialog>& dialog : m_progressDialogs) {
        if (dialog)
            dialogs.append(dialog);
    }
    return dialogs;
}

QProgressDialog* DocumentExporter::showProgress(const std::shared_ptr<ExportProgress>& progress)
{
    // A window of its own, beside the document window: the window goes on answering.
    auto* dialog = new QProgressDialog(qobject_cast<QWidget*>(parent()));
    m_progressDialogs.append(dialog);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(L10n::f(QStringLiteral("views.contentview.exporting_pdf")));
    dialog->setLabelText(L10n::f(QStringLiteral("views.contentview.exporting_pdf")));
    dialog->setCancelButtonText(L10n::f(QStringLiteral("views.contentview.cancel_pdf_export")));
    dialog->setRange(0, 1000);
    // By default the dialog resets and hides itself at its maximum. Here it stays until the
    // continuation in exportDocument() deletes it, even if the fraction reaches 1 before the
    // result arrives.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(500);
    dialog->setValue(0);
    // Cancelling only sets a request that the converter has to notice. The dialog is hidden at
    // once but lives on until the rendering has returned.
    connect(dialog, &QProgressDialog::canceled, dialog, [progress, dialog] {
        progress->cancel();
        dialog->hide();
    });
    // The timer is the dialog's child, so the polling ends when the dialog is deleted.
    auto* timer = new QTimer(dialog);
    timer->setInterval(progressInterval);
    connect(timer, &QTimer::timeout, dialog, [progress, dialog] {
        // A value set after the cancel could bring the dialog up again. The scale is thousandths:
        // a fraction of 0.25 sets 250.
        if (!progress->isCancelled())
            dialog->setValue(int(progress->fraction() * 1000));
    });
    timer->start();
    return dialog;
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
        // The decoder does its work as the QString is built, so hasError() means something only
        // after this line.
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
    // Stored before the signal, so a slot that asks pendingPDFExports() gets the new count.
    m_pendingPDFExports = count;
    emit pendingPDFExportsChanged(count);
}

void DocumentExporter::exportDocument(ExportType type)
{
    // With no document open, an empty text and title are exported.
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
    const auto progress = std::make_shared<ExportProgress>();
    const QPointer<QProgressDialog> dialog = showProgress(progress);
    // The background result carries only bytes or nothing, so the reason travels beside it. The
    // worker writes it before returning and the continuation reads it afterwards.
    auto error = std::make_shared<PDFExportError>();
    BackgroundExport::run([converter = m_pdfConverter, content, title, progress, error]() -> BackgroundExport::Result {
        auto pdf = converter(ExportSource::fromDocument(content, title), progress.get());
        if (!pdf) {
            *error = pdf.error();
            return std::nullopt;
        }
        return std::move(*pdf);
    }).then(this, [this, dialog, progress, error](const BackgroundExport::Result& pdf) {
        // Taken off the list before deletion, so progressDialogs() no longer hands it out. If the
        // dialog is already gone, this removes the null entries.
        m_progressDialogs.removeAll(dialog);
        if (dialog)
            dialog->deleteLater();
        // Lowered before the early returns below, so a cancelled or failed export gives back its
        // count too.
        setPendingPDFExports(m_pendingPDFExports - 1);
        // Both tests need a missing result: a PDF completed before the cancel took effect still
        // reaches the save panel.
        if (!pdf && (error->kind == PDFExportError::Kind::cancelled || progress->isCancelled()))
            return; // the user stopped it
        if (!pdf && error->isTooLarge()) {
            m_services.showError(error->message());
            return;
        }
        // Other failures arrive here without data and get the general message.
        saveExportData(pdf, ExportType::pdf);
    });
}

void DocumentExporter::saveExportData(const std::optional<QByteArray>& data, ExportType type)
{
    if (!data) {
        m_services.showError(L10n::f(QStringLiteral("window.error.export_failed"), {fileExtension(type).toUpper()}));
        return;
    }
    // The title is read now, after the conversion.
    const auto& document = m_services.viewModel->document();
    // For a PDF the user may have switched notes meanwhile: the bytes are those of the text when
    // asked, while the proposed name and folder follow the document now in front.
    const QString title = document ? document->title() : QString();
    const std::optional<QString> path =
        m_services.filePicker->saveFilePath(title + u'.' + fileExtension(type), {nameFilter(type)},
                                            DialogFolder::startFolder(DialogFolder::Kind::exportedFile,
                                                                      document ? document->fileURL() : std::nullopt,
                                                                      m_services.viewModel->activeVaultPath()));
    // The panel was dismissed: nothing is written and no message is shown.
    if (!path || path->isEmpty())
        return;
    // Whole or not at all, under a temporary name that fits beside any file name.
    if (auto written = SafeFileOps::replaceFile(*path, *data); !written) {
        const QString reason = writeFailureText(written.error());
        qCWarning(lcWindow).noquote() << "export not written:" << *path << fileErrorText(written.error());
        m_services.showError(L10n::f(QStringLiteral("window.error.save_export_failed"), {reason}));
        return;
    }
    // Reached only after a successful write, so a folder that refused the file is not remembered.
    DialogFolder::rememberFile(DialogFolder::Kind::exportedFile, *path);
}
