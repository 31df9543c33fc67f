#pragma once

#include "pdfcmap.h"
#include "qtpdffile.h"

#include <map>
#include <optional>
#include <string>

namespace mdfmt {

// What a font's glyphs read as (its ToUnicode map) and how wide each is, in thousandths
// of its size, as readers take them from a Type 0 font as Qt writes one.
struct PdfFontText {
    PdfCMap::CodeMap codes;
    std::map<std::size_t, double> widths;
    double defaultWidth = 1000;

    // Nothing when the font has no map or its widths are written otherwise.
    static std::optional<PdfFontText> of(const QtPdfFile& file, std::size_t font);
    double width(char16_t code) const;
};

// Each font's PdfFontText, read once. The file must outlive this object.
class PdfFontTexts {
public:
    explicit PdfFontTexts(const QtPdfFile& file)
        : m_file(file)
    {
    }
    // Nothing where the font's text cannot be read.
    const PdfFontText* of(std::size_t font);

private:
    const QtPdfFile& m_file;
    std::map<std::size_t, std::optional<PdfFontText>> m_fonts;
};

// A text as the operand of ActualText: UTF-16 with its byte order mark, in hex.
std::string actualTextOperand(const std::u16string& text);

} // namespace mdfmt
