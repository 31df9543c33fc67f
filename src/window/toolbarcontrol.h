#pragma once

#include <QToolButton>

// A borderless control of the toolbar row: no frame, no hover plate, no menu arrow, a
// fixed 24 by 24 frame with a 13 px icon in its middle; it takes no focus. It draws its
// icon alone (in the state the button is in: disabled, hovered, pressed), as a style
// sheet with no border, background or padding would draw it, but without a sheet to
// read, match and apply for every control.
class ToolbarControl : public QToolButton {
    Q_OBJECT
public:
    static constexpr int frameSize = 24;
    static constexpr int symbolSize = 13;

    explicit ToolbarControl(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
