/*
 * Takes a note's key from the first source that yields one, frontmatter before path and document
 * id.
 */
#include "noteidentity.h"

#include "foundation/uuidtext.h"
#include "frontmatter.h"

namespace NoteIdentity {

QString resolvedNoteID(QStringView text, QStringView relativePath, const QUuid& documentID)
{
    for (const QString& key : {QStringLiteral("note_id"), QStringLiteral("id")}) {
        const QString value = Frontmatter::namedValue(text, key);
        // An empty value counts as absent, so a blank note_id lets id decide.
        if (!value.isEmpty())
            return value;
    }
    if (!relativePath.isEmpty())
        return QStringLiteral("path:") + relativePath.toString();
    return QStringLiteral("doc:") + UuidText::format(documentID);
}

} // namespace NoteIdentity
