#pragma once

#include <QString>
#include <QStringView>

// A change made elsewhere to a text that was edited here meanwhile: what was typed here
// stays, and the change made elsewhere joins it as one more edit.
namespace TextMerge {

// One replacement: `removed` units at `position` give way to `text`.
struct Splice {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString text;

    bool isEmpty() const { return removed == 0 && text.isEmpty(); }
    bool operator==(const Splice&) const = default;
};

// The one replacement that turns `before` into `after`: what lies between their common
// start and their common end.
Splice difference(QStringView before, QStringView after);

// Which text goes first where ours and their change meet: an insertion at the point
// where ours changed the text, or both changing the same stretch.
enum class Tie {
    oursFirst, // what was typed here, then their text
    theirsFirst, // their text, then what was typed here (a block put at the top)
};

// `ours` and `theirs` are both `base`, each changed on its own. The replacement of a
// range of `ours` that brings theirs into it: their change at its place in ours, and
// where both changed the same stretch, what was typed in ours first, then their text.
Splice rebase(QStringView base, QStringView ours, QStringView theirs);
// The same for their change given as a replacement of a range of `base`.
Splice rebase(QStringView base, QStringView ours, Splice theirs, Tie tie = Tie::oursFirst);
// The same with ours given as the replacement `mine` of a range of `base`.
Splice rebase(const Splice& mine, Splice theirs, Tie tie = Tie::oursFirst);

} // namespace TextMerge
