/*
 * Replaces the style's tool button painting with the icon alone, centred in a square of fixed
 * size. The constructor turns on auto-raise, which paintEvent() needs to tell a hovered control,
 * and both size hints repeat the fixed frame.
 */
#include "toolbarcontrol.h"

#include <QPainter>
#include <QStyleOptionToolButton>

ToolbarControl::ToolbarControl(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedSize(frameSize, frameSize);
    setIconSize(QSize(symbolSize, symbolSize));
    setFocusPolicy(Qt::NoFocus);
}

QSize ToolbarControl::sizeHint() const
{
    return {frameSize, frameSize};
}

QSize ToolbarControl::minimumSizeHint() const
{
    return sizeHint();
}

void ToolbarControl::paintEvent(QPaintEvent*)
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    QIcon::Mode mode = QIcon::Normal;
    // Disabled is tested first, so the pointer over a disabled control does not light it.
    if (!(option.state & QStyle::State_Enabled))
        mode = QIcon::Disabled;
    else if ((option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_AutoRaise))
        mode = QIcon::Active;
    const QIcon::State state = (option.state & QStyle::State_On) ? QIcon::On : QIcon::Off;
    // The size is in logical pixels, and the device ratio is passed along so that the pixmap is
    // sharp on scaled screens.
    const QPixmap pixmap =
        option.icon.pixmap(option.rect.size().boundedTo(option.iconSize), devicePixelRatio(), mode, state);
    QRect area = option.rect;
    // A pressed control's icon moves as the style moves a pressed button's label.
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    QPainter painter(this);
    style()->drawItemPixmap(&painter, area, Qt::AlignCenter, pixmap);
}
