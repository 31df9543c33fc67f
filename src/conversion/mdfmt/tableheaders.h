#pragma once

class QTextDocument;

namespace mdfmt {

// Qt centres a table's header cells (<th>) of its own accord, where the body's cells of
// the same column start at their text's edge. On paper that is a table like any other,
// but readers that rebuild a page's text from where its words stand (poppler's
// pdftotext) take a table for one only where its cells line up row by row and column by
// column: a centred header beside start-aligned cells is read as blocks of text of their
// own, column after column, and the header's words come out of their order.
//
// A header cell of a column whose alignment the note left open (its body's cells are
// not centred) therefore starts where the cells below it start; a column the note
// centres (":---:") keeps its header centred, as the HTML export shows it.
class TableHeaders {
public:
    // The number of header cells realigned.
    static int alignWithBody(QTextDocument& document);
};

} // namespace mdfmt
