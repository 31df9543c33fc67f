#include "textmerge.h"

#include <algorithm>
#include <utility>

namespace TextMerge {

Splice difference(QStringView before, QStringView after)
{
    // One text twice (a note's text and the view's share it): equal, without reading it.
    if (before.size() == after.size() && before.data() == after.data())
        return Splice{before.size(), 0, QString()};
    const qsizetype shorter = std::min(before.size(), after.size());
    const auto firstDifference =
        std::mismatch(before.cbegin(), before.cbegin() + shorter, after.cbegin()).first - before.cbegin();
    qsizetype commonEnd = 0;
    const qsizetype endRoom = shorter - firstDifference;
    while (commonEnd < endRoom && before[before.size() - 1 - commonEnd] == after[after.size() - 1 - commonEnd])
        ++commonEnd;
    qsizetype start = firstDifference;
    // A cut never falls between the halves of a surrogate pair.
    if (start > 0 && start < before.size() && before[start].isLowSurrogate())
        --start;
    qsizetype beforeEnd = before.size() - commonEnd;
    qsizetype afterEnd = after.size() - commonEnd;
    if (commonEnd > 0 && beforeEnd > start && before[beforeEnd - 1].isHighSurrogate()) {
        ++beforeEnd;
        ++afterEnd;
    }
    return Splice{start, beforeEnd - start, after.sliced(start, afterEnd - start).toString()};
}

Splice rebase(QStringView base, QStringView ours, QStringView theirs)
{
    return rebase(base, ours, difference(base, theirs));
}

Splice rebase(QStringView base, QStringView ours, Splice change, Tie tie)
{
    return rebase(difference(base, ours), std::move(change), tie);
}

Splice rebase(const Splice& mine, Splice change, Tie tie)
{
    if (mine.isEmpty() || change.isEmpty())
        return change;
    const qsizetype mineEnd = mine.position + mine.removed;
    const qsizetype changeEnd = change.position + change.removed;
    const qsizetype shift = mine.text.size() - mine.removed;
    // Wholly before what was typed here (an insertion at the same point goes after it,
    // unless theirs goes first).
    if (changeEnd < mine.position || (changeEnd == mine.position && change.removed > 0)
        || (tie == Tie::theirsFirst && change.removed == 0 && change.position == mine.position))
        return change;
    // Wholly after it.
    if (change.position >= mineEnd) {
        change.position += shift;
        return change;
    }
    // Both changed the same stretch: what was typed here stays, their text follows it,
    // and what they took out around it goes.
    const qsizetype from = std::min(change.position, mine.position);
    const qsizetype to = std::max(changeEnd, mineEnd) + shift;
    QString text = tie == Tie::oursFirst ? mine.text + change.text : change.text + mine.text;
    return Splice{from, to - from, std::move(text)};
}

} // namespace TextMerge
