#include "pdfexportservice.h"

#include "conversion/mdfmt/pagegeometry.h"
#include "conversion/mdfmt/pdfrenderer.h"
#include "conversionlog.h"
#include "documents/utf8text.h"
#include "exportprogress.h"
#include "exportsource.h"
#include "mdfmtbridge.h"
#include "previewhtmlrenderer.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace PDFExportService {

namespace {

// The plain text of the page's <title>, for the PDF's document information.
QString pageTitle(const QString& html)
{
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = title.match(html);
    if (!match.hasMatch())
        return {};
    return QTextDocumentFragment::fromHtml(match.captured(1)).toPlainText().trimmed();
}

// The page as Qt's rich text lays it out like the library's own PDF: the library's
// style sheet centres a narrow body with padding, which the page margins replace on
// paper. Qt lets a later style block add to the body's rules but not undo that
// centring, so the override goes at the end of the first style block of the head.
QString withBodyAtMargins(const QString& page)
{
    const qsizetype head = page.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    const qsizetype style = page.indexOf(QLatin1String("</style>"), 0, Qt::CaseInsensitive);
    if (head < 0 || style < 0 || style > head)
        return page;
    QString adapted = page;
    adapted.insert(style, QLatin1String("body { margin-left: 0; margin-right: 0; padding: 0; }\n"));
    return adapted;
}

} // namespace

std::optional<QByteArray> exportPDF(const QString& markdown)
{
    return exportPDF(ExportSource::fromDocument(markdown, QString()));
}

std::optional<QByteArray> exportPDF(const ExportSource& source)
{
    auto pdf = exportPDF(source, nullptr);
    if (!pdf)
        return std::nullopt;
    return std::move(*pdf);
}

std::expected<QByteArray, PDFExportError> exportPDF(const ExportSource& source, ExportProgress* progress)
{
    const auto failed = [](PDFExportError::Kind kind = PDFExportError::Kind::failed) {
        return std::unexpected(PDFExportError{kind, 0, 0});
    };
    if (!mdfmt::PdfRenderer::guiAvailable())
        return failed();
    if (progress && progress->isCancelled())
        return failed(PDFExportError::Kind::cancelled);

    const std::optional<QByteArray> bytes = MdfmtBridge::shared().exportDocument(source, MdfmtBridge::ExportFormat::html);
    if (!bytes)
        return failed();
    // Each step of a large document takes seconds: a stop is heard between them.
    if (progress && progress->isCancelled())
        return failed(PDFExportError::Kind::cancelled);
    const std::optional<QString> html = Utf8Text::decode(*bytes);
    if (!html) {
        qCWarning(lcConversion) << "The conversion library's HTML is not valid UTF-8; no PDF is made";
        return failed();
    }

    const QString page = PreviewHTMLRenderer::preparePrintableHTML(*html);
    const QByteArray pageBytes = withBodyAtMargins(page).toUtf8();
    const QByteArray title = pageTitle(page).toUtf8();
    if (progress && progress->isCancelled())
        return failed(PDFExportError::Kind::cancelled);
    mdfmt::PdfRenderer::Progress report;
    if (progress) {
        report = [progress](double done) {
            progress->setFraction(done);
            return !progress->isCancelled();
        };
    }
    // The page geometry's margins are the ones the printable page's style block asks for.
    const auto pdf = mdfmt::PdfRenderer::render(std::string_view(pageBytes.constData(), std::size_t(pageBytes.size())),
                                                std::string_view(title.constData(), std::size_t(title.size())),
                                                mdfmt::PageGeometry::forSystemLocale(), mdfmt::HtmlPieces::Limits(),
                                                report);
    if (!pdf) {
        const mdfmt::PdfRenderer::Failure& failure = pdf.error();
        switch (failure.kind) {
        case mdfmt::PdfRenderer::Failure::Kind::cancelled: return failed(PDFExportError::Kind::cancelled);
        case mdfmt::PdfRenderer::Failure::Kind::tooLarge: {
            using Excess = mdfmt::PdfLimits::Excess::Kind;
            const PDFExportError::Kind kind = failure.excess.kind == Excess::listItems ? PDFExportError::Kind::tooManyListItems
                : failure.excess.kind == Excess::tableRows                         ? PDFExportError::Kind::tooManyTableRows
                                                                                   : PDFExportError::Kind::tooMuchText;
            qCWarning(lcConversion) << "The document is too large for a PDF:" << failure.excess.count << "of at most"
                                    << failure.excess.limit;
            return std::unexpected(PDFExportError{kind, failure.excess.count, failure.excess.limit});
        }
        case mdfmt::PdfRenderer::Failure::Kind::failed: break;
        }
        // The caller says that the export failed; the PDF writer gives no reason of its own.
        qCWarning(lcConversion) << "Could not lay the printable page out as a PDF";
        return failed();
    }
    if (progress)
        progress->setFraction(1.0);
    return QByteArray(pdf->data(), qsizetype(pdf->size()));
}

} // namespace PDFExportService
