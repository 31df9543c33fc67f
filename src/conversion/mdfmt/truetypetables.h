#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdfmt {

// A TrueType font program cut into its tables, to change some and write it again: each
// table is laid out anew, four-byte aligned, with its checksum, and head's adjustment
// makes the whole file add up as the format wants.
class TrueTypeTables {
public:
    // Nothing when the program's table directory points outside it.
    static std::optional<TrueTypeTables> read(std::string_view font);

    // A table's bytes, to read or change; nothing when the font has no such table.
    std::string* table(std::string_view tag);
    std::string written() const;

    // Big-endian numbers in a table; the caller keeps them inside it.
    static std::uint32_t read16(std::string_view data, std::size_t at)
    {
        return (std::uint32_t(std::uint8_t(data[at])) << 8) | std::uint8_t(data[at + 1]);
    }
    static std::uint32_t read32(std::string_view data, std::size_t at)
    {
        return (read16(data, at) << 16) | read16(data, at + 2);
    }
    static void write16(std::string& data, std::size_t at, std::uint32_t value)
    {
        data[at] = char((value >> 8) & 0xFF);
        data[at + 1] = char(value & 0xFF);
    }
    static void write32(std::string& data, std::size_t at, std::uint32_t value)
    {
        write16(data, at, value >> 16);
        write16(data, at + 2, value & 0xFFFF);
    }

private:
    std::string m_header; // the offset table before the directory
    std::vector<std::pair<std::string, std::string>> m_tables; // in the directory's order
};

} // namespace mdfmt
