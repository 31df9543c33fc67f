#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace mdfmt {

// The Markdown texts behind the document handles, each with the title its exports carry
// when one is given. Handles count up from 1 and are never handed out twice in a
// process. Any thread may use the store.
class DocumentStore {
public:
    struct Document {
        std::shared_ptr<const std::string> markdown;
        std::string title; // empty: the exports' own rule
    };

    static DocumentStore& instance();

    std::uint64_t add(std::string markdown);
    // The document, with a null text for an unknown handle. The text stays alive while
    // the caller holds it, even if the handle is freed meanwhile.
    Document find(std::uint64_t handle) const;
    // False for an unknown handle.
    bool setTitle(std::uint64_t handle, std::string title);
    void remove(std::uint64_t handle);

private:
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, Document> m_documents;
    std::uint64_t m_next = 1;
};

} // namespace mdfmt
