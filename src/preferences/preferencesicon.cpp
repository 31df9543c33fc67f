/*
 * Fetches icons and one-colour pixmaps from IconTable, checking that a symbol has a freedesktop
 * name before returning its plain icon.
 */
#include "preferencesicon.h"

#include "settings/icontable.h"

namespace PreferencesIcon {

QIcon forSymbol(const QString& symbol)
{
    if (!IconTable::freedesktopName(symbol))
        return {};
    return IconTable::icon(symbol);
}

QPixmap tinted(const QString& symbol, const QColor& color, int size)
{
    return IconTable::tinted(symbol, color, size).pixmap(size, size);
}

} // namespace PreferencesIcon
