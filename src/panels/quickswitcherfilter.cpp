/*
 * Folds the titles and paths once per note list, then answers each query by substring tests on the
 * folded copies. The folded lists run parallel to the notes, so one position addresses all three.
 */
#include "quickswitcherfilter.h"

#include "documents/notenamerule.h"
#include "foundation/casefolding.h"
#include "foundation/textrules.h"
#include "settings/l10n.h"

QuickSwitcherFilter::QuickSwitcherFilter(const QLocale& locale)
    : m_locale(locale)
{
}

QString QuickSwitcherFilter::fold(const QString& text) const
{
    // The search's fold, with the locale's rule for the dotted and dotless i (Turkish).
    return CaseFolding::matchFolded(text, CaseFolding::dottedIOf(m_locale));
}

void QuickSwitcherFilter::setNotes(const QList<VaultNoteRef>& notes)
{
    // The three lists are replaced together; matches indexes the folded ones by positions in
    // m_notes.
    m_notes = notes;
    m_titles.clear();
    m_paths.clear();
    m_titles.reserve(notes.size());
    m_paths.reserve(notes.size());
    for (const VaultNoteRef& note : notes) {
        m_titles.append(fold(note.title));
        m_paths.append(fold(note.relativePath));
    }
}

std::vector<qsizetype> QuickSwitcherFilter::matches(const QString& query) const
{
    std::vector<qsizetype> out;
    const QString needle = fold(TextRules::trimmedWhitespaceAndNewlines(query));
    // Every string contains the empty one, so this gives what the loop below would, 0 to size - 1,
    // without the tests.
    if (needle.isEmpty()) {
        out.resize(size_t(m_notes.size()));
        for (qsizetype i = 0; i < m_notes.size(); ++i)
            out[size_t(i)] = i;
        return out;
    }
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        // Positions are returned instead of notes, so they hold only until the next setNotes.
        if (m_titles.at(i).contains(needle) || m_paths.at(i).contains(needle))
            out.push_back(i);
    }
    return out;
}

QList<VaultNoteRef> QuickSwitcherFilter::filtered(const QString& query) const
{
    QList<VaultNoteRef> out;
    for (const qsizetype i : matches(query))
        out.append(m_notes.at(i));
    return out;
}

namespace NoteNameCheck {

std::optional<QString> problem(const QString& name)
{
    return NoteNameRule::problem(name);
}

} // namespace NoteNameCheck
