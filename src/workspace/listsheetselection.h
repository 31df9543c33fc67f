#pragma once

class QKeyEvent;

// The keyboard selection of a sheet that lists rows below a query field (the quick
// switcher, the search, the command and action palettes): at most one row is selected,
// among the rows that can be chosen. Down and Up in the field move the selection while
// the typing goes on there: from no selection Down takes the first row and Up the last,
// and the selection stops at either end. Return or Enter in the field chooses the
// selected row; with none selected it does nothing, and it never reaches a default button
// of the dialog around the sheet. On a row that has the focus, Return, Enter and Space
// choose that row, and Down and Up select the next or the previous one.
//
// A sheet derives from it, hands it the keys pressed in its field and on its rows, and
// says what its rows are. Rows are counted among those that can be chosen, in the order
// shown.
class ListSheetSelection {
public:
    virtual ~ListSheetSelection() = default;

protected:
    // A key pressed in the query field; true when it was the selection's.
    bool queryFieldKeyPressed(const QKeyEvent& key);
    // A key pressed on the row that has the focus (-1: one that cannot be chosen, or
    // none); true when it was the selection's.
    bool rowKeyPressed(const QKeyEvent& key, int row);

    // The number of rows that can be chosen.
    virtual int selectableRowCount() const = 0;
    // The selected row; -1 while none is.
    virtual int selectedRow() const = 0;
    // Selects the row (one of those that can be chosen) and brings it into view.
    virtual void selectRow(int row) = 0;
    // Presses the row.
    virtual void chooseRow(int row) = 0;

private:
    // Selects the row step rows from the given one (-1: none), within the rows.
    void moveSelection(int from, int step);
};
