/*
 * Keeps Markdown texts and their titles in a map under numeric handles, with one mutex guarding
 * both the map and the handle counter. Texts are shared through a pointer, so a lookup copies the
 * pointer and the title but not the text.
 */
#include "documentstore.h"

namespace mdfmt {

DocumentStore& DocumentStore::instance()
{
    static DocumentStore store;
    return store;
}

std::uint64_t DocumentStore::add(std::string markdown)
{
    // Built before the lock is taken, so the allocation does not hold up other threads.
    Document document{std::make_shared<const std::string>(std::move(markdown)), {}};
    const std::lock_guard lock(m_mutex);
    const std::uint64_t handle = m_next++;
    m_documents.emplace(handle, std::move(document));
    return handle;
}

DocumentStore::Document DocumentStore::find(std::uint64_t handle) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_documents.find(handle);
    return found == m_documents.end() ? Document() : found->second;
}

bool DocumentStore::setTitle(std::uint64_t handle, std::string title)
{
    // Declared before the lock and so destroyed after it: the old title is freed with the mutex
    // already released.
    std::string released;
    const std::lock_guard lock(m_mutex);
    const auto found = m_documents.find(handle);
    if (found == m_documents.end())
        return false;
    released = std::exchange(found->second.title, std::move(title));
    return true;
}

void DocumentStore::remove(std::uint64_t handle)
{
    // As in setTitle, this outlives the lock, so a large text is not freed while other threads
    // wait.
    Document released;
    const std::lock_guard lock(m_mutex);
    const auto found = m_documents.find(handle);
    if (found == m_documents.end())
        return;
    released = std::move(found->second);
    m_documents.erase(found);
}

} // namespace mdfmt
