#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdfmt {

// Glyphs added to a TrueType font program (as Qt's PDF writer embeds a subset: the tables
// OS/2, glyf, head, hhea, hmtx, loca, maxp and name), each made of glyphs the font has,
// moved by offsets in font units. Drawn with one code, several glyphs read as one
// character in readers that give each glyph drawn at least one (a Khmer vowel drawn in
// three parts stands for two characters).
class TrueTypeComposites {
public:
    struct Part {
        std::uint16_t glyph = 0;
        std::int16_t dx = 0;
        std::int16_t dy = 0;
        bool operator<(const Part& other) const
        {
            return glyph != other.glyph ? glyph < other.glyph : dx != other.dx ? dx < other.dx : dy < other.dy;
        }
    };
    using Glyph = std::vector<Part>;

    // What a font program says of itself: how many glyphs it has and its units per em;
    // nothing when it is not a TrueType font with those tables.
    struct Metrics {
        std::uint32_t glyphCount = 0;
        std::uint32_t unitsPerEm = 0;
    };
    static std::optional<Metrics> metrics(std::string_view font);

    // The font with `glyphs` after its last glyph, in order, each advancing as far as its
    // first part, or a later part that advances, goes; nothing when the font is not laid out as said, a part names a glyph it
    // does not have, or the glyphs would be more than a font can number. A glyph of no
    // parts draws nothing and does not advance.
    static std::optional<std::string> withGlyphs(std::string_view font, const std::vector<Glyph>& glyphs);
};

} // namespace mdfmt
