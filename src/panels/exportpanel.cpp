/*
 * Builds the export sheet and carries each export from button to file. A press shows the
 * indicator, clears the last error and converts the document, HTML directly and the other two
 * formats through exportLater; both paths meet in savePanel, which asks for a path, writes the
 * bytes and closes the sheet. A failure on the way puts a message in the error label and leaves
 * the sheet open for another try. setIsPresented, setIsExporting and setExportError keep the
 * widgets, the stored state and the signals in step, so changes should go through them.
 */
#include "exportpanel.h"

#include "conversion/backgroundexport.h"
#include "conversion/exportsource.h"
#include "dialogfilepicker.h"
#include "documents/markdowndocument.h"
#include "documents/utf8text.h"
#include "exportbutton.h"
#include "foundation/dialogfolder.h"
#include "foundation/safefileops.h"
#include "panelslog.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "workspace/fileerrortext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString htmlMimeType = QStringLiteral("text/html");
const QString pdfMimeType = QStringLiteral("application/pdf");

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The type the system gives files named "*.docx", whatever it is called there.
QString docxMimeType()
{
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("export.docx"), QMimeDatabase::MatchExtension);
    // The default type means the system does not know the extension; the empty name then leads
    // nameFilters to its plain pattern.
    return type.isDefault() ? QString() : type.name();
}

} // namespace

ExportPanel::ExportPanel(std::shared_ptr<MarkdownDocument> document, std::shared_ptr<FilePicker> picker,
                         QWidget* parent)
    : QDialog(parent)
    , m_document(std::move(document))
    , m_picker(std::move(picker))
{
    if (!m_picker)
        m_picker = std::make_shared<DialogFilePicker>();
    setWindowModality(Qt::WindowModal);
    setFixedWidth(panelWidth);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignHCenter);

    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    // Scaled from the desktop's font: 13 points give 17, 10 points about 13.1.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 17.0 / 13.0);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_documentTitle = new QLabel(this);
    m_documentTitle->setTextFormat(Qt::PlainText);
    m_documentTitle->setAlignment(Qt::AlignCenter);
    QPalette secondary = m_documentTitle->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_documentTitle->setPalette(secondary);
    column->addWidget(m_documentTitle);

    column->addWidget(divider(this));

    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->addStretch(1);
    m_buttons = {
        new ExportButton(
            QStringLiteral("h.circle.fill"), QStringLiteral("HTML"), QColor(255, 149, 0), [this] { exportToHTML(); },
            this),
        new ExportButton(
            QStringLiteral("doc.fill"), QStringLiteral("PDF"), QColor(255, 59, 48), [this] { exportToPDF(); }, this),
        new ExportButton(
            QStringLiteral("doc.text.fill"), QStringLiteral("DOCX"), QColor(0, 122, 255), [this] { exportToDOCX(); },
            this),
    };
    for (ExportButton* button : m_buttons)
        row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0); // indeterminate
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(qRound(panelWidth * 0.8 / 2));
    m_progress->setVisible(false);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    QFont caption = m_error->font();
    caption.setPointSizeF(caption.pointSizeF() * 10.0 / 13.0);
    m_error->setFont(caption);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    m_error->setPalette(red);
    m_error->setVisible(false);
    column->addWidget(m_error);

    column->addWidget(divider(this));

    m_cancel = new QPushButton(this);
    // A push button in a QDialog is auto-default, so Enter could otherwise press Cancel and close
    // the sheet.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { setIsPresented(false); });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);

    retranslate();
    updateDocumentTitle();
    // The document is shared and may outlive the panel; with the panel as receiver the connection
    // ends when it is destroyed.
    if (m_document)
        connect(m_document.get(), &MarkdownDocument::changed, this, &ExportPanel::updateDocumentTitle);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &ExportPanel::retranslate);
}

ExportPanel::~ExportPanel() = default;

void ExportPanel::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.exportpanel.export_document")));
    m_title->setText(L10n::f(QStringLiteral("views.exportpanel.export_document")));
    m_cancel->setText(L10n::f(QStringLiteral("views.exportpanel.cancel")));
}

void ExportPanel::updateDocumentTitle()
{
    m_documentTitle->setText(m_document ? m_document->title() : QString());
}

// Records the flag, closes the dialog when it turns false, then tells the listeners. An unchanged
// value does nothing, so a presenter that answers the signal by setting the same value causes no
// loop.
void ExportPanel::setIsPresented(bool isPresented)
{
    if (m_isPresented == isPresented)
        return;
    m_isPresented = isPresented;
    // Called by its qualified name: the virtual reject() would come back here, find the flag
    // already false and leave the dialog open.
    if (!isPresented)
        QDialog::reject();
    emit isPresentedChanged(isPresented);
}

void ExportPanel::reject()
{
    setIsPresented(false);
}

// Turning the indicator off is only a request while conversions run: with a PDF and a DOCX under
// way, the first to finish lowers the count from 2 to 1, and the false passed here becomes true.
void ExportPanel::setIsExporting(bool isExporting)
{
    // The indicator stays while a conversion is still running.
    isExporting = isExporting || m_runningConversions > 0;
    // isVisibleTo answers for the indicator itself even when the panel is not on screen, where
    // isVisible would be false. The size is adjusted only when the layout changes.
    if (m_progress->isVisibleTo(this) != isExporting) {
        m_progress->setVisible(isExporting);
        adjustSize();
    }
    if (m_isExporting == isExporting)
        return;
    m_isExporting = isExporting;
    emit isExportingChanged(isExporting);
}

