#pragma once

#include <QStyledItemDelegate>

// Draws a row of the template gallery's lists in three lines: the language flag, the
// bold title and a small badge at the right; the description, at most two lines; and
// a third line (category, unit). Every row has the same height.
class TemplateGalleryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        flagRole = Qt::UserRole + 10,
        descriptionRole,
        thirdLineRole,
        badgeTextRole,
        badgeColourRole, // QColor
        badgeOpacityRole, // double
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
