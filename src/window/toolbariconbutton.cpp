#include "toolbariconbutton.h"

#include "delayedtooltip.h"
#include "settings/icontable.h"

void styleToolbarControl(QToolButton* button)
{
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(ToolbarIconButton::frameSize, ToolbarIconButton::frameSize);
    button->setIconSize(QSize(ToolbarIconButton::symbolSize, ToolbarIconButton::symbolSize));
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("toolbarControl", true);
}

QString toolbarControlSheet()
{
    return QStringLiteral("QToolButton[toolbarControl=\"true\"] { border: none; background: transparent; padding: 0; }"
                          "QToolButton[toolbarControl=\"true\"]::menu-indicator { image: none; width: 0; }");
}

ToolbarIconButton::ToolbarIconButton(const QString& imageName, const QColor& color, const QString& help,
                                     bool isDisabled, std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
    , m_imageName(imageName)
    , m_color(color)
    , m_help(help)
{
    styleToolbarControl(this);
    setEnabled(!isDisabled);
    refreshIcon();
    DelayedTooltip::tip(this, help);
    if (action)
        connect(this, &QToolButton::clicked, this, [action] { action(); });
}

void ToolbarIconButton::setImageName(const QString& imageName)
{
    if (imageName == m_imageName)
        return;
    m_imageName = imageName;
    refreshIcon();
}

void ToolbarIconButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    refreshIcon();
}

void ToolbarIconButton::setHelp(const QString& help)
{
    m_help = help;
    DelayedTooltip::tip(this, help);
}

void ToolbarIconButton::refreshIcon()
{
    QColor shown = m_color;
    shown.setAlphaF(m_color.alphaF() * 0.7);
    setIcon(tintedSymbol(m_imageName, shown));
}

QIcon ToolbarIconButton::tintedSymbol(const QString& imageName, const QColor& color, int size)
{
    return IconTable::tinted(imageName, color, size);
}
