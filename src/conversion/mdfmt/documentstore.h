#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace mdfmt {

// The Markdown texts behind the document handles. Handles count up from 1 and are never
// handed out twice in a process.
class DocumentStore {
public:
    static DocumentStore& instance();

    std::uint64_t add(std::string markdown);
    // The text, or null for an unknown handle. The text stays alive while the caller
    // holds it, even if the handle is freed meanwhile.
    std::shared_ptr<const std::string> find(std::uint64_t handle) const;
    void remove(std::uint64_t handle);

private:
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<const std::string>> m_documents;
    std::uint64_t m_next = 1;
};

} // namespace mdfmt
