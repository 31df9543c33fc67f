#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

// Icons of the updater's views by the symbol names the update panes use
// ("arrow.down.circle.fill", "shield.checkerboard", ...), from the shared icon table.
namespace UpdateSymbols {

QIcon icon(const QString& symbol);
// The symbol drawn in one colour, as the update views show their status symbols (never
// in the icon theme's own grey, which vanishes on a dark background).
QIcon tinted(const QString& symbol, const QColor& color, int size);

// The colours of the update views' symbols.
inline const QColor green{52, 199, 89};
inline const QColor orange{255, 149, 0};
// The palette's accent colour and its secondary text colour.
QColor accent(const QPalette& palette);
QColor secondary(const QPalette& palette);

} // namespace UpdateSymbols
