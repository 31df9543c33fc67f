#pragma once

#include "pdftounicode.h"

#include <string>

namespace mdfmt {

// The bidi algorithm gives the signs at the start of a left-to-right word in a
// right-to-left line the direction of the text before them: Qt draws a path,
// "~/.config", as "config" with "~/." right of it, a run of its own drawn from the
// right, and ".gitignore" with its dot at the right. Readers take such a word apart:
// poppler reads a right-to-left line from the right and each left-to-right part of it
// in the order it stands, the signs beside it too ("~ config/quillmere./"), and MuPDF
// takes the glyphs in the order drawn.
//
// This marks each such word (a left-to-right run and the run of signs that touches it at
// its right, with no letter or digit of another run touching either) as a span whose
// ActualText is the word as written, where the text holds it so and not as its runs
// stand, and draws the signs from the left: poppler places a span's text from where its
// first glyph drawn starts to where its last ends. poppler then reads the word as
// written; MuPDF reads its glyphs in the order they stand. Nothing moves on the page. A
// word inside a span (a table's row, see PdfTableRows) stays as it is.
//
// Signs written after such a word stand left of it and stay as they are: poppler's
// reordering of a right-to-left line puts every character left of a left-to-right run
// that is not a right-to-left letter into that run, before its first letter, and goes on
// after the run with a right-to-left letter, wherever a span places the signs.
class PdfWordSigns {
public:
    // The PDF so marked; the same bytes when the text holds no right-to-left letter, no
    // line has such a word, or the file is not laid out as Qt's PDF writer lays it out.
    static std::string marked(std::string pdf, const PdfToUnicode::DrawnText& text);
};

} // namespace mdfmt
