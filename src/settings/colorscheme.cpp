/*
 * Gives each colour scheme its text form and lists the schemes in declaration order.
 */
#include "colorscheme.h"

QString rawValue(ColorScheme scheme)
{
    switch (scheme) {
    case ColorScheme::automatic: return QStringLiteral("Automatic");
    case ColorScheme::light: return QStringLiteral("Light");
    case ColorScheme::dark: return QStringLiteral("Dark");
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return {};
}

template <>
const QList<ColorScheme>& allCases<ColorScheme>()
{
    static const QList<ColorScheme> cases = {ColorScheme::automatic, ColorScheme::light, ColorScheme::dark};
    return cases;
}
