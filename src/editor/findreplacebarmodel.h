#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

#include "findpanestate.h"
#include "findrequest.h"

// The behaviour of one pane's find bar, for the bar's view to show and drive.
//
// The bar never touches the text: it hands the editor of its pane FindRequests through
// the notifications of FindNotifications, addressed by its column tag ("single",
// "left" or "right"). It writes its state into the window root's FindPaneState, counts
// the matches of the current query 0.15 s after the last change of the query or an
// option ("requestFindMatchCount", one pending request per bar), keeps the last count
// that its editor answered, and posts the steps the buttons ask for
// ("findReplaceQuery").
// It also holds the focus wishes of its two fields and the texts the view shows.
// Main thread only.
class FindReplaceBarModel : public QObject {
    Q_OBJECT
public:
    static constexpr int countRequestDelayMs = 150;
    static constexpr int replacementFocusDelayMs = 160;

    // `state` belongs to the window root and must outlive the model.
    FindReplaceBarModel(FindPaneState* state, const QString& columnTag, QObject* parent = nullptr);
    ~FindReplaceBarModel() override;

    const FindPaneState& state() const { return *m_state; }
    const QString& columnTag() const { return m_columnTag; }
    // The text view of the bar's pane. Once set, the bar's steps, counts and clears are
    // addressed to it alone (the panes of the same column in other windows hear them
    // too), and the bar takes only its counts. Unset, they reach every editor of the
    // column and any count for the column is taken.
    void setEditor(QObject* editor) { m_editor = editor; }
    QObject* editor() const { return m_editor.data(); }

    // Writes a new state and reacts to what changed: a new query or option schedules a
    // count (a new replacement does not); the bar becoming visible focuses the search
    // field and schedules a count; the bar becoming hidden forgets the count.
    void setState(const FindPaneState& state);
    void setQuery(const QString& query);
    void setReplacement(const QString& replacement);
    void setCaseSensitive(bool on);
    void setWholeWord(bool on);
    void setUseRegex(bool on);

    // The bar was shown: the search field takes the focus and a count is scheduled.
    void appear();
    // Shows or hides the replace row; once it shows, the replacement field takes the
    // focus 0.16 s later.
    void toggleReplaceRow();
    // Hides the bar and asks its editor to remove the match highlights.
    void close();

    // The request of the state as it is now, for a step in a direction (a count reads
    // only the query and options).
    FindRequest request(FindRequest::Direction direction = FindRequest::Direction::next) const;
    // Posts one step. Return in the search field is "next", in the replacement field
    // "replace".
    void post(FindRequest::Direction direction);
    // Cancels the pending count request; with an empty query forgets the count,
    // otherwise requests a new count 0.15 s from now, with the query and options then.
    void scheduleCountRequest();
    bool isCountRequestPending() const { return m_countRequest.isActive(); }

    // The last count the bar's editor answered; none before the first, with an empty
    // query and after the bar was hidden.
    std::optional<qint64> matchCount() const { return m_matchCount; }
    // The count as shown, in the interface language: the text of "1 Treffer" for one
    // match, "%lld Treffer" with the number for more; none without a count or for 0.
    std::optional<QString> matchCountText() const { return matchCountText(m_matchCount); }
    static std::optional<QString> matchCountText(std::optional<qint64> count);

    // Previous, next, Replace and Replace All need a query.
    bool canStep() const { return !m_state->query.isEmpty(); }

    bool queryFocused() const { return m_queryFocused; }
    void setQueryFocused(bool focused);
    bool replacementFocused() const { return m_replacementFocused; }
    void setReplacementFocused(bool focused);

    // The replace-row button: its symbol and tooltip ("Ersetzen ausblenden" while the row
    // shows, "Ersetzen einblenden" while it is hidden, in the interface language) follow
    // the row.
    QString replaceRowToggleSymbol() const;
    QString replaceRowToggleToolTip() const;

    // The interface texts of the bar.
    static QString queryPlaceholder();
    static QString caseSensitiveToolTip();
    static QString wholeWordToolTip();
    static QString regexToolTip();
    static QString findPreviousToolTip();
    static QString findNextToolTip();
    static QString closeToolTip();
    static QString replacementPlaceholder();
    static QString replaceOneTitle();
    static QString replaceAllTitle();

signals:
    void stateChanged();
    void matchCountChanged();
    void queryFocusedChanged(bool focused);
    void replacementFocusedChanged(bool focused);

private:
    void setMatchCount(std::optional<qint64> count);
    void postCountRequest();

    FindPaneState* m_state;
    QString m_columnTag;
    QPointer<QObject> m_editor;
    std::optional<qint64> m_matchCount;
    bool m_queryFocused = false;
    bool m_replacementFocused = false;
    QTimer m_countRequest;
    QTimer m_replacementFocus;
    QMetaObject::Connection m_countObserver;
};
