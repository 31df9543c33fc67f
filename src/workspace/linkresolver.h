#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

#include "documents/vaultnoteref.h"

// Which note of a vault a wikilink target names, for following a link, the backlinks of
// a note and the rewriting of links after a rename alike: one rule for all of them.
//
// A note answers a target written as a name when the target, lower-cased, is the
// note's title, its file name without extension, its relative path (with or without
// ".md") or its note id (also without "path:"); only where no note does, the notes
// whose lower-cased title or file name has the link key of the target
// (BacklinkIndex::linkKey) answer it. A
// target that holds "/" is a path: it names the note at that path below the vault
// folder (with or without ".md", in any letter case); when no note is there, the notes
// whose relative paths end with "/" and that path ("Clipper/Templates" is answered by
// "de/Clipper/Templates.md" and "en/Clipper/Templates.md"); only when none does, a note
// whose title or note id it is.
//
// Where several notes answer, the one in the linking note's own folder wins, then the
// one whose folder is nearest to it (the fewest steps up and down the folder tree),
// then the first in the order of the notes. Without a linking note the first in that
// order wins.
//
// Immutable once made; safe to share between threads.
class LinkResolver {
public:
    explicit LinkResolver(QList<VaultNoteRef> notes);
    LinkResolver(const LinkResolver&) = delete;
    LinkResolver& operator=(const LinkResolver&) = delete;

    // The notes of base with the one at index note replaced by replacement (a renamed
    // note), which stands where a scan of the vault would list it. Indexes stay those
    // of base.
    static std::shared_ptr<const LinkResolver> withReplaced(std::shared_ptr<const LinkResolver> base, qsizetype note,
                                                            const VaultNoteRef& replacement);

    // The notes of base with each of moved (an index of base, and the note in its new
    // form) replaced: the notes of a renamed folder. Indexes stay those of base, and so
    // does the order of the notes.
    static std::shared_ptr<const LinkResolver> withMoved(std::shared_ptr<const LinkResolver> base,
                                                         const QList<std::pair<qsizetype, VaultNoteRef>>& moved);

    const QList<VaultNoteRef>& notes() const { return m_notes; }
    std::optional<qsizetype> indexOfPath(const QString& absolutePath) const;
    std::optional<qsizetype> indexOfRelativePath(const QString& relativePath) const;

    // Whether the target is written as a path.
    static bool isPathTarget(QStringView target);
    // The notes that answer the target, first in the order of the notes first.
    QList<qsizetype> candidates(QStringView target) const;
    // Of candidates, the one a link in the note at sourceRelativePath names.
    std::optional<qsizetype> nearest(const QList<qsizetype>& candidates,
                                     const std::optional<QString>& sourceRelativePath) const;
    // The note the target names when written in the note at sourceRelativePath.
    std::optional<qsizetype> resolve(QStringView target, const std::optional<QString>& sourceRelativePath) const;

    // The names under which links may reach the note: its lower-cased names and their
    // link keys. A link whose target does not match one of them (as
    // BacklinkIndex::matches tests) never resolves to the note.
    QSet<QString> keysOf(qsizetype note) const;
    // The shortest text that, written as a link's target in the note at
    // sourceRelativePath, names the note: the shorter of its title and its file name that
    // does; where neither does, the shortest path that does: an end of its relative path
    // below one of its folders ("Folder/Note" of "de/Folder/Note.md") or the whole of it,
    // without or with ".md" (the first of these on a tie). Only texts that can stand in a
    // link as they are (none of "[", "]", "|", "#", no line break or control character,
    // nothing to trim). Nothing when none of them names it from there.
    std::optional<QString> shortestTarget(qsizetype note, const std::optional<QString>& sourceRelativePath) const;
    // The shortest end of the note's relative path that holds at least `folders` folders
    // (one at least), with or without ".md", that written as a link's target in the note
    // at sourceRelativePath names the note: the path form of a link kept through a
    // rename. Nothing when none names it from there.
    std::optional<QString> pathTarget(qsizetype note, const std::optional<QString>& sourceRelativePath,
                                      qsizetype folders, bool withSuffix) const;
    // The note's names and whole paths, of the texts shortestTarget() chooses from, that
    // can stand in a link.
    static QStringList usableTargets(const VaultNoteRef& note);

private:
    LinkResolver() = default;
    // The notes found under a key of the kind, in any order.
    QList<qsizetype> lookup(char16_t kind, QStringView text) const;
    // Whether the key of the kind and text is the note's key made from source.
    bool hasKey(qsizetype note, int source, char16_t kind, QStringView text) const;
    // Where the note stands in the order of the notes.
    double orderOf(qsizetype note) const;

    QList<VaultNoteRef> m_notes;
    // Each key (its kind, then its text) of each note, ordered by the key's hash and then
    // by the note: the notes of a key are those of its hash whose key is the same, in
    // order. Only the hash is kept, and which of the note's names the key was made from:
    // a look-up makes that key again from the note to tell it from another key of the
    // same hash. A large vault has several keys per note, and their texts would take
    // several times the memory of the table.
    struct KeyEntry {
        quint32 hash;
        quint32 noteAndSource; // the note's index (below 2^28), shifted left by sourceBits, and the source
    };
    static constexpr int sourceBits = 4;
    std::vector<KeyEntry> m_keys;
    // The notes by the hash of their absolute and of their relative path, each in order
    // of the hash and then of the note; a look-up compares the path itself.
    struct PathEntry {
        quint32 hash;
        qint32 note;
    };
    std::vector<PathEntry> m_byPath;
    std::vector<PathEntry> m_byRelativePath;
    // A resolver made by withReplaced(): the base answers for every other note.
    std::shared_ptr<const LinkResolver> m_base;
    qsizetype m_replaced = -1;
    QSet<QString> m_replacementKeys;
    double m_replacementOrder = 0;
};
