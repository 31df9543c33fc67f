#pragma once

#include <QString>
#include <QStringList>

// The release notes of an update answer as the list of lines the update dialog shows:
// one line per non-empty line of the text, trimmed of horizontal white space, with one
// leading list marker ("- ", "* ", "• ") or one leading number word ("1.", "2.0.1",
// "2024", "-3", followed by a space) taken off. Nothing else is recognised.
namespace ReleaseNotes {

QStringList parse(const QString& text);

} // namespace ReleaseNotes
