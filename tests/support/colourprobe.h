#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

// What a person sees of a widget, measured on its pixels: the colour a symbol is drawn
// in, the colour behind a text, and the contrast between two colours.
namespace ColourProbe {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
inline double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// The contrast ratio of two opaque colours, 1 to 21.
inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of the most opaque pixels of a picture (the symbol's ink, without the
// half-covered pixels of its edges); none for a picture without any.
inline std::optional<QColor> ink(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int best = 0;
    std::optional<QColor> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > best) {
                best = c.alpha();
                found = QColor(c.red(), c.green(), c.blue());
            }
        }
    return found;
}

inline std::optional<QColor> ink(const QLabel* label)
{
    if (!label)
        return std::nullopt;
    return ink(label->pixmap().toImage());
}

// True when two colours are the same to within a small rounding difference per channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The widget as it is drawn on screen, at one pixel per point.
inline QImage rendered(QWidget* widget)
{
    return widget->grab().toImage().scaled(widget->size()).convertToFormat(QImage::Format_RGB32);
}

// The colour that covers most of the area (the background), and the colour in the
// area that differs most from it (the text or symbol drawn on it).
struct Colours {
    QColor background;
    QColor foreground;
    double ratio() const { return contrast(background, foreground); }
};
inline Colours coloursOf(const QImage& image, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0xff000000u;
    int most = -1;
    for (const auto& [rgb, count] : counts)
        if (count > most) {
            most = count;
            background = rgb;
        }
    Colours colours{QColor::fromRgb(background), QColor::fromRgb(background)};
    double widest = 1.0;
    for (const auto& [rgb, count] : counts) {
        const double ratio = contrast(colours.background, QColor::fromRgb(rgb));
        if (ratio > widest) {
            widest = ratio;
            colours.foreground = QColor::fromRgb(rgb);
        }
    }
    return colours;
}

} // namespace ColourProbe
