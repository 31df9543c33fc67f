#pragma once

#include <QWidget>

class QLabel;
struct TemplateColors;

// A count of the metadata section: the value (14 points, semibold) over its label
// (caption2, the theme's text colour at 0.55), centred on a rounded rectangle of the
// text colour at 0.06. Badges side by side share the row's width.
class StatBadge : public QWidget {
    Q_OBJECT
public:
    StatBadge(const QString& label, const QString& value, const TemplateColors& colors, QWidget* parent = nullptr);

    QString value() const;
    QString label() const;
    void setValue(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_value = nullptr;
    QLabel* m_label = nullptr;
    QColor m_fill;
};
