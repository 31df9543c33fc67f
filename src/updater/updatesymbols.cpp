#include "updatesymbols.h"

#include <QHash>

#include "settings/icontable.h"
#include "settings/l10n.h"

QIcon UpdateSymbols::icon(const QString& symbol)
{
    static const QHash<QString, QString> own = {
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("software-update-available-symbolic")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("shield.checkerboard"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic")},
    };
    if (IconTable::freedesktopName(symbol))
        return IconTable::icon(symbol);
    const QString name = own.value(symbol);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return IconTable::icon(symbol);
}

bool UpdateSymbols::german()
{
    return L10n::preferredPrefix() == u"de";
}
