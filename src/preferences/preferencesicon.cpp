#include "preferencesicon.h"

#include "settings/icontable.h"

namespace PreferencesIcon {

QIcon forSymbol(const QString& symbol)
{
    if (!IconTable::freedesktopName(symbol))
        return {};
    return IconTable::icon(symbol);
}

} // namespace PreferencesIcon
