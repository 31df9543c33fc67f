#pragma once

#include <QString>
#include <QtGlobal>

// Names one note of a vault. The note id is the frontmatter "note_id" or "id" when
// the note has one, else "path:" followed by the relative path.
struct VaultNoteRef {
    QString noteId;
    QString title; // display title
    QString relativePath; // below the vault folder, "/"-separated, no leading or trailing "/"
    QString absolutePath; // the note file's full path as the walk reported it

    // Identity: notes that carry the same frontmatter id share one.
    const QString& id() const { return noteId; }

    // All four fields (texts by canonical equivalence).
    bool operator==(const VaultNoteRef& other) const;
};

// Covers all four fields, consistent with equality.
size_t qHash(const VaultNoteRef& ref, size_t seed = 0);
