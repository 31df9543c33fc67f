#include "latefocusplace.h"

#include <QWidget>

namespace LateFocusPlace {

void takePlace(QWidget* part)
{
    const auto takesTab = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; };
    // The order is set between widgets that take Tab: the part does for the moment.
    const Qt::FocusPolicy policy = part->focusPolicy();
    part->setFocusPolicy(Qt::TabFocus);
    QWidget* before = part;
    for (QWidget* control : part->findChildren<QWidget*>()) {
        if (!takesTab(control))
            continue;
        QWidget::setTabOrder(before, control);
        before = control;
    }
    part->setFocusPolicy(policy);
}

} // namespace LateFocusPlace
