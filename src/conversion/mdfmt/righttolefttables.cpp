#include "righttolefttables.h"

#include <QList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

namespace mdfmt {

namespace {

bool spansNothing(QTextTable* table)
{
    for (int row = 0; row < table->rows(); ++row)
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.rowSpan() != 1 || cell.columnSpan() != 1)
                return false;
        }
    return true;
}

QTextCursor contentOf(const QTextTableCell& cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor;
}

void mirrorTable(QTextTable* table)
{
    const int columns = table->columns();
    for (int row = 0; row < table->rows(); ++row) {
        struct Cell {
            QTextDocumentFragment content;
            QTextBlockFormat firstBlock; // a fragment put into a block takes that block's format
            QTextCharFormat format;
        };
        QList<Cell> cells;
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            cells.append({contentOf(cell).selection(), cell.firstCursorPosition().blockFormat(), cell.format()});
        }
        for (int column = 0; column < columns; ++column) {
            const Cell& from = cells[columns - 1 - column];
            QTextCursor cursor = contentOf(table->cellAt(row, column));
            // Qt inserts no empty fragment, and then leaves the selection in place: an empty
            // cell would keep the text of the cell it replaces.
            cursor.removeSelectedText();
            if (!from.content.isEmpty())
                cursor.insertFragment(from.content);
            table->cellAt(row, column).firstCursorPosition().setBlockFormat(from.firstBlock);
            table->cellAt(row, column).setFormat(from.format);
        }
    }
}

// A right-to-left table that the author placed nowhere in particular starts at the right.
void alignRight(QTextTable* table)
{
    QTextTableFormat format = table->format();
    if (format.alignment() & Qt::AlignHorizontal_Mask)
        return;
    format.setAlignment(Qt::AlignRight);
    table->setFormat(format);
}

// The tables in a frame, each after the tables inside it.
void collect(QTextFrame* frame, QList<QTextTable*>& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        collect(child, tables);
        if (auto* table = qobject_cast<QTextTable*>(child))
            tables.append(table);
    }
}

} // namespace

QList<QTextTable*> RightToLeftTables::tablesIn(const QTextDocument& document)
{
    QList<QTextTable*> tables;
    collect(document.rootFrame(), tables);
    return tables;
}

bool RightToLeftTables::mirror(QTextDocument& document)
{
    const QList<QTextTable*> tables = tablesIn(document);
    bool mirrored = false;
    // Mirroring a table replaces the tables inside it, which come before it in the list
    // and are done; the others stay as they are.
    for (QTextTable* table : tables) {
        if (table->format().layoutDirection() != Qt::RightToLeft)
            continue;
        if (table->columns() > 1 && spansNothing(table))
            mirrorTable(table);
        alignRight(table);
        mirrored = true;
    }
    return mirrored;
}

} // namespace mdfmt
