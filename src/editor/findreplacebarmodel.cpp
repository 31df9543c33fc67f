/*
 * Turns edits of a find bar's state into posted search requests and takes the answered match
 * counts back. The setters, toggleReplaceRow() and close() pass a changed copy of the state to
 * setState(), which stores it, signals it and decides whether a count is due. The count then runs
 * through a single-shot timer to postCountRequest(), and its answer comes back later through the
 * observer set up in the constructor, which ends in setMatchCount(). Steps skip the timer and are
 * posted at once from the state as it stands.
 */
#include "findreplacebarmodel.h"

#include "findnotifications.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"

namespace {

// These literals are looked up letter for letter in the tables, so changing one here without its
// table entry makes literalText() return the bare literal.
const QString oneMatchKey = QStringLiteral("1 Treffer");
const QString matchesKey = QStringLiteral("%lld Treffer");
const QString hideReplaceLabelKey = QStringLiteral("Ersetzen ausblenden");
const QString showReplaceLabelKey = QStringLiteral("Ersetzen einblenden");

const QHash<QString, QString>* englishTable()
{
    return L10n::table(QStringLiteral("en"));
}

// A few texts of the bar are literals that are their own keys ("1 Treffer"). Unlike a
// dotted key, such a literal may be its own translation (in German it is), so the table
// of the interface language answers whenever it has the key; then English, then the
// literal as written.
QString literalText(const QString& literal)
{
    // Either table pointer can be null and is then skipped. With English as the interface language
    // the same table may be searched twice, which changes nothing.
    const std::optional<QString> code = L10n::localizedTableCode();
    for (const QHash<QString, QString>* table : {code ? L10n::table(*code) : nullptr, englishTable()})
        if (table)
            if (const auto found = table->constFind(literal); found != table->constEnd())
                return *found;
    return literal;
}

} // namespace

