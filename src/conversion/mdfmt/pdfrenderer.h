#pragma once

#include "pagegeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// HTML to a paginated PDF, drawn with Qt's text layout.
class PdfRenderer {
public:
    // Whether PDF output can be made here: a QGuiApplication exists and this is its
    // thread.
    static bool guiAvailable();

    // The PDF file, as many pages as the text needs; nothing when painting fails.
    // Call only when guiAvailable() holds.
    static std::optional<std::string> render(std::string_view html, std::string_view title,
                                             const PageGeometry& geometry);
};

} // namespace mdfmt
