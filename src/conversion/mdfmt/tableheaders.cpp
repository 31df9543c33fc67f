/*
 * Gives centred header cells the alignment that the body cells below them share. alignWithBody
 * walks the tables from RightToLeftTables::tablesIn column by column, reads cells through
 * alignmentOf, and calls align only once the column's whole body has agreed. A span, a nested
 * frame or mixed alignments in the body leave that column's header untouched.
 */
#include "tableheaders.h"

#include "righttolefttables.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <optional>

namespace mdfmt {

namespace {

bool centred(Qt::Alignment alignment)
{
    // The mask drops vertical flags, so Qt::AlignCenter counts as centred too.
    return (alignment & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
}

// The alignment of every block of a cell, when they share one.
std::optional<Qt::Alignment> alignmentOf(const QTextTableCell& cell)
{
    std::optional<Qt::Alignment> alignment;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            return std::nullopt; // a frame inside the cell
        const Qt::Alignment own = block.blockFormat().alignment();
        if (alignment && *alignment != own)
            return std::nullopt;
        alignment = own;
    }
    return alignment;
}

void align(const QTextTableCell& cell, Qt::Alignment alignment)
{
    // Every block here is valid, since the caller has had a value from alignmentOf, which gives
    // none for a cell holding a frame.
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        QTextCursor cursor(it.currentBlock());
        // Starting from the block's own format keeps its margins and other properties.
        QTextBlockFormat format = cursor.blockFormat();
        format.setAlignment(alignment);
        cursor.setBlockFormat(format);
    }
}

} // namespace

int TableHeaders::alignWithBody(QTextDocument& document)
{
    int realigned = 0;
    for (QTextTable* table : RightToLeftTables::tablesIn(document)) {
        const int header = table->format().headerRowCount();
        // With 1 header row of 3, rows 1 and 2 are the body; a table of headers alone has none to
        // follow.
        if (header <= 0 || header >= table->rows())
            continue;
        for (int column = 0; column < table->columns(); ++column) {
            // The body's cells of the column, which must agree.
            std::optional<Qt::Alignment> body;
            bool agree = true;
            for (int row = header; row < table->rows() && agree; ++row) {
                const QTextTableCell cell = table->cellAt(row, column);
                // For a position under a span, cellAt returns the spanning cell, whose own row or
                // column then differs.
                if (cell.row() != row || cell.column() != column || cell.rowSpan() != 1 || cell.columnSpan() != 1) {
                    agree = false;
                    continue;
                }
                const std::optional<Qt::Alignment> own = alignmentOf(cell);
                agree = own && (!body || *body == *own);
                body = own;
            }
            if (!agree || !body || centred(*body))
                continue;
            for (int row = 0; row < header; ++row) {
                const QTextTableCell cell = table->cellAt(row, column);
                const std::optional<Qt::Alignment> own = alignmentOf(cell);
                // A header cell spanning rows is handled once, at its top row.
                if (cell.row() != row || cell.column() != column || cell.columnSpan() != 1 || !own || !centred(*own))
                    continue;
                align(cell, *body);
                ++realigned;
            }
        }
    }
    return realigned;
}

} // namespace mdfmt
