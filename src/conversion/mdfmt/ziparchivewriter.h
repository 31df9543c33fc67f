#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mdfmt {

// Builds a zip archive in memory; entries are stored in the order they are added.
class ZipArchiveWriter {
public:
    void add(std::string name, std::string content);
    // The archive's bytes; nothing when libzip fails.
    std::optional<std::string> finish() const;

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

} // namespace mdfmt
