#pragma once

#include "htmlpieces.h"
#include "pagegeometry.h"
#include "pdflimits.h"

#include <expected>
#include <functional>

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

    struct Failure {
        enum class Kind { failed, tooLarge, cancelled };
        Kind kind = Kind::failed;
        PdfLimits::Excess excess; // what is too large
    };

    // Told how far the rendering has come (0 to 1) now and then, on the rendering thread;
    // returns false to stop it.
    using Progress = std::function<bool(double done)>;

    // The PDF file, as many pages as the text needs. It fails when painting fails or a
    // piece that cannot be cut any further is too tall for Qt's layout (one block of tens
    // of thousands of pages); as too large, before anything is laid out, when the HTML is
    // past PdfLimits; as cancelled when progress returned false. Call only when
    // guiAvailable() holds.
    static std::expected<std::string, Failure> render(std::string_view html, std::string_view title,
                                                      const PageGeometry& geometry,
                                                      const HtmlPieces::Limits& limits = HtmlPieces::Limits(),
                                                      const Progress& progress = Progress());
};

} // namespace mdfmt
