#include "documentstore.h"

namespace mdfmt {

DocumentStore& DocumentStore::instance()
{
    static DocumentStore store;
    return store;
}

std::uint64_t DocumentStore::add(std::string markdown)
{
    auto text = std::make_shared<const std::string>(std::move(markdown));
    const std::lock_guard lock(m_mutex);
    const std::uint64_t handle = m_next++;
    m_documents.emplace(handle, std::move(text));
    return handle;
}

std::shared_ptr<const std::string> DocumentStore::find(std::uint64_t handle) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_documents.find(handle);
    return found == m_documents.end() ? nullptr : found->second;
}

void DocumentStore::remove(std::uint64_t handle)
{
    std::shared_ptr<const std::string> released;
    const std::lock_guard lock(m_mutex);
    const auto found = m_documents.find(handle);
    if (found == m_documents.end())
        return;
    released = std::move(found->second);
    m_documents.erase(found);
}

} // namespace mdfmt
