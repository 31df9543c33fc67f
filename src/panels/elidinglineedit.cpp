/*
 * Decides at each paint and hover whether the whole text is wider than the rectangle the style
 * leaves for it. If it is, and the field is neither focused nor masking its characters, the field
 * paints its own panel and a shortened string; otherwise painting stays with QLineEdit. The tool
 * tip handler asks the same question, so painting and tip agree. Nothing is cached, so a change of
 * font, size or style counts at the next call.
 */
#include "elidinglineedit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace {

// The room QLineEdit keeps between its contents rectangle and its text.
constexpr int innerHorizontalMargin = 2;
constexpr int innerVerticalMargin = 1;
// A tip is laid out whole when it shows: a value of thousands of characters gives its
// start.
constexpr qsizetype longestTip = 2000;

} // namespace

ElidingLineEdit::ElidingLineEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
{
}

QRect ElidingLineEdit::textArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // With contents 100 wide and no text margins, the text gets 100 - 2 - 2 = 96.
    return contents.marginsRemoved(textMargins())
        .adjusted(innerHorizontalMargin, innerVerticalMargin, -innerHorizontalMargin, -innerVerticalMargin);
}

bool ElidingLineEdit::isElided() const
{
    // In the other echo modes text() still holds the real value, which cut painting and the tip
    // would reveal.
    if (hasFocus() || text().isEmpty() || echoMode() != QLineEdit::Normal)
        return false;
    return fontMetrics().horizontalAdvance(text()) > textArea().width();
}

QString ElidingLineEdit::shownText() const
{
    if (!isElided())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

void ElidingLineEdit::paintEvent(QPaintEvent* event)
{
    if (!isElided()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The field's own frame, and in it the cut text where the field would draw its own.
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect area = textArea();
    painter.setClipRect(area);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    painter.drawText(area, int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

bool ElidingLineEdit::event(QEvent* event)
{
    // A tool tip set on the widget wins and is shown by the base class.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isElided()) {
            const QString whole = text();
            QToolTip::showText(help->globalPos(),
                               whole.size() > longestTip ? whole.first(longestTip) + QChar(0x2026) : whole, this);
        } else {
            // Takes down a tip left from a longer value; ignoring the event lets the parent widget
            // offer its own.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLineEdit::event(event);
}
