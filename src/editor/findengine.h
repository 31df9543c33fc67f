#pragma once

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <functional>

#include "documents/textrange.h"

class EditorTextView;

// The find engine of the editor panes: it searches, steps through, highlights and
// replaces the matches of a find bar's query in one text view.
//
// A query becomes an expression the same way for every step and count: the query
// itself in regular-expression mode, else the query escaped so that every character
// matches literally; with whole word the pattern is wrapped in "\b" ... "\b"; letter
// case is ignored unless case-sensitive. The expression is always matched over the
// whole document text of the view (UTF-16 units). As in the desktop's own expression
// engines, "." and "$" treat every line terminator as the end of a line, CR LF as one.
//
// Each edit is one undoable step of the view; a Replace All is a single step, however
// many matches it replaces. Match highlights are the view's find-kind extra
// selections, of which the view holds those in sight (FindHighlights). The bars reach the engine through the coordinator's column commands
// ("findReplaceQuery", "requestFindMatchCount"; see installCommandActions()) and are
// answered with "findMatchCount". Main thread only.
class FindEngine {
public:
    // Notification names of the find bar and its editor.
    static inline const QString findReplaceQueryNotification = QStringLiteral("findReplaceQuery");
    static inline const QString requestFindMatchCountNotification = QStringLiteral("requestFindMatchCount");
    static inline const QString findMatchCountNotification = QStringLiteral("findMatchCount");
    static inline const QString clearFindHighlightsNotification = QStringLiteral("clearFindHighlights");

    // The step directions of "findReplaceQuery".
    static inline const QString directionNext = QStringLiteral("next");
    static inline const QString directionPrevious = QStringLiteral("prev");
    static inline const QString directionReplace = QStringLiteral("replace");
    static inline const QString directionReplaceAll = QStringLiteral("replaceAll");

    // The expression of a query; it may be invalid (check isValid()).
    static QRegularExpression expression(const QString& query, bool caseSensitive, bool wholeWord, bool regex);
    // The number of matches in a text: a count-only pass that neither selects nor
    // highlights. 0 for an invalid expression.
    static qsizetype countMatches(const QString& text, const QRegularExpression& expression);
    // The same for a query: 0 for an empty query or one that does not compile.
    static qsizetype countMatches(const QString& text, const QString& query, bool caseSensitive, bool wholeWord,
                                  bool regex);
    // Every match in a text, in order.
    static QList<TextRange> matchRanges(const QString& text, const QRegularExpression& expression);

    // One step of a find bar: "next", "prev", "replace" or "replaceAll" (anything else
    // counts as "next"). A query that does not compile beeps and changes nothing.
    // Answers the number of matches in the text after the step (0 for such a query).
    static qsizetype handleFindReplace(EditorTextView& view, const QString& query, const QString& replacement,
                                       bool caseSensitive, bool wholeWord, bool regex, const QString& direction);
    // Selects the next (or previous) match after (before) the selection, wrapping
    // around; an empty match at an empty selection is stepped over. Beeps when nothing
    // matches. The match is scrolled into view and the view takes the keyboard focus.
    static void advanceFind(EditorTextView& view, const QRegularExpression& expression, bool forward);
    // Marks every non-empty match: the one equal to the selection in orange, the others
    // in yellow (see FindHighlights: the view shows those in sight). Replaces the
    // previous find highlights; without matches it leaves them. Answers the number of
    // matches.
    static qsizetype applyMatchHighlights(EditorTextView& view, const QRegularExpression& expression);

    // The highlight colours: the current match and every other match.
    static QColor currentMatchColor();
    static QColor otherMatchColor();

    // Installs "findReplaceQuery", "requestFindMatchCount" and "clearFindHighlights" as
    // command actions of the coordinators (TextEditCoordinator::setCommandAction).
    // Idempotent.
    static void installCommandActions();

    // The sound of a step that finds nothing or a query that does not compile;
    // QApplication::beep unless replaced (tests listen here). An empty function
    // restores the default.
    static void setBeep(std::function<void()> beep);

private:
    static void beep();
    static bool replaceSelectedMatch(EditorTextView& view, const QRegularExpression& expression,
                                     const QString& replacement, bool regex);
    static void replaceAll(EditorTextView& view, const QRegularExpression& expression, const QString& replacement,
                           bool regex);
};
