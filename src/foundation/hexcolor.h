#pragma once

#include <QColor>
#include <QString>

// Colours written as hex text ("#1E1E1E", "FFF", "#FF880033").
//
// Non-alphanumeric characters are trimmed from both ends, the rest is read as one
// hexadecimal number (an optional "0x" prefix skipped, reading stopping at the first
// non-digit) and its length picks the form: 8 AARRGGBB, 6 RRGGBB, 3 RGB. Any other
// length gives the constructor's fallback colour. Never fails.

// The colour of the view layer. Fallback: red 1, green 1, blue 0, alpha 1 (out of
// 255), a nearly transparent near-black.
QColor colorFromHex(const QString& hex);

// The colour of the drawing layer. Fallback: opaque black.
QColor nsColorFromHex(const QString& hex);

// A colour with an opacity, as style sheets write it: "rgba(255, 149, 0, 0.35)".
QString cssRgba(const QColor& color, double opacity);

// The colour with its alpha multiplied by the opacity.
QColor withOpacity(QColor color, double opacity);

// The surface colour of controls (the palette's Base colour), used behind the export
// buttons. Follows the current palette.
QColor appSurfaceColor();
