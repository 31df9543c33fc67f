#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include "markerkind.h"
#include "workflowitem.h"

// Finds the lines of one marker word ("CHAR: Anna") in a text and condenses them into
// rows: one per distinct value, with its count ("3×"), the line of its first
// occurrence and a status that flags entries needing attention.
//
// A marker line is a line of the line enumeration that, after optional white space,
// holds the marker word, a colon directly after it, and a value. Only the first match
// in a line counts; case and inner spacing of values matter, and values are compared
// under canonical equivalence.
class MarkerLineExtractor {
public:
    MarkerLineExtractor(const QString& marker, MarkerKind kind);

    const QString& marker() const { return m_marker; }
    MarkerKind kind() const { return m_kind; }

    // The rows of this marker in the text, highest count first (equal counts in the
    // order of their first occurrence). Empty when nothing matches.
    QList<WorkflowItem> extract(const QString& text) const;

    // What extract gives for each of the extractors, in their order, read in a
    // single walk over the lines of the text.
    static QList<QList<WorkflowItem>> extractEach(const QList<MarkerLineExtractor>& extractors, const QString& text);

    // The subnet values ("10.0.1.0/24") that share a network (the first three numbers
    // of the address) with another value. Values that are not an address of four
    // numbers, a "/" and a prefix length take no part.
    static QSet<QString> detectCIDRConflictLabels(const QStringList& labels);

private:
    QString m_marker;
    MarkerKind m_kind;
    QRegularExpression m_pattern;
};
