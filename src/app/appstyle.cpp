#include "appstyle.h"

#include "deferrediconengine.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleOption>

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon != SP_ToolBarHorizontalExtensionButton && standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The drawing depends on the direction only; the option and the widget may be gone
    // by the time the icon is drawn.
    const Qt::LayoutDirection direction =
        option ? option->direction : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
    const QPointer<QStyle> base = baseStyle();
    return QIcon(new DeferredIconEngine([base, standardIcon, direction] {
        if (!base)
            return QIcon();
        QStyleOption made;
        made.direction = direction;
        return base->standardIcon(standardIcon, &made);
    }));
}
