#pragma once

#include <QColor>
#include <QIcon>
#include <functional>

#include "toolbarcontrol.h"

// The icon button of the toolbar and its second tier: no bezel, the symbol at 13 px in
// its colour at 70 %, centred in 24 by 24. A disabled button takes the toolkit's
// disabled look; its delayed tooltip shows also while it is disabled.
class ToolbarIconButton : public ToolbarControl {
    Q_OBJECT
public:
    ToolbarIconButton(const QString& imageName, const QColor& color, const QString& help, bool isDisabled,
                      std::function<void()> action, QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    QColor color() const { return m_color; }
    QString help() const { return m_help; }

    void setImageName(const QString& imageName);
    void setColor(const QColor& color);
    void setHelp(const QString& help);

    // The symbol of the icon table drawn in a colour (the colour's alpha kept): the
    // monochrome theme symbols take the colour; a pixmap for each size asked.
    static QIcon tintedSymbol(const QString& imageName, const QColor& color, int size = symbolSize);

private:
    void refreshIcon();

    QString m_imageName;
    QColor m_color;
    QString m_help;
};
