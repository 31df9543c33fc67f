#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// A ToUnicode map as Qt's PDF writer writes it: two-byte codes, each to the text its
// glyph stands for.
class PdfCMap {
public:
    using CodeMap = std::map<char16_t, std::u16string>;

    // The mappings between "endcodespacerange" and "endcmap": where they start and end,
    // and what they say.
    struct Mappings {
        std::size_t start = 0;
        std::size_t end = 0;
        CodeMap codes;
        // Whether it holds ranges ("beginbfrange"), which ghostscript takes for glyph
        // codes when they hold an array of texts.
        bool ranges = false;
    };
    // Nothing when the map is not written as expected.
    static std::optional<Mappings> read(std::string_view cmap);
    // The map with its mappings written anew, one code to one text, in blocks of at most a
    // hundred (the most a CMap block may hold).
    static std::string rewritten(std::string_view cmap, const Mappings& mappings);
    // Four hexadecimal digits.
    static void appendHex(std::string& out, char16_t unit);
};

} // namespace mdfmt
