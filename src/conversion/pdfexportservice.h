#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A printable PDF of a Markdown document for the window's PDF export command and the
// automation command that exports the front document: the conversion library's HTML,
// made into a printable page (PreviewHTMLRenderer), laid out with Qt's rich text on
// A4 paper (US Letter where the system measures in US units) with the page's margins,
// 22 mm at top and bottom and 16 mm at the sides, over as many pages as the document
// needs.
//
// The page never reaches outside: scripts do not run, and of the images only those
// embedded as data: URLs are drawn; remote, file and resource references load nothing.
namespace PDFExportService {

// The PDF file's bytes; nothing when the library gives no HTML or HTML that is not
// UTF-8, or when the PDF cannot be made. The library handle is freed on every path.
// Main thread only (the thread of the QGuiApplication), which it blocks while it works;
// elsewhere it gives nothing.
std::optional<QByteArray> exportPDF(const QString& markdown);

} // namespace PDFExportService
