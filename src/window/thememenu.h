#pragma once

class QMenu;
class QWidget;

// The theme items of the toolbar: one item per built-in theme, titled with its name;
// choosing one makes it the current theme (AppSettings::applyTemplate). The item of the
// current theme is checked.
namespace ThemeMenu {
void fill(QMenu* menu);
QMenu* create(QWidget* parent);
// As create(), but the items are first made when the menu first opens (the toolbar's
// theme button, seldom opened, need not make them with the window).
QMenu* createFilledWhenOpened(QWidget* parent);
} // namespace ThemeMenu
