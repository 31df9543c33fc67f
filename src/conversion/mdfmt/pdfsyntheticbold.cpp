#include "pdfsyntheticbold.h"

#include "mdfmtlog.h"
#include "qtpdffile.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace mdfmt {

namespace {

// How Qt's writer marks the second copy of a synthetic bold run; the text matrix is
// set again on the line before it, and the copy ends with the marked content.
constexpr std::string_view copyStart = "/Span << /ActualText <> >> BDC\n";
constexpr std::string_view copyEnd = "EMC\n";

std::optional<double> numberAt(std::string_view text, std::size_t at)
{
    double value = 0;
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop == begin)
        return std::nullopt;
    return value;
}

// The line that sets the fill colour of a text object, written for the stroke
// ("/CSp cs 0 0 0 scn" gives "/CSp CS 0 0 0 SCN"); nothing for a line of other operators.
std::optional<std::string> strokeColour(std::string_view fill)
{
    std::string stroke;
    bool colour = false;
    std::size_t at = 0;
    while (at < fill.size()) {
        const std::size_t end = std::min(fill.find(' ', at), fill.size());
        const std::string_view word = fill.substr(at, end - at);
        at = end + 1;
        if (!stroke.empty())
            stroke += ' ';
        if (word == "cs" || word == "scn" || word == "sc" || word == "rg" || word == "g" || word == "k") {
            for (const char c : word)
                stroke += char(c - 'a' + 'A');
            colour = colour || word != "cs";
        } else if (word.starts_with('/') || numberAt(word, 0)) {
            stroke += word;
        } else {
            return std::nullopt;
        }
    }
    if (!colour)
        return std::nullopt;
    return stroke;
}

} // namespace

std::optional<std::string> PdfSyntheticBold::drawOnceInContent(std::string_view content)
{
    std::size_t copy = content.find(copyStart);
    if (copy == std::string_view::npos)
        return std::nullopt;
    std::string drawn;
    drawn.reserve(content.size());
    std::size_t done = 0;
    for (; copy != std::string_view::npos; copy = content.find(copyStart, done)) {
        // "1 0 0 -1 0 0 Tm" (or with a slant), then the copy's glyphs; the first line of
        // each copy places its first glyph, the copy the shift to the side from it.
        if (copy < 2 || content[copy - 1] != '\n')
            return std::nullopt;
        const std::size_t matrix = content.rfind('\n', copy - 2) + 1;
        const std::string_view matrixLine = content.substr(matrix, copy - 1 - matrix);
        const std::size_t text = content.rfind("\nBT\n", matrix);
        const std::size_t end = content.find(copyEnd, copy);
        if (!matrixLine.ends_with(" Tm") || text == std::string_view::npos || text < done
            || end == std::string_view::npos)
            return std::nullopt;
        const std::size_t textStart = text + 4;
        const std::string_view original = content.substr(textStart, matrix - textStart);
        if (original.find("ET\n") != std::string_view::npos)
            return std::nullopt;
        const std::size_t firstGlyph = original.find(" Td <");
        if (firstGlyph == std::string_view::npos)
            return std::nullopt;
        const std::size_t firstLine = original.rfind('\n', firstGlyph) + 1;
        const std::optional<double> drawnAt = numberAt(original, firstLine);
        const std::optional<double> copyAt = numberAt(content, copy + copyStart.size());
        const std::optional<double> stretch = numberAt(matrixLine, 0);
        // The fill colour is set between the saved state the run is drawn in ("q") and BT.
        std::optional<std::string> stroke;
        for (std::size_t lineEnd = text; !stroke && lineEnd > done;) {
            const std::size_t lineStart = content.rfind('\n', lineEnd - 1) + 1;
            const std::string_view line = content.substr(lineStart, lineEnd - lineStart);
            if (line == "q" || lineStart < done)
                break;
            stroke = strokeColour(line);
            lineEnd = lineStart - 1;
        }
        if (!drawnAt || !copyAt || !stretch || !stroke)
            return std::nullopt;
        // A pen as wide as the copy was shifted widens each stroke of the glyphs by that.
        const double width = std::abs(*drawnAt - *copyAt) * std::abs(*stretch);
        if (!(width > 0 && width < 100))
            return std::nullopt;
        char number[32];
        const auto written = std::to_chars(number, number + sizeof number, width, std::chars_format::fixed, 5);
        drawn.append(content.substr(done, textStart - done));
        drawn.append(number, written.ptr);
        drawn += " w " + *stroke + " 2 Tr\n";
        drawn.append(original);
        done = end + copyEnd.size();
    }
    drawn.append(content.substr(done));
    return drawn;
}

std::string PdfSyntheticBold::drawOnce(std::string pdf)
{
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<std::size_t>> pages = file ? file->pageContents() : std::nullopt;
    if (!pages) {
        qCWarning(lcMdfmt) << "PDF bold: the file is not laid out as expected; synthetic bold stays drawn twice";
        return pdf;
    }
    std::vector<QtPdfFile::Replacement> replacements;
    for (const std::size_t number : *pages) {
        const std::optional<QByteArray>& content = file->streamData(number);
        if (!content) {
            qCWarning(lcMdfmt) << "PDF bold: page content" << number << "is not as expected; left as it is";
            continue;
        }
        const std::string_view text(content->constData(), std::size_t(content->size()));
        if (text.find(copyStart) == std::string_view::npos)
            continue;
        const std::optional<std::string> drawn = drawOnceInContent(text);
        const auto range = file->streamObjectRange(number);
        if (!drawn || !range) {
            qCWarning(lcMdfmt) << "PDF bold: page content" << number << "is not as expected; left as it is";
            continue;
        }
        replacements.push_back({range->first, range->second, QtPdfFile::compressedStreamObject(number, *drawn)});
    }
    if (replacements.empty())
        return pdf;
    std::optional<std::string> rewritten = file->withReplaced(std::move(replacements));
    if (!rewritten) {
        qCWarning(lcMdfmt) << "PDF bold: the file grew past what its cross-reference table can say; left as it is";
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
