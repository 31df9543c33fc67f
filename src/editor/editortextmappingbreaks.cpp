// EditorTextMapping: the breaks of the separators in the changed middle of an edit, those
// it kept, those it took out and put in, and those it put back where an earlier edit took
// them out.

#include "editortextmapping.h"

#include <QHashFunctions>
#include <algorithm>

using Break = EditorTextMapping::Break;

QList<Break> EditorTextMapping::middleBreaks(qsizetype position, QStringView oldMiddle, qsizetype firstRemoved,
                                             qsizetype removedCount, QStringView newMiddle, qsizetype addedCount,
                                             const KeptInMiddle& kept, const EditFacts* facts)
{
    const QList<Break> removed = m_breaks.sliced(firstRemoved, removedCount);
    // The kept separators are the former ones of their breaks, in order; the others of
    // the old middle were taken out, those of the new one put in.
    QList<bool> keptBefore(removedCount, false);
    qsizetype next = 0;
    for (const auto& [index, lineBreak] : kept) {
        qsizetype i = next;
        while (i < removedCount && removed.at(i) != lineBreak)
            ++i;
        if (i < removedCount) {
            keptBefore[i] = true;
            next = i + 1;
        }
    }
    QList<Break> takenOut;
    for (qsizetype i = 0; i < removedCount; ++i)
        if (!keptBefore.at(i))
            takenOut.append(removed.at(i));
    QList<Break> breaks(addedCount, m_newLineBreak);
    if (takenOut.size() == addedCount - kept.size()) {
        // As many put in as taken out: they take their breaks, in order, but for soft
        // ones: a separator put in is a line break unless it is the same text put back
        // (cuts are made by the view, never by typing or pasting).
        auto from = takenOut.cbegin();
        auto keptIndex = kept.cbegin();
        for (qsizetype i = 0; i < addedCount; ++i) {
            if (keptIndex != kept.cend() && keptIndex->first == i) {
                ++keptIndex;
                continue;
            }
            const Break lineBreak = *from++;
            breaks[i] = lineBreak == Break::soft ? m_newLineBreak : lineBreak;
        }
    }
    if (facts && !facts->fromHistory) {
        // A new edit: the steps the history could redo are gone, and with them the
        // texts it held there.
        m_takenBreaks.removeIf([&](const TakenBreaks& taken) { return taken.history > facts->historyBefore; });
    } else if (addedCount > kept.size()) {
        // The same text put back where an edit took it out (an undo, mostly) gets back
        // the breaks it had: those may be soft breaks (of a line an edit brought and the
        // view cut) that would otherwise become line breaks, or line breaks that would
        // become soft ones or the common one.
        restoreTakenBreaks(position, newMiddle, breaks,
                           facts && facts->historyAfter >= 0 ? std::optional<int>(facts->historyAfter) : std::nullopt);
    }
    // A separator the edit kept keeps its break, whatever the shape of the edit.
    for (const auto& [index, lineBreak] : kept)
        if (index >= 0 && index < breaks.size())
            breaks[index] = lineBreak;

    // Breaks other than the common one that the edit took out are worth remembering:
    // put back, they would otherwise become the common one. (Those it kept stay with
    // their separators, which an undo or redo of the edit leaves where they are.)
    if (std::any_of(takenOut.cbegin(), takenOut.cend(),
                    [this](Break lineBreak) { return lineBreak != m_newLineBreak; })) {
        if (m_takenBreaks.size() >= keptTakenBreaks)
            m_takenBreaks.removeFirst();
        m_takenBreaks.append(
            {position, oldMiddle.size(), qHash(oldMiddle), removed, facts ? facts->historyBefore : -1});
    }
    return breaks;
}

void EditorTextMapping::restoreTakenBreaks(qsizetype position, QStringView middle, QList<Break>& breaks,
                                           std::optional<int> history)
{
    // The latest first; none overlapping another.
    QList<std::pair<qsizetype, qsizetype>> restored; // offsets in the middle
    for (qsizetype i = m_takenBreaks.size() - 1; i >= 0; --i) {
        const TakenBreaks& taken = m_takenBreaks.at(i);
        const qsizetype at = taken.position - position;
        if ((history && taken.history != *history) || at < 0 || at + taken.length > middle.size()
            || taken.breaks.size() > breaks.size())
            continue;
        const auto overlaps = [&](const std::pair<qsizetype, qsizetype>& range) {
            return at < range.second && range.first < at + taken.length;
        };
        if (std::any_of(restored.cbegin(), restored.cend(), overlaps))
            continue;
        const QStringView text = middle.sliced(at, taken.length);
        if (qHash(text) != taken.hash || text.count(blockSeparator) != taken.breaks.size())
            continue;
        const qsizetype first = middle.first(at).count(blockSeparator);
        std::copy(taken.breaks.cbegin(), taken.breaks.cend(), breaks.begin() + first);
        restored.append({at, at + taken.length});
        m_takenBreaks.removeAt(i);
    }
}

EditorTextMapping::KeptInMiddle EditorTextMapping::keptInMiddle(QStringView middle, qsizetype offset,
                                                                const KeptBreaks& kept)
{
    KeptInMiddle inMiddle;
    auto next = std::lower_bound(kept.cbegin(), kept.cend(), offset,
                                 [](const KeptBreak& named, qsizetype at) { return named.offset < at; });
    qsizetype index = 0;
    for (qsizetype i = middle.indexOf(blockSeparator); i >= 0 && next != kept.cend();
         i = middle.indexOf(blockSeparator, i + 1), ++index) {
        while (next != kept.cend() && next->offset < offset + i)
            ++next;
        if (next != kept.cend() && next->offset == offset + i)
            inMiddle.append({index, next->lineBreak});
    }
    return inMiddle;
}

bool EditorTextMapping::breaksChangeIn(qsizetype position, QStringView text, const EditFacts* facts) const
{
    // A separator that the edit took out and put back in its place is a new one, or
    // one the history held there.
    if (!facts)
        return false;
    if (facts->fromHistory && text.contains(blockSeparator))
        return true;
    const KeptBreaks* const kept = &facts->kept;
    auto named = std::lower_bound(kept->cbegin(), kept->cend(), position,
                                  [](const KeptBreak& k, qsizetype at) { return k.offset < at; });
    qsizetype index = m_separatorOffsets.lowerBound(position);
    for (qsizetype i = text.indexOf(blockSeparator); i >= 0; i = text.indexOf(blockSeparator, i + 1), ++index) {
        while (named != kept->cend() && named->offset < position + i)
            ++named;
        const bool isNamed = named != kept->cend() && named->offset == position + i;
        if ((isNamed ? named->lineBreak : m_newLineBreak) != m_breaks.value(index, m_newLineBreak))
            return true;
    }
    return false;
}

bool EditorTextMapping::softBreaksInPlay() const
{
    return !m_softEditorOffsets.isEmpty()
        || std::any_of(m_takenBreaks.cbegin(), m_takenBreaks.cend(),
                       [](const TakenBreaks& taken) { return taken.breaks.contains(Break::soft); });
}
