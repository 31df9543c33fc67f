#pragma once

#include <QColor>
#include <QPixmap>

#include "statusstripbutton.h"

// The status bar's caret-position button: a flat button of the row with an icon and the
// caret's row and column beside it, whose text changes with every key.
//
// Its paint comes with every key. At rest (not hovered, pressed, checked or disabled)
// and at a pixel ratio of 1 the button draws its icon and label itself, where and as the
// style draws them, without asking the style anything; in any other case, or with
// setDirectPaint(false), the style paints it. Main thread only.
class CaretPositionButton : public StatusStripButton {
    Q_OBJECT
public:
    explicit CaretPositionButton(QWidget* parent = nullptr);

    // Whether the button draws itself at rest (true by default); false leaves every
    // paint to the style, against which the direct paint is checked.
    void setDirectPaint(bool direct);
    bool directPaint() const { return m_directPaint; }

    // Whether the next paint is the button's own (the button is at rest).
    bool paintsDirectly() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_directPaint = true;
    // The icon as last drawn, for the size and pixel ratio it was made for.
    QPixmap m_pixmap;
    qint64 m_pixmapIconKey = 0;
    QSize m_pixmapSize;
    qreal m_pixmapRatio = 0;
};
