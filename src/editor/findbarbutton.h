#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

// A plain 22 x 22 button of the find bar, in one of two looks:
// - an option toggle: a short text label ("Aa", "W", ".*") in the accent colour over a
//   rounded accent tint while on, in the text colour at 65 % while off;
// - a symbol button: an IconTable symbol in the text colour at 70 %.
// It draws no bezel; disabled it fades, pressed it dims. It takes the keyboard focus
// only by Tab, so that clicking it leaves the focus in the field being typed in.
class FindBarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 22;
    static constexpr int symbolPixels = 14;
    static constexpr qreal cornerRadius = 4;

    static FindBarButton* optionToggle(const QString& label, const QString& toolTip, QWidget* parent = nullptr);
    static FindBarButton* symbolButton(const QString& symbol, const QString& toolTip, QWidget* parent = nullptr);

    bool isOptionToggle() const { return m_isToggle; }
    // The symbol of a symbol button.
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setColors(const QColor& text, const QColor& accent);

    QSize sizeHint() const override { return {side, side}; }

    // The desktop's interface font at a size given on the 13-point scale of the bar's
    // design (11 for the toggles and symbols), so that the bar keeps its proportions
    // with whatever font size the desktop uses.
    static QFont interfaceFont(double designPoints, QFont::Weight weight = QFont::Normal);
    // An IconTable symbol drawn in one colour, `pixels` wide and high.
    static QPixmap tintedSymbol(const QString& symbol, const QColor& color, int pixels, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FindBarButton(bool isToggle, QWidget* parent);
    void paintLabel(QPainter& painter);
    void paintSymbol(QPainter& painter);

    bool m_isToggle = false;
    QString m_symbol;
    QColor m_text = Qt::black;
    QColor m_accent = Qt::blue;
};
