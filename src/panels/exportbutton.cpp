/*
 * Paints a fixed-size square button by hand and runs a stored callback when it is clicked.
 * QAbstractButton handles mouse and keyboard and emits clicked; paintEvent reads the pressed and
 * focused state it keeps. The icon is looked up and tinted again at each paint, so it follows the
 * screen's current pixel ratio.
 */
#include "exportbutton.h"

#include "foundation/hexcolor.h"
#include "settings/icontable.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

ExportButton::ExportButton(const QString& icon, const QString& title, const QColor& color, std::function<void()> action,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_title(title)
    , m_color(color)
    , m_action(std::move(action))
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(tileSize, tileSize);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    setFont(headline);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button without an action does nothing.
        if (m_action)
            m_action();
    });
}

QSize ExportButton::sizeHint() const
{
    return {tileSize, tileSize};
}

QPixmap ExportButton::tintedIcon() const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = IconTable::icon(m_icon).pixmap(QSize(iconSize, iconSize), ratio);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's transparency and replaces its colours, so only its shape survives
    // the fill.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), m_color);
    return pixmap;
}

void ExportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(tile);
    QColor surface = appSurfaceColor();
    if (isDown())
        surface = surface.darker(110);
    painter.fillPath(tile, surface);

    const QFontMetrics metrics(font());
    const int contentHeight = iconSize + spacing + metrics.height();
    // With a font 16 high the content is 40 + 12 + 16 = 68, so the icon starts at (100 - 68) / 2 =
    // 16 and the title at 16 + 40 + 12 = 68.
    const int top = (height() - contentHeight) / 2;
    const QPixmap icon = tintedIcon();
    painter.drawPixmap(QRect((width() - iconSize) / 2, top, iconSize, iconSize), icon);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, top + iconSize + spacing, width(), metrics.height()), Qt::AlignCenter, m_title);

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
