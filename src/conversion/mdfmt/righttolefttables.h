#pragma once

#include <QList>

class QTextDocument;
class QTextTable;

namespace mdfmt {

// Qt lays out every table's columns from the left, whatever the direction of the table
// (dir="rtl" reaches its format but not its layout). Before a document is laid out for
// print, this puts the cells of each right-to-left table in mirrored order, so that its
// first column stands on the right as a reader of the table's script reads it, and the
// table itself at the right edge. A table whose cells span rows or columns stays as it
// is (its cells cannot simply change places).
class RightToLeftTables {
public:
    // Whether the document held a right-to-left table.
    static bool mirror(QTextDocument& document);
    // The document's tables, each after the tables inside it.
    static QList<QTextTable*> tablesIn(const QTextDocument& document);
};

} // namespace mdfmt
