#pragma once

#include "htmlpieces.h"
#include "pagegeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// HTML to a paginated PDF, drawn with Qt's text layout. The HTML is laid out in pieces
// (see HtmlPieces), each going on where the one before it ended, so that a document of
// any length keeps all its text and nesting of any depth costs time in proportion to
// the text.
class PdfRenderer {
public:
    // Whether PDF output can be made: a QGuiApplication exists. Any thread may render;
    // each call lays out and paints with objects of its own, and off the application's
    // thread Qt draws a document's images from QImage (never QPixmap). The application
    // must outlive the call.
    static bool guiAvailable();

    // The PDF file, as many pages as the text needs; nothing when painting fails or a
    // piece that cannot be cut any further is too tall for Qt's layout (tens of thousands
    // of pages in one table or ordered list). Call only when guiAvailable() holds.
    static std::optional<std::string> render(std::string_view html, std::string_view title,
                                             const PageGeometry& geometry,
                                             const HtmlPieces::Limits& limits = HtmlPieces::Limits());
};

} // namespace mdfmt
