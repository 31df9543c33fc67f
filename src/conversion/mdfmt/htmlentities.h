#pragma once

#include <string>
#include <string_view>

namespace mdfmt {

// Character references as the Markdown parser reports them ("&amp;", "&#169;",
// "&#xA9;"), turned into the characters they stand for.
class HtmlEntities {
public:
    // Appends the decoded reference. Numeric references to NUL, surrogates or values
    // outside Unicode give U+FFFD; a name the table does not know is kept as written.
    static void appendDecoded(std::string& out, std::string_view reference);
};

} // namespace mdfmt
