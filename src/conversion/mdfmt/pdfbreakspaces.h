#pragma once

#include "pdftounicode.h"

#include <string>

namespace mdfmt {

// A word too long to lay out quickly (a paragraph of Chinese or Japanese, which has no
// spaces) is given a zero-width space every few characters. Shaping draws each as the
// font's space glyph with no advance, and readers take that glyph for a space inside
// the word ("人 間").
//
// This takes those glyphs out of the pages: the space glyph draws nothing, so the pages
// look the same, and the words read whole.
class PdfBreakSpaces {
public:
    // The PDF without such glyphs; the same bytes when the text has no zero-width space,
    // or when the file is not laid out as Qt's PDF writer lays it out (it is then left as
    // it is, with a warning).
    static std::string drop(std::string pdf, const PdfToUnicode::DrawnText& text);
};

} // namespace mdfmt
