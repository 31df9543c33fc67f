#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

#include "documents/vaultnoteref.h"

// The quick switcher's choice of notes for what the user typed. A query is trimmed of
// white space and line breaks; a blank one keeps every note. Otherwise a note is kept
// when its title holds the query or, failing that, its relative path does, both without
// regard to letter case (the fold the search uses, CaseFolding::matchFolded, with the
// locale's rule for the dotted and dotless i: "ss" finds "ß", "fi" finds the ligature
// "ﬁ"; canonically equivalent forms alike) but with regard to accents: "o" does not
// find "ö". Notes keep their order; there is no ranking and no limit.
//
// The folded titles and paths are made once per note list, so that a keystroke costs
// one pass of substring tests over them.
class QuickSwitcherFilter {
public:
    explicit QuickSwitcherFilter(const QLocale& locale = QLocale());

    void setNotes(const QList<VaultNoteRef>& notes);
    const QList<VaultNoteRef>& notes() const { return m_notes; }

    // The positions in notes() of the notes to list for the query, in order.
    std::vector<qsizetype> matches(const QString& query) const;
    // The notes themselves.
    QList<VaultNoteRef> filtered(const QString& query) const;

    // The search's fold, with the locale's rule for the dotted and dotless i.
    QString fold(const QString& text) const;

private:
    QLocale m_locale;
    QList<VaultNoteRef> m_notes;
    QStringList m_titles;
    QStringList m_paths;
};

// Whether the create button may make a note of this name, as typed: the name must say
// something once trimmed, and be one name (no "/" or control character, not "." or
// ".."). Gives the message to show in place of creating, or nothing when it may.
namespace NoteNameCheck {
std::optional<QString> problem(const QString& name);
}
