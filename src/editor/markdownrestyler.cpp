/*
 * Keeps the last styled text with its line starts, fences, fenced blocks and spans, and works out
 * from them which lines a new text changes. noteEdit() merges reported edits into one stretch.
 * restyle() takes that stretch, or compares the two texts when none fits, and picks one of two
 * ways: restyleWhole() styles everything and then looks for differences, while restyleAround()
 * splices the change into the kept state and styles a window of lines. Both leave the kept members
 * describing one and the same text, which the next call relies on when it looks up old spans by
 * line number.
 */
#include "markdownrestyler.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr QChar blockSeparator = QChar(QChar::ParagraphSeparator);

// Whether two units read the same, U+2029 in `b` counting as '\n' when asked.
struct SameUnit {
    bool separatorIsLineFeed;
    bool operator()(QChar a, QChar b) const
    {
        // Not symmetric: `a` has to come from the kept text, which holds only '\n', and `b` from
        // the new text.
        return a == b || (separatorIsLineFeed && a == u'\n' && b == blockSeparator);
    }
};

qsizetype commonPrefix(QStringView a, QStringView b, SameUnit same)
{
    const qsizetype n = std::min(a.size(), b.size());
    const auto mismatch = std::mismatch(a.begin(), a.begin() + n, b.begin(), same);
    return mismatch.first - a.begin();
}

// `limit` must not exceed either size. Callers pass what the common prefix leaves of the shorter
// text, so that the two never overlap: from "aa" to "aaa" the prefix is 2, the limit 0, and the
// change is the one unit at 2.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit, SameUnit same)
{
    qsizetype n = 0;
    while (n < limit && same(a[a.size() - 1 - n], b[b.size() - 1 - n]))
        ++n;
    return n;
}

QString withLineFeeds(QStringView text, MarkdownRestyler::LineEnds lineEnds)
{
    QString copy = text.toString();
    // One unit replaces one unit, so offsets into the editor's text hold for the copy too.
    if (lineEnds == MarkdownRestyler::LineEnds::blockSeparator)
        copy.replace(blockSeparator, u'\n');
    return copy;
}

// An empty text has one line, and a text that ends in '\n' has an empty last line starting at its
// size.
QList<qsizetype> lineStartsOf(QStringView text)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
        starts.append(i + 1);
    return starts;
}

} // namespace

void MarkdownRestyler::reset()
{
    m_text.clear();
    m_lineStarts.clear();
    m_fences.clear();
    m_blocks.clear();
    // With this false the next run goes to restyleWhole() whatever m_mode still says.
    m_hasRun = false;
    m_lines.clear();
    m_changed.clear();
    m_editStart = 1;
    m_editEnd = 0;
}

void MarkdownRestyler::noteEdit(qsizetype position, qsizetype removed, qsizetype added)
{
    position = std::max<qsizetype>(position, 0);
    removed = std::max<qsizetype>(removed, 0);
    added = std::max<qsizetype>(added, 0);
    // Where an offset of the text before this edit lands after it.
    const auto map = [&](qsizetype offset, bool atEnd) {
        // An edit right at the stretch's start leaves the start in place, while one right at its
        // end pushes the end past the added text, so the stretch grows over both. An offset inside
        // the removed text goes to the near or far side of what replaced it.
        if (offset < position || (offset == position && !atEnd))
            return offset;
        if (offset >= position + removed)
            return offset + added - removed;
        return atEnd ? position + added : position;
    };
    qsizetype start = position;
    qsizetype end = position + added;
    // For example, with [5, 8] noted, replacing 1 unit at 2 by 3 maps it to [7, 10], and the union
    // with [2, 5] is [2, 10].
    if (m_editStart <= m_editEnd) {
        start = std::min(start, map(m_editStart, false));
        end = std::max(end, map(m_editEnd, true));
    }
    m_editStart = start;
    m_editEnd = end;
}

