#include "pdfmarkadvances.h"

#include "mdfmtlog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

namespace {

// The advance a mark is given, in ems: the pen then lands past the next letter (which
// MuPDF takes as letters overlapping) and never so far as to start a new line.
constexpr double markAdvance = 0.4;

std::uint32_t read16(const std::string& data, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(data[at])) << 8) | std::uint8_t(data[at + 1]);
}

std::uint32_t read32(const std::string& data, std::size_t at)
{
    return (read16(data, at) << 16) | read16(data, at + 2);
}

void write16(std::string& data, std::size_t at, std::uint32_t value)
{
    data[at] = char((value >> 8) & 0xFF);
    data[at + 1] = char(value & 0xFF);
}

void write32(std::string& data, std::size_t at, std::uint32_t value)
{
    write16(data, at, value >> 16);
    write16(data, at + 2, value & 0xFFFF);
}

// A TrueType table's checksum: its bytes as big-endian 32-bit numbers, padded with
// zeros, added up.
std::uint32_t checksum(const std::string& data, std::size_t start, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t at = start; at < start + length; at += 4) {
        std::uint32_t word = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            word = (word << 8) | (at + byte < start + length ? std::uint8_t(data[at + byte]) : 0);
        sum += word;
    }
    return sum;
}

// The font program with its glyphs of no advance (but the first, .notdef) given one;
// nothing when it is not a TrueType font with the tables it takes, or has no such glyph.
std::optional<std::string> withMarkAdvances(std::string font)
{
    if (font.size() < 12)
        return std::nullopt;
    const std::size_t tables = read16(font, 4);
    if (12 + 16 * tables > font.size())
        return std::nullopt;
    struct Table {
        std::size_t record = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    std::optional<Table> head, hhea, hmtx;
    for (std::size_t index = 0; index < tables; ++index) {
        const std::size_t record = 12 + 16 * index;
        const Table table{record, read32(font, record + 8), read32(font, record + 12)};
        if (table.offset > font.size() || table.length > font.size() - table.offset)
            return std::nullopt;
        const std::string_view tag(font.data() + record, 4);
        if (tag == "head")
            head = table;
        else if (tag == "hhea")
            hhea = table;
        else if (tag == "hmtx")
            hmtx = table;
    }
    if (!head || !hhea || !hmtx || head->length < 54 || hhea->length < 36)
        return std::nullopt;
    const std::uint32_t unitsPerEm = read16(font, head->offset + 18);
    const std::size_t metrics = read16(font, hhea->offset + 34);
    if (unitsPerEm == 0 || 4 * metrics > hmtx->length)
        return std::nullopt;
    const auto advance = std::uint32_t(markAdvance * unitsPerEm + 0.5);
    bool changed = false;
    // Glyphs past the last full metric share its advance, and are left as they are.
    for (std::size_t glyph = 1; glyph < metrics; ++glyph) {
        const std::size_t at = hmtx->offset + 4 * glyph;
        if (read16(font, at) != 0)
            continue;
        write16(font, at, advance);
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    write32(font, hmtx->record + 4, checksum(font, hmtx->offset, hmtx->length));
    // The whole file adds up to a fixed number once head says how far it falls short.
    write32(font, head->offset + 8, 0);
    write32(font, head->offset + 8, 0xB1B0AFBAu - checksum(font, 0, font.size()));
    return font;
}

} // namespace

std::vector<QtPdfFile::Replacement> PdfMarkAdvances::of(const QtPdfFile& file, const std::set<std::size_t>& fonts)
{
    std::vector<QtPdfFile::Replacement> replacements;
    for (const std::size_t font : fonts) {
        const std::optional<std::string_view> dictionary = file.dictionary(font);
        const std::optional<std::size_t> descendant =
            dictionary ? QtPdfFile::reference(*dictionary, "/DescendantFonts [") : std::nullopt;
        const std::optional<std::string_view> cidFont = descendant ? file.dictionary(*descendant) : std::nullopt;
        const std::optional<std::size_t> descriptor =
            cidFont ? QtPdfFile::reference(*cidFont, "/FontDescriptor ") : std::nullopt;
        const std::optional<std::string_view> descriptorDictionary = descriptor ? file.dictionary(*descriptor) : std::nullopt;
        const std::optional<std::size_t> program =
            descriptorDictionary ? QtPdfFile::reference(*descriptorDictionary, "/FontFile2 ") : std::nullopt;
        const std::optional<QByteArray> data = program ? file.streamData(*program) : std::nullopt;
        const auto range = program ? file.streamObjectRange(*program) : std::nullopt;
        if (!data || !range) {
            qCWarning(lcMdfmt) << "PDF text: a font is not as expected; its marks keep no advance";
            continue;
        }
        const std::optional<std::string> changed =
            withMarkAdvances(std::string(data->constData(), std::size_t(data->size())));
        if (!changed)
            continue;
        std::string object = QtPdfFile::compressedStreamObject(*program, *changed);
        // A TrueType font file says how long it is unpacked.
        const std::size_t open = object.find("<<\n");
        object.insert(open + 3, "/Length1 " + std::to_string(changed->size()) + "\n");
        replacements.push_back({range->first, range->second, std::move(object)});
    }
    return replacements;
}

} // namespace mdfmt
