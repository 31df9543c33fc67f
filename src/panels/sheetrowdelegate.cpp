/*
 * Paints a sheet row as a title with a smaller detail line below it and an optional trailing text
 * at the side, over the background the style draws. sizeHint() and paint() build on the same
 * caption font, padding and line gap, so a change to one has to be matched in the other.
 */
#include "sheetrowdelegate.h"

#include "foundation/isolatedtext.h"
#include "sheetrowmodel.h"

#include <QApplication>
#include <QPainter>

QFont SheetRowDelegate::captionFont(const QFont& body)
{
    // A QFont is sized either in points or in pixels, and the other value is then -1. The caption
    // is two units smaller down to a floor: 10 points give 8, while 8 points give 7 and not 6.
    QFont caption = body;
    if (body.pointSizeF() > 0)
        caption.setPointSizeF(qMax(7.0, body.pointSizeF() - 2));
    else if (body.pixelSize() > 0)
        caption.setPixelSize(qMax(9, body.pixelSize() - 2));
    return caption;
}

QString SheetRowDelegate::shownTitle(const QString& title, const QFontMetrics& metrics, int width)
{
    return IsolatedText::elidedName(title, metrics, width);
}

QString SheetRowDelegate::shownDetail(const QString& detail, const QFontMetrics& metrics, int width)
{
    return IsolatedText::elidedPath(detail, metrics, width);
}

QSize SheetRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics body(option.font);
    const QFontMetrics caption(captionFont(option.font));
    // Room for the detail line is counted even for a row without one, so rows in the same font are
    // equally high. The 200 stands in while the option has no width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 200,
            padding + body.height() + lineGap + caption.height() + padding};
}

void SheetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // The style is asked for the item's panel alone; the texts are drawn below with their own
    // fonts and colours.
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor primary = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // On the highlight, the placeholder colour could be hard to read, so a selected row uses one
    // colour throughout.
    const QColor secondary = selected ? primary : option.palette.color(group, QPalette::PlaceholderText);
    const QFont caption = captionFont(option.font);
    const QFontMetrics bodyMetrics(option.font);
    const QFontMetrics captionMetrics(caption);

    const QRect area = option.rect.adjusted(padding * 2, padding, -padding * 2, -padding);
    const QString trailing = index.data(SheetRowModel::TrailingRole).toString();
    int trailingWidth = 0;
    // The view goes on using this painter for other rows, so font, pen and direction must be put
    // back at the end.
    painter->save();
    // Each line reads in the interface's direction, not in that of its first letter.
    painter->setLayoutDirection(option.direction);
    if (!trailing.isEmpty()) {
        // Measured before the title is drawn, because it decides how much width is left for title
        // and detail; without a trailing text they get the full width.
        trailingWidth = captionMetrics.horizontalAdvance(trailing) + padding * 2;
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, trailing);
    }
    const QRect textArea = area.adjusted(0, 0, -trailingWidth, 0);
    painter->setFont(option.font);
    painter->setPen(primary);
    const QRect titleRect(textArea.left(), textArea.top(), textArea.width(), bodyMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      shownTitle(index.data(Qt::DisplayRole).toString(), bodyMetrics, textArea.width()));
    const QString detail = index.data(SheetRowModel::DetailRole).toString();
    if (!detail.isEmpty()) {
        painter->setFont(caption);
        painter->setPen(secondary);
        // bottom() is the last pixel row inside the rectangle: a title at 10, 16 high, ends at 25,
        // so the detail starts at 26 plus the gap.
        const QRect detailRect(textArea.left(), titleRect.bottom() + 1 + lineGap, textArea.width(),
                               captionMetrics.height());
        painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                          shownDetail(detail, captionMetrics, textArea.width()));
    }
    painter->restore();
}
