#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>

#include "documents/textrange.h"
#include "findrequest.h"
#include "replacementtemplate.h"

// Text search for the find bars, as pure functions over a text: building the
// expression of a request, counting and listing its matches, choosing the match a step
// selects and working out the replacements. Nothing here touches a view; the selection,
// the edits and the highlights are FindController's.
//
// A query becomes an expression the same way for every step and count: the query
// itself in regular-expression mode, else the query escaped so that every character
// matches literally; with whole word the pattern is wrapped in "\b(?:" ... ")\b"; letter
// case is ignored unless case-sensitive. The expression is always matched over the
// whole text (UTF-16 units), after the byte order mark when the text begins with one:
// the mark belongs to the file, so no match takes it in, and "^" and "\A" match right
// after it. As in the desktop's own expression engines, "." and "$" treat every line
// terminator as the end of a line, CR LF as one.
class FindEngine {
public:
    FindEngine() = delete;

    // One match and the text that replaces it.
    struct Replacement {
        TextRange range;
        QString text;
    };

    // The expression of a request's query and options; it may be invalid (check
    // isValid()).
    static QRegularExpression expression(const FindRequest& request);
    // The number of matches in a text: a count-only pass. 0 for an invalid expression.
    static qsizetype countMatches(const QString& text, const QRegularExpression& expression);
    // The same for a request: 0 for an empty query or one that does not compile.
    static qsizetype countMatches(const QString& text, const FindRequest& request);
    // Every match in a text, in order; none for an invalid expression.
    static QList<TextRange> matchRanges(const QString& text, const QRegularExpression& expression);

    // The match a step selects, given every match of the text (in order) and the
    // selection: forwards the first match at or after the end of the selection, else the
    // first of the text; backwards the last match that ends at or before its start,
    // else the last of the text. An empty match where the caret stands is stepped over.
    // None without matches.
    static std::optional<TextRange> nextMatch(const QList<TextRange>& matches, TextRange selection, bool forward);
    // The match of the expression that is exactly the selection in its place (matched
    // within the whole text, so that boundaries and look-arounds see the text around
    // it; its offsets count from after a byte order mark); none for an empty selection
    // or one that is no such match.
    static std::optional<QRegularExpressionMatch>
    selectedMatch(const QString& text, const QRegularExpression& expression, TextRange selection);
    // What replaces each match: the replacement as it stands, or read as a template in
    // regular-expression mode.
    static ReplacementTemplate replacementTemplate(const FindRequest& request, const QRegularExpression& expression);
    // The replacements of a Replace All, in text order; a match that would stay as it
    // is needs none.
    static QList<Replacement> replacements(const QString& text, const QRegularExpression& expression,
                                           const ReplacementTemplate& replacement);
};
