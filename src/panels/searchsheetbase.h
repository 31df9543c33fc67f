#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "workspace/listsheetselection.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;
class SheetRowModel;
class VaultIndexRequiredHint;

// What the quick switcher, the global search and the command palette share: a header
// with the sheet's title and a Done button that answers Escape, an optional index hint,
// a one-line query field, and a list of rows. Every change of the query is handed to
// queryChanged(); a click on a row to rowChosen(), as is a row chosen from the keyboard
// (ListSheetSelection: the list's selected row is the selection, and every row can be
// chosen). A sheet ends through its dismiss action, which the host supplies.
class SearchSheetBase : public QWidget, private ListSheetSelection {
    Q_OBJECT
public:
    QLineEdit* queryField() const { return m_field; }
    QListView* listView() const { return m_list; }
    SheetRowModel* rows() const { return m_rows; }
    QPushButton* doneButton() const { return m_done; }
    // The index hint while it is shown.
    VaultIndexRequiredHint* indexHint() const { return m_hint; }
    QString query() const;

    // Asks for the rows of the query again, keeping the query: after the index the
    // rows come from was published anew.
    // The selected row stays selected when the new rows hold it.
    void runAgain();
    // Says above the list that the index the rows come from is being built, and that
    // the rows follow once it is ready.
    void setWaiting(bool waiting);
    bool isWaiting() const;
    QLabel* waitingLabel() const { return m_waiting; }

    // How the sheet closes itself (the host's); without one the sheet's window closes.
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    void dismiss();

    // The sheet's frame: its fixed size.
    QSize sizeHint() const override { return m_frameSize; }

protected:
    SearchSheetBase(const QString& titleKey, const QString& placeholderKey, QSize size, QWidget* parent);

    virtual void queryChanged(const QString& query) = 0;
    virtual void rowChosen(int row) = 0;

    // Shows the hint above the field, or removes it. Its button runs onEnableIndex and
    // leaves the sheet open with its query, so that the rows follow once the index is
    // ready; without onEnableIndex it only dismisses the sheet.
    void setIndexHintShown(bool shown, const std::function<void()>& onEnableIndex);
    // The place below the list for a sheet's own controls.
    QVBoxLayout* footer() const { return m_footer; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectableRowCount() const override;
    int selectedRow() const override;
    void selectRow(int row) override;
    void chooseRow(int row) override { rowChosen(row); }

    void retranslate();

    QLabel* m_title = nullptr;
    QLineEdit* m_field = nullptr;
    QListView* m_list = nullptr;
    SheetRowModel* m_rows = nullptr;
    QPushButton* m_done = nullptr;
    QVBoxLayout* m_hintSlot = nullptr;
    QVBoxLayout* m_footer = nullptr;
    VaultIndexRequiredHint* m_hint = nullptr;
    QLabel* m_waiting = nullptr;
    std::function<void()> m_dismiss;
    // The id of the row to select again once the rows asked again arrive.
    std::optional<QString> m_reselect;
    QSize m_frameSize;
    QString m_titleKey;
    QString m_placeholderKey;
};
