#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

// The rows of a search or command sheet: a title, a detail line under it (a note's
// relative path, a command's category) and a trailing text (a command's shortcut).
// A sheet replaces all rows at once on every keystroke.
struct SheetRow {
    QString id;
    QString title;
    QString detail;
    QString trailing;
};

class SheetRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, DetailRole, TrailingRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<SheetRow> rows);
    const std::vector<SheetRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SheetRow> m_rows;
};
