#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>

// One line of the inspector's miniature of a document: the characters shown, the size
// of the monospaced font in points, its weight, and the opacity of the theme's text
// colour it is drawn in.
struct ThumbnailLine {
    QString text;
    double fontSize = 3.5;
    QFont::Weight weight = QFont::Normal;
    double opacity = 0.85;

    bool operator==(const ThumbnailLine&) const = default;
};

// Turns a document's text into the lines of its miniature: the first 200 lines, in
// which headings (levels 1 to 4), list items and blank lines keep their shape.
namespace ThumbnailLines {

inline constexpr int maximumLines = 200;
// Characters kept of a line (UTF-16 units, never half a surrogate pair): far more than
// the miniature's width shows, so that a line of a million characters is not measured
// whole for its ellipsis at every paint.
inline constexpr qsizetype maximumLineLength = 500;

// Lines end at each line feed; a carriage return just before it belongs to the same
// line break, so a text with CR LF line ends gives the same lines as one with LF.
// Each line is trimmed of horizontal white space and then styled by its start: "# "
// to "#### " headings (the marks removed), "- " and "* " items (a bullet in their
// place), an empty line as a thin blank line, anything else as plain text. A line's
// text is cut after maximumLineLength units.
QList<ThumbnailLine> build(QStringView content);

// Whether the text holds nothing but white space and line breaks (the miniature then
// shows its empty-document line instead).
bool isBlank(QStringView content);

} // namespace ThumbnailLines
