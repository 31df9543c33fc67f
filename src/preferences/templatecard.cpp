/*
 * Paints one theme card by hand: a swatch in the theme's own colours and, below it, the name in
 * the window's colours. The card keeps a copy of the theme and three flags; setState replaces the
 * flags and schedules a repaint, which reads them afresh. Clicks come from QAbstractButton and do
 * not alter the selection here, so the owner has to call setState.
 */
#include "templatecard.h"

#include "foundation/hexcolor.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int swatchHeight = 60;
constexpr int gap = 8;
} // namespace

TemplateCard::TemplateCard(const EditorTemplate& theme, bool isSelected, bool isDark, bool followSystem,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_template(theme)
    , m_isSelected(isSelected)
    , m_isDark(isDark)
    , m_followSystem(followSystem)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(theme.name);
    setAccessibleName(theme.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TemplateCard::setState(bool isSelected, bool isDark, bool followSystem)
{
    m_isSelected = isSelected;
    m_isDark = isDark;
    m_followSystem = followSystem;
    update();
}

// The result refers into the theme passed in and must not be kept longer than that theme lives.
const TemplateColors& TemplateCard::paletteFor(const EditorTemplate& theme, bool isDark, bool followSystem)
{
    if (followSystem && isDark && theme.darkColors)
        return *theme.darkColors;
    return theme.colors;
}

// Hides QWidget::palette, which is why the painting code names the base class when it wants the
// widget's colours.
const TemplateColors& TemplateCard::palette() const
{
    return paletteFor(m_template, m_isDark, m_followSystem);
}

QSize TemplateCard::sizeHint() const
{
    QFont font = this->font();
    // The height is binding because the vertical policy is Fixed: a text height of 16 gives 60 + 8
    // + 16 + 4 = 88. The width is only a starting point, as cards expand sideways.
    return {160, swatchHeight + gap + QFontMetrics(font).height() + 4};
}

void TemplateCard::paintEvent(QPaintEvent*)
{
    const TemplateColors& colors = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the outer half of the 2 wide border, which would otherwise be
    // cut off at the widget's edge.
    const QRectF swatch(1, 1, width() - 2, swatchHeight - 2);
    QPainterPath rounded;
    rounded.addRoundedRect(swatch, 6, 6);
    painter.fillPath(rounded, colorFromHex(colors.background));

    // Three rows inset by 8: a heading mark, two text lines, a code mark.
    const double x = swatch.left() + 8;
    const double right = swatch.right() - 8;
    QFont mark = font();
    mark.setPointSizeF(10);
    mark.setBold(true);
    painter.setFont(mark);
    painter.setPen(colorFromHex(colors.heading1));
    painter.drawText(QRectF(x, swatch.top() + 6, right - x, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Aa"));
    painter.setPen(QPen(colorFromHex(colors.text), 2));
    for (int i = 0; i < 2; ++i) {
        const double y = swatch.top() + 27 + i * 5;
        // The second line starts in the right half and 5 lower. In a card 160 wide, x is 9 and
        // right is 151, so the lines run from 9 to 72 and from 84 to 147.
        const double start = x + i * ((right - x) / 2 + 4);
        painter.drawLine(QPointF(start, y), QPointF(start + (right - x) / 2 - 8, y));
    }
    mark.setPointSizeF(8);
    painter.setFont(mark);
    painter.setPen(colorFromHex(colors.code));
    painter.drawText(QRectF(x, swatch.top() + 36, right - x, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("{ }"));

    if (m_isSelected || hasFocus()) {
        // Selection outranks focus: a selected card looks the same with or without focus, and the
        // grey border marks focus on an unselected one.
        QPen border(m_isSelected ? QWidget::palette().color(QPalette::Highlight) : QColor(128, 128, 128, 120), 2);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
    }

    QFont name = font();
    name.setWeight(m_isSelected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(name);
    // The name sits on the window's background, not on the swatch: drawn in the window's
    // text colour it stays readable for light and dark palettes alike.
    QColor textColour = QWidget::palette().color(QPalette::WindowText);
    textColour.setAlphaF(m_isSelected ? 1.0 : 0.6);
    painter.setPen(textColour);
    painter.drawText(QRectF(0, swatchHeight + gap, width(), height() - swatchHeight - gap),
                     Qt::AlignLeft | Qt::AlignTop, m_template.name);
}
