#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace PreferencesIcon {
// The icon-table icon for the symbol; a null icon when the table has no entry for it,
// so a control shows its text rather than a placeholder.
QIcon forSymbol(const QString& symbol);
// The symbol as a picture of the given side drawn in one colour (status symbols keep
// their colour on every theme instead of the icon theme's grey).
QPixmap tinted(const QString& symbol, const QColor& color, int size);
// The blue of the default folder's house.
inline const QColor blue{0, 122, 255};
} // namespace PreferencesIcon
