#pragma once

#include "pdfcmap.h"
#include "qtpdffile.h"

#include <map>
#include <optional>
#include <string>

namespace mdfmt {

// The text each glyph a PDF shows reads as: its font's ToUnicode entry for its code, each
// font's map read once.
class PdfGlyphText {
public:
    // The file must outlive this object.
    explicit PdfGlyphText(const QtPdfFile& file)
        : m_file(file)
    {
    }
    // Nothing when the font has no map as Qt writes one, or its map no entry for the code.
    std::optional<std::u16string> of(const QtPdfFile::ShownGlyph& glyph);

private:
    const QtPdfFile& m_file;
    std::map<std::size_t, std::optional<PdfCMap::Mappings>> m_maps;
};

} // namespace mdfmt
