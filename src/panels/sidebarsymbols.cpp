#include "sidebarsymbols.h"

#include <QHash>
#include <QPainter>

#include "settings/icontable.h"

namespace SidebarSymbols {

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
    QPixmap source = IconTable::icon(symbol).pixmap(QSize(device, device));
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
