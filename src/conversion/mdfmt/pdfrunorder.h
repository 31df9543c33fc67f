#pragma once

#include "pdftounicode.h"

#include <string>

namespace mdfmt {

// Qt draws the runs of a line from left to right. A right-to-left word whose letters are
// drawn in two runs (a bold or linked part of it, "ל**שרת**", or a Latin word it goes on
// from, "API‌های") is then drawn from its end: the run of its last letters, at the left,
// before the run of its first. MuPDF takes a page's glyphs in the order drawn, and reads
// such a word in two, the wrong way round ("שרת הצטרפו ל").
//
// This draws the runs of such a word the other way round: each chain of runs drawn one
// after the other on a line, each touching the one after it at its right with
// right-to-left letters on both sides and no space between (a zero-width joiner drawn
// alone, or one that starts the later run, may stand between), is drawn from its rightmost run to its leftmost. Each run
// then goes on where the one before it ended, in the order written, and MuPDF reads the
// word whole. So is a right-to-left word that goes on from a Latin word across a joiner
// drawn alone ("API‌های", the joiner between the runs where they meet), where the text
// holds the Latin word's last letters, the joiner and the right-to-left word's first
// letters in a row. Every glyph stays where it stands; readers that take text from where
// it stands (poppler) read it as before.
class PdfRunOrder {
public:
    // The PDF so drawn; the same bytes when no line has such runs or the file is not laid
    // out as Qt's PDF writer lays it out.
    static std::string apply(std::string pdf, const PdfToUnicode::DrawnText& drawn);
};

} // namespace mdfmt
