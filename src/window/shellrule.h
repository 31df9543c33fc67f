#pragma once

#include <QColor>
#include <QWidget>

// The 1-pixel horizontal rule between the rows of the main column: the theme's text
// colour at 12 %.
class ShellRule : public QWidget {
    Q_OBJECT
public:
    explicit ShellRule(QWidget* parent = nullptr);

    // Takes the theme's text colour.
    void setTextColor(const QColor& text);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
