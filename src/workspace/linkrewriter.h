#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>

#include "documents/textedit.h"
#include "linkresolver.h"

// How the texts of a vault's notes change when one note is renamed, or a folder with the
// notes in it: each link (or link to a heading or block) that named a renamed note and
// would name it no more gets the shortest target that names it again (a link written as
// a path the shortest path that does, with as many folders at least and ".md" as it had,
// so "[[Folder/Note]]" becomes "[[New Folder/Note]]"); each link that named another note
// and would name a renamed one now gets the shortest target that names its own note
// still. Every other link, and everything that is not a link target, stays as it is:
// after the rename every link names the note it named before. Immutable; safe to share
// between threads.
class LinkRewriter {
public:
    // before resolves among the notes before the rename, after among the same notes with
    // the one at index renamed in its new form (LinkResolver::withReplaced).
    LinkRewriter(std::shared_ptr<const LinkResolver> before, std::shared_ptr<const LinkResolver> after,
                 qsizetype renamed);
    // A renamed folder: after holds the notes of before with those at the indexes renamed
    // (the notes inside the folder) in their new places (LinkResolver::withMoved).
    // oldFolder and newFolder are the folder's relative paths before and after.
    LinkRewriter(std::shared_ptr<const LinkResolver> before, std::shared_ptr<const LinkResolver> after,
                 QList<qsizetype> renamed, const QString& oldFolder, const QString& newFolder);

    const LinkResolver& before() const { return *m_before; }
    const LinkResolver& after() const { return *m_after; }
    // The indexes of the renamed notes, in order.
    const QList<qsizetype>& renamed() const { return m_renamed; }
    bool isRenamed(qsizetype note) const { return std::binary_search(m_renamed.cbegin(), m_renamed.cend(), note); }

    // The text of the note at sourceBefore before the rename and at sourceAfter after it
    // (relative paths; none for a text outside the vault), its links rewritten.
    QString rewritten(const QString& text, const std::optional<QString>& sourceBefore,
                      const std::optional<QString>& sourceAfter) const;
    // The same as the edits that make it: one per link target rewritten, ascending in the
    // offsets of `text` (see TextEdit); none when no link changes.
    QList<TextEdit> edits(QStringView text, const std::optional<QString>& sourceBefore,
                          const std::optional<QString>& sourceAfter) const;

    // Texts in the folded form of the search cache (CanonicalMatch::foldedUtf8), one of
    // which every note that holds a link to rewrite holds: taken from the names of the
    // renamed note before and after, or from the folder's old and new name.
    QList<QByteArray> probes() const;

private:
    std::optional<QString> replacementFor(const QString& target, const std::optional<QString>& sourceBefore,
                                          const std::optional<QString>& sourceAfter) const;

    std::shared_ptr<const LinkResolver> m_before;
    std::shared_ptr<const LinkResolver> m_after;
    QList<qsizetype> m_renamed; // sorted
    QList<QByteArray> m_probes;
};
