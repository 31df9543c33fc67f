#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mdfmt {

// Reads a file that the caller named, for import.
class InputFile {
public:
    // Largest file read: the same as the archive reader's total limit.
    static constexpr std::uint64_t maxSize = 256ull << 20;

    // The whole content of a regular file of at most maxSize bytes; nothing for a missing
    // or unreadable file, anything but a regular file (a FIFO or device is never waited
    // on) and a file that is or grows larger than the limit.
    static std::optional<std::string> read(const char* path);
};

} // namespace mdfmt
