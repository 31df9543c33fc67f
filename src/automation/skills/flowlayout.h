#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>

// A layout that places its items in rows, left to right, and starts a new row when
// the next item would pass the available width. The first item of a row stays on it
// however wide it is. One spacing serves between items and between rows. Nothing is
// cached: every size query and every placement computes the flow afresh.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // Item positions (top-left, relative to the layout's origin) and the total size:
    // always the available width, and the rows' height without spacing after the last.
    struct FlowResult {
        QList<QPoint> positions;
        QSize size;

        FlowResult(int availableWidth, const QList<QSize>& itemSizes, int spacing);
    };

    // Used for height-for-width queries with no width given.
    static constexpr int unspecifiedWidth = 10;

    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    int flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> itemSizes() const;

    int m_spacing;
    QList<QLayoutItem*> m_items;
};
