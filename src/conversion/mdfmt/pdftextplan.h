#pragma once

#include "pdfglyphcensus.h"
#include "pdfrighttoleftmarks.h"
#include "qtpdffile.h"
#include "truetypecomposites.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mdfmt {

// How one text object of a page is drawn anew so that readers take the text shaping drew
// it for (see PdfClusterText): its glyphs in this order, each with the text it is to read
// as where that is not its code's (given a code of its own), glyphs drawn together with
// another as one glyph (and not on their own), and spans of ActualText over places in
// that order. The plans are made here from what the object draws; PdfClusterText gives
// the codes and glyphs they need to the fonts and writes the objects anew.
struct PdfTextPlan {
    std::vector<std::size_t> order;
    std::vector<std::u16string> reads;
    std::map<std::size_t, std::vector<std::size_t>> joined;
    std::vector<bool> hidden;
    std::optional<double> size; // of the object's font
    std::vector<char16_t> codes;
    struct Span {
        std::size_t from = 0;
        std::size_t to = 0; // the last place it covers
        std::u16string text;
    };
    std::vector<Span> spans;
    // Glyphs drawn after a place's glyph that the object does not hold: each made of
    // glyphs of the font moved from where it stands (none: it draws nothing), reading as
    // its text, given its code once the font has the glyph.
    struct Extra {
        double x = 0;
        double y = 0;
        std::vector<std::pair<std::size_t, std::pair<double, double>>> parts; // glyph and where it stands
        std::u16string text;
        std::optional<char16_t> code;
    };
    std::map<std::size_t, std::vector<Extra>> extras;
    bool changed = false;

    // The glyphs a font gains, made of the glyphs it has (numbered after its own), and the
    // size of its em in font units.
    struct FontGlyphs {
        std::uint32_t first = 0;
        std::uint32_t unitsPerEm = 0;
        std::vector<TrueTypeComposites::Glyph> glyphs;
        std::map<TrueTypeComposites::Glyph, std::uint32_t> numberOf;
    };

    // The characters a glyph reads as through its font's map; its advance in the object's
    // font size (nothing where not known).
    using Letters = std::function<QString(const QtPdfFile::ShownGlyph&)>;
    using Advance = std::function<std::optional<double>(const QtPdfFile::ShownGlyph&)>;

    // A plan that draws the object as it is.
    explicit PdfTextPlan(const QtPdfFile::TextObject& object);

    // Plans the words of a run whose text needs more than its glyphs' maps, from the
    // clusters shaping made of it.
    void planWords(const QtPdfFile::TextObject& object, const std::vector<PdfGlyphCensus::Cluster>& clusters,
                   const Letters& letters, const Advance& advance);
    // Draws the marks of a right-to-left object's letters after them (PdfRightToLeftMarks).
    void planMarks(const QtPdfFile::TextObject& object, const PdfRightToLeftMarks::Found& found);
    // Gives the paired signs of objects[index] the text they were written as, where it is
    // a right-to-left run (objects: the page's text objects in the order drawn).
    void planMirroredSigns(const std::vector<QtPdfFile::TextObject>& objects, std::size_t index,
                           const Letters& letters);
    // The glyph each place that has others joined to it draws, one the font gains; the
    // places are drawn apart again where that cannot be said.
    std::map<std::size_t, char16_t> joinedGlyphs(const QtPdfFile::TextObject& object, FontGlyphs* glyphs);
    // The lines of the object as planned, each glyph where it stood.
    std::string drawn(const QtPdfFile::TextObject& object) const;
};

} // namespace mdfmt
