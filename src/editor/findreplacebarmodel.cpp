#include "findreplacebarmodel.h"

#include <QMetaType>
#include <QVariantMap>
#include <limits>

#include "findengine.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"

namespace {

std::optional<qint64> integerValue(const QVariantMap& userInfo, const QString& key)
{
    return UserInfo::integer(userInfo, key);
}

} // namespace

FindReplaceBarModel::FindReplaceBarModel(FindPaneState* state, const QString& columnTag, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_columnTag(columnTag)
{
    Q_ASSERT(state);
    m_countRequest.setSingleShot(true);
    m_countRequest.setInterval(countRequestDelayMs);
    connect(&m_countRequest, &QTimer::timeout, this, &FindReplaceBarModel::postCountRequest);
    m_replacementFocus.setSingleShot(true);
    m_replacementFocus.setInterval(replacementFocusDelayMs);
    connect(&m_replacementFocus, &QTimer::timeout, this, [this] { setReplacementFocused(true); });

    m_countObserver = CommandBus::shared().observe(
        FindEngine::findMatchCountNotification, this, [this](const CommandNotification& notification) {
            const QVariant column = notification.userInfo.value(QStringLiteral("column"));
            if (column.typeId() != QMetaType::QString || column.toString() != m_columnTag)
                return;
            if (const std::optional<qint64> count = integerValue(notification.userInfo, QStringLiteral("count")))
                setMatchCount(*count);
        });
}

FindReplaceBarModel::~FindReplaceBarModel()
{
    disconnect(m_countObserver);
}

void FindReplaceBarModel::setState(const FindPaneState& state)
{
    if (*m_state == state)
        return;
    const FindPaneState old = *m_state;
    *m_state = state;
    emit stateChanged();

    const bool searchChanged = old.query != state.query || old.caseSensitive != state.caseSensitive
        || old.wholeWord != state.wholeWord || old.useRegex != state.useRegex;
    if (!old.visible && state.visible) {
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
    if (next.showReplaceRow)
        m_replacementFocus.start();
}

void FindReplaceBarModel::close()
{
    FindPaneState next = *m_state;
    next.visible = false;
    setState(next);
    CommandBus::shared().post(FindEngine::clearFindHighlightsNotification, nullptr,
                              QVariantMap{{QStringLiteral("column"), m_columnTag}});
}

void FindReplaceBarModel::post(const QString& direction)
{
    const FindPaneState& state = *m_state;
    CommandBus::shared().post(FindEngine::findReplaceQueryNotification, nullptr,
                              QVariantMap{
                                  {QStringLiteral("column"), m_columnTag},
                                  {QStringLiteral("query"), state.query},
                                  {QStringLiteral("replacement"), state.replacement},
                                  {QStringLiteral("caseSensitive"), state.caseSensitive},
                                  {QStringLiteral("wholeWord"), state.wholeWord},
                                  {QStringLiteral("regex"), state.useRegex},
                                  {QStringLiteral("direction"), direction},
                              });
}

void FindReplaceBarModel::scheduleCountRequest()
{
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
    const FindPaneState& state = *m_state;
    CommandBus::shared().post(FindEngine::requestFindMatchCountNotification, nullptr,
                              QVariantMap{
                                  {QStringLiteral("column"), m_columnTag},
                                  {QStringLiteral("query"), state.query},
                                  {QStringLiteral("caseSensitive"), state.caseSensitive},
                                  {QStringLiteral("wholeWord"), state.wholeWord},
                                  {QStringLiteral("regex"), state.useRegex},
                              });
}

void FindReplaceBarModel::setMatchCount(std::optional<qint64> count)
{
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
        return QStringLiteral("1 Treffer");
    return QStringLiteral("%1 Treffer").arg(*count);
}

void FindReplaceBarModel::setQueryFocused(bool focused)
{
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
    return m_state->showReplaceRow ? QStringLiteral("Ersetzen ausblenden") : QStringLiteral("Ersetzen einblenden");
}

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
