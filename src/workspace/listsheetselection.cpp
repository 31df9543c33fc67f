#include "listsheetselection.h"

#include <QKeyEvent>
#include <algorithm>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Down moves on by one row, Up back by one; any other key by none.
int stepOf(int key)
{
    return key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
}

} // namespace

bool ListSheetSelection::queryFieldKeyPressed(const QKeyEvent& key)
{
    if (isEnter(key.key())) {
        if (const int row = selectedRow(); row >= 0)
            chooseRow(row);
        return true;
    }
    if (const int step = stepOf(key.key())) {
        moveSelection(selectedRow(), step);
        return true;
    }
    return false;
}

bool ListSheetSelection::rowKeyPressed(const QKeyEvent& key, int row)
{
    // A row is a button: the focused one is pressed from the keyboard.
    if (isEnter(key.key()) || key.key() == Qt::Key_Space) {
        if (row >= 0)
            chooseRow(row);
        return true;
    }
    if (const int step = stepOf(key.key())) {
        moveSelection(row >= 0 ? row : selectedRow(), step);
        return true;
    }
    return false;
}

void ListSheetSelection::moveSelection(int from, int step)
{
    const int count = selectableRowCount();
    if (count <= 0)
        return;
    // From no selection, Down takes the first row and Up the last.
    const int row = from >= 0 && from < count ? std::clamp(from + step, 0, count - 1) : (step > 0 ? 0 : count - 1);
    selectRow(row);
}
