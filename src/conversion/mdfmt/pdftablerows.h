#pragma once

#include <QRectF>

#include <string>
#include <vector>

namespace mdfmt {

// pdftotext (poppler) rebuilds a page's text from where its words stand. It reads a
// table row by row only where it finds the table's grid whole: four cells at the corners
// of each square of neighbouring cells. An empty cell breaks the squares around it, and
// the cells there are read as blocks of text of their own, column after column ("Ubuntu
// 24.04 openSUSE" down one column, then the next), whatever lines or backgrounds the
// table draws; nothing but text makes a cell count.
//
// This marks each row of such a table as one span whose ActualText is the row's own
// text: the letters its glyphs read as, cell after cell, each cell's lines in turn, in
// the order the glyphs stand from the left (as poppler takes a line's glyphs, which it
// then puts in reading order). poppler takes the span for one word where the row stands,
// and reads the table a row at a time; the row's text is the text of its glyphs and
// nothing else. Readers that take glyphs as drawn (MuPDF) read the glyphs as before.
// A row that cannot be marked so (split by a page break, drawn in parts apart, holding a
// span of its own) stays as it is.
class PdfTableRows {
public:
    // One row of a table with an empty cell: its page, and where each of its cells stands
    // on it, in the page's layout units from the page's top left corner.
    struct Row {
        int page = 0;
        std::vector<QRectF> cells;
        bool rightToLeft = false; // the row's first cell stands at the right

    };
    static std::string mark(std::string pdf, const std::vector<Row>& rows);
};

} // namespace mdfmt
