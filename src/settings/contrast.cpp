/*
 * Measures contrast from relative luminance and moves colours toward black or white until they
 * reach a wanted ratio. faded blends text into its background first and passes the opaque result
 * to withContrast. readableOn does no blending: it keeps the preferred colour or replaces it
 * outright.
 */
#include "contrast.h"

#include "templatecolors.h"

#include <algorithm>

namespace Contrast {

double ratio(const QColor& a, const QColor& b)
{
    const double la = TemplateColors::relativeLuminance(a);
    const double lb = TemplateColors::relativeLuminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21. Taking max and
    // min makes the argument order irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& preferred)
{
    if (ratio(preferred, background) >= 3.0)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ratio(black, background) >= ratio(white, background) ? black : white;
}

QColor withContrast(const QColor& color, const QColor& background, double minimum)
{
    if (ratio(color, background) >= minimum)
        return color;
    const QColor rgb = color.toRgb();
    // Black and white stand out equally from a background of luminance 0.18.
    const QColor toward = TemplateColors::relativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor mixed = rgb;
    // Each step goes 5% further from the starting colour. Step 20 is pure black or white, returned
    // even when it misses a very high minimum.
    for (int step = 1; step <= 20; ++step) {
        const float share = float(step) / 20.0f;
        mixed = QColor::fromRgbF(rgb.redF() + (toward.redF() - rgb.redF()) * share,
                                 rgb.greenF() + (toward.greenF() - rgb.greenF()) * share,
                                 rgb.blueF() + (toward.blueF() - rgb.blueF()) * share);
        if (ratio(mixed, background) >= minimum)
            break;
    }
    return mixed;
}

QColor faded(const QColor& text, const QColor& background, double opacity, double minimum)
{
    const QColor t = text.toRgb();
    const QColor b = background.toRgb();
    const auto mix = [opacity](float top, float under) { return under + (top - under) * float(opacity); };
    const QColor laid =
        QColor::fromRgbF(mix(t.redF(), b.redF()), mix(t.greenF(), b.greenF()), mix(t.blueF(), b.blueF()));
    return withContrast(laid, background, minimum);
}

} // namespace Contrast
