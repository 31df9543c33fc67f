#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <optional>

// One edit of a text: `removed` UTF-16 units at `position` replaced by `text`.
//
// A change made of several edits lists them ascending, each in the offsets of the text
// before the change, none overlapping another (an insertion may stand right where the
// stretch of the next one begins): the edits then do not depend on the order in which
// they are laid on, as long as the later ones go first.
struct TextEdit {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString text;

    bool operator==(const TextEdit&) const = default;

    // How much longer the text gets (negative: shorter).
    qsizetype delta() const { return text.size() - removed; }
};

// Where an edit made in an editor stands in that editor's undo history: a new edit, or
// a step undone or redone.
enum class HistoryMove : quint8 { edit, undo, redo };

namespace TextEdits {

// Whether the edits are ascending and apart from one another, and lie within a text
// of `length` units.
inline bool areOrdered(const QList<TextEdit>& edits, qsizetype length)
{
    qsizetype end = 0;
    for (const TextEdit& edit : edits) {
        if (edit.position < end || edit.removed < 0 || edit.position + edit.removed > length)
            return false;
        end = edit.position + edit.removed;
    }
    return true;
}

// The text the edits (ordered, see areOrdered) make of `text`, built in one pass.
QString applied(QStringView text, const QList<TextEdit>& edits);

// Where an offset of the text before the edits stands afterwards: with the text around
// it. An offset before an edit's stretch, or at the start of a stretch that is replaced,
// stays before it; one inside a replaced stretch, at its end or at an insertion goes to
// the end of the edit's text; one after moves by what the edits before it changed.
qsizetype movedOffset(qsizetype offset, const QList<TextEdit>& edits);

// The smallest stretch of `before` that differs from `after`, as one edit (no surrogate
// pair cut in two); none when the two are equal.
std::optional<TextEdit> difference(QStringView before, QStringView after);

// The edits that make `after` of `before` line by line: the lines between the first and
// the last that differ are matched up (lines kept in both stay untouched), and each run
// of lines that differs is one edit of its smallest differing stretch. Where more lines
// differ than are matched up cheaply, the stretch between the first and the last
// difference is one edit. Ordered (see areOrdered); none when the two are equal.
QList<TextEdit> lineDifferences(QStringView before, QStringView after);

} // namespace TextEdits
