/*
 * Arranges layout items in wrapping rows. One calculation, the FlowResult constructor, answers
 * both the height queries and the final placement, so what is measured and what is placed agree as
 * long as width and item sizes are the same.
 */
#include "flowlayout.h"

#include <QWidget>

FlowLayout::FlowResult::FlowResult(int availableWidth, const QList<QSize>& itemSizes, int spacing)
{
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (const QSize& item : itemSizes) {
        // With width 100, spacing 6 and items 40x20, 50x30 and 30x10, the second fits (46 + 50 =
        // 96) and the third does not (102 + 30), so it starts a row at y = 30 + 6 = 36 and the
        // height is 46.
        if (x > 0 && x + item.width() > availableWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        positions.append(QPoint(x, y));
        lineHeight = qMax(lineHeight, item.height());
        x += item.width() + spacing;
    }
    size = QSize(availableWidth, y + lineHeight);
}

FlowLayout::FlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items; takeAt(0) gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    // An empty item still gets an entry, because setGeometry() pairs sizes and positions with
    // m_items by index.
    for (const QLayoutItem* item : m_items)
        sizes.append(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    return FlowResult(width, itemSizes(), m_spacing).size.height();
}

QSize FlowLayout::sizeHint() const
{
    // Without a width the items go one per line unless they fit beside each other in
    // the narrow default; the width asked for is that of the widest item.
    const QList<QSize> sizes = itemSizes();
    int widest = 0;
    for (const QSize& size : sizes)
        widest = qMax(widest, size.width());
    return QSize(widest, FlowResult(unspecifiedWidth, sizes, m_spacing).size.height());
}

QSize FlowLayout::minimumSize() const
{
    QSize smallest;
    for (const QLayoutItem* item : m_items)
        smallest = smallest.expandedTo(item->minimumSize());
    return smallest;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QSize> sizes = itemSizes();
    const FlowResult flow(rect.width(), sizes, m_spacing);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(QRect(rect.topLeft() + flow.positions.at(i), sizes.at(i)));
}
