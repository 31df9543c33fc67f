#pragma once

#include <QStringList>

// The fonts that ship inside the program (resource folder ":/fonts").
namespace FontRegistry {

// Registers every .ttf and .otf file under ":/fonts" with the font database and gives
// the families that really loaded, in file order without repeats. A file that does
// not load is reported on standard output and left out. Registration happens on the
// first call; later calls give the same list. Needs a QGuiApplication; GUI thread.
QStringList registerBundledFonts();

} // namespace FontRegistry
