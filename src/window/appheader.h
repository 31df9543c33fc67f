#pragma once

#include <QWidget>

class QLabel;
class TitlebarToggleButton;
struct TemplateColors;

// The header row in the window's title-bar strip: the product's name, centred
// between two 44-point margins, in the theme's toolbar text colour; the leading margin
// holds the sidebar's toggle button, the trailing one the inspector's.
class AppHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int minimumRowWidth = 320;

    explicit AppHeader(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    TitlebarToggleButton* sidebarButton() const { return m_sidebarButton; }
    TitlebarToggleButton* inspectorButton() const { return m_inspectorButton; }
    void setTextColor(const QColor& color);
    void applyTheme(const TemplateColors& colors);
    void retranslate();

private:
    QLabel* m_title = nullptr;
    TitlebarToggleButton* m_sidebarButton = nullptr;
    TitlebarToggleButton* m_inspectorButton = nullptr;
};
