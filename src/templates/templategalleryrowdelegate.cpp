/*
 * Paints one row of a template list and reports its size. paint() lets the style draw the ground
 * and selection, then places the flag, title, badge, description and third line itself, reading
 * their values from the item's roles. Both methods work out the heights from the same two
 * constants and the same scaled fonts, so a change to the vertical layout has to be made in both.
 */
#include "templategalleryrowdelegate.h"

#include "sheetparts.h"

#include "settings/fontregistry.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using SheetParts::scaled;

namespace {

constexpr int padding = 6;
constexpr int lineGap = 3;

// The text laid out in the width, at most maxLines lines, the last one elided.
void drawWrapped(QPainter* painter, const QString& text, const QFont& font, const QRect& box, int maxLines)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        const QString piece = text.mid(line.textStart(), line.textLength());
        // When text remains past the last allowed line, everything from that line's start is
        // elided to the box's width. With two lines allowed and 90 characters breaking at 40 and
        // 78, the second line ends at 78, short of 90, so the text from 40 on is shortened with an
        // ellipsis.
        if (i == maxLines - 1 && line.textStart() + line.textLength() < text.size())
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
        else
            lines << piece.trimmed();
    }
    layout.endLayout();
    painter->setFont(font);
    int y = box.top();
    for (const QString& line : lines) {
        painter->drawText(QRect(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

} // namespace

// With a title 20 high, detail lines spaced 18 and a small font 16 high, the height is 12 + 20 + 3
// + 36 + 3 + 16 = 90. Two description lines are counted even for a short or empty text, so the
// height depends on the font alone.
QSize TemplateGalleryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics title(scaled(option.font, 1.0, true));
    const QFontMetrics detail(scaled(option.font, 0.9));
    const QFontMetrics small(scaled(option.font, 0.8));
    const int height = padding * 2 + title.height() + lineGap + detail.lineSpacing() * 2 + lineGap + small.height();
    return {200, height};
}

void TemplateGalleryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption() has filled in the item's text and icon; emptied, they are not drawn by the
    // style beneath what is painted below.
    background.text.clear();
    background.icon = {};
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    QColor secondary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::PlaceholderText);
    const QRect box = option.rect.adjusted(padding, padding, -padding, -padding);

    // First line: flag, title, badge.
    const QFont titleFont = scaled(option.font, 1.0, true);
    const QFontMetrics titleMetrics(titleFont);
    const QFont badgeFont = scaled(option.font, 0.75);
    const QFontMetrics badgeMetrics(badgeFont);
    const QString badgeText = index.data(badgeTextRole).toString();
    int right = box.right();
    if (!badgeText.isEmpty()) {
        const int width = badgeMetrics.horizontalAdvance(badgeText) + 12;
        const int height = badgeMetrics.height() + 4;
        // The 1 is added because a QRect's right edge is left + width - 1: a badge 42 wide with
        // right at 293 starts at 252 and ends at 293.
        const QRect badge(right - width + 1, box.top() + (titleMetrics.height() - height) / 2, width, height);
        QColor fill = index.data(badgeColourRole).value<QColor>();
        fill.setAlphaF(float(index.data(badgeOpacityRole).toDouble()));
        QPainterPath path;
        path.addRoundedRect(badge, 4, 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, fill);
        painter->setPen(text);
        painter->setFont(badgeFont);
        painter->drawText(badge, Qt::AlignCenter, badgeText);
        // The title stops short of the badge by this gap; without a badge it may run to the box's
        // edge.
        right = badge.left() - 6;
    }
    int left = box.left();
    painter->setPen(text);
    const QString flag = index.data(flagRole).toString();
    if (!flag.isEmpty()) {
        const QFont flagFont = FontRegistry::withColourEmoji(option.font);
        painter->setFont(flagFont);
        const int width = QFontMetrics(flagFont).horizontalAdvance(flag);
        painter->drawText(QRect(left, box.top(), width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, flag);
        left += width + 6;
    }
    // In a narrow row the flag and badge can leave less than nothing between them; the title's
    // width is then held at 0.
    painter->setFont(titleFont);
    painter->drawText(
        QRect(left, box.top(), std::max(0, right - left), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, right - left)));

    // Description, two lines at most; then the third line.
    painter->setPen(secondary);
    const QFont detailFont = scaled(option.font, 0.9);
    const QFontMetrics detailMetrics(detailFont);
    const int detailTop = box.top() + titleMetrics.height() + lineGap;
    drawWrapped(painter, index.data(descriptionRole).toString(), detailFont,
                QRect(box.left(), detailTop, box.width(), detailMetrics.lineSpacing() * 2), 2);
    const QFont smallFont = scaled(option.font, 0.8);
    const QFontMetrics smallMetrics(smallFont);
    painter->setFont(smallFont);
    // Counted from two description lines whatever the text's length, so the third line sits at the
    // same height in rows of one font.
    const int thirdTop = detailTop + detailMetrics.lineSpacing() * 2 + lineGap;
    painter->drawText(QRect(box.left(), thirdTop, box.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(index.data(thirdLineRole).toString(), Qt::ElideRight, box.width()));
    painter->restore();
}
