#pragma once

#include "pdfglyphcensus.h"

#include <string>

namespace mdfmt {

// Gives the glyphs of a PDF the text shaping drew them for (see PdfGlyphCensus), for
// readers that take a page's text from its fonts' ToUnicode maps and the order of its
// glyphs (MuPDF) and for those that take it from where the glyphs stand and from marked
// ActualText (poppler):
// - a glyph its font's map does not reach (a conjunct, a mark moved aside, a ligature)
//   reads as the characters of its cluster that the other glyphs do not stand for;
// - a cluster whose glyphs stand in another order than its characters (a vowel sign
//   drawn before its consonant) has each glyph read as the part of its characters that
//   comes at the glyph's place, through a code of its own that draws the same glyph
//   (the order drawn is the order on the line, and both readers then take the characters
//   as written);
// - a word with such a cluster, or with a mark drawn over its letter, carries its
//   characters as ActualText;
// - a right-to-left run drawn from its first letter on draws the space that ends it
//   first and the space that starts it last, so that the space stands between the run
//   and the one beside it in that order too.
// The census page is taken out of the file whatever else happens. Nothing is drawn
// differently.
class PdfClusterText {
public:
    // The PDF so mended; the same bytes when the census is empty and no page holds
    // right-to-left text, and the file without its census page only (with a warning)
    // when it is not laid out as Qt writes it.
    static std::string apply(std::string pdf, const PdfGlyphCensus& census, bool rightToLeft);
};

} // namespace mdfmt
