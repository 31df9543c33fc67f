/*
 * Resolves a glyph's font number to its dictionary, then to its ToUnicode stream and parsed map,
 * and looks the glyph's code up there.
 */
#include "pdfglyphtext.h"

namespace mdfmt {

std::optional<std::u16string> PdfGlyphText::of(const QtPdfFile::ShownGlyph& glyph)
{
    auto known = m_maps.find(glyph.font);
    if (known == m_maps.end()) {
        const std::optional<std::string_view> dictionary = m_file.dictionary(glyph.font);
        const std::optional<std::size_t> cmap = dictionary ? QtPdfFile::reference(*dictionary, "/ToUnicode ") : std::nullopt;
        const std::optional<QtPdfFile::PlainStream> stream = cmap ? m_file.plainStream(*cmap) : std::nullopt;
        // A failure at any step is stored as an empty entry too, so later glyphs of that font
        // return nothing without the file being searched again.
        known = m_maps.emplace(glyph.font, stream ? PdfCMap::read(stream->data) : std::nullopt).first;
    }
    if (!known->second)
        return std::nullopt;
    const auto entry = known->second->codes.find(glyph.code);
    if (entry == known->second->codes.end())
        return std::nullopt;
    return entry->second;
}

} // namespace mdfmt
