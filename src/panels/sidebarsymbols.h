#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols of the vault sidebar, drawn in one colour: the icon theme's image of
// the symbol (through the shared icon table, else a freedesktop name of the
// sidebar's own), tinted with the colour.
namespace SidebarSymbols {

// The freedesktop icon name of a sidebar symbol ("doc.badge.plus", "bolt.circle"...),
// empty for one the sidebar does not use.
QString freedesktopName(const QString& symbol);

QPixmap tinted(const QString& symbol, const QColor& colour, int pixelSize, qreal devicePixelRatio = 1.0);
QIcon tintedIcon(const QString& symbol, const QColor& colour, int pixelSize);

} // namespace SidebarSymbols