// No value hides the label and clears the message. The signal comes only when the message differs
// from the last one.
void ExportPanel::setExportError(const std::optional<QString>& error)
{
    m_error->setText(error.value_or(QString()));
    if (m_error->isVisibleTo(this) != error.has_value()) {
        m_error->setVisible(error.has_value());
        adjustSize();
    }
    if (m_exportError == error)
        return;
    m_exportError = error;
    emit exportErrorChanged();
}

void ExportPanel::exportToHTML()
{
    setIsExporting(true);
    setExportError(std::nullopt);
    const std::optional<QByteArray> bytes =
        MdfmtBridge::shared().exportDocument(exportSource(), MdfmtBridge::ExportFormat::html);
    // Empty when the conversion failed or when its bytes are not UTF-8; both end in the same
    // message, and only the second is logged here.
    const std::optional<QString> html = bytes ? Utf8Text::decode(*bytes) : std::nullopt;
    if (bytes && !html)
        qCWarning(lcPanels) << "The exported HTML is not valid UTF-8 text; it is not offered for saving";
    if (!html) {
        setIsExporting(false);
        setExportError(L10n::f(QStringLiteral("views.exportpanel.failed_to_generate_html")));
        return;
    }
    // Strictly decoded text encodes back to the same bytes.
    savePanel(html->toUtf8(), htmlMimeType, QStringLiteral("html"));
}

void ExportPanel::exportToPDF()
{
    exportLater(MdfmtBridge::ExportFormat::pdf, pdfMimeType, QStringLiteral("pdf"),
                QStringLiteral("views.exportpanel.failed_to_generate_pdf"));
}

void ExportPanel::exportToDOCX()
{
    exportLater(MdfmtBridge::ExportFormat::docx, docxMimeType(), QStringLiteral("docx"),
                QStringLiteral("views.exportpanel.failed_to_generate_docx"));
}

// Common path of the formats converted off the main thread. failureKey is a localization key,
// looked up only when a failure is shown, so the message is in the language of that moment.
void ExportPanel::exportLater(MdfmtBridge::ExportFormat format, const QString& mimeType, const QString& extension,
                              const QString& failureKey)
{
    setIsExporting(true);
    setExportError(std::nullopt);
    // The text as it is at the press, converted on a worker thread while the panel
    // shows its indicator and the window goes on answering. The result comes back to
    // the panel only while it exists: a sheet closed meanwhile asks nothing more.
    const QString content = m_document ? m_document->content() : QString();
    const QString title = m_document ? m_document->title() : QString();
    ++m_runningConversions;
    // The worker gets copies of the strings and neither the panel nor the document, so both may
    // change or go away meanwhile.
    BackgroundExport::run([content, title, format] {
        return MdfmtBridge::shared().exportDocument(ExportSource::fromDocument(content, title), format);
    }).then(this, [this, mimeType, extension, failureKey](const BackgroundExport::Result& bytes) {
        // Lowered before setIsExporting(false), which would otherwise still count this conversion
        // and keep the indicator on.
        --m_runningConversions;
        setIsExporting(false);
        if (!bytes) {
            setExportError(L10n::f(failureKey));
            return;
        }
        savePanel(*bytes, mimeType, extension);
    });
}

ExportSource ExportPanel::exportSource() const
{
    return m_document ? ExportSource::fromDocument(m_document->content(), m_document->title()) : ExportSource();
}

// Uses the system's own filter for the type, such as one listing *.html and *.htm, and falls back
// to a pattern like *.docx when the type is unknown or has no filter.
QStringList ExportPanel::nameFilters(const QString& mimeType, const QString& extension)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid() && !type.isDefault()) {
        const QString filter = type.filterString();
        if (!filter.isEmpty())
            return {filter};
    }
    return {QStringLiteral("*.") + extension};
}

void ExportPanel::savePanel(const QByteArray& data, const QString& mimeType, const QString& extension)
{
    const QString suggestedName = (m_document ? m_document->title() : QString()) + u'.' + extension;
    // The dialog runs its own event loop, in which anything may happen to this panel.
    const QPointer<ExportPanel> guard(this);
    // A copy of its own keeps the picker alive until its dialog returns, even if the panel is
    // deleted in the meantime.
    const std::shared_ptr<FilePicker> picker = m_picker;
    const std::optional<QString> path =
        picker->saveFilePath(this, suggestedName, nameFilters(mimeType, extension),
                             DialogFolder::startFolder(DialogFolder::Kind::exportedFile,
                                                       m_document ? m_document->fileURL() : std::nullopt,
                                                       m_vaultFolder));
    // The panel is gone, so no member may be touched from here.
    if (!guard)
        return;
    if (!path) {
        setIsExporting(false);
        return;
    }

    // Written beside the destination under a short temporary name (one that fits beside
    // any file name) and renamed over it only when complete, so a failed write leaves any
    // file already there as it was.
    const auto written = SafeFileOps::replaceFile(*path, data);
    setIsExporting(false);
    if (!written) {
        qCWarning(lcPanels).noquote() << "export not written:" << *path << fileErrorText(written.error());
        setExportError(
            L10n::f(QStringLiteral("views.exportpanel.failed_to_save"), {writeFailureText(written.error())}));
        return;
    }
    // Remembered only after a successful write, so a cancelled or failed export does not change
    // the folder.
    DialogFolder::rememberFile(DialogFolder::Kind::exportedFile, *path);
    // Comes last because listeners may react to the closing by disposing of the panel.
    setIsPresented(false);
}
