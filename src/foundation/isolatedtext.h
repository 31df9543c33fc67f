#pragma once

#include <QString>
#include <Qt>

// Names and paths of files as the interface shows them. A name in a right-to-left
// script followed by ".md" is laid out by the bidirectional algorithm with its parts
// swapped when the text around it (or the text's own first letter) sets the other
// direction: "الرئيسية.md" would read "md.الرئيسية", and a path's folders and file
// would come in the wrong order. Each name is therefore wrapped in a directional
// isolate of the interface's direction (LRI or RLI ... PDI): inside it the extension
// keeps its place after the name, and the text around it is not reordered by it. The
// name's own words, before its extension, are isolated once more in their own direction
// (FSI), so that a name in Arabic with a Latin word inside reads as Arabic. A
// path isolates each of its names and the whole, so that its separators keep the
// names in order.
//
// For display only: the marks go into the text a view shows, never into a stored
// title, a file name, copied text or the value of a field the user edits.
namespace IsolatedText {

inline constexpr QChar leftToRightIsolate{0x2066};
inline constexpr QChar rightToLeftIsolate{0x2067};
inline constexpr QChar firstStrongIsolate{0x2068};
inline constexpr QChar popDirectionalIsolate{0x2069};

// The name isolated in the given direction (the application's when none is given).
// An empty name stays empty.
QString name(const QString& name, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// The "/"-separated path with each of its names isolated, and the whole too.
QString path(const QString& path, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

} // namespace IsolatedText
