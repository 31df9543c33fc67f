#pragma once

#include "pdfexporterror.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

class ExportProgress;
class ExportSource;

// A printable PDF of a Markdown document for the window's PDF export command and the
// automation command that exports the front document: the conversion library's HTML,
// made into a printable page (PreviewHTMLRenderer), laid out with Qt's rich text on
// A4 paper (US Letter where the system measures in US units) with the page's margins,
// 22 mm at top and bottom and 16 mm at the sides, over as many pages as the document
// needs.
//
// The page never reaches outside: scripts do not run, and of the images only those
// embedded as data: URLs are drawn; remote, file and resource references load nothing
// and show their description (alt text) instead.
namespace PDFExportService {

// The PDF file's bytes, of the body and titled with the title (the page's <title> is
// the PDF's); nothing when the library gives no HTML or HTML that is not UTF-8, or when
// the PDF cannot be made. The library handle is freed on every path.
//
// It takes as long as the document is large (seconds for a megabyte), so the window
// runs it on a worker thread (BackgroundExport). Any thread may call it while a
// QGuiApplication exists; without one it gives nothing.
std::optional<QByteArray> exportPDF(const ExportSource& source);
// The same, telling progress how far it has come and stopping (as cancelled) once
// progress is cancelled. A document past the size the layout takes (more than 500,000
// list items, 100,000 table rows or 64 MiB of text) fails at once, as too large, with
// its size and the limit.
std::expected<QByteArray, PDFExportError> exportPDF(const ExportSource& source, ExportProgress* progress);
// The same for a document's text (ExportSource::fromDocument without a fallback title).
std::optional<QByteArray> exportPDF(const QString& markdown);

} // namespace PDFExportService
