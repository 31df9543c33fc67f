/*
 * Grows the text and its font runs together, so that the size at a position is found by binary
 * search.
 */
#include "attributedtext.h"

#include <algorithm>

void AttributedText::append(const QString& piece, std::optional<double> pointSize)
{
    if (piece.isEmpty())
        return;
    // Two missing sizes compare equal, so pieces without a font also merge into one run.
    if (!m_runs.isEmpty() && m_runs.last().pointSize == pointSize)
        m_runs.last().length += piece.size();
    else
        m_runs.append({m_text.size(), piece.size(), pointSize});
    m_text += piece;
}

std::optional<double> AttributedText::pointSizeAt(qsizetype index) const
{
    if (index < 0 || index >= m_text.size())
        return std::nullopt;
    // Runs are in text order and cover the text without gaps.
    const auto after = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                                        [](qsizetype position, const FontRun& run) { return position < run.start; });
    if (after == m_runs.cbegin())
        return std::nullopt;
    // With runs starting at 0 and 5, index 4 finds the second run as "after" and takes the first.
    return std::prev(after)->pointSize;
}
