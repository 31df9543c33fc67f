#pragma once

#include <QString>

class QColor;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the window's small themed sheets share.
namespace SheetParts {

// A colour with an opacity, as style sheets write it.
QString rgba(const QColor& color, double opacity);

// The sheet's bold title (object name "title"), added to its column.
QLabel* addTitle(QVBoxLayout* column, const QString& title, QWidget* sheet);

// Cancel and the confirming default button, at the right of a row added to the column.
struct Buttons {
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};
Buttons addButtonRow(QVBoxLayout* column, const QString& confirmLabel, QWidget* sheet);

} // namespace SheetParts
