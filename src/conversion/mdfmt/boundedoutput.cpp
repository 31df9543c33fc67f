/*
 * Both appends ask reserveFor for room first and copy only when it agrees; it checks the budget,
 * grows the buffer and records the first refusal in m_exceeded.
 */
#include "boundedoutput.h"

#include <algorithm>

namespace mdfmt {

bool BoundedOutput::reserveFor(std::size_t more)
{
    // The size stays within m_limit, so this subtraction cannot wrap, while size plus a huge
    // request could.
    if (m_exceeded || more > m_limit - m_text.size()) {
        m_exceeded = true;
        return false;
    }
    const std::size_t needed = m_text.size() + more;
    if (needed > m_text.capacity()) {
        // Doubling as a string would, but never past the limit: the buffer stays within
        // the budget too.
        m_text.reserve(std::min(m_limit, std::max(needed, m_text.capacity() * 2)));
    }
    return true;
}

bool BoundedOutput::append(std::string_view text)
{
    if (!reserveFor(text.size()))
        return false;
    m_text.append(text);
    return true;
}

bool BoundedOutput::appendRepeated(std::string_view piece, std::size_t count)
{
    if (piece.empty() || count == 0)
        return !m_exceeded;
    // Dividing avoids an overflowing product: with a limit of 10 and a 3-byte piece, a count of 4
    // is refused because 10 / 3 is 3.
    if (count > m_limit / piece.size()) {
        m_exceeded = true;
        return false;
    }
    if (!reserveFor(piece.size() * count))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        m_text.append(piece);
    return true;
}

} // namespace mdfmt
