#pragma once

#include <string>

namespace mdfmt {

// pdftotext makes a word of each glyph of a right-to-left run (they are drawn from the
// right), and joins a line's one-letter words again only where no gap stands between
// them; where every gap is above nothing, it takes the smallest for the letters' spacing
// and puts a space at each gap a third wider. A font's widths are written in whole
// thousandths of its size and Qt places glyphs at sixty-fourths of a point, so that a
// short right-to-left line of large type (a heading of one word, "סיכום") can have only
// gaps of a few thousandths of a point, and read letter by letter ("ס י כ ום").
//
// This widens each glyph's box, as the font's width array gives it to readers, by two
// thousandths of the font's size, more than the two roundings together: neighbouring
// glyphs then touch. Where the glyphs stand and what the page shows stay as they were.
class PdfGlyphBoxes {
public:
    // The same bytes when the file is not laid out as Qt's PDF writer lays it out.
    static std::string touching(std::string pdf);
};

} // namespace mdfmt
