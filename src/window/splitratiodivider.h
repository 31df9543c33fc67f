#pragma once

#include <functional>
#include <optional>

#include "dividerhandle.h"

// The handle between the two columns of the split editor. A drag starts from the ratio
// at the press (the left column's share of the width) and moves it by the pointer's
// distance over the total width (1 when that is 1 or less), held to 0.2...0.8; each new
// ratio goes to liveChange, and the end of the drag reports none. Its host frames it to
// 6 pixels.
class SplitRatioDivider : public DividerHandle {
    Q_OBJECT
public:
    static constexpr double minimumRatio = 0.2;
    static constexpr double maximumRatio = 0.8;

    explicit SplitRatioDivider(std::function<double()> ratio, QWidget* parent = nullptr);

    // The width shared by both columns and the handle.
    double totalWidth() const { return m_totalWidth; }
    void setTotalWidth(double width) { m_totalWidth = width; }

    static double proposedRatio(double start, double translation, double totalWidth);

signals:
    void liveChange(std::optional<double> ratio);

protected:
    void dragMoved(double translation) override;
    void dragEnded() override;

private:
    std::function<double()> m_ratio;
    double m_totalWidth = 0;
    std::optional<double> m_dragStartRatio;
};
