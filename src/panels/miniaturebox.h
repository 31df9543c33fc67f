#pragma once

#include <QColor>
#include <QScrollArea>

// The box the inspector's miniature scrolls in: filled with the theme's background inside
// a one pixel border of rounded corners (radius 6), drawn by the box itself. A style
// sheet would give every widget inside the box the slower style sheet style; only the
// scroll bar takes one, in its transparent look, and only once the box has lines that
// may need it.
class MiniatureBox : public QScrollArea {
    Q_OBJECT
public:
    static constexpr qreal radius = 6;

    MiniatureBox(const QColor& fill, const QColor& border, QWidget* parent = nullptr);

    // Gives the vertical scroll bar its look; once is enough.
    void styleScrollBar();
    bool scrollBarStyled() const { return m_scrollBarStyled; }

protected:
    bool event(QEvent* event) override;

private:
    void paintBox();

    QColor m_fill;
    QColor m_border;
    bool m_scrollBarStyled = false;
};
