#pragma once

#include <QStyledItemDelegate>

// Draws a sheet row: the title in the body font over the detail line in the caption
// font and the secondary colour, and the trailing text at the right edge in the
// caption font. Every row has the same height.
class SheetRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The smaller font of detail lines and shortcuts.
    static QFont captionFont(const QFont& body);

    // The title as drawn in `width` pixels: isolated, its extension kept when it is cut.
    static QString shownTitle(const QString& title, const QFontMetrics& metrics, int width);
    // The detail line (a note's path, a command's category) as drawn in `width` pixels:
    // its names isolated and in order, folders given up for an ellipsis when it is cut.
    static QString shownDetail(const QString& detail, const QFontMetrics& metrics, int width);

private:
    static constexpr int padding = 4;
    static constexpr int lineGap = 2;
};
