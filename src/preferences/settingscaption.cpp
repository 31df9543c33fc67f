/*
 * Makes a wrapping label whose font is reduced by subtracting points from its own size; the parent
 * owns it.
 */
#include "settingscaption.h"

#include <QLabel>

QLabel* SettingsCaption::create(const QString& text, QWidget* parent, double smaller)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() - smaller);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}
