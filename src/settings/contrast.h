#pragma once

#include <QColor>

// How well one colour stands out against another, and colours chosen to stand out:
// every text the program draws should reach at least 3:1 against what lies behind it.
namespace Contrast {

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ratio(const QColor& a, const QColor& b);

// The preferred colour for text on the background when it stands at least 3:1 against
// it, else black or white, whichever stands out more.
QColor readableOn(const QColor& background, const QColor& preferred);

// The colour, darkened on a light background or lightened on a dark one just as far as
// it takes to stand at least `minimum` against the background; the colour itself when
// it does already.
QColor withContrast(const QColor& color, const QColor& background, double minimum = 3.0);

// Secondary text: the text colour laid at `opacity` over the background, as an opaque
// colour, darkened or lightened (withContrast) where that falls short of `minimum`
// against the background. Where it does not, the colour is the one the translucent text
// would have shown.
QColor faded(const QColor& text, const QColor& background, double opacity, double minimum = 3.0);

} // namespace Contrast
