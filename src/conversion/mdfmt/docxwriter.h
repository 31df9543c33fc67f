#pragma once

#include "pagegeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// Markdown to a DOCX document: headings, paragraphs, emphasis, strong and struck-out
// text, inline and block code, nested bullet and numbered lists (task items with a box),
// block quotes, tables, links, hard breaks and thematic breaks, in Word's built-in style
// names so that word processors and converters recognise them.
class DocxWriter {
public:
    // The .docx file's bytes, with the title in its core properties; nothing when the
    // Markdown parser or the zip writer fails.
    static std::optional<std::string> write(std::string_view markdown, std::string_view title,
                                            const PageGeometry& geometry);
};

} // namespace mdfmt
