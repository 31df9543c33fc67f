#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

#include "findengine.h"
#include "findhighlights.h"
#include "findrequest.h"

class EditorTextView;

// Find and replace in one editor pane's text view: it carries out the steps and counts
// that the pane's find bar asks for. The search is FindEngine's; this object owns what
// a step leaves in the view: the selection, the edits and the match highlights.
//
// A step clears the highlights, then selects the next or previous match (wrapping
// around), replaces the selected match or every match, and finally marks every
// non-empty match of the resulting text, the one equal to the selection in orange and
// the others in yellow (FindHighlights shows those in sight). Each edit is one undoable
// step of the view; a Replace All is a single step, however many matches it replaces,
// and the view's ordinary change path stores it. A query that does not compile, and a
// step that finds nothing, sound the beep and change nothing.
//
// The pane's coordinator owns it and hands it the requests that reach the pane (see
// FindNotifications). Main thread only.
class FindController : public QObject {
    Q_OBJECT
public:
    explicit FindController(QObject* parent = nullptr);
    ~FindController() override;

    EditorTextView* textView() const { return m_view; }
    // The view to search from now on; the highlights laid in the previous one go.
    void setTextView(EditorTextView* view);
    // The marks of the last step; null without a view.
    const FindHighlights* highlights() const { return m_highlights; }

    // The sound of a step that finds nothing or a query that does not compile;
    // QApplication::beep unless replaced (tests listen here). An empty function
    // restores it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

public slots:
    // One step. Answers the number of matches in the text after it: 0 for an empty
    // query, a query that does not compile, and without a view. A text still coming into
    // the view is given whole first.
    qsizetype find(const FindRequest& request);
    // The number of matches of the query in the view's text: a count-only pass that
    // neither selects nor highlights. 0 for an empty query or one that does not compile.
    qsizetype countMatches(const FindRequest& request) const;
    // The count that the bar asks for after its query or an option changed, as
    // countMatches(). While the marks of a step are shown they follow the request at
    // once, so that they never show the matches of a query or options no longer in
    // force (none when it does not compile); without marks nothing is highlighted.
    // Nothing is selected either way.
    qsizetype countAndRefreshHighlights(const FindRequest& request);
    // Removes every find highlight of the view, also those out of sight.
    void clearFindHighlights();

private:
    void advance(const QRegularExpression& expression, bool forward);
    bool replaceSelectedMatch(const QRegularExpression& expression, const FindRequest& request);
    void replaceAll(const QRegularExpression& expression, const FindRequest& request);
    qsizetype highlightMatches(const QRegularExpression& expression);
    void applyEdits(const QList<FindEngine::Replacement>& edits);
    void beep();

    QPointer<EditorTextView> m_view;
    QPointer<FindHighlights> m_highlights;
    std::function<void()> m_beep;
};
