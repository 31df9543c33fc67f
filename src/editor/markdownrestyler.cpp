#include "markdownrestyler.h"

#include <algorithm>
#include <numeric>

namespace {

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const auto mismatch = std::mismatch(a.begin(), a.begin() + n, b.begin());
    return mismatch.first - a.begin();
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit)
{
    qsizetype n = 0;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

} // namespace

void MarkdownRestyler::reset()
{
    m_text.clear();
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
        if (offset < position || (offset == position && !atEnd))
            return offset;
        if (offset >= position + removed)
            return offset + added - removed;
        return atEnd ? position + added : position;
    };
    qsizetype start = position;
    qsizetype end = position + added;
    if (m_editStart <= m_editEnd) {
        start = std::min(start, map(m_editStart, false));
        end = std::max(end, map(m_editEnd, true));
    }
    m_editStart = start;
    m_editEnd = end;
}

const QList<StyleSpans>& MarkdownRestyler::restyle(QStringView text, MarkdownStyler::Mode mode)
{
    m_changed.clear();
    const qsizetype editStart = m_editStart;
    const qsizetype editEnd = m_editEnd;
    m_editStart = 1;
    m_editEnd = 0;
    if (!MarkdownStyler::isWithinStylingLimit(text.size())) {
        reset();
        return m_lines;
    }

    QList<StyleSpans> lines = MarkdownStyler::lineSpans(text, mode);
    if (!m_hasRun || mode != m_mode) {
        m_changed.resize(lines.size());
        std::iota(m_changed.begin(), m_changed.end(), qsizetype(0));
    } else {
        // Lines wholly inside the unchanged start or the unchanged end of the text,
        // and untouched by the noted edits, keep their text and their blocks; only
        // their spans may have moved on. The lines between count as new.
        const QStringView old(m_text);
        const bool edited = editStart <= editEnd;
        qsizetype prefix = commonPrefix(old, text);
        if (!edited && prefix == text.size() && prefix == old.size()) {
            m_lines = std::move(lines); // the same text: the same spans
            return m_lines;
        }
        if (edited)
            prefix = std::min(prefix, std::clamp<qsizetype>(editStart, 0, text.size()));
        qsizetype suffix = commonSuffix(old, text, std::min(old.size(), text.size()) - prefix);
        if (edited)
            suffix = std::min(suffix, text.size() - std::clamp<qsizetype>(editEnd, prefix, text.size()));
        const qsizetype firstNew = text.first(prefix).count(u'\n');
        const qsizetype lastNew = text.first(text.size() - suffix).count(u'\n');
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
    m_text = text.toString();
    m_mode = mode;
    m_hasRun = true;
    m_lines = std::move(lines);
    return m_lines;
}
