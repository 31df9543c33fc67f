#pragma once

#include "qtpdffile.h"
#include "truetypecomposites.h"

#include <map>
#include <optional>

#include <set>
#include <vector>

namespace mdfmt {

// MuPDF takes a page's words apart where the pen, moved on by each glyph's advance in
// its font program, falls short of the next glyph. A mark drawn under or over its
// letter (Bengali ু, Devanagari ु, Khmer's subscripts) has no advance and stands back
// over its letter: the pen stays behind it, and the next letter of the word reads as a
// new word ("ডকু মেন্টেশন").
//
// Every glyph of the PDF is placed where it stands by its own text position, so a
// glyph's advance in the font program moves nothing drawn; readers that take advances
// from the PDF's widths (poppler) do not see it either. This gives the marks of the
// fonts named an advance of part of an em in their embedded font files: enough for the
// pen to reach the next letter, less than MuPDF takes for a gap between words.
class PdfMarkAdvances {
public:
    // The font files of `fonts` (Type 0 font objects, as Qt writes them) with the glyphs
    // of no advance given one, and of the fonts `added` names with those glyphs after
    // their last (each font's in order). A font of `fonts` laid out otherwise (with a
    // warning) or without such glyphs is left as it is; nothing at all when a font of
    // `added` cannot take its glyphs.
    static std::optional<std::vector<QtPdfFile::Replacement>>
    of(const QtPdfFile& file, const std::set<std::size_t>& fonts,
       const std::map<std::size_t, std::vector<TrueTypeComposites::Glyph>>& added = {});
};

} // namespace mdfmt
