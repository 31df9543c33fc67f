/*
 * Passes symbol requests to the shared icon table and reads theme colours from the given palette,
 * so callers must ask again after a palette change.
 */
#include "updatesymbols.h"

#include "settings/icontable.h"

QIcon UpdateSymbols::icon(const QString& symbol)
{
    return IconTable::icon(symbol);
}

QIcon UpdateSymbols::tinted(const QString& symbol, const QColor& color, int size)
{
    return IconTable::tinted(symbol, color, size);
}

QColor UpdateSymbols::accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor UpdateSymbols::secondary(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}
