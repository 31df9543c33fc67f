#pragma once

#include "pdftounicode.h"

#include <string>

namespace mdfmt {

// Shaping draws a zero-width non-joiner or joiner (U+200C, U+200D: Persian writes one
// inside many words, "می‌خواهم") as the font's space glyph with no advance, and readers
// take that glyph for a space, which they drop: the PDF's text loses the character.
//
// This gives each such glyph, where the text around it tells which of the two it stands
// for, a code of its own in its font: the same empty glyph, no width, read as the joiner
// or non-joiner. Readers that place text by its position (pdftotext) take a glyph
// standing exactly on its neighbour's edge for a word of its own; it is moved a
// twentieth of a unit into the next glyph, in the line's direction, which nobody sees.
//
// Right-to-left text gains glyphs of the same kind where readers would take its words
// apart: a glyph drawn for several letters (lam-alef) reads as its first, and each
// further letter follows it as a glyph of no width; a mark drawn left of its letter's
// start is as wide as reaches it; and a run that MuPDF would join to the next ends with
// a space (see PdfRightToLeftSpaces). A font with no space glyph draws what it gains
// as the glyph it follows, invisibly.
class PdfJoiners {
public:
    // The PDF with such glyphs read as the characters they were drawn for; the same bytes
    // when the text has no joiner and no right-to-left letter, or when the file is not
    // laid out as Qt's PDF writer lays it out (it is then left as it is, with a warning).
    static std::string keep(std::string pdf, const PdfToUnicode::DrawnText& text);
};

} // namespace mdfmt
