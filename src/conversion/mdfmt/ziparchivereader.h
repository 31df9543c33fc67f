#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace mdfmt {

// A zip archive read from memory, for archives that come from outside: the number of
// entries and every size are capped, sizes are checked against what the archive
// declares and again while inflating (a declared size may lie), two entries of one name
// (compared without regard to ASCII case) refuse the archive, and entry names are only
// ever looked up, never used as file names. Local headers that differ from the central
// directory are read as unzip reads them: the directory decides.
class ZipArchiveReader {
public:
    struct Limits {
        std::uint64_t maxEntries = 10'000;
        std::uint64_t maxEntrySize = 64ull << 20;
        std::uint64_t maxTotalSize = 256ull << 20;
    };

    // Nothing when the bytes are not a readable zip archive or exceed the limits.
    static std::unique_ptr<ZipArchiveReader> open(std::string bytes, const Limits& limits);
    static std::unique_ptr<ZipArchiveReader> open(std::string bytes) { return open(std::move(bytes), Limits()); }
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // The entry's whole content; nothing when there is no such entry (names compare
    // without regard to ASCII case) or it cannot be read within the limits. A failed read
    // of an existing entry also sets failed().
    std::optional<std::string> read(std::string_view name);
    bool contains(std::string_view name) const;

    // Whether any read so far met a damaged entry or a limit.
    bool failed() const { return m_failed; }

    // Whether the end records of the archive claim more entries than the limit. Checked
    // before the archive's directory is loaded, so that a forged count never turns into a
    // large allocation.
    static bool claimsTooManyEntries(std::string_view bytes, std::uint64_t maxEntries);

private:
    ZipArchiveReader(std::string bytes, const Limits& limits);

    std::string m_bytes;
    Limits m_limits;
    zip* m_archive = nullptr;
    std::map<std::string, std::uint64_t> m_index; // lower-case name to entry index
    std::uint64_t m_totalRead = 0;
    bool m_failed = false;
};

} // namespace mdfmt
