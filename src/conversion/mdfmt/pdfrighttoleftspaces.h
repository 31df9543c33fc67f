#pragma once

#include "qtpdffile.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mdfmt {

// Qt draws the runs of a line from left to right, each right-to-left run from its first
// letter to its last, so two runs drawn one after the other meet where the first ends
// and the next begins: for a right-to-left run, at its last letter (its left end) and
// the next run's first (its right end). MuPDF takes the glyphs in the order drawn and,
// between right-to-left letters and the digits or signs after them, puts no space of
// its own: "…تطبيق" drawn after "GitHub" reads "GitHubتطبيق", and "گزینه" before the
// list's "۲" reads "گزینه۲".
//
// This picks, for a right-to-left run with spaces at its ends, the order that draws
// those spaces where its run meets the run drawn before or after it and MuPDF would
// take the two for one word. Every glyph stays where it stands.
class PdfRightToLeftSpaces {
public:
    // The characters a glyph reads as (its font's ToUnicode entry); empty when none.
    using Letters = std::function<QString(const QtPdfFile::ShownGlyph&)>;

    // Whether two text objects are drawn on one line, as MuPDF takes it (a list's number
    // stands a little off its item's line).
    static bool onOneLine(const QtPdfFile::TextObject& one, const QtPdfFile::TextObject& other);

    // Whether a text object is a right-to-left run: each glyph stands left of the one
    // before (marks aside, and glyphs off the line: a mark drawn above or below its
    // letter), one of them strictly.
    static bool isRightToLeft(const QtPdfFile::TextObject& object, const Letters& letters);

    // Whether objects[index], a glyph alone, stands among right-to-left text: the nearest
    // run on each side of it on its line that holds a letter (or on the one side that has
    // one) is a right-to-left run. A sign drawn alone between a right-to-left word and a
    // number ("(مارس 2024)") is of the right-to-left run.
    static bool amongRightToLeft(const std::vector<QtPdfFile::TextObject>& objects, std::size_t index,
                                 const Letters& letters);

    // Where objects[index], a right-to-left run, starts with a joiner or non-joiner after a
    // part of its word in another face ("**می**‌خواهم"): shaping draws it as the space glyph
    // with no width, at the run's right end, exactly where the run drawn just before or
    // after it on its line (that part) ends on the left with a right-to-left letter. A
    // space there stands its width off that run. The index of that run; nothing otherwise.
    static std::optional<std::size_t> joinedAtStart(const std::vector<QtPdfFile::TextObject>& objects,
                                                    std::size_t index, const Letters& letters);

    // The order in which to draw the glyphs of objects[index] (the page's text objects in
    // the order drawn); nothing when it is drawn best as it is. A joiner that starts it
    // (see joinedAtStart) is no space: it stays first.
    static std::optional<std::vector<std::size_t>> order(const std::vector<QtPdfFile::TextObject>& objects,
                                                         std::size_t index, const Letters& letters);

    // Whether MuPDF would take the last glyph objects[index] draws, a right-to-left letter
    // or a sign after one, or a left-to-right letter or digit before right-to-left letters,
    // and the first of the run drawn next on its line for one word: there is no space at
    // either end where they meet.
    static bool joinsNext(const std::vector<QtPdfFile::TextObject>& objects, std::size_t index,
                          const Letters& letters);
};

} // namespace mdfmt
