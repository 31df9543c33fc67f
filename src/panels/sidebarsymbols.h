#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols of the vault sidebar, drawn in one colour: the shared icon table's
// image of the symbol, tinted with the colour.
namespace SidebarSymbols {

QPixmap tinted(const QString& symbol, const QColor& colour, int pixelSize, qreal devicePixelRatio = 1.0);
// Holds the symbol at 1x and 2x; the pixmaps are drawn when the icon is first drawn or
// asked for its pixmaps or sizes (a window sets many icons on buttons it never shows).
QIcon tintedIcon(const QString& symbol, const QColor& colour, int pixelSize);

} // namespace SidebarSymbols
