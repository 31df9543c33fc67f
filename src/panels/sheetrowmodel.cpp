/*
 * Serves a sheet's rows to Qt's views by role, and swaps the whole list inside a model reset so
 * that views drop their old indexes.
 */
#include "sheetrowmodel.h"

void SheetRowModel::setRows(std::vector<SheetRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int SheetRowModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SheetRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    const SheetRow& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case Qt::ToolTipRole: return row.detail.isEmpty() ? QVariant() : QVariant(row.detail);
    case IdRole: return row.id;
    case DetailRole: return row.detail;
    case TrailingRole: return row.trailing;
    default: return {};
    }
}
