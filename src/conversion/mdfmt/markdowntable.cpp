/*
 * Writes rows of cells as a pipe table whose lines all have the same number of columns. addRow
 * keeps the widest row's width in m_columns and appendTo pads the other rows to it, so the rows
 * must all be added before writing. The static pieces hold no state, and appendRow builds its
 * lines from them too. The first append that is refused ends the writing.
 */
#include "markdowntable.h"

#include "boundedoutput.h"

#include <algorithm>

namespace mdfmt {

void MarkdownTable::addRow(Row row)
{
    std::size_t columns = 0;
    // A span of 0 counts as one column, here as in appendRow; the two must agree for the padding
    // to come out right.
    for (const Cell& cell : row)
        columns += std::max<std::size_t>(cell.span, 1);
    m_columns = std::max(m_columns, columns);
    m_rows.push_back(std::move(row));
}

bool MarkdownTable::appendRowStart(BoundedOutput& out)
{
    return out.append('|');
}

bool MarkdownTable::appendCell(BoundedOutput& out, std::string_view text)
{
    return out.append(' ') && out.append(text) && out.append(" |");
}

bool MarkdownTable::appendEmptyCells(BoundedOutput& out, std::size_t count)
{
    return out.appendRepeated("  |", count);
}

bool MarkdownTable::appendRowEnd(BoundedOutput& out)
{
    return out.append('\n');
}

bool MarkdownTable::appendDelimiterRow(BoundedOutput& out, std::size_t columns)
{
    return out.append('|') && out.appendRepeated("---|", columns) && out.append('\n');
}

bool MarkdownTable::appendRow(BoundedOutput& out, const Row& row) const
{
    if (!appendRowStart(out))
        return false;
    std::size_t written = 0;
    for (const Cell& cell : row) {
        if (!appendCell(out, cell.text))
            return false;
        const std::size_t span = std::max<std::size_t>(cell.span, 1);
        if (!appendEmptyCells(out, span - 1))
            return false;
        written += span;
    }
    // Cannot wrap, as addRow made m_columns at least this row's width. With 4 columns and spans of
    // 2 and 1, one empty cell is added.
    return appendEmptyCells(out, m_columns - written) && appendRowEnd(out);
}

bool MarkdownTable::appendTo(BoundedOutput& out) const
{
    // Also covers a table of nothing but empty rows; past this check m_rows.front() exists.
    if (m_columns == 0)
        return true;
    if (!appendRow(out, m_rows.front()) || !appendDelimiterRow(out, m_columns))
        return false;
    for (std::size_t row = 1; row < m_rows.size(); ++row) {
        if (!appendRow(out, m_rows[row]))
            return false;
    }
    return true;
}

} // namespace mdfmt
