#pragma once

#include <QIcon>
#include <QString>

namespace PreferencesIcon {
// The icon-table icon for the symbol; a null icon when the table has no entry for it,
// so a control shows its text rather than a placeholder.
QIcon forSymbol(const QString& symbol);
} // namespace PreferencesIcon
