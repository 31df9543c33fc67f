#include "updatesymbols.h"

#include "settings/icontable.h"
#include "settings/l10n.h"

QIcon UpdateSymbols::icon(const QString& symbol)
{
    return IconTable::icon(symbol);
}

bool UpdateSymbols::german()
{
    return L10n::preferredPrefix() == u"de";
}
