#pragma once

#include <QWidget>
#include <functional>

// A row whose whole rectangle, empty space included, takes a single click: a press and
// a release of the left button inside it call onClick (when set).
class ClickableRow : public QWidget {
    Q_OBJECT
public:
    explicit ClickableRow(QWidget* parent = nullptr);

    std::function<void()> onClick;

    // What a click does, without the mouse (tests, keyboard).
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
