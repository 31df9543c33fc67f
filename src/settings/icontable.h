#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

// The one table from the symbol names the models use ("film", "person.2", ...) to
// freedesktop icon names, so every view shows the same icon for the same symbol.
namespace IconTable {

// The freedesktop icon name for a symbol, or nothing for a symbol the table lacks.
std::optional<QString> freedesktopName(const QString& symbol);

// The theme's icon for the symbol; when the theme lacks it, the symbol's bundled
// drawing, else a small neutral circle (also for a symbol the table lacks).
QIcon icon(const QString& symbol);

// The symbol painted in one colour over its opaque parts, drawn only when shown and at the
// size shown (at most twice size); its disabled form at 35 % opacity.
QIcon tinted(const QString& symbol, const QColor& color, int size);

// The resource path of the symbol's bundled drawing; empty when none is bundled.
QString bundledPath(const QString& symbol);

// Every symbol of the table, sorted.
QStringList symbols();

} // namespace IconTable
