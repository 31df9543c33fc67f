/*
 * Gathers a Type 0 font's text map and glyph widths by following its dictionary to the ToUnicode
 * stream and to the descendant font, and writes replacement text as a hex operand. Lookups go
 * through a cache keyed by the font's object number, which keeps failures too, so an unreadable
 * font is not parsed again.
 */
#include "pdffonttext.h"

#include <QByteArray>

namespace mdfmt {

std::optional<PdfFontText> PdfFontText::of(const QtPdfFile& file, std::size_t font)
{
    const std::optional<std::string_view> dictionary = file.dictionary(font);
    const std::optional<std::size_t> cmap =
        dictionary ? QtPdfFile::reference(*dictionary, "/ToUnicode ") : std::nullopt;
    const std::optional<std::size_t> descendant =
        dictionary ? QtPdfFile::reference(*dictionary, "/DescendantFonts [") : std::nullopt;
    const std::optional<QtPdfFile::PlainStream> stream = cmap ? file.plainStream(*cmap) : std::nullopt;
    std::optional<PdfCMap::Mappings> mappings = stream ? PdfCMap::read(stream->data) : std::nullopt;
    const std::optional<std::string_view> cidFont = descendant ? file.dictionary(*descendant) : std::nullopt;
    // Each lookup above yields nothing once an earlier one has, so this one check covers the whole
    // chain.
    if (!mappings || !cidFont)
        return std::nullopt;
    PdfFontText text;
    text.codes = std::move(mappings->codes);
    const std::string_view fallback = QtPdfFile::defaultWidth(*cidFont);
    text.defaultWidth = QByteArray(fallback.data(), qsizetype(fallback.size())).toDouble();
    // A font without a width array is still accepted: its codes all take the default width.
    if (const auto array = QtPdfFile::widthArray(*cidFont)) {
        const auto written = QtPdfFile::widths(cidFont->substr(array->first, array->second - array->first));
        if (!written)
            return std::nullopt;
        for (const auto& [code, width] : *written)
            text.widths[code] = QByteArray(width.data(), qsizetype(width.size())).toDouble();
    }
    return text;
}

double PdfFontText::width(char16_t code) const
{
    const auto found = widths.find(code);
    return found == widths.end() ? defaultWidth : found->second;
}

const PdfFontText* PdfFontTexts::of(std::size_t font)
{
    auto known = m_fonts.find(font);
    if (known == m_fonts.end())
        known = m_fonts.emplace(font, PdfFontText::of(m_file, font)).first;
    // Map nodes do not move, so the pointer stays valid as further fonts are added.
    return known->second ? &*known->second : nullptr;
}

std::string actualTextOperand(const std::u16string& text)
{
    // An empty text gives "<FEFF>"; a character past U+FFFF goes in as its two surrogates.
    std::string hex = "<FEFF";
    for (const char16_t unit : text)
        PdfCMap::appendHex(hex, unit);
    return hex + '>';
}

} // namespace mdfmt
