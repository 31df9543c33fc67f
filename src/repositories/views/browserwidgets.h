#pragma once

#include <QString>
#include <functional>

class QFrame;
class QIcon;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// Small pieces the repository browser's panes share. Every text from outside (git,
// branch and remote names, platform values) goes through plainLabel: it is never read
// as rich text.
namespace BrowserWidgets {

// The interface text of a key (English texts are their own keys).
QString text(const char* key);
// A label showing the text as plain text, optionally in a smaller font and grey.
QLabel* plainLabel(const QString& text, QWidget* parent, int pointDelta = 0, bool secondary = false);
// A bold title line.
QLabel* headline(const QString& text, QWidget* parent);
// The label in capitals above the value (at most three lines).
QWidget* detailRow(const QString& label, const QString& value, QWidget* parent);
// A small rounded badge.
QLabel* badge(const QString& text, const QString& colour, double backgroundOpacity, QWidget* parent);
// Removes and deletes every item of the layout.
void clear(QLayout* layout);

// A push button that never becomes the default; a prominent one is bold.
QPushButton* button(const QString& title, QWidget* parent, bool prominent = false);
// A sunken line between sections (horizontal) or columns (vertical).
QFrame* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);
// A bold section title at the normal size.
QLabel* sectionTitle(const QString& title, QWidget* parent);
// Keeps the cursor where it is when the text is already shown.
void syncText(QLineEdit* field, const QString& value);
// An empty widget with a vertical layout without margins, added to the column: rows are
// put into the returned layout and cleared again on every refresh.
QVBoxLayout* addRowBox(QVBoxLayout* column, QWidget* parent, int spacing);

// A centred busy bar above a message.
QWidget* busyPage(const QString& message, QWidget* parent, bool secondary = false);
// A centred icon above a message and, when given, a wrapped hint.
QWidget* emptyPage(const QIcon& icon, int iconSize, const QString& message, const QString& hint, int spacing,
                   QWidget* parent);
// What the detail column shows while nothing is selected: a headline and a wrapped hint.
QWidget* detailPlaceholder(const QString& title, const QString& hint, int spacing, QWidget* parent);
// The list column, a vertical divider and the detail column in a scroll area of the given width.
// The detail column is built after the scroll area, so that the tab order follows the columns.
QWidget* twoColumns(QWidget* list, const std::function<QWidget*()>& buildDetail, int detailWidth, QWidget* parent);

// Shows page 0 (busy), 1 (the list) or 2 (empty) of a list stack.
void showListPage(QStackedWidget* stack, bool busy, bool hasItems);
// Adds a row widget as an item of the list; clicks on its texts select the row.
void addListRow(QListWidget* list, QWidget* row, const QString& accessibleName);
// Moves the list's current row without telling its listeners.
// Also restyles the rows: the texts and badges of the selected row are drawn to be read
// on the selection colour.
void showCurrentRow(QListWidget* list, int row);
// Restyles the rows for the selection as it stands.
void styleRows(QListWidget* list);

} // namespace BrowserWidgets
