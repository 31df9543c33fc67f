#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "documents/vaultnoteref.h"

class QMimeData;

// What a note row of the vault tree carries when dragged: the note's id under the
// program's own type, and the note file's URL, so that other programs and the file
// drop of the editor receive a file. No plain text is offered: a text dropped from
// elsewhere is never mistaken for a note.
namespace VaultNoteDrag {

inline constexpr const char* mimeType = "application/x-quillmere-note-id";

QMimeData* mimeData(const VaultNoteRef& ref);

// The note id the data carries under the program's own type, if any.
std::optional<QString> noteId(const QMimeData& data);

// The note a drop names: the note of the program's own id when it is among notes,
// else the note whose file one of the dropped URLs names, else, only for plain text
// that is exactly a note id of notes, that note. A text that names no note is none.
std::optional<VaultNoteRef> resolve(const QMimeData& data, const QList<VaultNoteRef>& notes);

} // namespace VaultNoteDrag
