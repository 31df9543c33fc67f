#include "sidebarsymbols.h"

#include <QHash>
#include <QPainter>

#include "settings/icontable.h"

namespace SidebarSymbols {

QString freedesktopName(const QString& symbol)
{
    static const QHash<QString, QString> names = {
        {u"doc.badge.plus"_qs, u"document-new-symbolic"_qs},
        {u"folder.badge.plus"_qs, u"folder-new-symbolic"_qs},
        {u"arrow.triangle.2.circlepath"_qs, u"view-refresh-symbolic"_qs},
        {u"bolt.circle"_qs, u"system-run-symbolic"_qs},
        {u"bolt.circle.fill"_qs, u"system-run-symbolic"_qs},
        {u"house.fill"_qs, u"user-home-symbolic"_qs},
        {u"link"_qs, u"insert-link-symbolic"_qs},
        {u"link.badge.plus"_qs, u"insert-link-symbolic"_qs},
        {u"xmark.circle.fill"_qs, u"window-close-symbolic"_qs},
        {u"exclamationmark.triangle.fill"_qs, u"dialog-warning-symbolic"_qs},
        {u"folder"_qs, u"folder-symbolic"_qs},
        {u"folder.fill"_qs, u"folder-open-symbolic"_qs},
        {u"doc.text"_qs, u"x-office-document-symbolic"_qs},
    };
    return names.value(symbol);
}

namespace {

QIcon baseIcon(const QString& symbol)
{
    // The shared table's icon first: it also makes Adwaita the theme to fall back on.
    const QIcon shared = IconTable::icon(symbol);
    if (IconTable::freedesktopName(symbol))
        return shared;
    const QString name = freedesktopName(symbol);
    return name.isEmpty() ? shared : QIcon::fromTheme(name, shared);
}

} // namespace

QPixmap tinted(const QString& symbol, const QColor& colour, int pixelSize, qreal devicePixelRatio)
{
    // Rows draw the same few symbols over and over: each tint is made once.
    static QHash<QString, QPixmap> cache;
    const QString key = symbol + u'|' + colour.name(QColor::HexArgb) + u'|' + QString::number(pixelSize) + u'|'
        + QString::number(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;
    if (cache.size() > 256)
        cache.clear();
    const int device = qMax(1, qRound(pixelSize * devicePixelRatio));
    QPixmap source = baseIcon(symbol).pixmap(QSize(device, device));
    QPixmap result(device, device);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(QRect(0, 0, device, device), source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

QIcon tintedIcon(const QString& symbol, const QColor& colour, int pixelSize)
{
    QIcon icon;
    icon.addPixmap(tinted(symbol, colour, pixelSize, 1.0));
    icon.addPixmap(tinted(symbol, colour, pixelSize, 2.0));
    return icon;
}

} // namespace SidebarSymbols
