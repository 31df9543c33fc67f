#pragma once

#include <QList>
#include <QtGlobal>
#include <algorithm>

// Ascending offsets into a long text, such as where its lines end, that follow the
// text's edits.
//
// An edit moves every offset after it, which in a text of many lines is a pass over most
// of them for every keystroke. Here the move of the offsets from some index on is only
// noted, and a later edit elsewhere settles only the offsets between the two places:
// typing on in one place costs nothing per key. Every read answers the offsets exactly
// as the edits one by one would have left them.
class OffsetList {
public:
    qsizetype size() const { return m_offsets.size(); }
    bool isEmpty() const { return m_offsets.isEmpty(); }

    qsizetype at(qsizetype index) const { return m_offsets.at(index) + (index >= m_shiftFrom ? m_shift : 0); }

    // The index of the first offset at or after `offset`, size() when none is.
    qsizetype lowerBound(qsizetype offset) const
    {
        qsizetype low = 0;
        qsizetype high = m_offsets.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (at(middle) < offset)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // Every offset, moved as the edits moved them.
    const QList<qsizetype>& list() const
    {
        if (m_shift != 0) {
            for (qsizetype i = m_shiftFrom; i < m_offsets.size(); ++i)
                m_offsets[i] += m_shift;
        }
        m_shift = 0;
        m_shiftFrom = 0;
        return m_offsets;
    }

    void clear()
    {
        m_offsets.clear();
        m_shift = 0;
        m_shiftFrom = 0;
    }
    // Adds an offset at the end; it must not be less than the last one.
    void append(qsizetype offset) { m_offsets.append(offset - m_shift); }

    // Moves the offsets from `index` on by `delta`.
    void shiftFrom(qsizetype index, qsizetype delta)
    {
        if (delta == 0)
            return;
        rebase(index);
        m_shift += delta;
    }

    // Replaces the `count` offsets at `index` by `with`.
    void splice(qsizetype index, qsizetype count, const QList<qsizetype>& with)
    {
        if (count == 0 && with.isEmpty())
            return;
        rebase(index);
        const qsizetype common = std::min(count, with.size());
        for (qsizetype i = 0; i < common; ++i)
            m_offsets[index + i] = with[i] - m_shift;
        if (count > common)
            m_offsets.remove(index + common, count - common);
        else if (with.size() > common)
            m_offsets.insert(index + common, with.size() - common, 0);
        for (qsizetype i = common; i < with.size(); ++i)
            m_offsets[index + i] = with[i] - m_shift;
    }

private:
    // Moves the start of the pending shift to `index`, settling the offsets between.
    void rebase(qsizetype index)
    {
        if (m_shift == 0) {
            m_shiftFrom = index;
            return;
        }
        // One pass over plain memory: in a long text a key typed far from the last edit
        // settles a great many offsets.
        qsizetype* const offsets = m_offsets.data();
        const qsizetype shift = m_shift;
        if (index > m_shiftFrom) {
            for (qsizetype i = m_shiftFrom; i < index; ++i)
                offsets[i] += shift;
        } else {
            for (qsizetype i = index; i < m_shiftFrom; ++i)
                offsets[i] -= shift;
        }
        m_shiftFrom = index;
    }

    // Offsets at m_shiftFrom and after are stored m_shift less than they are.
    mutable QList<qsizetype> m_offsets;
    mutable qsizetype m_shiftFrom = 0;
    mutable qsizetype m_shift = 0;
};
