#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mdfmt {

// Text that a conversion produces, held to a budget of bytes. Every append is checked
// against the budget before anything is copied, so a conversion whose output would grow
// past it stops there, having used memory in proportion to the budget and not to what
// the input asked for. Once an append has been refused, the text refuses all others.
class BoundedOutput {
public:
    // The most a conversion may produce: as much as the largest input file or archive
    // the library reads.
    static constexpr std::size_t defaultLimit = std::size_t(256) << 20;

    explicit BoundedOutput(std::size_t limit = defaultLimit)
        : m_limit(limit)
    {
    }

    // False, and nothing appended, when the text would pass the limit (or already has).
    bool append(std::string_view text);
    bool append(char c) { return append(std::string_view(&c, 1)); }
    // The piece `count` times over.
    bool appendRepeated(std::string_view piece, std::size_t count);

    bool exceeded() const { return m_exceeded; }
    std::size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    char back() const { return m_text.back(); }
    void popBack() { m_text.pop_back(); }
    const std::string& text() const { return m_text; }
    std::string take() && { return std::move(m_text); }

private:
    bool reserveFor(std::size_t more);

    std::string m_text;
    std::size_t m_limit;
    bool m_exceeded = false;
};

} // namespace mdfmt
