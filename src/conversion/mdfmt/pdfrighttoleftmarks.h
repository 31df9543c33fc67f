#pragma once

#include "pdfrighttoleftspaces.h"
#include "qtpdffile.h"

#include <optional>
#include <string>
#include <vector>

namespace mdfmt {

// Hebrew points and Arabic vowel marks are drawn over and under their letter: as glyphs
// of their own, moved up or down and often right of the letter's start, or as part of
// one glyph with the letter (a shin with its dot, a vav with holam). poppler's tools set
// a glyph that stands higher or lower than its letter on a line of its own and one that
// stands right of its letter apart from the word ("ש ָ", "أي ً" / "ضا"), and put the
// characters of one glyph that are not all right-to-left letters in the order they
// stand from the left: the mark before its letter. ActualText is no way out for a
// right-to-left word either: poppler takes it in the order the letters stand on the
// page, other readers in the order written.
//
// Each mark is therefore drawn as a glyph of its own standing on its letter's line, just
// past the letter's end (its left edge), made of the mark's outline moved back to where
// it stood; a mark the letter's glyph draws is read from a glyph that draws nothing,
// placed the same way, and the letter's glyph reads as its letters alone. Both readers
// then take each mark after its letter, in the word; nothing moves on the page.
class PdfRightToLeftMarks {
public:
    // How far apart the marks after a letter stand, from its end and from each other,
    // in ems of the letter's font.
    static constexpr double step = 0.01;

    // A letter whose glyph also draws marks, and the letters it is to read as.
    struct Letter {
        std::size_t glyph = 0;
        std::u16string text;
    };
    // A mark to be drawn after its letter's glyph: with its own glyph (moved) or none
    // (a glyph that draws nothing), reading as `text`.
    struct Mark {
        std::size_t letter = 0;
        std::optional<std::size_t> glyph;
        std::u16string text;
    };
    struct Found {
        std::vector<Letter> letters;
        std::vector<Mark> marks; // each letter's in the order written
        bool empty() const { return marks.empty(); }
    };

    // The letters and marks of a right-to-left text object (see
    // PdfRightToLeftSpaces::isRightToLeft) to be drawn so; none for other objects.
    static Found of(const QtPdfFile::TextObject& object, const PdfRightToLeftSpaces::Letters& letters);
};

} // namespace mdfmt
