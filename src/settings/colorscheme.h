#pragma once

#include <QString>

#include "foundation/rawvalue.h"

// Which palette of the theme the user wants.
enum class ColorScheme { automatic, light, dark };

QString rawValue(ColorScheme scheme);
template <>
const QList<ColorScheme>& allCases<ColorScheme>();
