#pragma once

#include <QIcon>
#include <QString>
#include <optional>

// The one table from the symbol names the models use ("film", "person.2", ...) to
// freedesktop icon names, so every view shows the same icon for the same symbol.
namespace IconTable {

// The freedesktop icon name for a symbol, or nothing for a symbol the table lacks.
std::optional<QString> freedesktopName(const QString& symbol);

// The theme's icon for the symbol; a small neutral circle when the theme lacks the
// icon or the table lacks the symbol.
QIcon icon(const QString& symbol);

} // namespace IconTable
