#pragma once

#include <string>
#include <vector>

namespace mdfmt {

// A pipe table: the first row is the header, shorter rows are padded with empty cells.
// Cells hold Markdown already escaped for a table cell.
class MarkdownTable {
public:
    using Row = std::vector<std::string>;

    void addRow(Row row);
    bool isEmpty() const { return m_columns == 0; }
    // The table's lines, each ending with a line break.
    std::string toMarkdown() const;

private:
    std::vector<Row> m_rows;
    std::size_t m_columns = 0;
};

} // namespace mdfmt
