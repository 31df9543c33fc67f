#pragma once

#include <QMenu>

// The theme entries of the toolbar's overflow menu: one entry per built-in theme, in
// the order of EditorTemplate::all(), titled with the theme's name, all enabled.
// Choosing one makes it the current theme (AppSettings::applyTemplate).
class ThemeMenu : public QMenu {
    Q_OBJECT
public:
    explicit ThemeMenu(const QString& title, QWidget* parent = nullptr);

    // Adds the entries to any menu (the overflow menu holds them inline).
    static void addThemeEntries(QMenu& menu);
};
