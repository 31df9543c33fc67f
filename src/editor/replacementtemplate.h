#pragma once

#include <QList>
#include <QString>

class QRegularExpressionMatch;

// What replaces a match of the find engine.
//
// A literal replacement is inserted as it stands. A template (regular-expression
// mode) is read once: "$" followed by digits stands for that capture group (the first
// digit always counts; further digits are taken while the number stays within the
// expression's groups), a backslash takes the next character literally ("\$" is a
// dollar sign, "\\" a backslash), and every other character stands for itself, a "$"
// without a digit and a backslash at the very end included. A group that took no part
// in the match, or that the expression does not have, inserts nothing.
class ReplacementTemplate {
public:
    // Inserts nothing.
    ReplacementTemplate() = default;

    static ReplacementTemplate literal(const QString& text);
    // A template for an expression with `captureCount` capture groups.
    static ReplacementTemplate parse(const QString& text, int captureCount);

    // The text that replaces a match.
    QString expand(const QRegularExpressionMatch& match) const;
    // Whether the text is the same for every match.
    bool isLiteral() const { return m_literal; }

private:
    struct Piece {
        QString text;
        int group = -1; // a capture group, or -1 for `text`
    };

    QList<Piece> m_pieces;
    bool m_literal = true;
};
