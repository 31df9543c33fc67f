#pragma once

#include <QWidget>

class QLabel;

// The header row in the window's title-bar strip: the product's name, centred
// between two 44-point margins, in the theme's toolbar text colour.
class AppHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int minimumRowWidth = 320;

    explicit AppHeader(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    void setTextColor(const QColor& color);
    void retranslate();

private:
    QLabel* m_title = nullptr;
};
