#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// Qt's PDF writer makes a bold face that a font lacks (Chinese, Japanese and Korean
// fonts often have none) by drawing the run's glyphs a second time, a fraction of a
// point to the side, marked with an empty ActualText. Many readers take that second
// copy as text as well: search, copy and extraction then give each such word twice.
//
// This draws each such run once, its glyphs filled and outlined with a line as wide
// as the shift was (a PDF reader's usual way to make a face bold), so that the page
// looks the same and holds the run's text once.
class PdfSyntheticBold {
public:
    // The file with every page's second copies replaced; the same bytes when no page
    // holds one, or when the file or a page is not laid out as Qt's PDF writer lays it
    // out (it is then left as it is, with a warning).
    static std::string drawOnce(std::string pdf);

    // One page's content drawn so; nothing when it holds no second copy or one is not
    // written as Qt writes it.
    static std::optional<std::string> drawOnceInContent(std::string_view content);
};

} // namespace mdfmt
