/*
 * Compares and hashes note references over the same four texts, so that equal references hash
 * alike and can serve as hash keys.
 */
#include "vaultnoteref.h"

#include <QHashFunctions>

#include "foundation/recordequality.h"
#include "foundation/textrules.h"

bool VaultNoteRef::operator==(const VaultNoteRef& other) const
{
    using RecordEquality::sameText;
    // Two references with the same note id but different paths are unequal.
    return sameText(noteId, other.noteId) && sameText(title, other.title) && sameText(relativePath, other.relativePath)
        && sameText(absolutePath, other.absolutePath);
}

size_t qHash(const VaultNoteRef& ref, size_t seed)
{
    // Equal references are canonically equivalent, so their canonical forms hash alike.
    return qHashMulti(seed, TextRules::canonical(ref.noteId), TextRules::canonical(ref.title),
                      TextRules::canonical(ref.relativePath), TextRules::canonical(ref.absolutePath));
}
