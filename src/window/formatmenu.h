#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "toolbarcontrol.h"

// The toolbar's format menu: a borderless "textformat" menu button whose twelve items
// each post one editor command ("applyHeading1" ... "applyCodeBlock") with no object and
// no user info; the editor decides which editor acts. The keys of the menu bar's Format
// menu are shown beside the first six items, as text only: the menu bar answers the
// key press, so one press applies its format once. No item is ever disabled.
class FormatMenu : public ToolbarControl {
    Q_OBJECT
public:
    struct Item {
        QString titleKey;
        QString shortcutRow; // the row of the shortcut table; empty for none
        QString notification;
        bool separatorBefore = false;
    };
    // The twelve items in their order.
    static const QList<Item>& items();

    explicit FormatMenu(const QColor& textColor, QWidget* parent = nullptr);
    void setTextColor(const QColor& textColor);
};
