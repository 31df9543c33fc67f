#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate progress indicator: an arc that turns while the widget is
// shown. Transparent to the mouse, so it can sit over a button.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int diameter, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QColor m_colour;
    QTimer* m_timer;
};
