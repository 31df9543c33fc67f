#pragma once

#include <QWidget>

// The look and the pointer handling shared by the window's drag handles: a clear strip
// whose whole rectangle takes the pointer, with a 2-pixel line down its middle (the
// accent colour at 45 % while the pointer rests on it, grey at 22 % otherwise) and the
// left-right resize cursor. A press already starts a drag; every movement reports the
// horizontal distance from the press, and the release ends the drag. Main thread only.
class DividerHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleWidth = 6;

    explicit DividerHandle(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    bool isDragging() const { return m_dragging; }
    // The colour of the middle line as it is drawn now.
    QColor lineColor() const;

protected:
    // The drag moved (or began: a press reports 0); translation in pixels to the right.
    virtual void dragMoved(double translation) = 0;
    virtual void dragEnded() = 0;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
    bool m_dragging = false;
    double m_pressX = 0;
};
