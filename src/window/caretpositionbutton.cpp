#include "caretpositionbutton.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

CaretPositionButton::CaretPositionButton(QWidget* parent)
    : StatusStripButton(parent)
{
}

void CaretPositionButton::setDirectPaint(bool direct)
{
    if (m_directPaint == direct)
        return;
    m_directPaint = direct;
    update();
}

bool CaretPositionButton::paintsDirectly() const
{
    // Only the plain look at rest; a mnemonic, a menu, an arrow or another button
    // style are the style's.
    return m_directPaint && labelColor().isValid() && isEnabled() && !isDown() && !isChecked() && !underMouse()
        && !hasFocus() && autoRaise() && toolButtonStyle() == Qt::ToolButtonTextBesideIcon && arrowType() == Qt::NoArrow
        && !menu() && !icon().isNull() && !text().contains(u'&');
}

void CaretPositionButton::paintEvent(QPaintEvent* event)
{
    if (!paintsDirectly()) {
        StatusStripButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The pixel ratio of what is painted on (an image rendered into may have another
    // than the screen's). The style scales the icon its own way at ratios other than 1:
    // there it paints the button.
    const QPaintEngine* engine = painter.paintEngine();
    const qreal ratio =
        engine && engine->paintDevice() ? engine->paintDevice()->devicePixelRatio() : devicePixelRatio();
    if (ratio != 1) {
        painter.end();
        StatusStripButton::paintEvent(event);
        return;
    }
    // As the style lays a text-beside-icon label out: the icon centred in a box 4 pixels
    // wider than it at the left, the text left-aligned and centred vertically after it.
    const QRect area = rect();
    const QSize iconArea = area.size().boundedTo(iconSize());
    if (m_pixmap.isNull() || m_pixmapIconKey != icon().cacheKey() || m_pixmapSize != iconArea
        || m_pixmapRatio != ratio) {
        m_pixmap = icon().pixmap(iconArea, ratio, QIcon::Normal, QIcon::Off);
        m_pixmapIconKey = icon().cacheKey();
        m_pixmapSize = iconArea;
        m_pixmapRatio = ratio;
    }
    const qreal scale = m_pixmap.devicePixelRatio();
    const QSize shownSize = m_pixmap.size() / scale;
    QRect iconBox = area;
    iconBox.setWidth(shownSize.width() + 4);
    QRect textBox = area.adjusted(iconBox.width(), 0, 0, 0);
    iconBox = QStyle::visualRect(layoutDirection(), area, iconBox);
    textBox = QStyle::visualRect(layoutDirection(), area, textBox);

    const QRect aligned = QStyle::alignedRect(QGuiApplication::layoutDirection(), Qt::AlignCenter, shownSize, iconBox);
    const QRect shown = aligned.intersected(iconBox);
    painter.drawPixmap(shown.x(), shown.y(), m_pixmap, shown.x() - aligned.x(), shown.y() - aligned.y(),
                       qRound(shown.width() * scale), qRound(shown.height() * scale));
    if (text().isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(QPen(QBrush(labelColor()), painter.pen().widthF()));
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
}
