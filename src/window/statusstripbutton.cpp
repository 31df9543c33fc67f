/*
 * Draws only the label part of a tool button and measures a size to match from the font and icon.
 * sizeHint and sizeHintFor both fill a style option and hand it to measure; sizeHint alone keeps
 * the result, together with the four inputs it came from.
 */
#include "statusstripbutton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

StatusStripButton::StatusStripButton(QWidget* parent)
    : QToolButton(parent)
{
}

void StatusStripButton::setLabelColor(const QColor& color)
{
    // Setting a palette sends a change event and repaints, so an unchanged colour stops here. The
    // stored colour starts invalid, which lets the first valid one through.
    if (m_labelColor == color)
        return;
    m_labelColor = color;
    QPalette shown = palette();
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        shown.setColor(role, color);
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base})
        shown.setBrush(role, Qt::transparent);
    setPalette(shown);
}

QSize StatusStripButton::sizeHint() const
{
    // Polishing can change the font, and the option copies the font, so this has to come first.
    ensurePolished();
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Texts are measured again only when text, font, icon size or arrangement changed.
    if (m_sizeHint.isValid() && m_sizeStyle == option.toolButtonStyle && m_sizeIcon == option.iconSize
        && m_sizeText == option.text && m_sizeFont == option.font)
        return m_sizeHint;
    // The first call gets here too, as a default QSize is not valid. An input added to measure
    // must also join the comparison above, or a stale size would be returned.
    m_sizeHint = measure(option);
    m_sizeStyle = option.toolButtonStyle;
    m_sizeIcon = option.iconSize;
    m_sizeText = option.text;
    m_sizeFont = option.font;
    return m_sizeHint;
}

QSize StatusStripButton::sizeHintFor(const QString& text) const
{
    ensurePolished();
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = text;
    return measure(option);
}

QSize StatusStripButton::measure(const QStyleOptionToolButton& option)
{
    // The label box as a tool button measures it: the icon, then a text with a space's
    // room either side, 4 pixels apart.
    int width = 0;
    int height = 0;
    if (option.toolButtonStyle != Qt::ToolButtonTextOnly) {
        width = option.iconSize.width();
        height = option.iconSize.height();
    }
    if (option.toolButtonStyle != Qt::ToolButtonIconOnly) {
        const QFontMetrics metrics(option.font);
        // With this flag the ampersand that marks a shortcut letter takes no width.
        QSize textSize = metrics.size(Qt::TextShowMnemonic, option.text);
        textSize.setWidth(textSize.width() + metrics.horizontalAdvance(u' ') * 2);
        if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
            height += 4 + textSize.height();
            width = std::max(width, textSize.width());
        } else if (option.toolButtonStyle == Qt::ToolButtonTextBesideIcon) {
            width += 4 + textSize.width();
            height = std::max(height, textSize.height());
        } else {
            width = textSize.width();
            height = textSize.height();
        }
    }
    // A 16 by 16 icon beside a text of 40 by 14, with a space 3 wide, makes 16 + 4 + 46 = 66 by
    // 16, so 69 by 19 is returned.
    return {width + 3, height + 3};
}

QSize StatusStripButton::minimumSizeHint() const
{
    return sizeHint();
}

void StatusStripButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}
