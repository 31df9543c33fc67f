/*
 * Applies lists of edits to a text, carries offsets across them, and derives such lists from two
 * versions of a text. Edit positions refer to the text before the change, so the functions walk a
 * list once from front to back and rely on its order without checking it. The line-based
 * comparison first narrows the texts with the plain one, then uses that again on each run of
 * changed lines.
 */
#include "textedit.h"

#include <vector>

namespace TextEdits {

QString applied(QStringView text, const QList<TextEdit>& edits)
{
    qsizetype length = text.size();
    // Summing the deltas gives the exact final length, so the appends below need no reallocation.
    for (const TextEdit& edit : edits)
        length += edit.delta();
    QString result;
    result.reserve(length);
    qsizetype at = 0;
    for (const TextEdit& edit : edits) {
        // Copies the untouched text since the previous edit; an overlapping edit would make this
        // length negative.
        result.append(text.sliced(at, edit.position - at));
        result.append(edit.text);
        at = edit.position + edit.removed;
    }
    result.append(text.sliced(at));
    return result;
}

qsizetype movedOffset(qsizetype offset, const QList<TextEdit>& edits)
{
    qsizetype shift = 0;
    for (const TextEdit& edit : edits) {
        // With "ab" replacing 3 units at 2, offset 2 stays, 4 and 5 both become 4, and 6 becomes
        // 5. A pure insertion at 2 pushes offset 2 behind its text.
        if (offset < edit.position || (offset == edit.position && edit.removed > 0))
            break;
        if (offset <= edit.position + edit.removed)
            return edit.position + shift + edit.text.size();
        shift += edit.delta();
    }
    return offset + shift;
}

std::optional<TextEdit> difference(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    if (head == before.size() && head == after.size())
        return std::nullopt;
    // Two different characters can share a high surrogate; stepping back puts the whole pair into
    // the edit.
    if (head > 0 && head < shorter && QChar::isHighSurrogate(before[head - 1].unicode()))
        --head;
    qsizetype tail = 0;
    // The tail may not reach into the head, or repeated text would count twice: "aa" to "aaa"
    // gives head 2, tail 0 and an insertion of "a" at 2.
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // The same for a shared low surrogate at the start of the tail.
    if (tail > 0 && tail < shorter - head && QChar::isLowSurrogate(before[before.size() - tail].unicode()))
        --tail;
    return TextEdit{head, before.size() - head - tail, after.sliced(head, after.size() - head - tail).toString()};
}

namespace {

// The lines of a text, each with its line break (CR LF as one).
QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lines.append(text.sliced(start, i + 1 - start));
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Lines of both sides matched up at most: more than this many pairs are one edit.
constexpr qsizetype matchedPairs = 1 << 20;

} // namespace

QList<TextEdit> lineDifferences(QStringView before, QStringView after)
{
    const std::optional<TextEdit> whole = difference(before, after);
    if (!whole)
        return {};
    // The stretch that differs, widened to whole lines: the same in both texts, whose
    // heads and tails agree.
    qsizetype from = whole->position;
    while (from > 0 && !isLineBreak(before[from - 1]))
        --from;
    qsizetype beforeEnd = whole->position + whole->removed;
    qsizetype afterEnd = whole->position + whole->text.size();
    // Both ends advance together because the text behind the difference is the same on both sides.
    while (beforeEnd < before.size() && afterEnd < after.size() && !isLineBreak(before[beforeEnd])) {
        ++beforeEnd;
        ++afterEnd;
    }
    // Takes in the one line break that ends the last line, with CR LF as a unit, so that the
    // compared lines are complete.
    while (beforeEnd < before.size() && afterEnd < after.size() && isLineBreak(before[beforeEnd])
           && before[beforeEnd] == after[afterEnd]) {
        const bool crlf = before[beforeEnd] == u'\r' && beforeEnd + 1 < before.size() && before[beforeEnd + 1] == u'\n'
            && afterEnd + 1 < after.size() && after[afterEnd + 1] == u'\n';
        beforeEnd += crlf ? 2 : 1;
        afterEnd += crlf ? 2 : 1;
        break;
    }
    const QList<QStringView> old = linesOf(before.sliced(from, beforeEnd - from));
    const QList<QStringView> now = linesOf(after.sliced(from, afterEnd - from));
    // The product bounds the table's size and the time to fill it. With at most one line on a side
    // the single edit is used as it is.
    if (old.size() * now.size() > matchedPairs || old.size() <= 1 || now.size() <= 1)
        return {*whole};
    // The longest run of lines kept in both, from the back: kept[i][j] for the lines from
    // i of the old and j of the new on.
    const qsizetype columns = now.size() + 1;
    // The extra row and column stay zero: no lines are left to match there, and the lookups at i +
    // 1 and j + 1 stay inside the table.
    std::vector<int> kept(size_t((old.size() + 1) * columns), 0);
    for (qsizetype i = old.size() - 1; i >= 0; --i) {
        for (qsizetype j = now.size() - 1; j >= 0; --j) {
            kept[size_t(i * columns + j)] = old[i] == now[j]
                ? kept[size_t((i + 1) * columns + j + 1)] + 1
                : std::max(kept[size_t((i + 1) * columns + j)], kept[size_t(i * columns + j + 1)]);
        }
    }
    QList<TextEdit> edits;
    qsizetype oldAt = from; // offsets in before
    qsizetype nowAt = from; // offsets in after
    qsizetype runOld = oldAt;
    qsizetype runNow = nowAt;
    // Turns the lines passed since the last kept line into one edit. Positions from the comparison
    // count from the start of the run, hence the added runOld.
    const auto closeRun = [&] {
        if (runOld == oldAt && runNow == nowAt)
            return;
        if (std::optional<TextEdit> edit =
                difference(before.sliced(runOld, oldAt - runOld), after.sliced(runNow, nowAt - runNow))) {
            edit->position += runOld;
            edits.append(*std::move(edit));
        }
    };
    qsizetype i = 0;
    qsizetype j = 0;
    // Walks forward along a longest match. "a b c" to "x b y", one letter per line, keeps b and
    // gives two edits of one unit, at 0 and 4.
    while (i < old.size() || j < now.size()) {
        if (i < old.size() && j < now.size() && old[i] == now[j]) {
            closeRun();
            oldAt += old[i].size();
            nowAt += now[j].size();
            runOld = oldAt;
            runNow = nowAt;
            ++i;
            ++j;
        } else if (j < now.size()
                   && (i == old.size()
                       || kept[size_t(i * columns + j + 1)] >= kept[size_t((i + 1) * columns + j)])) {
            // On a tie the new line is taken first; either way the line joins the open run.
            nowAt += now[j++].size();
        } else {
            oldAt += old[i++].size();
        }
    }
    // Changed lines after the last kept one have no match behind them to close their run.
    closeRun();
    return edits;
}

} // namespace TextEdits
