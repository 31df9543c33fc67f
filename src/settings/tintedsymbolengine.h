#pragma once

#include <QColor>
#include <QIconEngine>
#include <QPixmap>
#include <QString>
#include <optional>

// The icon of IconTable::tinted(): a symbol of the icon table drawn in a
// colour, made only when a pixmap of it is asked for and only at the size asked (a
// window builds dozens of these, most of them never shown or shown at one size). The
// pixmaps drawn are shared by every icon of the same symbol, colour and size.
//
// A pixmap is the symbol at the size asked (at most twice the icon's size) with the
// colour laid over its opaque parts; the disabled mode shows it at 35 % opacity, every
// other mode as it is.
class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(const QString& symbol, const QColor& color, int size);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override { return false; }

private:
    // The side of the square pixmap that a request of that size gets.
    int sideFor(const QSize& size) const;

    QString m_symbol;
    QColor m_color;
    int m_size;
    // The pixmap last answered and the request it answered.
    struct Last {
        int side = 0;
        bool faint = false;
        QString theme;
        QPixmap pixmap;
    };
    std::optional<Last> m_last;
};
