#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// Gives the blocks of md4c's HTML the direction their text has. Each paragraph, heading,
// list, list item, table and table cell takes the direction of its first strong character
// (TextDirection), read from its text as the parser hands it over, so that the Markdown's
// own markers (a list's bullet, a heading's hashes, a link's target) do not count and
// raw HTML tags neither. A block without a strong character goes the way of the block
// around it; a code block runs left to right wherever it stands.
//
// Directions are written as HTML inherits them: dir="rtl" on a right-to-left block whose
// surroundings run left to right, dir="ltr" on a left-to-right block among right-to-left
// ones. A document without right-to-left text is left as it is, byte for byte.
class BlockDirections {
public:
    // The HTML that md4c wrote for the Markdown (with the library's dialect), with the
    // directions added; nothing when the Markdown holds no right-to-left text or the HTML
    // is not the one the Markdown gives (then it is to be used as it is).
    static std::optional<std::string> applied(std::string_view markdown, std::string_view html);
};

} // namespace mdfmt
