/*
 * Cuts a font program into copies of its tables and joins them again. read() checks that the
 * directory and each table lie inside the program; table() then hands out a copy that may change
 * in size, and written() works out offsets, lengths and checksums from the data as it is by then.
 * The 12 header bytes, with the table count, go through unchanged, which holds because tables are
 * neither added nor removed.
 */
#include "truetypetables.h"

namespace mdfmt {

namespace {

// A table's checksum: its bytes as big-endian 32-bit numbers, padded with zeros, added up.
std::uint32_t checksum(std::string_view data)
{
    std::uint32_t sum = 0;
    // The sum wraps at 32 bits, as the format wants. Bytes 00 00 00 01 02 give 1 + 0x02000000 =
    // 0x02000001.
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            word = (word << 8) | (at + byte < data.size() ? std::uint8_t(data[at + byte]) : 0);
        sum += word;
    }
    return sum;
}

} // namespace

std::optional<TrueTypeTables> TrueTypeTables::read(std::string_view font)
{
    if (font.size() < 12)
        return std::nullopt;
    const std::size_t count = read16(font, 4);
    if (12 + 16 * count > font.size())
        return std::nullopt;
    TrueTypeTables tables;
    tables.m_header = std::string(font.substr(0, 12));
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t record = 12 + 16 * index;
        const std::size_t offset = read32(font, record + 8);
        const std::size_t length = read32(font, record + 12);
        // Subtracting instead of adding offset and length keeps the test right where size_t has 32
        // bits and the sum could wrap.
        if (offset > font.size() || length > font.size() - offset)
            return std::nullopt;
        tables.m_tables.emplace_back(std::string(font.substr(record, 4)), std::string(font.substr(offset, length)));
    }
    return tables;
}

std::string* TrueTypeTables::table(std::string_view tag)
{
    for (auto& [name, data] : m_tables)
        if (name == tag)
            return &data;
    return nullptr;
}

std::string TrueTypeTables::written() const
{
    std::string font = m_header;
    // Room for the directory comes first, so table data starts behind it: at byte 140 for 8
    // tables.
    font.resize(12 + 16 * m_tables.size());
    std::size_t head = std::string::npos;
    for (std::size_t index = 0; index < m_tables.size(); ++index) {
        const auto& [name, data] = m_tables[index];
        const std::size_t record = 12 + 16 * index;
        if (name == "head" && data.size() >= 12)
            head = font.size();
        font.replace(record, 4, name);
        // The format takes head's checksum with its adjustment field, bytes 8 to 11, as zero; a
        // copy is zeroed here.
        write32(font, record + 4, name == "head" && data.size() >= 12
                                      ? checksum(std::string(data).replace(8, 4, 4, '\0'))
                                      : checksum(data));
        write32(font, record + 8, std::uint32_t(font.size()));
        // The length leaves out the padding added below.
        write32(font, record + 12, std::uint32_t(data.size()));
        font += data;
        font.resize((font.size() + 3) & ~std::size_t(3), '\0');
    }
    // The whole file adds up to a fixed number once head says how far it falls short.
    if (head != std::string::npos) {
        // The old adjustment must not count in the sum, which also covers the finished directory.
        write32(font, head + 8, 0);
        write32(font, head + 8, 0xB1B0AFBAu - checksum(font));
    }
    return font;
}

} // namespace mdfmt
