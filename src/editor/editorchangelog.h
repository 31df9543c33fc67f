#pragma once

#include <deque>
#include <optional>

#include "editor/editortextmapping.h"

// The last changes of an editor's document text, each with the text generation it made
// and the length it left, so that what changed since an earlier generation is known as
// one change without comparing the texts.
class EditorChangeLog {
public:
    static constexpr qsizetype length = 1024;
    // A change that made `generation` and left the text `lengthAfter` units long.
    void add(quint64 generation, const EditorTextMapping::Change& change, qsizetype lengthAfter)
    {
        if (qsizetype(m_changes.size()) >= length) {
            m_from = m_changes.front().generation;
            m_changes.pop_front();
        }
        m_changes.push_back(Logged{generation, change, lengthAfter});
    }
    // From now on only changes after `from` are known: the text changed without a change.
    void restart(quint64 from)
    {
        m_changes.clear();
        m_from = from;
    }
    // One change that covers every change after `generation` up to `current`; one that
    // changes nothing when none came; none when that is not known.
    std::optional<EditorTextMapping::Change> since(quint64 generation, quint64 current) const
    {
        if (generation < m_from || generation > current)
            return std::nullopt;
        std::optional<EditorTextMapping::Change> merged;
        for (const Logged& logged : m_changes) {
            if (logged.generation <= generation)
                continue;
            const qsizetype lengthBefore = logged.lengthAfter - logged.change.added + logged.change.removed;
            merged = merged ? EditorTextMapping::Change::merged(*merged, logged.change, lengthBefore) : logged.change;
        }
        return merged.value_or(EditorTextMapping::Change{});
    }

private:
    struct Logged {
        quint64 generation = 0;
        EditorTextMapping::Change change;
        qsizetype lengthAfter = 0;
    };
    std::deque<Logged> m_changes;
    quint64 m_from = 0;
};
