#pragma once

#include <QPalette>

// The application's light and dark palettes. Every text colour in them, the secondary
// (placeholder) one included, stands at least 3:1 against the surfaces it is drawn on.
namespace AppearancePalette {

QPalette forScheme(bool dark);

} // namespace AppearancePalette