const QList<StyleSpans>& MarkdownRestyler::restyle(QStringView text, MarkdownStyler::Mode mode, LineEnds lineEnds)
{
    m_changed.clear();
    // Taken and emptied before any return, so that an edit counts for one restyle() only.
    const qsizetype editStart = m_editStart;
    const qsizetype editEnd = m_editEnd;
    m_editStart = 1;
    m_editEnd = 0;
    if (!MarkdownStyler::isWithinStylingLimit(text.size())) {
        reset();
        return m_lines;
    }
    // JSON strings may run on over any number of lines: JSON is coloured whole.
    if (!m_hasRun || mode != m_mode || mode == MarkdownStyler::Mode::Json) {
        restyleWhole(withLineFeeds(text, lineEnds), mode, editStart, editEnd);
        return m_lines;
    }

    // The changed stretch: [prefix, oldEnd) of the last text became [prefix, newEnd).
    const QStringView old(m_text);
    const qsizetype delta = text.size() - old.size();
    qsizetype prefix = std::clamp<qsizetype>(editStart, 0, text.size());
    qsizetype newEnd = std::clamp<qsizetype>(editEnd, prefix, text.size());
    // What follows the edits is unchanged, so it is equally long in both texts: growing from 10 to
    // 12 units with the stretch [4, 7) gives an old end of 5.
    qsizetype oldEnd = newEnd - delta;
    if (editStart > editEnd || oldEnd < prefix || oldEnd > old.size()) {
        // Nothing (or nothing that fits) reported: compare.
        const SameUnit same{lineEnds == LineEnds::blockSeparator};
        prefix = commonPrefix(old, text, same);
        if (prefix == text.size() && prefix == old.size())
            return m_lines; // the same text: the same spans
        const qsizetype suffix = commonSuffix(old, text, std::min(old.size(), text.size()) - prefix, same);
        newEnd = text.size() - suffix;
        oldEnd = old.size() - suffix;
    }
    restyleAround(text, lineEnds, prefix, oldEnd, newEnd);
    return m_lines;
}

void MarkdownRestyler::restyleWhole(const QString& text, MarkdownStyler::Mode mode, qsizetype editStart,
                                    qsizetype editEnd)
{
    QList<StyleSpans> lines = MarkdownStyler::lineSpans(text, mode);
    if (!m_hasRun || mode != m_mode) {
        m_changed.resize(lines.size());
        std::iota(m_changed.begin(), m_changed.end(), qsizetype(0));
    } else {
        // Lines wholly inside the unchanged start or the unchanged end of the text,
        // and untouched by the noted edits, keep their text and their blocks; only
        // their spans may have moved on. The lines between count as new.
        const QStringView old(m_text);
        const SameUnit same{false};
        const bool edited = editStart <= editEnd;
        qsizetype prefix = commonPrefix(old, text, same);
        // Only without noted edits: the lines of a noted edit have to be listed even when the text
        // came out the same.
        if (!edited && prefix == text.size() && prefix == old.size()) {
            m_lines = std::move(lines);
            return;
        }
        if (edited)
            prefix = std::min(prefix, std::clamp<qsizetype>(editStart, 0, text.size()));
        qsizetype suffix = commonSuffix(old, text, std::min(old.size(), text.size()) - prefix, same);
        if (edited)
            suffix = std::min(suffix, text.size() - std::clamp<qsizetype>(editEnd, prefix, text.size()));
        const qsizetype firstNew = QStringView(text).first(prefix).count(u'\n');
        const qsizetype lastNew = QStringView(text).first(text.size() - suffix).count(u'\n');
        const qsizetype shift = lines.size() - m_lines.size();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i >= firstNew && i <= lastNew) {
                m_changed.append(i);
                continue;
            }
            const qsizetype oldIndex = i < firstNew ? i : i - shift;
            if (lines[i] != m_lines[oldIndex])
                m_changed.append(i);
        }
    }
    m_text = text;
    m_lineStarts = lineStartsOf(m_text);
    m_fences = mode == MarkdownStyler::Mode::Markdown ? MarkdownStyler::fenceStarts(m_text) : QList<qsizetype>();
    m_blocks = MarkdownStyler::fencedBlocks(m_text, m_fences);
    m_mode = mode;
    m_hasRun = true;
    m_lines = std::move(lines);
}

