#include "markdowntable.h"

#include <algorithm>

namespace mdfmt {

void MarkdownTable::addRow(Row row)
{
    m_columns = std::max(m_columns, row.size());
    m_rows.push_back(std::move(row));
}

std::string MarkdownTable::toMarkdown() const
{
    std::string out;
    if (m_columns == 0)
        return out;
    const auto appendRow = [&](const Row& row) {
        out.push_back('|');
        for (std::size_t column = 0; column < m_columns; ++column) {
            out.push_back(' ');
            if (column < row.size())
                out.append(row[column]);
            out.append(" |");
        }
        out.push_back('\n');
    };
    appendRow(m_rows.front());
    out.push_back('|');
    for (std::size_t column = 0; column < m_columns; ++column)
        out.append("---|");
    out.push_back('\n');
    for (std::size_t row = 1; row < m_rows.size(); ++row)
        appendRow(m_rows[row]);
    return out;
}

} // namespace mdfmt
