#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

// One export choice of the export panel: a 100 x 100 tile on the surface colour with
// rounded corners (radius 12), the symbol's icon at 40 points tinted in the choice's
// colour above its title in the headline font. Borderless; clicking it runs the action.
class ExportButton : public QAbstractButton {
    Q_OBJECT
public:
    ExportButton(const QString& icon, const QString& title, const QColor& color, std::function<void()> action,
                 QWidget* parent = nullptr);

    const QString& iconName() const { return m_icon; }
    const QString& title() const { return m_title; }
    const QColor& color() const { return m_color; }

    QSize sizeHint() const override;

    static constexpr int tileSize = 100;
    static constexpr int iconSize = 40;
    static constexpr int spacing = 12;
    static constexpr qreal cornerRadius = 12.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap tintedIcon() const;

    QString m_icon;
    QString m_title;
    QColor m_color;
    std::function<void()> m_action;
};
