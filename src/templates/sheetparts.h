#pragma once

#include <QString>
#include <Qt>

class QColor;
class QFont;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the window's small themed sheets and the template gallery share.
namespace SheetParts {

// The interface text of a key.
QString text(const char* key);
// A label showing the value as plain text, never as markup.
QLabel* plainLabel(const QString& value, QWidget* parent);
// Greys the label out and, with a scale other than 1, resizes its font; returns the label.
QLabel* secondary(QLabel* label, double scale = 1.0);
// A sunken line across (horizontal) or between (vertical) parts.
QFrame* rule(Qt::Orientation orientation, QWidget* parent);

// The font at a multiple of its point size, bold or not.
QFont scaled(QFont font, double factor, bool bold = false);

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
