#pragma once

#include <QFontMetrics>
#include <QLabel>

// Whether a label shows all of its text at its present size: on one line, the text's
// width fits the label; word-wrapped, the height the label's width needs fits its height.
inline bool textShownWhole(const QLabel& label)
{
    if (label.wordWrap())
        return label.heightForWidth(label.width()) <= label.height();
    const QRect room = label.contentsRect();
    return label.fontMetrics().horizontalAdvance(label.text()) <= room.width()
        && label.fontMetrics().height() <= room.height();
}