FindReplaceBarModel::FindReplaceBarModel(FindPaneState* state, const QString& columnTag, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_columnTag(columnTag)
{
    Q_ASSERT(state);
    // Single shot, so that a burst of changes ends in one request: scheduleCountRequest() restarts
    // the wait each time.
    m_countRequest.setSingleShot(true);
    m_countRequest.setInterval(countRequestDelayMs);
    connect(&m_countRequest, &QTimer::timeout, this, &FindReplaceBarModel::postCountRequest);
    m_replacementFocus.setSingleShot(true);
    m_replacementFocus.setInterval(replacementFocusDelayMs);
    connect(&m_replacementFocus, &QTimer::timeout, this, [this] { setReplacementFocused(true); });

    m_countObserver = CommandBus::shared().observe(
        FindNotifications::findMatchCount, this, [this](const CommandNotification& notification) {
            // Two filters apply: the notification's object must fit this bar's editor, and its
            // user info must yield a count for this column tag. If either fails, the last count
            // stays as it was.
            if (!FindNotifications::addresses(notification.object.data(), m_editor.data()))
                return;
            if (const std::optional<qint64> count = FindNotifications::matchCount(notification.userInfo, m_columnTag))
                setMatchCount(*count);
        });
}

FindReplaceBarModel::~FindReplaceBarModel()
{
    // Ends delivery before the members the observer reads, such as m_editor and m_columnTag, are
    // destroyed.
    disconnect(m_countObserver);
}

void FindReplaceBarModel::setState(const FindPaneState& state)
{
    // Writing an equal state is a no-op: no signal, and a pending count keeps its deadline. A view
    // may therefore write back the value it was just given without starting a loop.
    if (*m_state == state)
        return;
    // The old state must be copied before the overwrite, as every comparison below needs it.
    const FindPaneState old = *m_state;
    *m_state = state;
    emit stateChanged();

    const bool searchChanged = old.query != state.query || old.caseSensitive != state.caseSensitive
        || old.wholeWord != state.wholeWord || old.useRegex != state.useRegex;
    if (!old.visible && state.visible) {
        // appear() already schedules the count, so returning here avoids doing it twice when the
        // query changed in the same write.
        appear();
        return;
    }
    if (old.visible && !state.visible)
        setMatchCount(std::nullopt);
    if (searchChanged)
        scheduleCountRequest();
}

void FindReplaceBarModel::setQuery(const QString& query)
{
    FindPaneState next = *m_state;
    next.query = query;
    setState(next);
}

void FindReplaceBarModel::setReplacement(const QString& replacement)
{
    FindPaneState next = *m_state;
    next.replacement = replacement;
    setState(next);
}

void FindReplaceBarModel::setCaseSensitive(bool on)
{
    FindPaneState next = *m_state;
    next.caseSensitive = on;
    setState(next);
}

void FindReplaceBarModel::setWholeWord(bool on)
{
    FindPaneState next = *m_state;
    next.wholeWord = on;
    setState(next);
}

void FindReplaceBarModel::setUseRegex(bool on)
{
    FindPaneState next = *m_state;
    next.useRegex = on;
    setState(next);
}

void FindReplaceBarModel::appear()
{
    setQueryFocused(true);
    scheduleCountRequest();
}

void FindReplaceBarModel::toggleReplaceRow()
{
    FindPaneState next = *m_state;
    next.showReplaceRow = !next.showReplaceRow;
    setState(next);
    // `next` holds the flipped value, so hiding the row starts no timer.
    if (next.showReplaceRow)
        m_replacementFocus.start();
}

void FindReplaceBarModel::close()
{
    FindPaneState next = *m_state;
    next.visible = false;
    // If the bar is already hidden, setState() returns early, but the clear request below is still
    // posted.
    setState(next);
    FindNotifications::postClearHighlights(m_columnTag, m_editor.data());
}

FindRequest FindReplaceBarModel::request(FindRequest::Direction direction) const
{
    const FindPaneState& state = *m_state;
    // Filled by position, so this must follow the member order of FindRequest. The two strings and
    // the three flags would swap without a compile error.
    return FindRequest{state.query, state.replacement, state.caseSensitive, state.wholeWord, state.useRegex, direction};
}

void FindReplaceBarModel::post(FindRequest::Direction direction)
{
    FindNotifications::postStep(m_columnTag, request(direction), m_editor.data());
}

void FindReplaceBarModel::scheduleCountRequest()
{
    // Stopped before the query is checked, so emptying the field also drops a request still
    // waiting. With changes at 0 and 100 ms, the one request goes out at about 250 ms.
    m_countRequest.stop();
    if (m_state->query.isEmpty()) {
        setMatchCount(std::nullopt);
        return;
    }
    m_countRequest.start();
}

void FindReplaceBarModel::postCountRequest()
{
    // The query and options as they are now, not as they were when scheduled.
    FindNotifications::postCountRequest(m_columnTag, request(), m_editor.data());
}

void FindReplaceBarModel::setMatchCount(std::optional<qint64> count)
{
    // No count and a count of 0 are different values here, so going from one to the other signals,
    // although matchCountText() gives no text for both.
    if (m_matchCount == count)
        return;
    m_matchCount = count;
    emit matchCountChanged();
}

std::optional<QString> FindReplaceBarModel::matchCountText(std::optional<qint64> count)
{
    if (!count || *count < 1)
        return std::nullopt;
    if (*count == 1)
        return literalText(oneMatchKey);
    // The English format, or the key itself when English lacks it, goes along as the fallback for
    // the translated one. A count of 5 fills the %lld placeholder.
    const QHash<QString, QString>* english = englishTable();
    return L10n::formatWithFallback(literalText(matchesKey),
                                    english ? english->value(matchesKey, matchesKey) : matchesKey, {*count},
                                    QLocale::system());
}

void FindReplaceBarModel::setQueryFocused(bool focused)
{
    // Asking for focus twice signals once. The wish has to be set back to false, when the field
    // loses focus, before a new request can signal again.
    if (m_queryFocused == focused)
        return;
    m_queryFocused = focused;
    emit queryFocusedChanged(focused);
}

void FindReplaceBarModel::setReplacementFocused(bool focused)
{
    if (m_replacementFocused == focused)
        return;
    m_replacementFocused = focused;
    emit replacementFocusedChanged(focused);
}

QString FindReplaceBarModel::replaceRowToggleSymbol() const
{
    return m_state->showReplaceRow ? QStringLiteral("arrow.up.and.down.text.horizontal")
                                   : QStringLiteral("arrow.right");
}

QString FindReplaceBarModel::replaceRowToggleToolTip() const
{
    return literalText(m_state->showReplaceRow ? hideReplaceLabelKey : showReplaceLabelKey);
}

// This and the texts below are looked up on each call and not kept here, so a view has to ask
// again after a language switch.
QString FindReplaceBarModel::queryPlaceholder()
{
    return L10n::f(QStringLiteral("views.contentview.find"));
}

QString FindReplaceBarModel::caseSensitiveToolTip()
{
    return L10n::f(QStringLiteral("views.contentview.case_sensitive"));
}

QString FindReplaceBarModel::wholeWordToolTip()
{
    return L10n::f(QStringLiteral("views.contentview.whole_word"));
}

QString FindReplaceBarModel::regexToolTip()
{
    return L10n::f(QStringLiteral("views.contentview.regex"));
}

QString FindReplaceBarModel::findPreviousToolTip()
{
    return L10n::f(QStringLiteral("views.contentview.find_previous"));
}

QString FindReplaceBarModel::findNextToolTip()
{
    return L10n::f(QStringLiteral("views.contentview.find_next"));
}

QString FindReplaceBarModel::closeToolTip()
{
    return L10n::f(QStringLiteral("general.cancel"));
}

QString FindReplaceBarModel::replacementPlaceholder()
{
    return L10n::f(QStringLiteral("views.contentview.replace_with"));
}

QString FindReplaceBarModel::replaceOneTitle()
{
    return L10n::f(QStringLiteral("views.contentview.replace_one"));
}

QString FindReplaceBarModel::replaceAllTitle()
{
    return L10n::f(QStringLiteral("views.contentview.replace_all"));
}
