#pragma once

#include <QFont>
#include <QStringList>

// The fonts that ship inside the program (resource folder ":/fonts").
namespace FontRegistry {

// Registers every .ttf and .otf file under ":/fonts" with the font database and gives
// the families that really loaded, in file order without repeats. A file that does
// not load is reported on standard output and left out. Registration happens on the
// first call; later calls give the same list. Needs a QGuiApplication; GUI thread.
QStringList registerBundledFonts();

// The font with the colour emoji face first among its fallbacks, for text that is to show
// emoji in colour: fontconfig ranks an outline emoji face (Symbola, which PDFs draw emoji
// in, as they cannot carry colour bitmaps) before it, and Qt's fallback would take that.
QFont withColourEmoji(QFont font);

} // namespace FontRegistry
