#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "documents/vaultnoteref.h"

class QDropEvent;
class QMimeData;

// What a drop onto a window carries.
namespace DroppedItems {

// Takes the drop (or the drag over it) as a copy: the source keeps what it dragged.
// A move is never accepted (a file manager that honours it would delete the original);
// a drag that cannot be copied is refused. Whether it was taken.
bool acceptAsCopy(QDropEvent& event);

// The local files of the drop (its file URLs), in order; a file manager's drop also
// carries the paths as text, which is never read when there are URLs.
QStringList localFiles(const QMimeData& data);

// The vault note a dragged text names: the note whose id is the text exactly, else,
// for "path:" followed by a relative path, the note at that path (the sidebar drags
// every note by its path, also one whose front matter gives it an id of its own).
// None when no note of the list matches: such a text is no note.
std::optional<VaultNoteRef> noteForText(const QString& text, const QList<VaultNoteRef>& notes);

// The UTF-16 offset of a caret given as row and column (both from 1, as the editor
// reports them; a line ends at LF, CR LF, CR, NEL, or the line or paragraph
// separator), held to the text: a row past the end gives the end, a column past its
// line's end gives that line's end.
qsizetype offsetOf(QStringView text, qint64 row, qint64 column);

} // namespace DroppedItems
