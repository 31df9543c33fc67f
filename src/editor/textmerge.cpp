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

Splice differenceOfChange(QStringView before, const Splice& change)
{
    // The text after the change: `before` up to it, its text, then the rest of `before`.
    const qsizetype position = std::clamp<qsizetype>(change.position, 0, before.size());
    const qsizetype changeEnd = position + std::clamp<qsizetype>(change.removed, 0, before.size() - position);
    const QStringView inserted(change.text);
    const qsizetype insertedEnd = position + inserted.size();
    const qsizetype afterSize = before.size() - (changeEnd - position) + inserted.size();
    const auto after = [&](qsizetype i) {
        if (i < position)
            return before[i];
        if (i < insertedEnd)
            return inserted[i - position];
        return before[i - insertedEnd + changeEnd];
    };
    // As difference() finds it: the two texts agree before the change and after it, so
    // the search for where they part starts at the change, and the common end counts
    // what follows it as found. A change that keeps the length leaves the texts equal
    // from its end on: where they agree up to there, they agree throughout.
    const qsizetype shorter = std::min(before.size(), afterSize);
    qsizetype start = std::min(position, shorter);
    const qsizetype searchEnd = afterSize == before.size() ? insertedEnd : shorter;
    while (start < searchEnd && before[start] == after(start))
        ++start;
    if (start == searchEnd)
        start = shorter;
    const qsizetype endRoom = shorter - start;
    qsizetype commonEnd = std::min(before.size() - changeEnd, endRoom);
    while (commonEnd < endRoom && before[before.size() - 1 - commonEnd] == after(afterSize - 1 - commonEnd))
        ++commonEnd;
    if (start > 0 && start < before.size() && before[start].isLowSurrogate())
        --start;
    qsizetype beforeEnd = before.size() - commonEnd;
    qsizetype afterEnd = afterSize - commonEnd;
    if (commonEnd > 0 && beforeEnd > start && before[beforeEnd - 1].isHighSurrogate()) {
        ++beforeEnd;
        ++afterEnd;
    }
    // The replacing text, from the three stretches of the text after the change.
    QString text;
    text.reserve(afterEnd - start);
    if (start < position)
        text += before.sliced(start, std::min(afterEnd, position) - start);
    if (afterEnd > position && start < insertedEnd) {
        const qsizetype from = std::max(start, position);
        text += inserted.sliced(from - position, std::min(afterEnd, insertedEnd) - from);
    }
    if (afterEnd > insertedEnd) {
        const qsizetype from = std::max(start, insertedEnd);
        text += before.sliced(from - insertedEnd + changeEnd, afterEnd - from);
    }
    return Splice{start, beforeEnd - start, text};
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
