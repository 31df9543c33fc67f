#pragma once

#include <QList>
#include <QStringView>
#include <functional>
#include <vector>

// Where each of a set of patterns first occurs in a text, found in one pass over the
// text (the Aho-Corasick automaton): the work grows with the length of the text plus
// that of the patterns, not with their product, so a note with thousands of distinct
// link targets is searched once, not once per target.
//
// Occurrences come in the order in which they end; for one pattern that is the order
// in which they begin. A pattern counts as found at its first occurrence that the
// caller's test accepts; found patterns are skipped from then on. Holds views of the
// patterns, which must outlive it.
class FirstOccurrences {
public:
    // The patterns must be distinct and none empty.
    explicit FirstOccurrences(const QList<QStringView>& patterns);

    // Takes (start, length) of an occurrence in the text; whether it counts.
    using Accept = std::function<bool(qsizetype start, qsizetype length)>;
    // For each pattern, in the order given, the start of its first accepted occurrence
    // in text, or -1.
    std::vector<qsizetype> in(QStringView text, const Accept& accept);

private:
    struct Node {
        qint32 fail = 0; // the node of the longest proper suffix that is in the automaton
        qint32 output = -1; // the nearest pattern end on the suffix chain, -1 for none
        qint32 pattern = -1; // the pattern ending here
        qint32 depth = 0;
        qint32 parent = 0;
        char16_t unit = 0; // on the edge from the parent
    };

    qint32 child(qint32 node, char16_t unit) const;
    void addChild(qint32 node, char16_t unit, qint32 child);
    qint32 firstUnfound(qint32 node, const std::vector<bool>& found);

    std::vector<Node> m_nodes;
    // Edges in an open-addressing table: key (node + 1) << 16 | unit, 0 when empty.
    std::vector<quint64> m_edgeKeys;
    std::vector<qint32> m_edgeTargets;
    quint64 m_edgeMask = 0;
    qsizetype m_patternCount = 0;
};
