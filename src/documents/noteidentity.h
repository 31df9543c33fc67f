#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

// The stable identity of a note, by which tabs, trees, search hits, backlinks and the
// cloud mirror key it.
namespace NoteIdentity {

// The frontmatter value of "note_id" when not empty, else that of "id", else "path:"
// and the vault-relative path when one is given, else "doc:" and the document's id
// in upper-case 8-4-4-4-12 form. Keys match in any letter case.
QString resolvedNoteID(QStringView text, QStringView relativePath, const QUuid& documentID);

} // namespace NoteIdentity
