/*
 * Paints the find bar's small buttons without a style's button frame: a toggle shows a text label,
 * a plain button a tinted icon. The kind is fixed at construction and decides both whether the
 * button can be checked and which paint path runs, so each factory function fills in the content
 * its path draws. Icons are tinted at paint time, which lets a change of colour or symbol take
 * effect with a repaint.
 */
#include "findbarbutton.h"

#include "foundation/hexcolor.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

#include "settings/icontable.h"

namespace {

// The point size the bar's design takes as the interface font's.
constexpr double designBasePoints = 13.0;

} // namespace

FindBarButton::FindBarButton(bool isToggle, QWidget* parent)
    : QAbstractButton(parent)
    , m_isToggle(isToggle)
{
    setCheckable(isToggle);
    // Reachable with Tab, but a click does not take the keyboard focus from the widget that has
    // it.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
    setFont(interfaceFont(11, isToggle ? QFont::Medium : QFont::Normal));
}

FindBarButton* FindBarButton::optionToggle(const QString& label, const QString& toolTip, QWidget* parent)
{
    auto* button = new FindBarButton(true, parent);
    button->setText(label);
    button->setToolTip(toolTip);
    // The tool tip doubles as the accessible name, as it says more than the short label.
    button->setAccessibleName(toolTip);
    return button;
}

FindBarButton* FindBarButton::symbolButton(const QString& symbol, const QString& toolTip, QWidget* parent)
{
    auto* button = new FindBarButton(false, parent);
    button->setSymbol(symbol);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    return button;
}

void FindBarButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void FindBarButton::setColors(const QColor& text, const QColor& accent)
{
    m_text = text;
    m_accent = accent;
    update();
}

QFont FindBarButton::interfaceFont(double designPoints, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Sizes scale with the application font: 11 design points are 11/13 of it, so a 10 point font
    // gives about 8.5.
    const double scale = designPoints / designBasePoints;
    // pointSizeF() is -1 for a font sized in pixels; that one is scaled in whole pixels instead,
    // at least 1, so 15 becomes 13.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    font.setWeight(weight);
    return font;
}

void FindBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.35);
    else if (isDown())
        painter.setOpacity(0.6);
    if (m_isToggle)
        paintLabel(painter);
    else
        paintSymbol(painter);

    if (hasFocus()) {
        // Undoes the dimming of a pressed button, so that the focus frame is drawn at full
        // strength.
        painter.setOpacity(1);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void FindBarButton::paintLabel(QPainter& painter)
{
    if (isChecked()) {
        QPainterPath tint;
        tint.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(tint, withOpacity(m_accent, 0.25));
    }
    painter.setPen(isChecked() ? m_accent : withOpacity(m_text, 0.65));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

QPixmap FindBarButton::tintedSymbol(const QString& symbol, const QColor& color, int pixels, qreal devicePixelRatio)
{
    QPixmap pixmap = IconTable::icon(symbol).pixmap(QSize(pixels, pixels), devicePixelRatio);
    if (pixmap.isNull())
        return pixmap;
    QPainter tint(&pixmap);
    // SourceIn replaces the icon's colours but keeps its shape, multiplying the alphas: a
    // half-transparent edge under a 0.7 colour ends at 0.35.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pixmap.rect(), color);
    return pixmap;
}

void FindBarButton::paintSymbol(QPainter& painter)
{
    const QPixmap pixmap = tintedSymbol(m_symbol, withOpacity(m_text, 0.7), symbolPixels, devicePixelRatioF());
    if (pixmap.isNull())
        return;
    // Measured in logical units like the widget's own size, so the icon stays centred on
    // high-density screens, where the pixmap holds more pixels.
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawPixmap(origin, pixmap);
}
