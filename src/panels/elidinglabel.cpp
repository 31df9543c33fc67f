/*
 * Draws a label's text itself, shortened anew at each paint to the current width, so a resize
 * needs no stored result.
 */
#include "elidinglabel.h"

#include "foundation/isolatedtext.h"

#include <QPainter>

ElidingLabel::ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent)
    , m_mode(mode)
{
    // The text is drawn as its bare characters, so markup in it is shown, not interpreted.
    setTextFormat(Qt::PlainText);
    setProperty("fitsItself", true);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidingLabel::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the label below its text, while one line's height is
    // kept.
    return {0, fontMetrics().height()};
}

QString ElidingLabel::shownText() const
{
    // Cut at the tail between words: half a word takes other shapes (Arabic) or reads as
    // another word.
    if (m_mode == Qt::ElideRight)
        return IsolatedText::elided(text(), fontMetrics(), contentsRect().width());
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
