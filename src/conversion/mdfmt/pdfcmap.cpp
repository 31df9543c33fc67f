/*
 * Turns the text of a ToUnicode map into a table from code to text and writes such a table back.
 * Reading cuts the part after the code space ranges into lines and lines into words, expands
 * ranges to single codes, and gives up on the whole map at the first line it does not recognise.
 * Writing reuses the offsets found by reading, so it must get the same bytes that were read;
 * callers change only the table in between.
 */
#include "pdfcmap.h"

#include "qtpdffile.h"

#include <algorithm>
#include <vector>

namespace mdfmt {

namespace {

// The words of a line of a CMap, the brackets of an array each a word of its own.
std::vector<std::string_view> cmapWords(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        if (c == '[' || c == ']') {
            found.push_back(line.substr(at++, 1));
            continue;
        }
        // With no separator left the search gives npos, which the minimum turns into the end of
        // the line. The word holds at least the character at its start, so the loop always
        // advances.
        const std::size_t end = std::min(line.find_first_of(" \t\r[]", at), line.size());
        found.push_back(line.substr(at, end - at));
        at = end;
    }
    return found;
}

} // namespace

std::optional<PdfCMap::Mappings> PdfCMap::read(std::string_view cmap)
{
    constexpr std::string_view rangesEnd = "endcodespacerange\n";
    Mappings mappings;
    const std::size_t ranges = cmap.find(rangesEnd);
    if (ranges == std::string_view::npos)
        return std::nullopt;
    // Both offsets count from the start of the whole map, as the rewriting needs them to keep what
    // stands before and after.
    mappings.start = ranges + rangesEnd.size();
    mappings.end = cmap.find("endcmap", mappings.start);
    if (mappings.end == std::string_view::npos)
        return std::nullopt;
    enum class Section { none, ranges, chars } section = Section::none;
    std::string_view rest = cmap.substr(mappings.start, mappings.end - mappings.start);
    while (!rest.empty()) {
        const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
        const std::vector<std::string_view> line = cmapWords(rest.substr(0, lineEnd));
        // The last line may have no line break; the minimum keeps the cut within what is left.
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        if (line.empty())
            continue;
        if (line.size() == 2 && QtPdfFile::numberAt(line[0], 0)
            && (line[1] == "beginbfrange" || line[1] == "beginbfchar")) {
            // Sections do not nest. The count before the keyword only has to be a number; it is
            // not compared with the entries that follow.
            if (section != Section::none)
                return std::nullopt;
            section = line[1] == "beginbfrange" ? Section::ranges : Section::chars;
            mappings.ranges = mappings.ranges || section == Section::ranges;
            continue;
        }
        if (line.size() == 1 && (line[0] == "endbfrange" || line[0] == "endbfchar")) {
            if (section != (line[0] == "endbfrange" ? Section::ranges : Section::chars))
                return std::nullopt;
            section = Section::none;
            continue;
        }
        const std::optional<std::u16string> first = QtPdfFile::hexUnits(line[0]);
        if (!first || first->size() != 1)
            return std::nullopt;
        if (section == Section::chars) {
            const std::optional<std::u16string> text = line.size() == 2 ? QtPdfFile::hexUnits(line[1]) : std::nullopt;
            if (!text)
                return std::nullopt;
            // A code listed twice keeps the text read last.
            mappings.codes[first->front()] = *text;
            continue;
        }
        if (section != Section::ranges || line.size() < 3)
            return std::nullopt;
        const std::optional<std::u16string> last = QtPdfFile::hexUnits(line[1]);
        if (!last || last->size() != 1 || last->front() < first->front())
            return std::nullopt;
        const char16_t from = first->front();
        // Both ends belong to the range: <0003> <0007> gives 5 codes. The wide type holds the
        // 65536 codes of a full range.
        const std::size_t count = std::size_t(last->front() - from) + 1;
        if (line[2] == "[") {
            // "[<d1> <d2> ... ]": one text for each code.
            if (line.size() != count + 4 || line.back() != "]")
                return std::nullopt;
            for (std::size_t index = 0; index < count; ++index) {
                const std::optional<std::u16string> text = QtPdfFile::hexUnits(line[3 + index]);
                if (!text)
                    return std::nullopt;
                mappings.codes[char16_t(from + index)] = *text;
            }
        } else {
            // One text for the first code; each code after it adds one to its last unit.
            std::optional<std::u16string> text = line.size() == 3 ? QtPdfFile::hexUnits(line[2]) : std::nullopt;
            // The last unit must not pass 0xFFFF within the range: from 0xFFFE two codes fit,
            // three do not.
            if (!text || std::size_t(text->back()) + count > 0x10000)
                return std::nullopt;
            for (std::size_t index = 0; index < count; ++index) {
                mappings.codes[char16_t(from + index)] = *text;
                // <0005> <0007> <0041> gives A, B and C. The step after the last code may wrap to
                // zero, but that value is never stored.
                ++text->back();
            }
        }
    }
    // A section still open at the end means the map is cut short.
    if (section != Section::none)
        return std::nullopt;
    return mappings;
}

void PdfCMap::appendHex(std::string& out, char16_t unit)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

std::string PdfCMap::rewritten(std::string_view cmap, const Mappings& mappings)
{
    constexpr std::size_t blockSize = 100;
    std::string written(cmap.substr(0, mappings.start));
    std::size_t inBlock = 0;
    std::size_t left = mappings.codes.size();
    for (const auto& [code, text] : mappings.codes) {
        // The count must stand before the entries, so it is taken from those left: 150 codes give
        // blocks of 100 and 50.
        if (inBlock == 0)
            written += std::to_string(std::min(left, blockSize)) + " beginbfchar\n";
        written += '<';
        appendHex(written, code);
        written += "> <";
        for (const char16_t unit : text)
            appendHex(written, unit);
        written += ">\n";
        --left;
        if (++inBlock == blockSize || left == 0) {
            written += "endbfchar\n";
            inBlock = 0;
        }
    }
    written += cmap.substr(mappings.end);
    return written;
}

} // namespace mdfmt
