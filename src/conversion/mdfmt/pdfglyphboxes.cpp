#include "pdfglyphboxes.h"

#include "mdfmtlog.h"
#include "qtpdffile.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace mdfmt {

namespace {

// More than half a thousandth (a width's rounding) and the points that a sixty-fourth
// of a point (a position's rounding) is of the smallest type a note prints in.
constexpr long widening = 2;

// A width array written anew with each width widened: runs of codes that follow each
// other as "first [w w w]".
std::optional<std::string> widened(const std::map<std::size_t, std::string_view>& widths)
{
    std::string array;
    std::optional<std::size_t> previous;
    for (const auto& [code, written] : widths) {
        bool ok = false;
        const double width = QByteArray(written.data(), qsizetype(written.size())).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (!previous || code != *previous + 1)
            array += (previous ? "] " : "") + std::to_string(code) + " [";
        else
            array += ' ';
        // A glyph that draws nothing (a mark's, a space's) stays as narrow.
        array += std::to_string(width > 0 ? long(width) + widening : long(width));
        previous = code;
    }
    if (previous)
        array += ']';
    return array;
}

} // namespace

std::string PdfGlyphBoxes::touching(std::string pdf)
{
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    if (!file)
        return pdf;
    std::vector<QtPdfFile::Replacement> replacements;
    for (std::size_t number = 1; number < file->objectCount(); ++number) {
        const std::optional<std::string_view> dictionary = file->dictionary(number);
        if (!dictionary || dictionary->find("/CIDFontType2") == std::string_view::npos)
            continue;
        const auto array = QtPdfFile::widthArray(*dictionary);
        const auto range = array ? file->objectRange(number) : std::nullopt;
        const auto widths = range ? QtPdfFile::widths(dictionary->substr(array->first, array->second - array->first))
                                  : std::nullopt;
        const std::optional<std::string> written = widths ? widened(*widths) : std::nullopt;
        if (!written) {
            qCWarning(lcMdfmt) << "PDF text: a font's widths are not as expected; its right-to-left words may read apart";
            continue;
        }
        const std::size_t dictionaryStart = std::size_t(dictionary->data() - pdf.data());
        std::string object = pdf.substr(range->first, range->second - range->first);
        const std::size_t inObject = dictionaryStart - range->first;
        object.replace(inObject + array->first, array->second - array->first, *written);
        replacements.push_back({range->first, range->second, std::move(object)});
    }
    if (replacements.empty())
        return pdf;
    std::optional<std::string> rewritten = file->withReplaced(std::move(replacements));
    if (!rewritten) {
        qCWarning(lcMdfmt) << "PDF text: the file is not as expected; its right-to-left words may read apart";
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
