#pragma once

#include <QString>

class QLabel;
class QLayout;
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

} // namespace BrowserWidgets
