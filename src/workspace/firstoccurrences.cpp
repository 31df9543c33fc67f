/*
 * Builds a trie of the patterns with failure and output links, then walks a text through it once,
 * noting where each pattern's first accepted occurrence starts. The constructor must enter the
 * edges before it links the nodes, as links are found by looking edges up. The search follows
 * failure links on a mismatch and output links to the other patterns ending at the same unit. It
 * shortens output links as patterns are found, so a search changes the automaton.
 */
#include "firstoccurrences.h"

#include <algorithm>

namespace {

quint64 edgeKey(qint32 node, char16_t unit)
{
    // The + 1 keeps the root's edge on unit 0 from giving key 0, which marks an empty slot; the
    // root and 'a' give 0x10061.
    return (quint64(node) + 1) << 16 | unit;
}

quint64 slotOf(quint64 key, quint64 mask)
{
    return (key * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

} // namespace

FirstOccurrences::FirstOccurrences(const QList<QStringView>& patterns)
    : m_patternCount(patterns.size())
{
    qsizetype units = 0;
    for (const QStringView pattern : patterns)
        units += pattern.size();
    // A unit adds at most one edge, so the table stays at most half full and probing meets an
    // empty slot. The mask needs a power of two: 20 units give 64 slots.
    quint64 capacity = 16;
    while (capacity < quint64(units) * 2)
        capacity *= 2;
    m_edgeKeys.assign(capacity, 0);
    m_edgeTargets.assign(capacity, -1);
    m_edgeMask = capacity - 1;

    // The trie of the patterns.
    m_nodes.reserve(size_t(units) + 1);
    m_nodes.push_back(Node{});
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        qint32 node = 0;
        for (const QChar c : patterns[i]) {
            qint32 next = child(node, c.unicode());
            if (next < 0) {
                next = qint32(m_nodes.size());
                m_nodes.push_back(Node{0, -1, -1, m_nodes[node].depth + 1, node, c.unicode()});
                addChild(node, c.unicode(), next);
            }
            node = next;
        }
        m_nodes[node].pattern = qint32(i);
    }

    // Failure and output links, shallower nodes first.
    std::vector<qint32> byDepth(m_nodes.size() - 1);
    for (size_t i = 0; i < byDepth.size(); ++i)
        byDepth[i] = qint32(i + 1);
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [this](qint32 a, qint32 b) { return m_nodes[a].depth < m_nodes[b].depth; });
    // Depth order matters: a node's links are read from its parent and its failure node, which are
    // both shallower.
    for (const qint32 node : byDepth) {
        Node& current = m_nodes[node];
        qint32 fail = 0;
        // A child of the root keeps 0: looking its unit up from the root would find the node
        // itself.
        if (current.parent != 0) {
            qint32 candidate = m_nodes[current.parent].fail;
            while (true) {
                const qint32 next = child(candidate, current.unit);
                if (next >= 0) {
                    fail = next;
                    break;
                }
                if (candidate == 0)
                    break;
                candidate = m_nodes[candidate].fail;
            }
        }
        current.fail = fail;
        current.output = m_nodes[fail].pattern >= 0 ? fail : m_nodes[fail].output;
    }
}

qint32 FirstOccurrences::child(qint32 node, char16_t unit) const
{
    const quint64 key = edgeKey(node, unit);
    for (quint64 slot = slotOf(key, m_edgeMask);; slot = (slot + 1) & m_edgeMask) {
        if (m_edgeKeys[slot] == key)
            return m_edgeTargets[slot];
        if (m_edgeKeys[slot] == 0)
            return -1;
    }
}

void FirstOccurrences::addChild(qint32 node, char16_t unit, qint32 child)
{
    const quint64 key = edgeKey(node, unit);
    quint64 slot = slotOf(key, m_edgeMask);
    while (m_edgeKeys[slot] != 0)
        slot = (slot + 1) & m_edgeMask;
    m_edgeKeys[slot] = key;
    m_edgeTargets[slot] = child;
}

qint32 FirstOccurrences::firstUnfound(qint32 node, const std::vector<bool>& found)
{
    // With A and B found in a chain A, B, C, this returns C and points both A and B at it.
    qint32 first = node;
    while (first >= 0 && found[size_t(m_nodes[first].pattern)])
        first = m_nodes[first].output;
    // Found patterns stay found: the chain of each one passed may skip to the first.
    while (node != first) {
        const qint32 next = m_nodes[node].output;
        m_nodes[node].output = first;
        node = next;
    }
    return first;
}

std::vector<qsizetype> FirstOccurrences::in(QStringView text, const Accept& accept)
{
    std::vector<qsizetype> first(size_t(m_patternCount), -1);
    std::vector<bool> found(size_t(m_patternCount), false);
    qsizetype remaining = m_patternCount;
    qint32 state = 0;
    for (qsizetype i = 0; i < text.size() && remaining > 0; ++i) {
        const char16_t unit = text[i].unicode();
        while (true) {
            const qint32 next = child(state, unit);
            if (next >= 0) {
                state = next;
                break;
            }
            if (state == 0)
                break;
            state = m_nodes[state].fail;
        }
        qint32 node = firstUnfound(m_nodes[state].pattern >= 0 ? state : m_nodes[state].output, found);
        while (node >= 0) {
            const Node& end = m_nodes[node];
            // In "ushe" at i = 3, "she" (depth 3) starts at 1, and its output link leads to "he"
            // at 2. A refused occurrence leaves its pattern open for a later one.
            const qsizetype start = i + 1 - end.depth;
            if (accept(start, end.depth)) {
                first[size_t(end.pattern)] = start;
                found[size_t(end.pattern)] = true;
                --remaining;
            }
            node = firstUnfound(end.output, found);
        }
    }
    return first;
}
