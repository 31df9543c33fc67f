#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QFont;
class QFontMetrics;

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
// A sentence of the interface with a name in it is laid out by a view that guesses its
// direction (a message box, a label) from its first strong letter, which may be the
// name's: "“استيراد من Notion” has unsaved changes" would read right to left, its words
// reversed and wrapped from the right. sentence() starts it with the interface's
// direction mark; the name in it is isolated with name().
//
// For display only: the marks go into the text a view shows, never into a stored
// title, a file name, copied text or the value of a field the user edits.
namespace IsolatedText {

inline constexpr QChar leftToRightIsolate{0x2066};
inline constexpr QChar rightToLeftIsolate{0x2067};
inline constexpr QChar firstStrongIsolate{0x2068};
inline constexpr QChar popDirectionalIsolate{0x2069};
inline constexpr QChar leftToRightMark{0x200E};
inline constexpr QChar rightToLeftMark{0x200F};
inline constexpr QChar ellipsis{0x2026};
inline constexpr QChar arabicLetterMark{0x061C};

// The text without the isolates and direction marks name(), path() and sentence() add
// (LRI, RLI, FSI, PDI, LRM, RLM, ALM): a message as it goes to a script, which reads it
// as plain text.
QString plain(const QString& text);

// The name isolated in the given direction (the application's when none is given).
// An empty name stays empty.
QString name(const QString& name, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// The "/"-separated path with each of its names isolated, and the whole too.
QString path(const QString& path, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

// The text with the mark of the direction (the application's when none is given) in
// front, unless it starts with one already: every view lays it out in that direction.
QString sentence(const QString& text, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

// The text (a sentence, a title) cut at its end to fit `width` pixels of `metrics`:
// between words where a word fits, with an ellipsis where the cut is; the text itself
// when it fits.
QString elided(const QString& text, const QFontMetrics& metrics, int width);
// The name as name() shows it, made to fit `width` pixels of `metrics`: its extension
// stays, and its words are cut at their end (in their own reading order) with an
// ellipsis where the cut is. At least the ellipsis and the extension are kept.
QString elidedName(const QString& name, const QFontMetrics& metrics, int width,
                   Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// The path as path() shows it, made to fit `width` pixels: its folders after the first
// give way to an ellipsis, from the first of them on, then the first folder, then the
// last name is elided as elidedName() does. The parts that stay keep their order.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width,
                   Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// The path as path() shows it, wrapped on lines of `width` pixels in `font`: between
// its names where they fit, and inside a name only where it is wider than a line (at
// its spaces where it can). Each line keeps the isolates open at its start and closes
// them at its end, so that it reads in order on its own. At most `maximumLines`; the
// last one takes the rest, elided.
QStringList pathLines(const QString& path, const QFont& font, int width, int maximumLines,
                      Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// The lines a name was wrapped on, each shown as name() shows a name, all in the
// direction of the name's own first letter (not each line's).
QStringList nameLines(const QStringList& lines, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// Lines cut from one isolated text, each made to stand on its own: the isolates open
// where a line starts are opened again in front of it, and those still open at its end
// closed after it; a first-strong isolate is opened again in the direction it took
// where it began.
QStringList balancedLines(const QStringList& lines);

} // namespace IsolatedText
