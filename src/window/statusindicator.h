#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// The dot-and-label pill of the status bar: a 6 by 6 dot in its colour, then the label
// in an 11-pixel system font, the text colour at 60 %. `isActive` is kept for the
// callers; it does not change the look.
class StatusIndicator : public QWidget {
    Q_OBJECT
public:
    StatusIndicator(const QString& label, const QColor& color, const QColor& textColor, bool isActive,
                    QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setColor(const QColor& color);
    void setTextColor(const QColor& textColor);
    void setIsActive(bool isActive) { m_isActive = isActive; }

    QString label() const;
    QColor color() const { return m_color; }
    // The colour the label is drawn in (the text colour at 60 %).
    QColor labelColor() const;
    bool isActive() const { return m_isActive; }

private:
    QWidget* m_dot = nullptr;
    QLabel* m_label = nullptr;
    QColor m_color;
    QColor m_textColor;
    bool m_isActive = false;
};
