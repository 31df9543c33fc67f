#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <string>

namespace mdfmt {

// The letters a PDF reader takes out of the page. Qt's PDF writer tells readers which
// text each glyph stands for (the ToUnicode map of each font) by looking the glyph up in
// the font's own character map. A glyph that shaping chose for letters in their context
// is found there only under a compatibility character, a "presentation form" (an Arabic
// letter's initial, medial or final form, the lam-alef ligature, a Hebrew letter with
// its point), or not at all (a mark drawn together with another, shadda with fatha), and
// readers hand out that form, or nothing, as the text: pdftotext and a reader's search
// do not find the note's words, and copied text differs from the note.
//
// This rewrites those maps so that such glyphs read as the letters they were drawn for,
// in the order they are written (a ligature's letters as the note holds them, whatever
// the direction of the line). Nothing is drawn differently. Every map is written as
// single codes ("beginbfchar"): Qt writes runs of codes as ranges with an array of
// texts, which ghostscript reads as the glyphs' codes.
class PdfToUnicode {
public:
    // What the pages show, as far as the text of their glyphs goes: the presentation
    // forms the text holds as characters of its own (a glyph found under one of them
    // keeps it), and the blocks of text that hold Hebrew or Arabic letters.
    class DrawnText {
    public:
        void add(QStringView block);
        // Whether a block holds Hebrew or Arabic letters.
        bool holdsRightToLeft() const { return !m_rightToLeftBlocks.isEmpty(); }

    private:
        friend class PdfToUnicode;
        friend class PdfJoiners;
        friend class PdfBreakSpaces;
        friend class PdfRunOrder;
        friend class PdfWordSigns;
        QSet<char16_t> m_heldForms;
        QString m_rightToLeftBlocks; // each on a line of its own
        QString m_joinerBlocks; // those with a zero-width joiner or non-joiner, the same
        QString m_breakBlocks; // those with a zero-width space, the same
    };

    // The PDF with its fonts' ToUnicode maps mended: each glyph that a map gives as a
    // Hebrew or Arabic presentation form the text does not hold reads as that form's
    // letters, and each glyph of Hebrew or Arabic text that a map leaves out reads as
    // the letters it stands for where the text around it tells them without doubt. The
    // same bytes when there is nothing to mend, or when the file is not laid out as Qt's
    // PDF writer lays it out (it is then left as it is, with a warning).
    static std::string restoreLetters(std::string pdf, const DrawnText& text);
};

} // namespace mdfmt
