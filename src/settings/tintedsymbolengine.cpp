/*
 * Draws a symbol of the icon table in one colour when asked, and remembers the results on two
 * levels. A request goes first to the engine's own last answer, then to the application-wide
 * QPixmapCache, and only then is the symbol tinted and stored in both. Painting asks for a pixmap
 * in device pixels and centres it in the target rectangle.
 */
#include "tintedsymbolengine.h"

#include "settings/icontable.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

TintedSymbolEngine::TintedSymbolEngine(const QString& symbol, const QColor& color, int size)
    : m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
}

int TintedSymbolEngine::sideFor(const QSize& size) const
{
    // With m_size 16, a request of 100 by 40 gives 32 and one of 20 by 24 gives 20; a negative
    // side ends at 0.
    return qMax(0, qMin(qMin(size.width(), size.height()), 2 * m_size));
}

QSize TintedSymbolEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    const int side = sideFor(size);
    return {side, side};
}

QPixmap TintedSymbolEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    const int side = sideFor(size);
    if (side <= 0)
        return {};
    // Normal, active and selected requests share one pixmap and one cache key.
    const bool faint = mode == QIcon::Disabled;
    const QString theme = QIcon::themeName();
    // A button repainted with every key asks for the same pixmap each time.
    if (m_last && m_last->side == side && m_last->faint == faint && m_last->theme == theme)
        return m_last->pixmap;
    // The theme is part of the key: a symbol may look different in another one.
    const QString key = u"tintedSymbol:"_qs + m_symbol + u':' + QString::number(m_color.rgba64(), 16) + u':'
        + QString::number(side) + (faint ? u":d"_qs : u":n"_qs) + u':' + theme;
    QPixmap found;
    if (QPixmapCache::find(key, &found)) {
        m_last = Last{side, faint, theme, found};
        return found;
    }

    QPixmap tinted = IconTable::icon(m_symbol).pixmap(QSize(side, side));
    if (tinted.isNull())
        return {};
    QPainter painter(&tinted);
    // SourceIn scales the colour by the alpha already in the pixmap, so clear parts stay clear and
    // soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), m_color);
    painter.end();
    QPixmap result = tinted;
    if (faint) {
        QPixmap fainter(tinted.size());
        // With equal ratios, drawing at 0,0 copies pixel for pixel; otherwise the symbol would be
        // scaled.
        fainter.setDevicePixelRatio(tinted.devicePixelRatio());
        fainter.fill(Qt::transparent);
        QPainter faintPainter(&fainter);
        faintPainter.setOpacity(0.35);
        faintPainter.drawPixmap(0, 0, tinted);
        faintPainter.end();
        result = fainter;
    }
    QPixmapCache::insert(key, result);
    m_last = Last{side, faint, theme, result};
    return result;
}

void TintedSymbolEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    if (shown.isNull())
        return;
    // Setting the ratio detaches this copy and leaves the remembered pixmap unchanged.
    shown.setDevicePixelRatio(ratio);
    const QSize logical = (QSizeF(shown.size()) / ratio).toSize();
    painter->drawPixmap(
        QRect(rect.topLeft() + QPoint((rect.width() - logical.width()) / 2, (rect.height() - logical.height()) / 2),
              logical),
        shown);
}

QIconEngine* TintedSymbolEngine::clone() const
{
    // The copy starts without a last answer but can still find pixmaps in the shared cache.
    return new TintedSymbolEngine(m_symbol, m_color, m_size);
}

QString TintedSymbolEngine::key() const
{
    return QStringLiteral("TintedSymbolEngine");
}
