/*
 * Turns a symbol of the shared icon table into a one-colour pixmap or icon. An icon starts as an
 * engine that holds only symbol, colour and size; the first paint or size query builds the real
 * icon from two tinted pixmaps. These come from a static cache without a lock, so calls belong on
 * the GUI thread, as QPixmap work does anyway.
 */
#include "sidebarsymbols.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <optional>

#include "settings/icontable.h"

namespace SidebarSymbols {

QPixmap tinted(const QString& symbol, const QColor& colour, int pixelSize, qreal devicePixelRatio)
{
    // Rows draw the same few symbols over and over: each tint is made once.
    static QHash<QString, QPixmap> cache;
    // The key joins all the inputs that change the pixels, with the alpha through HexArgb; without
    // one of them a call could get another call's tint.
    const QString key = symbol + u'|' + colour.name(QColor::HexArgb) + u'|' + QString::number(pixelSize) + u'|'
        + QString::number(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;
    // Emptied whole at the first miss after it has reached 257 entries. Pixmaps already handed out
    // stay valid, since QPixmap shares its data by reference count.
    if (cache.size() > 256)
        cache.clear();
    // The size in device pixels: 16 at a ratio of 1.5 gives 24. At least 1, because a painter
    // cannot begin on an empty pixmap.
    const int device = qMax(1, qRound(pixelSize * devicePixelRatio));
    QPixmap source = IconTable::icon(symbol).pixmap(QSize(device, device));
    QPixmap result(device, device);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(QRect(0, 0, device, device), source);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill takes the
    // symbol's shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    painter.end();
    // Set after the drawing, which counts in device pixels; with a ratio of 2 set earlier, the
    // same rectangles would cover twice the pixmap's width.
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

namespace {

QIcon madeIcon(const QString& symbol, const QColor& colour, int pixelSize)
{
    QIcon icon;
    icon.addPixmap(tinted(symbol, colour, pixelSize, 1.0));
    icon.addPixmap(tinted(symbol, colour, pixelSize, 2.0));
    return icon;
}

// Stands for the icon madeIcon() gives and makes it when it is first used.
class LaterIconEngine final : public QIconEngine {
public:
    LaterIconEngine(const QString& symbol, const QColor& colour, int pixelSize)
        : m_symbol(symbol)
        , m_colour(colour)
        , m_pixelSize(pixelSize)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Divides by the scale because the icon multiplies by it again: 32 at scale 2 is asked for
        // as 16 at ratio 2.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override
    {
        auto* copy = new LaterIconEngine(m_symbol, m_colour, m_pixelSize);
        // A copy takes over an icon already made; otherwise it makes its own on first use.
        copy->m_icon = m_icon;
        return copy;
    }
    QString key() const override { return QStringLiteral("SidebarSymbols"); }
    bool isNull() override { return false; }

private:
    QIcon& icon()
    {
        if (!m_icon)
            m_icon = madeIcon(m_symbol, m_colour, m_pixelSize);
        return *m_icon;
    }

    QString m_symbol;
    QColor m_colour;
    int m_pixelSize;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon tintedIcon(const QString& symbol, const QColor& colour, int pixelSize)
{
    // The QIcon owns the engine and deletes it.
    return QIcon(new LaterIconEngine(symbol, colour, pixelSize));
}

} // namespace SidebarSymbols
