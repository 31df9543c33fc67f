#pragma once

#include <QIcon>
#include <QString>

// Icons of the updater's views by the symbol names the update panes use
// ("arrow.down.circle.fill", "shield.checkerboard", ...), from the shared icon table.
namespace UpdateSymbols {

QIcon icon(const QString& symbol);

// True when the interface speaks German; the updater's fixed texts then are German.
bool german();
// The German or the English text, as the interface language asks.
inline QString text(const QString& germanText, const QString& englishText)
{
    return german() ? germanText : englishText;
}

} // namespace UpdateSymbols
