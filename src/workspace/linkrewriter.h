#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "linkresolver.h"

// How the texts of a vault's notes change when one note is renamed: each link (or link
// to a heading or block) that named the renamed note and would name it no more gets the
// shortest target that names it again (a link written as a path the shortest path that
// does, with as many folders at least and ".md" as it had); each link that named another
// note and would name the renamed one now gets the shortest target that names its own
// note still. Every other link, and everything that is not a link target, stays as it
// is: after the rename every link names the note it named before. Immutable; safe to
// share between threads.
class LinkRewriter {
public:
    // before resolves among the notes before the rename, after among the same notes with
    // the one at index renamed in its new form (LinkResolver::withReplaced).
    LinkRewriter(std::shared_ptr<const LinkResolver> before, std::shared_ptr<const LinkResolver> after,
                 qsizetype renamed);

    const LinkResolver& before() const { return *m_before; }
    const LinkResolver& after() const { return *m_after; }
    qsizetype renamed() const { return m_renamed; }

    // The text of the note at sourceBefore before the rename and at sourceAfter after it
    // (relative paths; none for a text outside the vault), its links rewritten.
    QString rewritten(const QString& text, const std::optional<QString>& sourceBefore,
                      const std::optional<QString>& sourceAfter) const;

    // Texts in the folded form of the search cache (CanonicalMatch::foldedUtf8), one of
    // which every note that holds a link to rewrite holds: taken from the names of the
    // renamed note before and after.
    QList<QByteArray> probes() const;

private:
    std::optional<QString> replacementFor(const QString& target, const std::optional<QString>& sourceBefore,
                                          const std::optional<QString>& sourceAfter) const;

    std::shared_ptr<const LinkResolver> m_before;
    std::shared_ptr<const LinkResolver> m_after;
    qsizetype m_renamed;
};
