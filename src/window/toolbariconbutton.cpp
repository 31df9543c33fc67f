/*
 * Keeps a symbol name and a colour and renders the icon anew when either changes, while the
 * tooltip is handled apart by DelayedTooltip. Setting an equal name or colour costs no new icon,
 * so callers may set them freely.
 */
#include "toolbariconbutton.h"

#include "delayedtooltip.h"
#include "settings/icontable.h"

ToolbarIconButton::ToolbarIconButton(const QString& imageName, const QColor& color, const QString& help,
                                     bool isDisabled, std::function<void()> action, QWidget* parent)
    : ToolbarControl(parent)
    , m_imageName(imageName)
    , m_color(color)
    , m_help(help)
{
    setEnabled(!isDisabled);
    refreshIcon();
    DelayedTooltip::tip(this, help);
    // An empty action connects nothing; ToolbarSecondTier passes nullptr and connects clicked
    // itself.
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
    // The colour's own alpha is scaled, not replaced: 0.5 is drawn at 0.35. m_color keeps the
    // unscaled value.
    shown.setAlphaF(m_color.alphaF() * 0.7);
    setIcon(tintedSymbol(m_imageName, shown));
}

QIcon ToolbarIconButton::tintedSymbol(const QString& imageName, const QColor& color, int size)
{
    return IconTable::tinted(imageName, color, size);
}
