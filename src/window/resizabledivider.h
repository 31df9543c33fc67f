#pragma once

#include <functional>
#include <optional>

#include "dividerhandle.h"

// The handle that sets the width of a side panel. A drag starts from the panel's width
// at the press and moves with the pointer (to the right widens a panel on the leading
// side and narrows one on the trailing side), held to the minimum and maximum; each
// new width goes to liveChange, and the end of the drag reports none. The handle never
// stores the width itself: its host does (LiveResizeValue). 6 pixels wide.
class ResizableDivider : public DividerHandle {
    Q_OBJECT
public:
    enum class Edge { leading, trailing };

    // width gives the panel's width as it is now (read when a drag begins).
    ResizableDivider(std::function<double()> width, Edge edge, double minWidth, double maxWidth,
                     QWidget* parent = nullptr);

    Edge edge() const { return m_edge; }
    double minWidth() const { return m_minWidth; }
    double maxWidth() const { return m_maxWidth; }

    // The width a drag from start by translation pixels proposes, within the limits.
    double proposedWidth(double start, double translation) const;

signals:
    void liveChange(std::optional<double> width);

protected:
    void dragMoved(double translation) override;
    void dragEnded() override;

private:
    std::function<double()> m_width;
    Edge m_edge;
    double m_minWidth;
    double m_maxWidth;
    std::optional<double> m_dragStartWidth;
};
