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
}

const QList<StyleSpans>& MarkdownRestyler::restyle(QStringView text, MarkdownStyler::Mode mode)
{
    m_changed.clear();
    if (!MarkdownStyler::isWithinStylingLimit(text.size())) {
        reset();
        return m_lines;
    }

    QList<StyleSpans> lines = MarkdownStyler::lineSpans(text, mode);
    if (!m_hasRun || mode != m_mode) {
        m_changed.resize(lines.size());
        std::iota(m_changed.begin(), m_changed.end(), qsizetype(0));
    } else {
        // Lines wholly inside the unchanged start or the unchanged end of the text
        // keep their text; only their spans may have moved on. The lines between
        // are new.
        const QStringView old(m_text);
        const qsizetype prefix = commonPrefix(old, text);
        const qsizetype suffix = commonSuffix(old, text, std::min(old.size(), text.size()) - prefix);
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