qsizetype MarkdownRestyler::lineOf(qsizetype offset) const
{
    return std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), offset) - m_lineStarts.cbegin() - 1;
}

qsizetype MarkdownRestyler::lineEnd(qsizetype line) const
{
    return line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] - 1 : m_text.size();
}

void MarkdownRestyler::restyleAround(QStringView text, LineEnds lineEnds, qsizetype prefix, qsizetype oldEnd,
                                     qsizetype newEnd)
{
    using FencedBlock = MarkdownStyler::FencedBlock;
    const qsizetype delta = (newEnd - prefix) - (oldEnd - prefix);
    // Both lines are looked up before the splice, while m_lineStarts still fits the old offsets.
    const qsizetype oldFirst = lineOf(prefix);
    const qsizetype oldLast = lineOf(oldEnd);

    // Whether a heading or quote could run on from the last line of the change into
    // the line after it, in the text as it was: the line after the change must then be
    // styled again even when nothing runs on into it now.
    const bool oldLastRunsOn = m_mode == MarkdownStyler::Mode::Markdown
        && MarkdownStyler::mayRunOn(QStringView(m_text).sliced(m_lineStarts[oldLast],
                                                               lineEnd(oldLast) - m_lineStarts[oldLast]));

    // The text and its line starts, spliced.
    QString inserted = text.sliced(prefix, newEnd - prefix).toString();
    if (lineEnds == LineEnds::blockSeparator)
        inserted.replace(blockSeparator, u'\n');
    m_text.replace(prefix, oldEnd - prefix, inserted);
    QList<qsizetype> newStarts;
    for (qsizetype i = inserted.indexOf(u'\n'); i >= 0; i = inserted.indexOf(u'\n', i + 1))
        newStarts.append(prefix + i + 1);
    // The lines after the first one touched began behind a removed '\n'. In "ab\ncd", replacing
    // "b\nc" by "x\ny\nz" drops the start 3 and puts in 3 and 5, so lineDelta is 2 - 1 = 1.
    m_lineStarts.remove(oldFirst + 1, oldLast - oldFirst);
    m_lineStarts.insert(oldFirst + 1, newStarts.size(), 0);
    std::copy(newStarts.cbegin(), newStarts.cend(), m_lineStarts.begin() + oldFirst + 1);
    for (qsizetype i = oldFirst + 1 + newStarts.size(); i < m_lineStarts.size(); ++i)
        m_lineStarts[i] += delta;
    const qsizetype editFirst = oldFirst;
    const qsizetype editLast = oldFirst + newStarts.size();
    const qsizetype lineDelta = newStarts.size() - (oldLast - oldFirst);

    // The lines to style again: the edited ones, those of every fenced block that
    // differs from before, then out to lines no heading or quote runs on over.
    qsizetype first = editFirst;
    qsizetype last = editLast;
    MarkdownStyler::FencedBlocks blocks;
    if (m_mode == MarkdownStyler::Mode::Markdown) {
        // The fences that the change touched are looked for again, the others move.
        const auto touched = std::lower_bound(m_fences.begin(), m_fences.end(), prefix - 2);
        // A fence is three units long, so one that starts at prefix - 2 still has its last unit at
        // the change. Fences from oldEnd on lie behind it and only shift.
        const auto after = std::lower_bound(touched, m_fences.end(), oldEnd);
        for (auto it = after; it != m_fences.end(); ++it)
            *it += delta;
        const qsizetype at = touched - m_fences.begin();
        m_fences.erase(touched, after);
        const QList<qsizetype> found = MarkdownStyler::fenceStarts(m_text, prefix - 2, newEnd);
        // Put in where the old ones were taken out, which keeps the list ascending for the binary
        // searches of the next edit.
        m_fences.insert(at, found.size(), 0);
        std::copy(found.cbegin(), found.cend(), m_fences.begin() + at);
        blocks = MarkdownStyler::fencedBlocks(m_text, m_fences);
        // Takes offsets of the new text, as m_lineStarts is already spliced. `end` is exclusive,
        // and an empty range still takes the line of its start.
        const auto take = [&](qsizetype start, qsizetype end) {
            first = std::min(first, lineOf(start));
            last = std::max(last, lineOf(std::max(start, end - 1)));
        };
        // The old blocks the change left whole, where they are now; the others are
        // taken as changed.
        MarkdownStyler::FencedBlocks kept;
        kept.reserve(m_blocks.size());
        for (FencedBlock block : std::as_const(m_blocks)) {
            if (block.end() <= prefix) {
                kept.append(block);
            } else if (block.start >= oldEnd) {
                block.start += delta;
                block.hintStart += delta;
                block.bodyStart += delta;
                kept.append(block);
            } else {
                // The part outside the change keeps its extent: with prefix 10, oldEnd 12 and
                // newEnd 15, a block from 4 to 20 is taken as 4 to 23.
                const qsizetype start = block.start < prefix ? block.start : prefix;
                const qsizetype end = block.end() > oldEnd ? block.end() + delta : newEnd;
                take(start, end);
            }
        }
        // Walks both lists in order of their starts. A block found only among the kept ones is
        // gone and its lines lose their code styling; one found only among the new ones has just
        // formed.
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < kept.size() || j < blocks.size()) {
            if (j >= blocks.size() || (i < kept.size() && kept[i].start < blocks[j].start)) {
                take(kept[i].start, kept[i].end());
                ++i;
            } else if (i >= kept.size() || blocks[j].start < kept[i].start) {
                take(blocks[j].start, blocks[j].end());
                ++j;
            } else {
                if (!(kept[i] == blocks[j])) {
                    // Both extents are needed, since either block may reach further than the
                    // other.
                    take(kept[i].start, kept[i].end());
                    take(blocks[j].start, blocks[j].end());
                }
                ++i;
                ++j;
            }
        }
        const auto lineText = [&](qsizetype line) {
            return QStringView(m_text).sliced(m_lineStarts[line], lineEnd(line) - m_lineStarts[line]);
        };
        while (first > 0 && MarkdownStyler::mayRunOn(lineText(first - 1)))
            --first;
        // The old last line's running on counts for the step past editLast alone; from there each
        // line's present text decides.
        while (last + 1 < m_lineStarts.size()
               && (MarkdownStyler::mayRunOn(lineText(last)) || (last == editLast && oldLastRunsOn)))
            ++last;
    }

    // JSON never gets here, since restyle() sends it to restyleWhole(); outside Markdown the lines
    // get empty spans.
    const QList<StyleSpans> window = m_mode == MarkdownStyler::Mode::Markdown
        ? MarkdownStyler::lineSpansOfLines(m_text, blocks, m_lineStarts[first], lineEnd(last))
        : QList<StyleSpans>(last - first + 1);
    for (qsizetype k = 0; k < window.size(); ++k) {
        const qsizetype line = first + k;
        if (line >= editFirst && line <= editLast) {
            m_changed.append(line);
            continue;
        }
        // m_lines still has the old numbering here, so it may be spliced only after this loop.
        const qsizetype oldIndex = line < editFirst ? line : line - lineDelta;
        if (window[k] != m_lines[oldIndex])
            m_changed.append(line);
    }
    // The window's size in old lines: with first 2, last 6 and lineDelta 1, four old entries give
    // way to five.
    const qsizetype oldCount = last - lineDelta - first + 1;
    m_lines.remove(first, oldCount);
    m_lines.insert(first, window.size(), StyleSpans());
    std::copy(window.cbegin(), window.cend(), m_lines.begin() + first);
    m_blocks = std::move(blocks);
    Q_ASSERT(m_lines.size() == m_lineStarts.size());
}
