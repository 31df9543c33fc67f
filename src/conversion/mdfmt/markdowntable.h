#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mdfmt {

class BoundedOutput;

// A pipe table: the first row is the header, shorter rows are padded with empty cells.
// Cells hold Markdown already escaped for a table cell; a cell that spans several
// columns is written as its text followed by empty cells, so that spans cost no memory
// until the table is written out.
class MarkdownTable {
public:
    struct Cell {
        std::string text;
        std::size_t span = 1;
    };
    using Row = std::vector<Cell>;

    void addRow(Row row);
    bool isEmpty() const { return m_columns == 0; }
    std::size_t columns() const { return m_columns; }

    // Appends the table's lines, each ending with a line break. False when the output
    // refused them (its budget is spent); the table may then be written in part.
    bool appendTo(BoundedOutput& out) const;

    // The pieces of a table line, for writers that produce rows one at a time: a row is
    // rowStart, its cells, then rowEnd.
    static bool appendRowStart(BoundedOutput& out);
    static bool appendCell(BoundedOutput& out, std::string_view text);
    static bool appendEmptyCells(BoundedOutput& out, std::size_t count);
    static bool appendRowEnd(BoundedOutput& out);
    // The line under the header.
    static bool appendDelimiterRow(BoundedOutput& out, std::size_t columns);

private:
    bool appendRow(BoundedOutput& out, const Row& row) const;

    std::vector<Row> m_rows;
    std::size_t m_columns = 0;
};

} // namespace mdfmt
